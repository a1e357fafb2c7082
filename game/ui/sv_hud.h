// The main screen around the 3D view: the skinned frame, the status panel
// in it (coat of arms, name, action points, date, clock, money, the town
// crest or the ground plan of the building visited, the compass and the
// buttons that open the player's panels), and the parchment scroll.
#pragma once

#include <cstdint>

struct shp_Shape;
struct gfx_Surface;
struct GebaeudeInst;
struct ObjektInst;

enum {
  SV_HUD_ROOM_ICONS = 15,
  SV_HUD_PLAN_W = 104,
  SV_HUD_PLAN_H = 110,
  SV_HUD_NAME_SIZE = 64,
};

// The HUD buttons as sv_HudButtonClicked reports them.
enum {
  SV_HUD_WAPPEN = 0, SV_HUD_COMPARE, SV_HUD_CREST, SV_HUD_INVENTORY, SV_HUD_STATS, SV_HUD_NAME,
  SV_HUD_ADVANCE,   // the clock: advances the game
};

struct sv_HudState {
  int skin;                  // graphics-bank entry of the skin, -1 while no HUD exists
  int frame_window;          // 648 x 48 window of arms, name and compare button, -1 none
  int advance_area;          // hot-area slot of the clock, 0 none
  shp_Shape* pieces[3];      // right column, corner block, top bar
  gfx_Surface* plan;         // the ground plan drawn in the right column
  gfx_Surface* plan_marker;  // its marker picture, read by pixel
  int room_icons[SV_HUD_ROOM_ICONS];
  int wappen, compare, name, stats, inventory, plan_frame, compass, money, crest, bar_toggle;
  int wappen_entry;          // the coat of arms the arms button shows
  int money_source;          // 0 purse, 1 town hall, 2..5 a craft hall's treasury
  int panels_visible;
  // What the right column showed last, for the ground-plan refresh.
  int last_universe;
  const GebaeudeInst* last_building;
  const ObjektInst* last_room;
  int force_refresh;
  int bar_count;             // event-bar entries last laid out, -1 never
  int bar_expanded;
  int loading_slider;        // -1 none
  int loading_calls;
};
extern sv_HudState sv_Hud;
// A pending money change (trade panel, dice game) added to the money shown.
extern int32_t sv_GeldVorschau;
// The folder the ground plans are read from ("bmp\groundplans\..." below
// it); the program sets it to its data root.
extern char sv_HudDataPath[260];
// Advances the game when the clock is clicked; the program fills it.
extern void (*sv_HudAdvanceGame)();

// The skin entry of the panel-skin option, or of the player's profession
// group while the option is 0.
int sv_GetHudSkin();
// Skin entry by option value and profession group.
int sv_HudSkinFor(int panel_mode, int profession_group);
// Builds the HUD on a skin; 1, 0 when the skin cannot be read.
int sv_CreateHud(int skin);
// Draws the status panel; mode bit 0 re-creates its buttons first; flags
// are the frame's MasterFlags (bit 13 lets the ground plan take clicks).
void sv_DrawStatusPanel(int mode, uint32_t flags);
void sv_ShowPanels(int show);
void sv_FreeHudButtons();
// The right column: the town crest, or the ground plan inside.
void sv_DrawCrestOrPlan(uint32_t flags);
// Loads the plan of the building visited and places its room icons; 1 when
// a plan was found.
int sv_LoadGroundPlan();
// While a building panel is open, the money shown is that of its treasury.
void sv_SetHudMoneySource(const GebaeudeInst* g);

// Frame of the clock's two hands and of the compass.
int sv_ClockMinuteFrame(int minute);
int sv_ClockHourFrame(int hour, int minute);
int sv_CompassFrame(float yaw);
// The money line of the status panel for an amount in credits of a town.
void sv_HudMoneyText(int32_t credits, int town, char* out, int size);
// The ground-plan marker colour of an RGB triple: 0..14, 15 for none.
int sv_MarkerIndex(const uint8_t rgb[3]);
// The rooms of a building in plan order (at most n); their number.
int sv_PlanRooms(GebaeudeInst* g, ObjektInst** out, int n);
// Places the room icons from a locked 24/32-bit marker picture: a white
// pixel followed by a marker colour puts that room's icon there. The count
// of icons placed.
int sv_PlaceRoomIcons(gfx_Surface* marker, GebaeudeInst* g);

// The parchment scroll of the chronicle and the round screens
// (sv_ShowScroll and sv_HideScroll, declared with the session's calls):
// the rolls follow the text window's scroll offset once per pass.
void sv_AnimateScroll();
// The rolls' frame for a text scroll offset.
int sv_ScrollFrame(int offset);

// sv_EnterGebaeude, the request to show a building or one of its rooms,
// lives with the town view's hover state (sv_hover.h).

// The HUD button clicked in this frame (SV_HUD_*), -1 none.
int sv_HudButtonClicked();
// Opens the panel of a HUD button for the current player.
void sv_OpenHudPanel(int button);

// The loading bar of the scene loaders: phase 0 fills the first half, phase
// 1 the second; the last step of phase 1 removes it and fades in.
void sv_SceneLoadProgress(int phase, int index, int count);
// Set while a scene loads behind the loading bar.
extern int sv_SceneLoading;
// What the loading bar needs of the frame step: its skip-drawing counter
// and presenting the frame; the program fills them.
extern int* sv_HudSkipDraw;
extern void (*sv_HudPresent)();
