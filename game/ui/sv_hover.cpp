// The thing under the pointer in the 3D view and the click on it: every
// frame the scene object under the pointer is picked and named next to the
// pointer with a pointer shape (11 use or enter, 22 look); a click turns it
// into the clicked thing that the town and room loops act on, selects a
// worker or focuses a building, and completes a pending jump into a room by
// clicking its contact.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ch.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3e.h"
#include "d3t.h"
#include "di.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "main.h"
#include "main_later.h"
#include "snd.h"
#include "sv_camera.h"
#include "sv_control.h"
#include "sv_hud.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_view.h"
#include "txt.h"

sv_HoverState sv_Hover;

namespace {

enum {
  SHAPE_USE = 11, SHAPE_LOOK = 22,
  ACCESS_ENTER = 0x01, ACCESS_COMMAND = 0x800, ACCESS_ROOM = 0x4000,
  TXT_BUILDING = 1078, TXT_BUILDING_STEP = 14, TXT_OBJECT = 2151, TXT_ENTER = 131, TXT_MAIN_ROOM = 132,
  KIND_ROOM = 2, KIND_LOCATION_ROOM = 6,
  FOCUSABLE = 0x40, ENTER_EVENT = 2,
  GATE_PREFIX = 13, GATE_NAME_AT = 16,
};
constexpr char kGatePrefix[] = "contact_gate_";
constexpr char kDoor[] = "tp_TUER";

const PlayerRecord* me() { return gm_GetPlayerBySlot(main_CurPlayer); }
uint16_t my_slot() {
  const PlayerRecord* p = me();
  return p ? p->Slot : static_cast<uint16_t>(GM_NO_SLOT);
}
GebaeudeInst* visited() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude; }

const char* text(int id) {
  const char* t = txt_Get(id);
  return t ? t : "";
}
const char* building_name(const GebaeudeInst* g) { return text(TXT_BUILDING + TXT_BUILDING_STEP * g->Prot); }
const char* object_name(int prot) { return text(TXT_OBJECT + 2 * prot); }

void info(const char* fmt, const char* a, const char* b = "", const char* c = "") {
  // The info text holds 127 characters: a longer name is cut there.
  char buf[sizeof d2_InfoText];
  if (snprintf(buf, sizeof buf, fmt, a, b, c) < 0) buf[0] = 0;
  d2_SetInfoText(buf);
}

// The building's name, with its own name behind when it has one.
void building_text(const GebaeudeInst* g, const char* verb) {
  char own[sizeof g->Name + 1];
  memcpy(own, g->Name, sizeof g->Name);
  own[sizeof g->Name] = 0;
  if (own[0] && verb) info("%s >%s< %s", building_name(g), own, verb);
  else if (own[0]) info("%s >%s<", building_name(g), own);
  else if (verb) info("%s %s", building_name(g), verb);
  else info("%s", building_name(g));
}

// Strictly inside the 3D view and with no window object or hot area under
// the pointer: only there the view is picked and clicked.
bool in_view() {
  int l = main_GameViewRect.left, t = main_GameViewRect.top;
  int r = main_GameViewRect.right, b = main_GameViewRect.bottom;
  if (r <= l || b <= t) {
    l = t = 0;
    r = d2_ScreenWidth;
    b = d2_ScreenHeight;
  }
  const int x = d2_PointerX, y = d2_PointerY;
  if (!(x > l && x < r - 1 && y > t && y < b - 1)) return false;
  return d2_HoverObject == -1 && d2_HotAreaHovered == -1 && d2_PointerWindow == -1;
}

bool scrolling() { return d2_CursorShape >= 1 && d2_CursorShape <= 8; }

void set_shape(int shape) {
  d2_SetMouseCursor(0, 0);
  d2_CursorShape = shape;
}

int record_kind(const d3_Object* o) { return static_cast<int>(o->OwnerTag >> 24); }

// A marker below a building or room object (a door) stands for that object.
const d3_Object* record_owner(const d3_Object* o) {
  while (o->Kind == D3_KIND_POINT && record_kind(o) == 0 && o->Parent) o = o->Parent;
  return o;
}

// The room a "contact_gate_" object leads to: the room of that name of the
// visited place, in a location the main room when it has none. Names under
// 17 characters name no room.
ObjektInst* gate_room(const d3_Object* o) {
  if (strncmp(o->Name, kGatePrefix, GATE_PREFIX) != 0) return nullptr;
  GebaeudeInst* g = visited();
  if (!g || strnlen(o->Name, sizeof o->Name) <= GATE_NAME_AT) return nullptr;
  const char* wanted = o->Name + GATE_NAME_AT;
  const int kind = lc_CurObjektGebaeude ? KIND_LOCATION_ROOM : KIND_ROOM;
  for (ObjektInst* r = gm_ListFirst(gm_ListOf(g)); r; r = gm_NextObjekt(r)) {
    const ObjektProt* op = gm_ObjProt(r->ObjProt);
    if (op && op->Kind == kind && strncasecmp(op->Name, wanted, sizeof op->Name) == 0) return r;
  }
  if (lc_CurObjektGebaeude)
    for (ObjektInst* r = gm_ListFirst(gm_ListOf(g)); r; r = gm_NextObjekt(r))
      if (r->ObjProt == OBJ_OUTER_ROOM) return r;
  return nullptr;
}

void clear_records(sv_HoverState& h) {
  h.objekt = nullptr;
  h.gebaeude = nullptr;
  h.person = nullptr;
  h.gate = nullptr;
  h.access = h.objekt_access = h.gebaeude_access = h.person_access = 0;
}

// The quick jump's contact, clicked once its room is shown; true when it
// was found and becomes this frame's click.
bool quick_jump_contact() {
  if (!QuickJump.Active || !QuickJump.Gebaeude || QuickJump.Gebaeude != visited()) return false;
  ObjektInst* want = QuickJump.Raum;
  const bool room_shown = lc_CurRaum ? want == lc_CurRaum
                                     : (!want || want->ObjProt == OBJ_OUTER_ROOM) && lc_CurObjektGebaeude;
  if (!room_shown) return false;
  QuickJump.Active = 0;
  if (!QuickJump.ContactName[0]) return false;
  char name[SV_CONTACT_NAME];
  snprintf(name, sizeof name, "%s", QuickJump.ContactName);
  d3_Object* o = d3_FindObject(nullptr, D3_MASK_POINT | D3_MASK_MESH, nullptr, name);
  if (!o) {
    snprintf(sv_Hover.error, sizeof sv_Hover.error, "sv_HandleObjects(): Could not find QuickJump.ContactName: %s",
             name);
    return false;
  }
  sv_Hover.object = o;
  sv_Hover.gate = gate_room(o);
  return true;
}

}  // namespace

void sv_HoverGates() {
  sv_HoverState& h = sv_Hover;
  h.object = nullptr;
  if (scrolling()) return;
  d3_Object* o = nullptr;
  if (in_view() && d3_CurUniversePtr) {
    o = d3_PickObject(d2_PointerX, d2_PointerY, D3_MASK_POINT, 0);
    if (!o) o = d3_PickObject(d2_PointerX, d2_PointerY, D3_MASK_MESH, 0);
  }
  if (!o) {
    if (!sv_KeepInfoText()) d2_SetInfoText("");
    clear_records(h);
    sv_HoveredGebaeude = nullptr;
    set_shape(0);
    return;
  }
  int shape = 0;
  if ((sv_MasterFlags & MF_OBJECTS) && !sv_SceneLoading) {
    clear_records(h);
    const d3_Object* rec = record_owner(o);
    switch (record_kind(rec)) {
      case 1:
        if (ObjektInst* r = static_cast<ObjektInst*>(rec->GameRecord)) {
          h.objekt = r;
          h.access = h.objekt_access = gm_GetGebaeudeAccessFlags(my_slot(), visited(), r, nullptr);
          const int kind = gm_ObjKind(r->ObjProt);
          if ((kind == KIND_ROOM || kind == KIND_LOCATION_ROOM) && (h.access & ACCESS_ROOM)) {
            info("%s %s", object_name(r->ObjProt), text(TXT_ENTER));
            shape = SHAPE_USE;
          } else {
            info("%s", object_name(r->ObjProt));
            shape = SHAPE_LOOK;
          }
        }
        break;
      case 2:
        if (GebaeudeInst* g = static_cast<GebaeudeInst*>(rec->GameRecord)) {
          h.gebaeude = g;
          h.access = h.gebaeude_access = gm_GetGebaeudeAccessFlags(my_slot(), g, nullptr, nullptr);
          if (!(g->Flags & 1)) building_text(g, nullptr);
        }
        break;
      case 3:
        if (PlayerRecord* q = static_cast<PlayerRecord*>(rec->GameRecord)) {
          h.person = q;
          h.access = h.person_access = gm_GetGebaeudeAccessFlags(my_slot(), nullptr, nullptr, q);
          char name[IO_NAME_SIZE];
          if (io_PlayerName(q->Slot, 0, 1, name)) info("%s", name);
        }
        break;
      default:
        break;
    }
  }
  sv_HoveredGebaeude = h.gebaeude;
  if (h.gebaeude && h.gebaeude == sv_FocusGebaeude && (h.gebaeude_access & ACCESS_ENTER) && !(h.gebaeude->Flags & 1))
    shape = SHAPE_USE;
  if (visited()) {
    if (ObjektInst* room = gate_room(o)) {
      const int32_t access = gm_GetGebaeudeAccessFlags(my_slot(), visited(), room, nullptr);
      if (access & ACCESS_ENTER) {
        h.gate = room;
        shape = SHAPE_USE;
        if (room->ObjProt == OBJ_OUTER_ROOM) {
          const char* where = lc_CurRaum ? object_name(lc_CurRaum->ObjProt) : building_name(visited());
          info("%s %s", where, text(TXT_MAIN_ROOM));
        } else {
          info("%s %s", object_name(room->ObjProt), text(TXT_ENTER));
        }
      }
    }
  }
  if (strcmp(o->Name, kDoor) == 0 && h.gebaeude) {
    if (h.gebaeude_access & ACCESS_ENTER) {
      building_text(h.gebaeude, text(TXT_ENTER));
      shape = SHAPE_USE;
    } else {
      building_text(h.gebaeude, nullptr);
      shape = SHAPE_LOOK;
    }
  } else if (!h.gate && sv_HasStatusTextMark(o)) {
    for (const StatusTextSlot& s : sv_StatusTexts)
      if (s.object == o) {
        d2_SetInfoText(s.text);
        shape = s.style;
        break;
      }
  }
  set_shape(shape);
  h.object = o;
}

void sv_HandleObjects() {
  sv_HoverState& h = sv_Hover;
  h.clicked = nullptr;
  h.clicked_gebaeude = nullptr;
  h.clicked_objekt = nullptr;
  h.clicked_person = nullptr;
  sv_ClickedObject = nullptr;
  sv_ClickedRaumObjekt = nullptr;
  if (sv_SelectedWorker && sv_SelectedWorker->Slot < GM_PLAYERS && !sv_CharacterSelection[sv_SelectedWorker->Slot])
    sv_SelectedWorker = nullptr;

  bool click = quick_jump_contact();
  // A second look for a target building whose room is absent or the main room.
  if (!click && QuickJump.Active && (!QuickJump.Raum || QuickJump.Raum->ObjProt == OBJ_OUTER_ROOM))
    click = quick_jump_contact();
  if (!click) click = di_Buttons[DI_LCLICK] && !d3_CameraFlight() && in_view();
  if (!click) return;

  d3_Object* o = h.object;
  if (!o) {
    if (!h.cart_mode) sv_ResetGebHover(-1);
    return;
  }
  h.clicked = o;
  h.clicked_gebaeude = h.gebaeude;
  h.clicked_objekt = h.objekt;
  h.clicked_person = h.person;
  sv_ClickedObject = o;
  sv_ClickedRaumObjekt = h.gate;
  const bool door = strcmp(o->Name, kDoor) == 0;
  const bool room = h.objekt && gm_ObjKind(h.objekt->ObjProt) == KIND_LOCATION_ROOM;
  if (!door && !room && !h.gate && (o->Flags & FOCUSABLE)) {
    d3t_MoveCameraTo(o, sv_FlightBaseTime);
    sv_FocusObject = o;
    d3e_FireObjectEvent(o, ENTER_EVENT);
    h.focus_depth = sv_MasterDepth;
  }
  if (PlayerRecord* p = h.person; p && p->Alive && (h.person_access & ACCESS_COMMAND)) {
    sv_ResetHover();
    sv_SelectedWorker = p;
    if (p->Slot < GM_PLAYERS) sv_CharacterSelection[p->Slot] = 1;
    h.selected_count = 1;
    h.selected_figure = p->Figur;
    snd_WorkerClickComment(p);
  }
  if (!sv_SelectedWorker && !h.cart_mode) {
    if (h.gebaeude && !h.objekt) sv_FocusObject = o;
    if (h.gebaeude) sv_FocusGebaeude = h.gebaeude;
    sv_SelectedObjekt = h.objekt;
    if (sv_SelectedObjekt && gm_ObjKind(sv_SelectedObjekt->ObjProt) == KIND_CART) sv_ResetHover();
  }
}

int sv_ResetGebHover(int32_t geb_id) {
  // A building that goes away takes the focus with it; -1 drops any.
  if (geb_id != -1 && !(sv_FocusGebaeude && sv_FocusGebaeude->GebID == geb_id) &&
      !(sv_HoveredGebaeude && sv_HoveredGebaeude->GebID == geb_id))
    return 0;
  sv_FocusGebaeude = nullptr;
  sv_SelectedObjekt = nullptr;
  sv_FocusObject = nullptr;
  if (geb_id != -1 && sv_HoveredGebaeude && sv_HoveredGebaeude->GebID == geb_id) sv_HoveredGebaeude = nullptr;
  // The carts chosen in the cart mode are this view's choice, not the
  // model's: with the mode they are all released.
  sv_Hover.cart_mode = 0;
  return 1;
}

void sv_ResetHover() {
  sv_SelectedWorker = nullptr;
  sv_FocusObject = nullptr;
  memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
  sv_Hover.selected_count = 0;
  sv_Hover.selected_figure = 0;
}

void sv_UpdateHover() {
  // The town loop reads the hovered building and the door shape as the
  // frame's pick left them, and changes neither: the pick comes before the
  // frame's click, so the click that only focuses a house shows no door yet
  // and does not also enter it (the first click of a double click would).
}

void sv_ForgetHover() {
  sv_Hover.object = nullptr;
  clear_records(sv_Hover);
  sv_HoveredGebaeude = nullptr;
}
