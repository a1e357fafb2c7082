// The town map chooser: the painted plan of the current town with an icon
// for every building, the coats of arms of the players' figures and, by
// mode, the free building sites or the ambush places. Panels ask the player
// for a target somewhere in the town through it (the chooser itself is
// declared with the town view's choosers in sv_hover.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct shp_Shape;
struct GebaeudeInst;
struct PlayerRecord;
struct d3_Object;
struct lc_SiteList;

enum {
  OB_LK_VIEW_W = 512, OB_LK_VIEW_H = 360,  // the visible part of the plan
  OB_LK_WINDOW_X = 74, OB_LK_WINDOW_Y = 76, OB_LK_WINDOW_W = 518, OB_LK_WINDOW_H = 356,
  OB_LK_MAX_GEBAEUDE = 256,
  OB_LK_SEATS = 6,                         // office seats of one group looked at
  OB_LK_FILTERS = 8,
};

// Chooser modes (the first argument of ob_ChooseOnLandkarte).
enum {
  OB_LK_BUILDING = 1, OB_LK_PERSON = 2, OB_LK_AMBUSH = 4, OB_LK_SITE = 8, OB_LK_TITLE_AREA = 0x10,
};

// What the chooser chose on its last opening: the kind (0 nothing, else the
// mode flag that chose), the building (modes 1 and 2), the person (mode 2)
// and the ambush place or building site (modes 4 and 8). ob_ChooseOnLandkarte
// returns the building; the other choices are read here.
struct ob_LandkarteWahl {
  int kind;
  GebaeudeInst* building;
  PlayerRecord* person;
  d3_Object* place;
};
extern ob_LandkarteWahl ob_LandkarteChoice;
// The sites that the next opening in site mode offers (the building
// placement's free sites of its kind; kept by the caller until then). Without
// them every free site of the town is offered. Used by one opening only.
void ob_SetLandkarteSites(const lc_SiteList* sites, int count);

// The town's plan as loaded for the session (null when the town has none)
// and its size in pixels.
extern shp_Shape* ob_LandkarteShape;
extern int ob_LandkarteW, ob_LandkarteH;
// Releases the plan, if any.
void ob_FreeLandkarteBitmap();

// The plan position of a supermap cell (cx, cy) of a town universe whose
// supermap is S cells wide, on a W x H plan with the town's offset (ox, oy):
// the town's centre is the plan's centre, cells further out are pushed
// outward by up to 51 pixels.
void ob_ProjectLandkarte(float cx, float cy, int S, int W, int H, int ox, int oy, float* x, float* y);
// The same for the current town, its universe and the loaded plan.
void ob_LandkartePosition(float cx, float cy, float* x, float* y);
// Where a building without a 3D object stands on a plan for a supermap of S
// cells: by its compass direction d (0 north, clockwise; 0..7) at the edge,
// trading posts (prototype 71) a little further out. 0 for a direction
// outside 0..7.
int ob_LandkarteOffMap(int direction, int prot, int S, float* x, float* y);
// The compass direction byte of a building without a 3D object.
int ob_LandkarteDirection(const GebaeudeInst* g);

// Scroll positions of the map window: clamped to 0..W - 512 and 0..H - 360.
void ob_ClampLandkarteScroll(int* x, int* y);
// Scrolls the map window and its icons to the clamped position; 1 when the
// position changed.
int ob_SetLandkarteScroll(int window, int x, int y);
void ob_GetLandkarteScroll(int window, int* x, int* y);
// Dragging with the right button held, and the edge and arrow-key scroll;
// each returns 1 when the scroll position changed.
int ob_DragLandkarte(int window);
int ob_ScrollLandkarte(int window);
// Ends a drag that is under way (the pointer's confinement comes back).
void ob_EndLandkarteDrag();

// The four frame pieces from bank entry `first` on, each brought to front;
// their object handles in out (4, -1 where missing) when out is given.
void ob_LandkarteRahmen(int window, int first, int* out = nullptr);
// The frame-piece sets of the chooser's modes.
enum { OB_LK_FRAME_AMBUSH = 2016, OB_LK_FRAME_PERSON = 2020, OB_LK_FRAME_TITLE = 2024, OB_LK_FRAME_PLAIN = 2028 };

// The chooser's per-frame figure step: the small coat of arms of the player
// whose building a figure of the town works for (or whose cart it pulls),
// made, changed, moved or removed in the map window; figure holds the mark
// object of each of the 768 figure slots (-1 none).
void ob_StepLandkarteFigures(int map, int* figure);

// The holders (at most n) of up to six seats of an office group; seats whose
// holder does not resolve are skipped. The number written.
int ob_ListAmtsinhaber(int n, int group, PlayerRecord** out);
// The icon label of a building: its name and its occupant.
void ob_LandkarteLabel(const GebaeudeInst* g, char* out, size_t size);

// The choosers' filter record (PersonFilter): the town map reads its
// building part and the bank entry of its frame pieces.
#include "ob_filter.h"
