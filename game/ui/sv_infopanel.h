// The info panel under the crest in the right column: what the player has
// focused (a building in the town, a room or object of the building
// visited, a cart, the selected workers, or the town or place itself when
// nothing is), rebuilt when the focus changes and refreshed every frame;
// its buttons open the building's options, its upgrades, the transport
// panel and the person chooser.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct Handlung;

enum { SV_INFO_CONTENT = 4 };

// Which panel is open.
enum { SV_INFO_NONE = 0, SV_INFO_BUILDING, SV_INFO_OBJECT, SV_INFO_CART, SV_INFO_PERSON, SV_INFO_STANDARD };

struct sv_InfoPanelState {
  int32_t form;          // -1 closed
  int32_t kind;          // SV_INFO_*
  int32_t picture;       // the building picture, object icon or cart icon
  int32_t slider;        // condition or opinion
  int32_t open;          // "open" (or a room's upgrades)
  int32_t transport;
  int32_t persons;       // the person list
  int32_t room2;         // the second room button
  int32_t plantation;    // the plantation's second button
  int32_t face;
  int32_t arms;          // the person's coat of arms
  int32_t scroll;        // the form's scrolling window (the cart's cargo)
  int32_t content[SV_INFO_CONTENT];   // progress icon, activity icons or cargo
  int32_t content_shown[SV_INFO_CONTENT];   // the entries they show
  int32_t content_amount[SV_INFO_CONTENT];  // the cargo's amount texts
  // What the panel was built for.
  GebaeudeInst* building;      // the building or location the panel shows
  ObjektInst* objekt;          // the room, object or cart it shows
  PlayerRecord* person;        // the worker it shows
  char title[192];             // the title as last written
};
extern sv_InfoPanelState sv_InfoPanel;

// The focus the panel was last built for, and the rebuild flag (set when
// the HUD goes).
struct sv_InfoFocus {
  GebaeudeInst* focused;
  GebaeudeInst* visited_building;
  GebaeudeInst* visited_location;
  ObjektInst* room;
  ObjektInst* objekt;
  PlayerRecord* worker;
  int32_t cart_mode;
  int32_t selected;
};
extern sv_InfoFocus sv_InfoLastFocus;
extern int sv_InfoPanelRebuild;

// The frame's step: the buttons' clicks, the values, and a new panel when
// the focus changed. Runs while the player bar is closed and the panels
// are shown.
void sv_InfoPanelStep();
// Build one panel each; nothing while a panel is open.
void sv_ShowBuildingInfo(GebaeudeInst* g);
void sv_ShowObjectInfo(ObjektInst* o);
void sv_ShowCartInfo(ObjektInst* cart);
void sv_ShowStandardInfo();
void sv_ShowPersonInfo(PlayerRecord* p);
// The open panel's live values.
void sv_UpdateInfoPanel();
// Destroys the content objects and the form; every handle -1.
void sv_CloseInfoPanel();
// A button 96 wide at (x + 3, y) on the current form window.
int sv_InfoPanelButton(int x, int y, intptr_t text);
// Shows or hides the open panel's form (the HUD hides it around the player
// bar and full-screen scenes).
void sv_ShowInfoPanelForm(int show);

// Whether the transport button may be used: no focused building, or one
// that holds a store of prototype 42 or 278.
bool sv_InfoTransportEnabled(GebaeudeInst* focused);
// The fraction of the building work that runs on a building (construction,
// renovation, upgrade, room upgrade by its flag word), -1 when none runs.
float sv_GebaeudeWorkProgress(const GebaeudeInst* g);
// The fraction of a worker's current action, 0 for actions without one.
float sv_ActionProgress(const Handlung* h);
