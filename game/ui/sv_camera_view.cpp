// The clicks of the 3D view in every frame: the right-click back step out
// of flights, panels, rooms and buildings, doors between rooms, answers to
// event-bar messages, the room views and their arrows.
#include <cmath>
#include <cstring>

#include "cmb_frame.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3e.h"
#include "d3t.h"
#include "di.h"
#include "ft.h"
#include "gm.h"
#include "he_bar.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_town.h"
#include "main_later.h"
#include "sb.h"
#include "shp.h"
#include "sv_camera.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_view.h"

// Settles in a fixed order who may use a frame's clicks, and ends loops by setting sv_MasterLeave
// to the number that must go. sv_HandleViewInput leads the way: an open message takes the whole
// frame, then an event-bar entry, a focused building, a door or a selected cart may use up the
// right click, and what is left reaches step_back. After the clicks it notices a changed place and
// renews sv_CurAccessFlags, on which the next frame's panning and sv_DrawPanArrows rely.
// sv_PanArrowFrames keeps the arrow shapes last chosen, -1 for none.
int sv_PanArrowFrames[4] = {-1, -1, -1, -1};

namespace {

enum {
  KEY_ENTER = 28,
  ACCESS_GATES = 0x1000,
  CART_KIND = 29, ROOM_CONFESSION = 242,
  FT_LEAVE_BUILDING = 26, FT_LEAVE_LOCATION = 28, FT_ENTER_ROOM = 25,
  ARROW_BANK = 1233,
  HE_CLOSE_17 = 17, HE_CLOSE_38 = 38, HE_CLOSE_105 = 105, HE_TUTORIAL = 135,
};
const char kSystemBank[] = "system.sbf";
const char kDoorBank[] = "objekte\\TuerenUndRaeume.sbf";

void play(const char* bank_name, const char* sample) {
  if (!sb_IsOpen()) return;
  if (sb_Bank* bank = sb_FindSampleBank(bank_name)) sb_PlaySample(bank, sample, 1, 63, 127, 0, 0);
}

PlayerRecord* current_person() { return gm_GetPlayerBySlot(main_CurPlayer); }
uint16_t current_slot() {
  const PlayerRecord* p = current_person();
  return p ? p->Slot : static_cast<uint16_t>(GM_NO_SLOT);
}

// Loops above this depth lie over the shown place; the back step ends those one by one before it
// leaves the place itself.
int game_level() { return lc_RaumMasterDepth; }
bool town_view() { return !lc_CurGebaeude && !lc_CurObjektGebaeude; }
GebaeudeInst* visited() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude; }
// The top entry sits at index sv_MasterDepth, so depth 0 means that no loop runs.
sv_LoopFn top_loop() { return sv_MasterDepth > 0 ? sv_MasterStack[sv_MasterDepth] : nullptr; }

bool cart_selected() { return sv_SelectedObjekt && gm_ObjKind(sv_SelectedObjekt->ObjProt) == CART_KIND; }

// Sets the stored pose at once, where sv_FlyToStoredPose flies there. The pan is zeroed with it,
// even without a camera, so that pose and pan agree.
void camera_home() {
  if (d3_Object* cam = d3_ActiveCamera) {
    d3_SetObjectPosition(cam, sv_StoredCameraPose.Position);
    d3_SetObjectRotation(cam, sv_StoredCameraPose.Rotation);
  }
  sv_RoomPan[0] = sv_RoomPan[1] = 0;
}

// One of the six values off by more than 0.1 is enough. Without a camera the answer is false, so
// step_back goes on to the next step.
bool away_from_stored() {
  const d3_Object* cam = d3_ActiveCamera;
  if (!cam) return false;
  for (int i = 0; i < 3; ++i)
    if (fabsf(cam->Position[i] - sv_StoredCameraPose.Position[i]) > 0.1f ||
        fabsf(cam->Rotation[i] - sv_StoredCameraPose.Rotation[i]) > 0.1f)
      return true;
  return false;
}

// An event-bar message is open: the right click or Enter answers it and
// nothing else happens in this frame.
bool answer_message(bool right) {
  he_BarSlot* slot = he_BarSelected;
  if (!slot || !slot->action) return false;
  // True although nothing was answered: an open message holds back the rest of the frame's input.
  if (!right && di_Key != KEY_ENTER) return true;
  const int type = slot->action->Typ;
  // The tutorial's entry: its own action steps the tutorial once a frame
  // and reads the Enter key itself, so the key stays for it.
  if (type == HE_TUTORIAL) return true;
  if (type == HE_CLOSE_17 || type == HE_CLOSE_38 || type == HE_CLOSE_105) he_BarCloseRequest = 1;
  else he_EventBarSelect(nullptr);
  // The click and the key are used up here, so that later readers do not act on them again.
  di_ClearClicks();
  di_Key = 0;
  return true;
}

// A door or gate clicked inside: the room loop goes on in the door's room.
void through_door() {
  ObjektInst* room = sv_ClickedRaumObjekt;
  if (lc_CurGebaeude) {
    play(kDoorBank, "RaumWechseln_s");
    lc_CurGebaeude->Hauptraum = room->ObjProt;
  }
  // Ends the loops above the room and, by the + 1, the room's own: at depth 5 with the room at 3,
  // three loops go.
  sv_MasterLeave = sv_MasterDepth - game_level() + 1;
  camera_home();
}

// The right-click back step.
void step_back() {
  d3_Object* cam = d3_ActiveCamera;
  if (d3_CameraFlight()) {
    // Position alone decides whether the flight was heading home; the rotation is not compared.
    const bool homeward = fabsf(d3t_CameraTarget[0] - sv_StoredCameraPose.Position[0]) <= 0.1f &&
                          fabsf(d3t_CameraTarget[1] - sv_StoredCameraPose.Position[1]) <= 0.1f &&
                          fabsf(d3t_CameraTarget[2] - sv_StoredCameraPose.Position[2]) <= 0.1f;
    if (cam) d3_FreeObjAnim(cam);
    d3t_CameraFlight = nullptr;
    d3t_CameraFlightActive = 0;
    // A flight home that is cut short lands there at once. Another flight leaves the camera where
    // it stopped, and a later back step can then fly it home.
    if (homeward) camera_home();
    return;
  }
  if (sv_MasterDepth > game_level()) {
    sv_MasterLeave = 1;
    // The camera flies back only when the focus was taken at the depth that is now ending; an
    // older focus stays for its own loop.
    if (sv_FocusObject && sv_FocusDepth == sv_MasterDepth) {
      sv_FlyToStoredPose();
      d3e_FireObjectEvent(sv_FocusObject, D3E_ZOOM_OUT_OBJECT);
      sv_FocusObject = nullptr;
      sv_FocusDepth = -1;
    }
    return;
  }
  if (away_from_stored()) {
    sv_FlyToStoredPose();
    return;
  }
  if (town_view()) {
    sv_ResetGebHover(-1);
    sv_ResetHover();
    return;
  }
  const PlayerRecord* me = current_person();
  const bool jailed = me && me->Kerker;
  // From this room the main room is tried first, and a granted check ends the step. A jailed
  // person, a missing main room or a refusal falls through to leaving the place.
  if (lc_CurGebaeude && lc_CurRaum && lc_CurRaum->ObjProt == ROOM_CONFESSION && !jailed) {
    ObjektInst* main_room = gm_GetGebaeudeHauptraum(lc_CurGebaeude);
    if (main_room && FTCheckAction(FT_ENTER_ROOM, main_room, 0, main_room->ObjProt) == 1) {
      lc_PlayRaumWechselSound(-1, main_room->ObjProt);
      return;
    }
  }
  lc_LeavePlace();
  // No loop lies above the place at this point, so 1 ends the place's own loop.
  sv_MasterLeave = 1;
  camera_home();
}

// Whoever uses the right click clears this local copy, so the tests below run from the most
// specific claim to the general back step.
void view_clicks(bool right) {
  lc_HandleLandkarte();
  lc_HandleBauplatzKlick();
  cmb_AnimationStep();
  if (right && sv_FocusGebaeude && town_view() && sv_MasterDepth <= game_level()) {
    sv_ResetGebHover(-1);
    right = false;
  }
  // A door click wins over a right click in the same frame, but not while a worker is selected.
  if (!town_view() && sv_ClickedRaumObjekt && !sv_SelectedWorker) {
    through_door();
    return;
  }
  if (right && cart_selected()) {
    sv_ResetGebHover(-1);
    right = false;
  }
  // The permission is asked before step_back, so a refusal also keeps the click from stopping a
  // flight or sending the camera home.
  if (right && !town_view() && sv_MasterDepth <= game_level()) {
    const int allowed = lc_CurGebaeude ? FTCheckAction(FT_LEAVE_BUILDING, lc_CurRaum, 0, 0)
                                       : FTCheckAction(FT_LEAVE_LOCATION, lc_CurObjektGebaeude, 0, 0);
    if (allowed != 1) {
      di_ClearClicks();
      right = false;
    }
  }
  if (right && !sv_SelectedWorker) step_back();
}

// The shown place as last seen, to notice a change.
struct Place {
  // These pointers are compared and not followed, so they may outlive what they point to.
  const GebaeudeInst* building;
  const GebaeudeInst* location;
  const ObjektInst* room;
  int valid;
};
// Zeroed at the start, so valid is 0 and the first check counts as a change.
Place s_place;

shp_ShapeBank* arrow_bank() {
  if (!d2_FileObjs || ARROW_BANK >= d2_FileObjCount || d2_FileObjs[ARROW_BANK].type >= 16) return nullptr;
  return static_cast<shp_ShapeBank*>(d2_GetBank(ARROW_BANK));
}

}  // namespace

void sv_HandleViewInput(uint32_t flags) {
  bool right = di_Buttons[DI_RCLICK] != 0;
  // In the town loop with nothing selected or focused, the click has nothing to drop and stays
  // silent.
  if (right && (top_loop() != lc_HandleStadt || sv_SelectedWorker || sv_SelectedObjekt || sv_FocusGebaeude ||
                sv_FocusObject))
    play(kSystemBank, "MausclickRechts_s_01");
  if (answer_message(right)) return;
  if (right)
    for (he_BarSlot& slot : Event_Leiste)
      if (slot.action && slot.button >= 0 && slot.button == d2_HoverObject) {
        slot.action->State = -1;
        right = false;
      }
  if (flags & MF_VIEW_INPUT_EXTRA) view_clicks(right);
  if (flags & MF_VIEW_INPUT) sv_InfoPanelStep();
  if ((flags & MF_PAN_ARROWS) && visited()) {
    GebaeudeInst* g = visited();
    if (g->Occupant == current_slot() || (sv_CurAccessFlags & ACCESS_GATES)) sv_PanRoomCamera();
  }
  // Checked after the clicks, which may have changed the place. While a message is open the early
  // return skips this, and the change is noticed later.
  if (!s_place.valid || s_place.building != lc_CurGebaeude || s_place.location != lc_CurObjektGebaeude ||
      s_place.room != lc_CurRaum) {
    s_place = {lc_CurGebaeude, lc_CurObjektGebaeude, lc_CurRaum, 1};
    GebaeudeInst* g = visited();
    sv_CurAccessFlags = g ? gm_GetGebaeudeAccessFlags(current_slot(), g, lc_CurRaum, nullptr) : 0;
    sv_ReleaseStatusTexts();
  }
}

// Chooses the frames first and draws afterwards, so the array holds the choice even when the bank
// or the screen is missing.
void sv_DrawPanArrows() {
  int* f = sv_PanArrowFrames;
  f[0] = f[1] = f[2] = f[3] = -1;
  const d3_Object* cam = d3_ActiveCamera;
  if (!(sv_MasterFlags & MF_PAN_ARROWS) || !(sv_CurAccessFlags & ACCESS_GATES) || !cam) return;
  // The cast cuts towards zero: a pan of 0.6 still counts as the middle view.
  const int ix = (int)sv_RoomPan[0], iy = (int)sv_RoomPan[1];
  const bool left = sv_RoomViewExists(cam, SV_VIEW_LEFT), right = sv_RoomViewExists(cam, SV_VIEW_RIGHT);
  const bool up = sv_RoomViewExists(cam, SV_VIEW_UP), down = sv_RoomViewExists(cam, SV_VIEW_DOWN);
  enum { LEFT, RIGHT, BOTTOM, TOP };
  // In the middle, each existing neighbour view gets its odd frame. Once panned, only the arrow
  // opposite to the pan shows, with the even frame if a view exists there: ix = -1 gives RIGHT
  // frame 4, or else 5. A sideways pan is looked at before a vertical one.
  if (ix == 0 && iy == 0) {
    if (left) f[LEFT] = 3;
    if (right) f[RIGHT] = 5;
    if (up) f[BOTTOM] = 1;
    if (down) f[TOP] = 7;
  } else if (ix < 0) {
    f[RIGHT] = right ? 4 : 5;
  } else if (ix > 0) {
    f[LEFT] = left ? 2 : 3;
  } else if (iy < 0) {
    f[BOTTOM] = up ? 0 : 1;
  } else {
    f[TOP] = down ? 6 : 7;
  }
  shp_ShapeBank* bank = arrow_bank();
  if (!bank || bank->count == 0 || !d2_ScreenSurface) return;
  const int W = d2_ScreenWidth, H = d2_ScreenHeight;
  // Same order as the enum above. At 800 by 600 the right arrow stands at 650, 300 and the bottom
  // one at 384, 568.
  const int at[4][2] = {{4, H / 2}, {W - 150, H / 2}, {W / 2 - 16, H - 32}, {W / 2 - 16, 56}};
  for (int i = 0; i < 4; ++i)
    if (f[i] >= 0) shp_ShowShapeFromBank(at[i][0], at[i][1], d2_ScreenSurface, bank, f[i] % bank->count);
}

PlayerRecord* sv_GetClickedPerson() {
  const d3_Object* o = sv_ClickedObject;
  // The tag's top byte 3 marks a person and its low 16 bits are the slot: 0x03000005 is slot 5.
  if (!o || (o->OwnerTag >> 24) != 3) return nullptr;
  return gm_GetPlayerBySlot(static_cast<int>(o->OwnerTag & 0xFFFF));
}
