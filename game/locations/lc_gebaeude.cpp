// The room loop: a building is entered when its opening hours or the
// player's rights allow it, its rooms are shown one after the other as the
// player moves between them, each room runs the handler of its type, and
// leaving returns the view to the town.
#include "lc_gebaeude.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_walk.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3e.h"
#include "err.h"
#include "evt.h"
#include "ft.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_later.h"
#include "lc_room.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "ob_handel.h"
#include "sb.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_playerbar.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_season.h"
#include "sv_view.h"

int lc_RaumMasterDepth;

const lc_Oeffnungszeit lc_Oeffnungszeiten[LC_OEFFNUNGSZEITEN] = {
    {5, 9, 20},  {6, 7, 22},  {8, 9, 20},  {9, 9, 20},  {14, 9, 20}, {15, 6, 22},
    {18, 9, 20}, {19, 9, 20}, {20, 9, 20}, {21, 9, 20}, {22, 12, 23}, {23, 7, 22},
    {24, 7, 22}, {25, 7, 22}, {26, 7, 22}, {0, 0, 0},
};

namespace {

enum {
  TYPE_HIDEOUT = 4, TYPE_JAIL = 6,
  FLAG_DEMOLISHED = 0x400,
  ACCESS_ENTER = 0x1, ACCESS_WORK = 0x200,
  TXT_CLOSED_TITLE = 7224, TXT_OPENS_LATER = 7225, TXT_CLOSED_NOW = 7226, TXT_HOURS = 7227,
  TXT_OPENS_LATER_PLACE = 7228, TXT_CLOSED_NOW_PLACE = 7229,
  ROOM_KIND = 2, EVENT_ROOM_ENTERED = 25, EVENT_ROOM_LEFT = 26,
  PURCHASE_STYLE = 16,
};

struct HandlerRow {
  uint16_t typ;
  lc_RaumHandler fn;
};
const HandlerRow kHandlers[] = {
    {19, lc_HandleArbeitszimmer},     {20, lc_HandleHinterzimmer},      {21, lc_HandleSchreibstube},
    {22, lc_HandleWeinkeller},        {23, lc_HandleFestsaal},          {24, lc_HandleGeliebte},
    {31, lc_HandleKartenraum},        {77, lc_HandleDiebeLeer},         {84, lc_HandleDiebeHauptraum},
    {92, lc_HandleDiebeAusruestung},  {96, lc_HandleDiebeTraining},     {101, lc_HandleDiebeKerker},
    {116, lc_HandleSchmiede},         {133, lc_HandleTischlerei},       {155, lc_HandleSteinmetz},
    {165, lc_HandleGeldleihe},        {183, lc_HandleKerkerplanRaum},   {186, lc_HandleKerkerZelle},
    {187, lc_HandleKerkerLeer},       {207, lc_HandleMischerei},        {214, lc_HandleRaumLeer},
    {221, lc_HandleTeiche},           {229, lc_HandleKirchenschiff},    {230, lc_HandleKirchenschiff},
    {240, lc_HandleKircheAblassraum}, {242, lc_HandleKircheBeichtstuhl}, {247, lc_HandleKircheSchreibstube},
    {270, lc_HandleRathausHalle},     {272, lc_HandleRathausKanzlei},   {276, lc_HandleRathausKasse},
    {280, lc_HandleParfumerie},       {288, lc_HandleWirtshaus},        {302, lc_HandleBrauerei},
    {311, lc_HandleZunfthausLevel2},  {312, lc_HandleZunfthausLevel1},  {313, lc_HandleZunfthausKasse},
    {325, lc_HandleWacheTraining},    {326, lc_HandleWacheHauptraum},   {332, lc_HandleWacheArsenal},
};

// The loops' identities on the master stack.
sv_LoopFn room_loop() { return reinterpret_cast<sv_LoopFn>(lc_HandleGebaeude); }
sv_LoopFn default_loop() { return reinterpret_cast<sv_LoopFn>(lc_HandleRaumDefault); }

PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}
uint16_t current_slot() {
  PlayerRecord* p = current_player();
  return p ? p->Slot : static_cast<uint16_t>(GM_NO_SLOT);
}

// ------------------------------------------------------------ sounds

const char kDoorBank[] = "objekte\\TuerenUndRaeume.sbf";
sb_Bank* s_DoorBank;
bool s_DoorBankTried;

void play_door(const char* sample) {
  if (!sb_IsOpen()) return;
  if (!s_DoorBank && !s_DoorBankTried) {
    // Tried once: a data tree without the bank stays silent instead of
    // reporting on every door.
    s_DoorBankTried = true;
    s_DoorBank = sb_LoadSampleBank(kDoorBank, 0);
  }
  if (s_DoorBank) sb_PlaySample(s_DoorBank, sample, 1, 63, 127, 0, 0);
}

// ------------------------------------------------------------ camera

// The pose each room camera had when its scene was loaded: the room starts
// from it every time it is shown, whatever the player did with the camera.
struct StartPose {
  const d3_Object* camera;
  sv_CameraPose pose;
};
StartPose s_StartPoses[D3_UNIVERSES];

void get_pose(const d3_Object* cam, sv_CameraPose* out) {
  memcpy(out->Position, cam->Position, sizeof out->Position);
  memcpy(out->Rotation, cam->Rotation, sizeof out->Rotation);
}
void set_pose(d3_Object* cam, const sv_CameraPose& p) {
  d3_SetObjectPosition(cam, p.Position);
  d3_SetObjectRotation(cam, p.Rotation);
}
bool non_zero(const float v[3]) { return fabsf(v[0]) > 0.1f || fabsf(v[1]) > 0.1f || fabsf(v[2]) > 0.1f; }

}  // namespace

void lc_CameraToStart(int universe) {
  d3_Object* cam = d3_ActiveCamera;
  if (!cam || universe < 0 || universe >= D3_UNIVERSES) return;
  StartPose& s = s_StartPoses[universe];
  if (s.camera != cam) {
    s.camera = cam;
    get_pose(cam, &s.pose);
  }
  set_pose(cam, s.pose);
}
// The scene may give the camera a second pose for visitors: shops show
// their counter to a customer.
void lc_CameraToVisitorPose() {
  d3_Object* cam = d3_ActiveCamera;
  if (!cam || !(cam->Flags & D3F_SECONDTRANSFORM)) return;
  if (!non_zero(cam->Colour) || !non_zero(cam->LightParams)) return;
  sv_CameraPose p;
  memcpy(p.Position, cam->Colour, sizeof p.Position);
  memcpy(p.Rotation, cam->LightParams, sizeof p.Rotation);
  set_pose(cam, p);
}

namespace {

// ------------------------------------------------------------ rooms

ObjektInst* nth_room(GebaeudeInst* g, int n) {
  if (n < 1) n = 1;
  int i = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == ROOM_KIND && ++i == n) return o;
  return nullptr;
}

void set_place(GebaeudeInst* g, ObjektInst* r) {
  lc_CurGebaeude = g;
  lc_CurRaum = r;
  evt_CurLocation = r ? r->ObjID : 0;
  ch_ShownBuilding = g ? g->GebID : -1;
  ch_ShownRoom = r ? r->ObjID : -1;
  // The frame reads the shown place through the view's ids.
  sv_CurGebaeude = g ? g->GebID : -1;
  sv_CurRaum = r ? r->ObjID : -1;
}

// Shows a room: its scene loaded and selected, set up for the building,
// the camera at the room's start. The enter event's script id, or -1.
// False when the room's scene cannot be shown.
bool show_room(GebaeudeInst* B, ObjektInst* R, int32_t* enter_script) {
  *enter_script = -1;
  int U = init_RoomEntry(R->ObjProt);
  bool own_scene = U != LC_NO_INTERIOR;
  if (own_scene) {
    bool pending = U >= 0 && U < D3_UNIVERSES && d3_Universes[U].Reserved;
    if (U == LC_NO_UNIVERSE || pending) {
      d2_CursorHidden = 1;
      MASTER(nullptr, MF_SET_LOADING);
      MASTER(nullptr, MF_SET_LOADING);
      init_LoadObjektScene(R->ObjProt);
      d2_CursorHidden = 0;
      U = init_RoomEntry(R->ObjProt);
    }
    if (U < 0 || U >= D3_UNIVERSES) {
      err_Messagef("lc_HandleGebaeude(): the scene of room type %i cannot be shown", R->ObjProt);
      return false;
    }
    if (d3_CurUniverse != 0) d3_ReleaseDeviceObjects(3);
  }
  set_place(B, R);
  B->Hauptraum = R->ObjProt;
  if (!own_scene) return true;

  d3_SelectUniverse(U);
  d3_RestoreDeviceObjects(3);

  init_PreloadRaumAnimationen(B);
  init_SetupRaumDetails(B, B->Hauptraum);
  init_SetupRaumKontakte(B, R);
  lc_CameraToStart(U);
  evt_LastEventScript = -1;
  d3e_FireSceneEvent(D3E_SCENE_ENTER);
  *enter_script = evt_LastEventScript;
  uint16_t me = current_slot();
  int cat = gm_GetGebaeudeCategory(gm_GebTyp(B));
  if (B->Occupant != me && (cat == 1 || cat == 8)) lc_CameraToVisitorPose();
  if (d3_ActiveCamera) get_pose(d3_ActiveCamera, &sv_StoredCameraPose);
  sv_RoomPan[0] = sv_RoomPan[1] = 0;
  return true;
}

void leave_room(int32_t enter_script) {
  if (enter_script > 0)
    if (evt_t* s = evt_GetScript(enter_script)) {
      evt_StopScript(s);
      sv_WaitScript(enter_script);
    }
  evt_LastEventScript = -1;
  d3e_FireSceneEvent(D3E_SCENE_EXIT);
  if (evt_LastEventScript != -1) sv_WaitScript(evt_LastEventScript);
  init_VerlasseRaum();
}

}  // namespace

// ------------------------------------------------------------ entry

lc_RaumHandler lc_GetRaumHandler(int raum_typ) {
  for (const HandlerRow& r : kHandlers)
    if (r.typ == raum_typ) return r.fn;
  return lc_HandleRaumDefault;
}

int lc_IsGeoeffnet(const GebaeudeInst* g, int* auf, int* zu) {
  int typ = gm_GebTyp(g);
  for (const lc_Oeffnungszeit& r : lc_Oeffnungszeiten) {
    if (r.Typ == 0) break;
    if (r.Typ != typ) continue;
    if (auf) *auf = r.Auf;
    if (zu) *zu = r.Zu;
    unsigned hour = gm_Now.hour;
    return r.Auf <= hour && hour < r.Zu ? 1 : 0;
  }
  return 1;
}

void lc_GeschlossenText(GebaeudeInst* g, int hour, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  int auf = 0, zu = 0;
  lc_IsGeoeffnet(g, &auf, &zu);
  int cat = gm_GetGebaeudeCategory(gm_GebTyp(g));
  bool place = cat == 3 || cat == 5;   // town buildings name no occupant
  bool before = hour < auf;
  int slot = g->Occupant;
  char body[IO_BUFFER];
  if (place) {
    io_TextToBufferN(body, sizeof body, before ? TXT_OPENS_LATER_PLACE : TXT_CLOSED_NOW_PLACE,
                     static_cast<const void*>(g));
  } else {
    TextId t = before ? TXT_OPENS_LATER : TXT_CLOSED_NOW;
    // French names the building first; Italian and Spanish follow German.
    if (io_GetLanguage() == IO_FRENCH) io_TextToBufferN(body, sizeof body, t, static_cast<const void*>(g), slot);
    else io_TextToBufferN(body, sizeof body, t, slot, static_cast<const void*>(g));
  }
  char hours[256];
  io_TextToBufferN(hours, sizeof hours, TXT_HOURS, auf, zu);
  snprintf(out, size, "%s%s", body, hours);
}

int lc_CheckZutritt(GebaeudeInst* g) {
  if (!g) return 0;
  PlayerRecord* me = current_player();
  uint16_t slot = me ? me->Slot : static_cast<uint16_t>(GM_NO_SLOT);
  int typ = gm_GebTyp(g);
  int32_t flags = gm_GetGebaeudeAccessFlags(slot, g, nullptr, nullptr);
  if (g->Flags & FLAG_DEMOLISHED) return 0;
  if (GameModeFlags & MAIN_MODE_TUTORIAL) return 1;
  if (me && me->Kerker && (typ == TYPE_JAIL || typ == TYPE_HIDEOUT)) return 1;
  if (flags & ACCESS_WORK) return 1;
  if (slot != GM_NO_SLOT && g->Occupant == slot) return 1;
  if (!(flags & ACCESS_ENTER)) return 0;
  if (lc_IsGeoeffnet(g, nullptr, nullptr)) return 1;
  static char body[IO_BUFFER];
  lc_GeschlossenText(g, gm_Now.hour, body, sizeof body);
  QuickJump.Active = 0;
  sv_MessageBoxGreen(TXT_CLOSED_TITLE, io_Literal(body), 4);
  return 0;
}

// ------------------------------------------------------------ the room loop

void lc_LeavePlace() {
  lc_CurGebaeude = nullptr;
  lc_CurObjektGebaeude = nullptr;
  lc_CurRaum = nullptr;
}

void lc_HandleGebaeude(GebaeudeInst* B, int T) {
  if (!B) return;
  if (!lc_CheckZutritt(B)) {
    QuickJump.Active = 0;
    return;
  }
  sv_ResetScreen();
  // A loop started while the stack unwinds ends at once: nothing to undo.
  if (!MASTER(room_loop(), MF_SET_ROUND_LOOP)) return;
  sv_ResetGebHover(-1);
  sv_ResetHover();
  // The shown room is the main view (its handler's loop lies right below
  // this one); the view below gets its level back when the building is left.
  const int main_view = sv_MainViewLevel;

  const int saved_universe = d3_CurUniverse;
  const sv_CameraPose saved_pose = sv_StoredCameraPose;
  B->Hauptraum = static_cast<uint16_t>(T);
  if (T == 0) lc_CurGebaeude = nullptr;
  play_door(B->Occupant == current_slot() ? "EigenesGebaeudeBetreten_s" : "FremdesGeschaeftBetreten_s");
  ch_SetStepSampleName("normal_s");
  snd_LoadCommentBanks(B);

  do {
    lc_RaumMasterDepth = sv_MasterDepth + 1;
    sv_MainViewLevel = lc_RaumMasterDepth;
    ObjektInst* R = gm_FindFirstObjekt(gm_ListOf(B), 1, GM_OK_PROT, static_cast<int>(B->Hauptraum));
    if (!R) continue;
    int32_t enter_script = -1;
    if (!show_room(B, R, &enter_script)) {
      lc_LeavePlace();
      sv_MasterLeave = 1;
      continue;
    }
    FTOnEvent(EVENT_ROOM_ENTERED, R, 0, 0);
    lc_GetRaumHandler(R->ObjProt)(lc_CurGebaeude, R);
    FTOnEvent(EVENT_ROOM_LEFT, R, 0, 0);
    leave_room(enter_script);
    sv_SkipDraw = 1;
    if (!lc_CurGebaeude) {
      sv_MasterLeave = 1;
      d3_ReleaseDeviceObjects(3);
    }
  } while (MASTER(room_loop(), MF_SET_TOWN));

  sv_MainViewLevel = main_view;
  sv_ResetGebHover(-1);
  sv_ResetHover();
  sv_ForgetSelectedPerson();
  snd_FreeCommentBanks();
  d3_SelectUniverse(saved_universe);
  set_place(nullptr, nullptr);
  evt_CurLocation = 0;
  init_UpdateStadtCamera();
  sv_StoredCameraPose = saved_pose;
  play_door("GebaeudeVerlassen_s");
}

void lc_PlayRaumWechselSound(int n, int raum_typ) {
  GebaeudeInst* g = lc_CurGebaeude;
  if (!g) return;
  if (n == -1) {
    g->Hauptraum = static_cast<uint16_t>(raum_typ);
  } else {
    ObjektInst* room = nth_room(g, n);
    if (!room) return;
    g->Hauptraum = room->ObjProt;
  }
  sv_MasterLeave = sv_MasterDepth - lc_RaumMasterDepth + 1;
  if (d3_ActiveCamera) set_pose(d3_ActiveCamera, sv_StoredCameraPose);
  sv_RoomPan[0] = sv_RoomPan[1] = 0;
  play_door("RaumWechseln_s");
}

void lc_HandleRaumDefault(GebaeudeInst* g, ObjektInst*) {
  sv_ReleaseStatusTexts();
  // In the player's own workplace the player bar lists its workers.
  const bool own = g && g->Occupant != GM_NO_SLOT && g->Occupant == current_slot();
  if (own) sv_ShowPlayerBar(g, 0);
  while (MASTER(default_loop(), MF_SET_TOWN)) {
  }
  if (own) sv_HidePlayerBar();
}

void lc_HandleEinkaufContact(GebaeudeInst* g) {
  if (!g || g->Occupant == current_slot()) return;
  struct Contact {
    const char* name;
    int text;
  };
  static const Contact kContacts[] = {
      {"contact_EINKAUF", 6996},       {"contact_EINKAUF_METALL", 7072}, {"contact_EINKAUF_SKRIPTE", 7054},
      {"contact_EINKAUF_HOLZ", 7100},  {"contact_EINKAUF_STEIN", 7074},
  };
  for (const Contact& c : kContacts) {
    if (!d3_FindObject(nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN | D3_MASK_POINT, nullptr, c.name)) continue;
    d3_Object* o = RegisterStatusText(c.name, c.text, PURCHASE_STYLE);
    if (o && sv_ClickedObject == o) ob_HandelEinkauf(g);
    return;
  }
}

// ------------------------------------------------------------ work value

// Work runs in a building while one of its production, mining or search
// actions has a worker; the value is that action's id. The pool is walked
// directly: the sound director asks from inside the frame, where an action
// search of someone else may be under way.
int32_t lc_GetWorkValue(const GebaeudeInst* g) {
  if (!g || !g->Prot) return -1;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    const bool work = h.Typ == HE_PRODUKTION || h.Typ == HE_ABBAU || h.Typ == HE_VORKOMMEN_SUCHEN ||
                      h.Typ == HE_NEUE_VORKOMMEN_SUCHEN;
    if (!work || h.Target != g->GebID) continue;
    for (int k = 0; k < HE_PARTICIPANTS; ++k)
      if (h.Participants[k] != -1) return h.Id;
  }
  return -1;
}
