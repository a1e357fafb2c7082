// The people present in a building or location: collected every frame,
// each running a small behaviour script by what he does there (and the
// first free variant of it), selected by click or rectangle and sent to a
// point of the floor, through a gate or on patrol.
//
// Orders change shared state only by command: a person sent somewhere
// leaves his action with command 71 in the same command group as the walk,
// and a patrol is changed in a copy that is posted.
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_figure.h"
#include "ch_room.h"
#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3e.h"
#include "d3sm.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_scene.h"
#include "main.h"
#include "main_later.h"
#include "snd.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_room.h"
#include "sv_view.h"
#include "tb.h"
#include "vfs.h"

namespace {

// Gathers the persons present into sv_CommandList, gives them behaviour scripts and turns clicks
// into posted commands. The list is packed and ends at its first null, so sv_CollectRoomCharacters
// must run before sv_UpdateRoomScripts and sv_HandleCharacterClicks, which stop there. For
// scripts, a role is chosen from activity, building and room, then a free variant, then a file
// path. For orders, sv_CharacterSelection says who is meant; a click on the floor, a gate or a
// building picks walk, gate or patrol, and the selection is counted again afterwards.
enum {
  VISIBLE_FIGURES = 8, EVENT_TICKS = 500, SCENE_EVENT = 6, VARIANTS = 8,
  ACCESS_COMMAND = 0x800, NO_ROLE_FLAG = 0x1000, HIGHLIGHT_OFF = 0x40,
  TYPE_RESIDENCE_1 = 1, TYPE_BAKERY = 8, TYPE_MINE = 13, TYPE_TAVERN = 22,
  ROOM_MINE = 55, ROOM_GUESTS = 288, ROOM_STABLE = 221, PROT_GUARD_HOME = 326,
  PATROL_MEMBERS = 4, PATROL_MEMBER_AT = 24, PATROL_START_AT = 4,
};
constexpr char kTraining[] = "Training_Allgemein";
// Script names holding one of these words are ended by stop_work_script; those started for the
// roles besucher, bewohner, meister, pause or Heilen are not covered by the list.
constexpr const char* kWorkRoles[] = {"Abbau", "Produktion", "Suchen", "Trainieren", "Getier"};
constexpr char kOrderGroup[] = "sv_HandleCharacterClicks";

// The selection flags as the last click pass saw them, so that a figure's highlight is switched
// only when its flag changes.
uint8_t s_last_selected[GM_PLAYERS];
uint32_t s_event_tick;

// Null when neither is set; the collecting then takes the figures that are in no building.
GebaeudeInst* visited() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude; }
ch_t* figure(const PlayerRecord* p) { return p && p->Figur ? ch_FromHandle(p->Figur) : nullptr; }

// Action data is raw bytes, and a value may lie at an address unfit for its type, hence the copy
// instead of a pointer cast.
uint16_t data_u16(const Handlung* h, int offset) {
  uint16_t v;
  memcpy(&v, h->Data + offset, sizeof v);
  return v;
}
int32_t data_i32(const Handlung* h, int offset) {
  int32_t v;
  memcpy(&v, h->Data + offset, sizeof v);
  return v;
}

// Both 0 and -1 mean that the person has no action.
const Handlung* action_of(const PlayerRecord* p) {
  return p->Handlung != 0 && p->Handlung != -1 ? he_FindById(p->Handlung) : nullptr;
}
bool stop_marker(const PlayerRecord* p) {
  const Handlung* h = action_of(p);
  return h && data_u16(h, 28) != 0;
}

// A figure can keep the id of a script that has ended, so the id alone proves nothing: the script
// must still be found and carry EVT_RUNNING.
const evt_t* running_script(const ch_t* f) {
  if (!f || f->ScriptId < 0) return nullptr;
  const evt_t* s = evt_GetScript(f->ScriptId);
  return s && (s->Flags & EVT_RUNNING) ? s : nullptr;
}

// The name the scripts of a place are filed under.
void location_name(const GebaeudeInst* g, char* out, size_t size) {
  // An inner room files its scripts under its own name; in the outer room, or without a room, the
  // building's name is used. The name is cut to 32 characters, which fits the caller's 40 bytes.
  const ObjektProt* room = lc_CurRaum && lc_CurRaum->ObjProt != OBJ_OUTER_ROOM ? gm_ObjProt(lc_CurRaum->ObjProt) : nullptr;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  const char* name = room ? room->Name : gp ? gp->Name : "";
  snprintf(out, size, "%.*s", 32, name);
}

// The role a person plays here; null for none.
const char* role_of(const PlayerRecord* p, const GebaeudeInst* g, const ch_t* f) {
  const int activity = p->UiState;
  const bool at_work = gm_GetWorkplace(p) == g;
  const bool work_type = activity == 3 || activity == 4 || activity == 8 || activity == 9 || activity == 21;
  const int type = gm_GebTyp(g);
  const int room = lc_CurRaum ? lc_CurRaum->ObjProt : -1;
  const bool in_room = lc_CurRaum && f->RoomId == lc_CurRaum->ObjID;
  // Activities 22 and 108 count as work at any hour and in any building; the others only at the
  // person's own workplace in working hours. Once this is true, the branch below returns in every
  // case, so a working person never gets a visitor, resident or idle role.
  const bool work = (work_type && at_work && sv_IsWorkingHour(&gm_Now)) || activity == 22 || activity == 108;
  if (work) {
    if (type == TYPE_MINE && stop_marker(p)) return nullptr;
    if (activity == 4 && stop_marker(p)) return nullptr;
    // Inside the mine room only 3, 8 and 9 have a role: activity 4 gives none here, though
    // elsewhere it gives "Produktion".
    if (type == TYPE_MINE && room == ROOM_MINE && in_room) {
      if (activity == 3) return "Abbau";
      if (activity == 8 || activity == 9) return "Suchen";
      return nullptr;
    }
    // Activity 21 has a role only in this room; anywhere else it ends in the default case below.
    if (type == TYPE_BAKERY && room == ROOM_STABLE && activity == 21) return "Getier";
    switch (activity) {
      case 3: return "Abbau";
      case 4: return "Produktion";
      case 8: case 9: return "Suchen";
      case 22: return "Trainieren";
      case 108: return "Heilen";
      default: return nullptr;
    }
  }
  const bool flagged = (p->Flags456 & NO_ROLE_FLAG) != 0;
  if (type == TYPE_TAVERN && room == ROOM_GUESTS && in_room && !flagged) return "besucher";
  if (type == TYPE_RESIDENCE_1 && gm_GetResidence(p) == g && !flagged) return "bewohner";
  // The flag does not matter for this role, but a running script does: whoever is still in one is
  // not given an idle role on top.
  if (activity == 0 && at_work && !running_script(f)) return p->Beruf ? "meister" : "pause";
  return nullptr;
}

// Whether another room character's running script uses the variant.
bool variant_used(const char* role, int variant, const PlayerRecord* self) {
  char mark[40];
  // Role and number as they stand in the file name, such as "Abbau2". Variants run from 0 to 7, so
  // the number is one digit and "Abbau1" cannot be mistaken for a longer number.
  snprintf(mark, sizeof mark, "%s%i", role, variant);
  for (PlayerRecord* q : sv_CommandList) {
    if (!q) break;
    if (q == self) continue;
    const evt_t* s = running_script(figure(q));
    if (s && strstr(s->Name, mark)) return true;
  }
  return false;
}

// Without a mounted file root no path exists, and so no script starts.
bool file_exists(const char* path) { return vfs_root && vfs_FindFile(path, vfs_root, nullptr) != nullptr; }

void start_script(PlayerRecord* p, ch_t* f, const GebaeudeInst* g, const char* role) {
  int variant = 0;
  while (variant < VARIANTS && variant_used(role, variant, p)) ++variant;
  // With all eight variants in use, the person shares variant 0.
  if (variant >= VARIANTS) variant = 0;
  char place[40];
  if (strcmp(role, "Trainieren") == 0) snprintf(place, sizeof place, "%s", kTraining);
  else location_name(g, place, sizeof place);
  // A path that does not fit is no script (never a cut one).
  char path[2 * sizeof evt_ScriptPath];
  // For role "Abbau", variant 2 and a place named X this gives locations\X\Abbau2_X.esc below the
  // script path. If that file is absent, variant 0 is tried, and without it the person stays
  // scriptless.
  int n = snprintf(path, sizeof path, "%slocations\\%s\\%s%i_%s.esc", evt_ScriptPath, place, role, variant, place);
  if (n < 0 || n >= static_cast<int>(sizeof path) || !file_exists(path)) {
    n = snprintf(path, sizeof path, "%slocations\\%s\\%s0_%s.esc", evt_ScriptPath, place, role, place);
    if (n < 0 || n >= static_cast<int>(sizeof path) || !file_exists(path)) return;
  }
  evt_t* s = evt_LoadScript(path);
  if (!s) return;
  char me[32];
  // The script's one argument names its person by PlayerID, as in "sp_12".
  snprintf(me, sizeof me, "sp_%i", p->PlayerID);
  if (!evt_RunScript(s, {me})) return;
  // Linked only once the script runs. ScriptId is what running_script reads, so this keeps the
  // next pass from starting a second script.
  s->Figure = f;
  f->ScriptId = s->Id;
}

void stop_work_script(PlayerRecord* p, ch_t* f) {
  const evt_t* s = running_script(f);
  if (!s) return;
  for (const char* r : kWorkRoles)
    if (strstr(s->Name, r)) {
      ch_StopScript(p->Figur);
      return;
    }
}

int hour_after_work() {
  GameTime t = gm_Now;
  // The hours before work begins are outside working hours too, and the test for 12 keeps them
  // out: hour 20 off work is true, hour 5 is false.
  return !sv_IsWorkingHour(&t) && t.hour >= 12;
}

// The walkable cell nearest to the pointer's cell: a blocked cell (type 0
// or 13) gives way to the first of its eight neighbours that is inside the
// map and walkable.
bool walk_cell(const d3_Supermap* map, int* column, int* row) {
  // False when the pointer meets no cell or the cell lies outside the map; the order is then
  // dropped.
  if (!d3sm_PickCell(map, d2_PointerX, d2_PointerY, column, row)) return false;
  return sv_WalkableCell(map, column, row);
}

PlayerRecord* me() { return gm_GetPlayerBySlot(main_CurPlayer); }

}  // namespace

int sv_WalkableCell(const d3_Supermap* map, int* column, int* row) {
  // The first entry is the cell itself, already known to be blocked when the loop runs, so the
  // search really begins with the left neighbour. If (5,5) and (4,5) are blocked and (4,4) is
  // free, the result is (4,4).
  static const int kAround[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
  // Without cell data there is nothing to check, and the cell is accepted as given.
  if (!map || !map->Cells || map->Size <= 0) return 1;
  auto type = [&](int c, int r) { return map->Cells[r * map->Size + c].Type; };
  const int c0 = *column, r0 = *row;
  if (c0 < 0 || r0 < 0 || c0 >= map->Size || r0 >= map->Size) return 0;
  const int t0 = type(c0, r0);
  if (t0 != 0 && t0 != 13) return 1;
  for (const auto& d : kAround) {
    const int c = c0 + d[0], r = r0 + d[1];
    if (c < 0 || r < 0 || c >= map->Size || r >= map->Size) continue;
    const int t = type(c, r);
    if (t != 0 && t != 13) {
      *column = c;
      *row = r;
      return 1;
    }
  }
  // With every neighbour blocked the cell stays unchanged and still counts as found; 0 is kept for
  // a start outside the map.
  return 1;
}

void sv_CollectRoomCharacters() {
  for (PlayerRecord*& p : sv_CommandList) p = nullptr;
  GebaeudeInst* g = visited();
  int n = 0;
  for (PlayerRecord& p : gm_Players) {
    // Stops one short of the limit so that a null can follow the last person, the mark at which
    // the loops over the list end.
    if (n >= SV_ROOM_CHARACTERS - 1) break;
    if (p.Slot == GM_NO_SLOT) continue;
    ch_t* f = figure(&p);
    if (!f) continue;
    if (g ? f->BuildingId != g->GebID : f->BuildingId != -1) continue;
    sv_CommandList[n++] = &p;
    // n already counts this person, so the first eight are left as they are and the ninth onwards
    // is hidden. The order of gm_Players decides who that is.
    if (g && n > VISIBLE_FIGURES) ch_SetVisible(p.Figur, 0);
  }
}

void sv_UpdateRoomScripts(int32_t place) {
  GebaeudeInst* g = gm_GetGebaeudeById(place);
  if (!g) return;
  // The unsigned difference stays right when the tick counter wraps. After an event at tick 1000
  // the next one comes at 1500 or later.
  if (tb_Ticks - s_event_tick >= EVENT_TICKS) {
    s_event_tick = tb_Ticks;
    d3e_FireSceneEvent(SCENE_EVENT);
  }
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;
    ch_t* f = figure(p);
    // A figure may be in this building but in another room's universe; such persons and the dead
    // neither start nor stop a script here.
    if (!f || f->BuildingId != g->GebID || f->Universe != d3_CurUniversePtr || !p->Alive) continue;
    const char* role = role_of(p, g, f);
    if (role && !running_script(f)) start_script(p, f, g, role);
    // Checked after the start, in the same pass. An idle person's "meister" or "pause" script also
    // gets this far, but stop_work_script leaves it running because its name holds no work role.
    if (gm_GetWorkplace(p) == g && running_script(f) &&
        (p->UiState == 0 || hour_after_work() || (p->UiState == HE_PRODUKTION && stop_marker(p))))
      stop_work_script(p, f);
  }
}

void sv_WaitScript(int32_t id) {
  // A script that has been told to stop ends within a few frames; one that
  // still runs after this many has hung, and the wait gives up on it rather
  // than hang the game.
  constexpr int kMaxFrames = 4096;
  if (id <= 0) return;
  // The waiting frames run scripts but neither 3D nor drawing; sv_MasterFlags itself is not
  // changed.
  const uint32_t flags = (sv_MasterFlags & ~(MF_3D | MF_DRAW)) | MF_SCRIPTS;
  for (int frames = 0;; ++frames) {
    // Looked up by id in every round, since the script may end and its record go away during
    // MASTER.
    const evt_t* s = evt_GetScript(id);
    if (!s || !(s->Flags & EVT_RUNNING) || main_QuitProgram) return;
    if (frames >= kMaxFrames) {
      err_Messagef("sv_WaitScript(): script %i still runs after %i frames", id, frames);
      return;
    }
    if (!MASTER(nullptr, flags)) return;
  }
}

int sv_SendPatrol(GebaeudeInst* b) {
  if (!b) return 0;
  Handlung* patrol = nullptr;
  GebaeudeInst* home = nullptr;
  Handlung copy{};
  HandlungRequest req{};
  int members = 0, handled = 0;
  const PlayerRecord* owner = me();
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || !sv_CharacterSelection[p.Slot]) continue;
    Handlung* h = const_cast<Handlung*>(action_of(&p));
    if (!h || h->Typ != 67) continue;
    GebaeudeInst* work = gm_GetWorkplace(&p);
    // The first selected person on an action of type 67 fixes which patrol and which home
    // workplace this order is about.
    if (!patrol) {
      patrol = h;
      home = work;
      copy = *h;
      req.Typ = 67;
      req.Owner = owner ? owner->PlayerID : -1;
      req.Target = b->GebID;
      req.Flags = 2;
      req.Start = gm_Now;
      // Bytes of 0xFF make every participant -1, that is, empty.
      memset(req.Teilnehmer, 0xFF, sizeof req.Teilnehmer);
      const int32_t target = b->GebID, start = home ? home->GebID : -1;
      memcpy(req.Daten, &target, 4);
      memcpy(req.Daten + PATROL_START_AT, &start, 4);
      // The four member ids lie at bytes 24, 28, 32 and 36, after the target at 0 and the start at
      // 4.
      for (int k = 0; k < PATROL_MEMBERS; ++k) {
        const int32_t none = -1;
        memcpy(req.Daten + PATROL_MEMBER_AT + 4 * k, &none, 4);
      }
    } else if (h != patrol || work != home) {
      // Persons of another patrol or workplace are passed over and stay selected.
      continue;
    }
    // Out of the old patrol's member slots, in the copy only.
    for (int k = 0; k < PATROL_MEMBERS; ++k)
      if (data_i32(&copy, PATROL_MEMBER_AT + 4 * k) == p.PlayerID) {
        const int32_t none = -1;
        memcpy(copy.Data + PATROL_MEMBER_AT + 4 * k, &none, 4);
      }
    // A patrol sent to its own workplace is being called home: the person leaves the action and
    // walks there, to the object of prototype 326 if the building has one, instead of joining a
    // new patrol.
    if (b == home) {
      cm_RequestGroupBegin(kOrderGroup);
      cm_RequestChangePlayerHe(p.PlayerID, 0, 0);
      cm_RequestChrStandUp(p.PlayerID);
      ObjektInst* bed = gm_FindFirstObjekt(gm_ListOf(b), 1, GM_OK_PROT, PROT_GUARD_HOME);
      cm_RequestChrGotoBuilding(p.PlayerID, b->GebID, bed ? bed->ObjID : -1, nullptr, 0, kOrderGroup);
      cm_RequestGroupEnd(kOrderGroup);
    } else if (members < PATROL_MEMBERS) {
      memcpy(req.Daten + PATROL_MEMBER_AT + 4 * members, &p.PlayerID, 4);
      req.Teilnehmer[members] = p.PlayerID;
      ++members;
    }
    sv_CharacterSelection[p.Slot] = 0;
    ++handled;
  }
  if (!patrol) return 0;
  // The changed members travel in the old patrol's record: its id, times,
  // state and type data from the copy.
  Handlung saved = *patrol;
  *patrol = copy;
  // The request is given only state and id, so the copy has to sit in the record while it is made.
  // Putting the old contents back at once leaves the change to the command.
  cm_RequestSetHE(patrol->State, patrol->Id);
  *patrol = saved;
  // When everybody was sent home there are no members and no new patrol is asked for.
  if (members) cm_RequestCreateHE(&req);
  return handled;
}

void sv_HandleCharacterClicks() {
  sv_HoverState& h = sv_Hover;
  GebaeudeInst* g = visited();
  // 1. The selection rectangle.
  if (sv_SelectionRectOpen && !di_Buttons[DI_LHELD] && !di_Buttons[DI_LDRAG]) {
    sv_EndSelectionRect();
    snd_SelectedWorkerComment();
  } else if (di_Buttons[DI_LDRAG] && !di_Buttons[DI_RHELD] && !sv_SelectionRectOpen && d2_PointerWindow == -1 && g &&
             main_CurPlayer >= 0 && g->Occupant == main_CurPlayer) {
    // Only the occupant of the visited building can open a rectangle, and only with the pointer
    // over no window.
    sv_BeginSelectionRect();
  }
  // 2. Orders.
  if (h.selected_count > 0 && !di_Buttons[DI_LDRAG] && di_Buttons[DI_LCLICK]) {
    d3_Supermap* map = d3_CurUniversePtr ? static_cast<d3_Supermap*>(d3_CurUniversePtr->Supermap) : nullptr;
    const int universe = d3_CurUniverse;
    if (!h.clicked && d2_PointerWindow == -1 && d2_HoverObject == -1 && map) {
      int column = 0, row = 0;
      if (walk_cell(map, &column, &row)) {
        for (PlayerRecord& p : gm_Players) {
          if (p.Slot == GM_NO_SLOT || !sv_CharacterSelection[p.Slot] || !p.Alive || !p.Figur) continue;
          // Asked for each person separately: those the player may not command stay where they are
          // while the others walk.
          if (!(gm_GetGebaeudeAccessFlags(static_cast<uint16_t>(main_CurPlayer), nullptr, nullptr, &p) & ACCESS_COMMAND))
            continue;
          // One group keeps the steps together: the action and the script are given up before the
          // walk, so neither goes on steering the person.
          cm_RequestGroupBegin(kOrderGroup);
          cm_RequestChangePlayerHe(p.PlayerID, 0, 0);
          cm_RequestStopChrScript(p.PlayerID);
          cm_RequestChrWalk(p.PlayerID, column, row, universe);
          cm_RequestGroupEnd(kOrderGroup);
        }
      }
    } else if (h.clicked && sv_ClickedRaumObjekt && g) {
      ObjektInst* room = sv_ClickedRaumObjekt;
      // The outer room has no universe of its own here, so the building's is taken. If the result
      // is negative, the person still stands up and leaves his action but gets no gate order.
      const int target = room->ObjProt == OBJ_OUTER_ROOM ? init_GetGebaeudeUniverse(g) : init_GetObjektUniverse(room);
      for (PlayerRecord* p : sv_CommandList) {
        if (!p) break;
        if (p->Slot >= GM_PLAYERS || !sv_CharacterSelection[p->Slot]) continue;
        cm_RequestGroupBegin(kOrderGroup);
        cm_RequestChrStandUp(p->PlayerID);
        cm_RequestChangePlayerHe(p->PlayerID, 0, 0);
        if (target >= 0) cm_RequestChrUseGate(p->PlayerID, g->GebID, room->ObjID);
        cm_RequestGroupEnd(kOrderGroup);
      }
      sv_ResetHover();
      // Uses up the click, so the next pass does not send the same order again.
      sv_ClickedRaumObjekt = nullptr;
      h.gate = nullptr;
    } else if (h.clicked_gebaeude) {
      sv_SendPatrol(h.clicked_gebaeude);
    }
  }
  // 3. The selection counted again.
  d2_ClearCursorItems();
  int count = 0;
  PlayerRecord* first = nullptr;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    const uint8_t sel = sv_CharacterSelection[p.Slot];
    ch_t* f = figure(&p);
    if (f && sel != s_last_selected[p.Slot] && f->Mesh && !(f->Mesh->Flags2 & HIGHLIGHT_OFF))
      d3_HighlightObject(f->Mesh, sel ? 1 : 0);
    s_last_selected[p.Slot] = sel;
    if (!sel) continue;
    ++count;
    if (!first) first = &p;
    GebaeudeInst* work = gm_GetWorkplace(&p);
    // The portrait hangs at the cursor only for persons who are in their own workplace, and not in
    // the guest room unless lc_CurObjektGebaeude is set. Others still count as selected.
    if (f && work && f->BuildingId == work->GebID && (lc_CurObjektGebaeude || !lc_CurRaum || lc_CurRaum->ObjProt != ROOM_GUESTS))
      d2_AddCursorItem(p.Portrait, 0);
  }
  h.selected_count = count;
  // With nobody selected the old worker stays set here.
  if (first) sv_SelectedWorker = first;
  // 4. A right click drops the selection.
  if (di_Buttons[DI_RCLICK] && count > 0) sv_ResetHover();
}
