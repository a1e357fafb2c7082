// The town phase: the game clock runs in real time while the player moves
// the camera over the town and enters buildings; it ends when the frame
// step ends the game day.
#include "lc_town.h"

#include <cmath>
#include <cstring>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3fl.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "evt.h"
#include "ft.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_paths.h"
#include "lc_room.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "snd.h"
#include "sv_camera.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"

const float gm_ArbeitsBeginn[4] = {8.0f, 7.0f, 8.0f, 9.0f};
const float gm_ArbeitsEnde[4] = {20.0f, 21.0f, 20.0f, 19.0f};
uint8_t lc_StadtAmbiente;

namespace {

enum {
  KEY_M = 0x32, KEY_N = 0x31, CURSOR_DOOR = 11,
  FLAG_BUILDING = 0x1, ACCESS_ENTER = 0x1,
  HE_SPIELER_ENTFUEHRT = 61, TYPE_HIDEOUT = 4, TYPE_JAIL = 6,
  ROOM_HIDEOUT_PRISON = 101, ROOM_DUNGEON = 186, OUTSIDE_VIEW = 253, TRADING_POST = 71,
  CHOOSE_BUILDINGS = 1, FT_ENTER_SITE = 27, FT_ENTER_BUILDING = 25, FT_NORTH_KEY = 22,
};
// Person kinds of players: computer heads of families, this machine's
// human, a human at another machine.
bool is_player_kind(int kind) { return kind == 5 || kind == 6 || kind == 7; }

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

sv_LoopFn town_loop() { return lc_HandleStadt; }

bool is_marktplatz(const GebaeudeInst* g) { return g && gm_IsMarktplatz(gm_GebTyp(g)); }
bool is_outside_site(const GebaeudeInst* g) { return g && gm_IsSpecialGebaeudeType(gm_GebTyp(g)); }

GebaeudeInst* find_marktplatz() {
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_ALL); g; g = gm_FindNextGebaeude())
    if (is_marktplatz(g)) return g;
  return nullptr;
}

// ------------------------------------------------------------ smoke

void stop_all_smoke() {
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_ALL); g; g = gm_FindNextGebaeude()) {
    if (g->Rauch == -1) continue;
    if (evt_t* s = evt_GetScript(g->Rauch)) evt_StopScript(s);
    g->Rauch = -1;
  }
}
void start_all_smoke() {
  // The smoke step may look buildings up itself: collect first, then start.
  static GebaeudeInst* list[GM_GEB_INST];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_ALL); g && n < GM_GEB_INST; g = gm_FindNextGebaeude())
    if (g->Rauch == -1) list[n++] = g;
  for (int i = 0; i < n; ++i) sv_UpdateSchornsteinRauch(list[i]);
}

// One step of the smoke phase: off outside working hours, on when work
// begins, off again when it ends; nothing more in this town phase.
int smoke_step(int phase, int season) {
  bool work = lc_IsArbeitszeit(season, gm_Now.hour) != 0;
  switch (phase) {
    case 0:
    case 2:
      if (work) return phase;
      stop_all_smoke();
      return phase + 1;
    case 1:
      if (!work) return phase;
      start_all_smoke();
      return 2;
    default:
      return 3;
  }
}

// ------------------------------------------------------------ start

// In a network game two families may have chosen the same arms: the one
// with the smaller id is asked to choose others.
void check_wappen(const PlayerRecord* me) {
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || &p == me || p.Wappen != me->Wappen || !is_player_kind(p.Kind)) continue;
    if (static_cast<uint32_t>(p.PlayerID) <= static_cast<uint32_t>(me->PlayerID)) continue;
    ob_ChooseWappen();
    return;
  }
}

// In round 1 of a new game the camera starts at the player's workshop.
void camera_to_workshop(const PlayerRecord* me) {
  GebaeudeInst* home = gm_GebFromHandle(me->Wohnung);
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OCCUPANT, static_cast<int>(me->Slot)); g;
       g = gm_FindNextGebaeude()) {
    if (g == home) continue;
    sv_JumpToGebaeude(g);
    return;
  }
}

// ------------------------------------------------------------ passes

void enter(GebaeudeInst* g) {
  if (is_outside_site(g)) {
    if (FTCheckAction(FT_ENTER_SITE, g, 0, 0) == 1) lc_HandleObjektLocation(g);
  } else if (!is_marktplatz(g) && FTCheckAction(FT_ENTER_BUILDING, g, 0, g->Hauptraum) == 1) {
    lc_HandleGebaeude(g, g->Hauptraum);
  }
}

void enter_by_click(const PlayerRecord* me) {
  GebaeudeInst* g = sv_FocusGebaeude;
  if (!g || g != sv_HoveredGebaeude) return;
  int32_t access = gm_GetGebaeudeAccessFlags(me ? me->Slot : static_cast<uint16_t>(GM_NO_SLOT), g, nullptr, nullptr);
  bool click = di_Buttons[DI_LDOUBLE] || (di_Buttons[DI_LCLICK] && d2_CursorShape == CURSOR_DOOR);
  if (!click || !(access & ACCESS_ENTER) || (g->Flags & FLAG_BUILDING)) return;
  enter(g);
}

void quick_jump() {
  if (!QuickJump.Active) return;
  GebaeudeInst* B = QuickJump.Gebaeude;
  ObjektInst* R = QuickJump.Raum;
  if (!B) {
    QuickJump.Active = 0;
    return;
  }
  if (!R) {
    sv_FlyToGebaeude(B);
    QuickJump.Active = 0;
    return;
  }
  B->Hauptraum = R->ObjProt;
  if (B->Flags & FLAG_BUILDING) {
    QuickJump.Active = 0;
    return;
  }
  if (B->SceneObj && !is_marktplatz(B)) sv_JumpToGebaeude(B);
  if (is_outside_site(B)) {
    lc_HandleObjektLocation(B);
  } else if (!is_marktplatz(B)) {
    lc_HandleGebaeude(B, B->Hauptraum);
  } else {
    sv_FlyToGebaeude(B);
    QuickJump.Active = 0;
  }
  // A jump the entered place did not take up (the place is not built yet,
  // or its room never showed the contact) would be taken again on every
  // pass; it was a request, and it is answered.
  if (QuickJump.Active && QuickJump.Gebaeude == B && QuickJump.Raum == R && !lc_CurGebaeude &&
      !lc_CurObjektGebaeude)
    QuickJump.Active = 0;
}

}  // namespace


int lc_IsArbeitszeit(int season, unsigned hour) {
  int s = season & 3;
  float h = static_cast<float>(hour & 0xFFFF);
  return gm_ArbeitsBeginn[s] <= h && h < gm_ArbeitsEnde[s] ? 1 : 0;
}

void lc_HandleStadt() {
  const int season = gm_GetSeason(&gm_Now) & 3;
  init_UpdateStadtCamera();
  if (rd_FloorDirty) {
    if (d3_CurFloor) d3fl_BuildTiles(static_cast<d3_Floor*>(d3_CurFloor));
    rd_FloorDirty = 0;
  }
  const int limits[4] = {di_CursorMinX, di_CursorMinY, di_CursorMaxX, di_CursorMaxY};
  lc_StadtAmbiente = 1;
  lc_TownPhase = 1;

  PlayerRecord* me = current_player();
  if (me && (GameModeFlags & MAIN_MODE_NETWORK)) check_wappen(me);
  if (me && (GameModeFlags & MAIN_MODE_NEW) && main_Round == 1) camera_to_workshop(me);
  snd_StartMarketAmbience();
  tb_PauseFunction(main_UpdateSpielzeit, 0);
  int smoke = 0;
  // The town is the main view while it runs: the function keys and the
  // HUD's buttons work only at its depth, with no dialog above it.
  const int main_view = sv_MainViewLevel;
  bool first_pass = true;

  while (MASTER(town_loop(), MF_SET_TOWN)) {
    if (first_pass) sv_MainViewLevel = sv_MasterDepth;
    first_pass = false;
    lc_RaumMasterDepth = sv_MasterDepth;
    me = current_player();
    if (me && me->Kerker > 0) lc_PlayerInJail();
    sv_UpdateTownCamera();
    sv_UpdateHover();
    smoke = smoke_step(smoke, season);
    lc_CameraNorden();
    if (di_Buttons[DI_LDRAG] && !di_Buttons[DI_RHELD] && sv_HoveredGebaeude && !d3_CameraFlight())
      sv_FlyToGebaeude(sv_HoveredGebaeude);
    if (d2_Clicked != -1 && sv_BauButton != -1 && d2_HoverObject == sv_BauButton) lc_BauDialog();
    enter_by_click(me);
    if (GebaeudeInst* markt = find_marktplatz()) lc_HandleMarktplatz(markt);
    quick_jump();
  }

  sv_MainViewLevel = main_view;
  lc_StadtAmbiente = 0;
  lc_TownPhase = 0;
  snd_StopMarketAmbience();
  d2_SetInfoText("");
  sv_SetStatusLine(reinterpret_cast<intptr_t>(""));
  sv_ResetGebHover(-1);
  d2_SetMouseCursor(0, 0);
  d2_CursorShape = 0;
  d2_CursorHidden = 0;
  di_SetCursorPos(d2_PointerX, d2_PointerY);
  di_SetCursorArea(limits[0], limits[1], limits[2], limits[3]);
  MASTER(nullptr, MF_SET_TOWN);
}

void lc_PlayerInJail() {
  PlayerRecord* me = current_player();
  if (!me) return;
  bool kidnapped = false;
  // A captivity names its captive first in its data; its target is the
  // place that holds him.
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_SPIELER_ENTFUEHRT); h && !kidnapped; h = he_fn_Handlung())
    kidnapped = he_GetI32(h->Data, 0) == me->PlayerID;
  GebaeudeInst* prison = nullptr;
  int room_prot;
  if (kidnapped) {
    for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, TYPE_HIDEOUT); g; g = gm_FindNextGebaeude())
      if (gm_GetI32(g->Daten, 0) == me->PlayerID) {
        prison = g;
        break;
      }
    if (!prison) {
      err_Message("lc_PlayerInJail(): Could not find ob_DIEBESORVEK_GEFAENGNIS...");
      return;
    }
    room_prot = ROOM_HIDEOUT_PRISON;
  } else {
    prison = gm_FindFirstGebaeude(1, GM_GK_TYPE, TYPE_JAIL);
    if (!prison) {
      err_Message("lc_PlayerInJail(): Could not find a jail...");
      return;
    }
    room_prot = ROOM_DUNGEON;
  }
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(prison), 1, GM_OK_PROT, room_prot);
  if (room && room != lc_CurRaum) sv_EnterGebaeude(prison, room->ObjID, "");
}

void lc_HandleLandkarte() {
  bool button = false;
  for (int b : sv_LandkarteButtons)
    if (b != -1 && d2_HoverObject == b) button = true;
  if (di_Key != KEY_M && !(di_Buttons[DI_LPRESSED] && button)) return;
  // The chooser's filter record: cleared, carrying the chooser's picture.
  uint8_t filter[40] = {};
  GebaeudeInst* g = ob_ChooseOnLandkarte(CHOOSE_BUILDINGS, filter, 0, nullptr, 0);
  if (!g) return;
  bool post = is_outside_site(g) && g->Prot == TRADING_POST;
  if (lc_CurObjektGebaeude) {
    sv_EnterGebaeude(g, post ? OUTSIDE_VIEW : -1, "");
    return;
  }
  if (post) {
    PlayerRecord* me = current_player();
    if (gm_GetGebaeudeAccessFlags(me ? me->Slot : static_cast<uint16_t>(GM_NO_SLOT), g, nullptr, nullptr) & ACCESS_ENTER)
      sv_EnterGebaeude(g, OUTSIDE_VIEW, "");
    return;
  }
  if (!lc_CurGebaeude) {
    sv_FlyToGebaeude(g);
    return;
  }
  // The building keeps the type of the room it shows; the jump names the
  // room object of that type.
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, g->Hauptraum);
  sv_EnterGebaeude(g, room ? static_cast<int32_t>(room->ObjID) : -1, "");
}

void lc_CameraNorden() {
  d3_Object* cam = d3_ActiveCamera;
  if (di_Key != KEY_N || !cam || sv_MasterDepth <= 0 || sv_MasterStack[sv_MasterDepth] != town_loop()) return;
  FTOnEvent(FT_NORTH_KEY, nullptr, 0, 0);
  const float target[3] = {cam->Rotation[0], 0.0f, cam->Rotation[2]};
  bool differs = false;
  for (int i = 0; i < 3; ++i)
    if (fabsf(target[i] - cam->Rotation[i]) > 0.1f) differs = true;
  if (differs) d3t_MoveObjectTo(cam, cam->Position, target, 30, 40);
}
