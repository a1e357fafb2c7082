// The labels that read the game model: remarks of clicked persons, the
// names of a room's contents and of its gates, and the marks on the carts
// of computer masters.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ch.h"
#include "d2.h"
#include "d3.h"
#include "d3_render.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "hst.h"
#include "io.h"
#include "lc.h"
#include "lc_universe.h"
#include "sim.h"
#include "sv_game.h"
#include "sv_labels.h"
#include "sv_view.h"
#include "tb.h"

namespace {

// Derives captions and cart marks from the game model each time it is called and keeps no state of
// its own. For gates, the scene walk hands objects to sv_GateLabelCallback, which matches the
// object's name to a room through GateRoom, checks the player's access and draws with LabelOver.
// Room contents go the other way, from the model's list to their scene objects. Names come from
// text ids computed from prototype numbers, so the bases and strides here must agree with the text
// table.
enum { kRoomName = 2151, kBuildingName = 1078, kEnterVerb = 131, kMainRoomVerb = 132 };
enum { kRemarkBase = 3660, kRemarkTopic = 15, kTownTalk = 82 };
enum { kTypeTownHall = 15, kTypeChurch22 = 22, kRoom288 = 288, kAccessEnter = 0x01 };
enum { kBoxW = 160, kBoxH = 96 };

int Font(char letter) { return d2_BankFont + (letter - 'A'); }

// A text centred in a box above the object's screen rectangle; false when
// the object is not on screen.
bool LabelOver(d3_Object* o, const char* text) {
  int32_t r[4];
  if (!o || !text || !text[0] || !d2_ScreenSurface || !d3_GetObjectScreenRect(o, r)) return false;
  const int before = d2_FontEntry;
  if (!d2_SetFont(Font('C'))) d2_SetFont(d2_BankFont);
  const int cx = (r[0] + r[2]) / 2;
  d2_DrawText(cx - kBoxW / 2, r[1] - 64, kBoxW, kBoxH, d2_ScreenSurface, text, D2_TEXT_BOX | D2_TEXT_CENTRE);
  if (before >= 0) d2_SetFont(before);
  return true;
}

bool IsRoomKind(int prot) {
  const int k = gm_ObjKind(prot);
  return k == 2 || k == 6;
}

// Handle 0 means the object has no scene object; callers must expect null.
d3_Object* SceneObjectOf(const ObjektInst* o) {
  const uint32_t h = init_GetObjektSceneHandle(o);
  return h ? init_SceneObject(h) : nullptr;
}

// The contents whose names the Alt key shows: the room shown, or in a
// location its main room, else the location itself.
gm_List LabelledContents() {
  // The order matters: a shown room wins over the location or building around it. With none of
  // them set, the list has a null head, which the caller tests.
  if (lc_CurRaum) return gm_ListOf(lc_CurRaum);
  if (lc_CurObjektGebaeude) {
    if (ObjektInst* main = gm_FindFirstObjekt(gm_ListOf(lc_CurObjektGebaeude), 2, GM_OK_PROT, (int)OBJ_OUTER_ROOM,
                                              GM_OK_DEEP))
      return gm_ListOf(main);
    return gm_ListOf(lc_CurObjektGebaeude);
  }
  if (lc_CurGebaeude) return gm_ListOf(lc_CurGebaeude);
  return gm_List{nullptr};
}

// The room a gate object names, by the room's shown name.
ObjektInst* GateRoom(GebaeudeInst* g, const char* wanted, bool location) {
  const int kind = location ? 6 : 2;
  // The next call takes no list and carries on the search begun here, so the loop body must not
  // start another one.
  for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_DEEP); o; o = gm_FindNextObjekt()) {
    if (gm_ObjKind(o->ObjProt) != kind) continue;
    char name[96] = "";
    // Room names lie two ids apart: prototype 288 gives 2151 + 576 = 2727. The first room of the
    // right kind whose name matches, ignoring case, is taken.
    io_TextToBufferN(name, sizeof name, (TextId)(kRoomName + 2 * o->ObjProt));
    if (name[0] && strcasecmp(name, wanted) == 0) return o;
  }
  return nullptr;
}

}  // namespace

signed char sv_GateLabelCallback(d3_Object* o, void*) {
  static const char kGate[] = "contact_gate_";
  // The prefix has 13 characters and three more are skipped, so in "contact_gate_01_Hall" the
  // wanted name starts at index 16, at "Hall". The length test keeps that offset inside the
  // string.
  if (!o || strncmp(o->Name, kGate, sizeof kGate - 1) != 0 || strlen(o->Name) < 16) return 1;
  GebaeudeInst* g = lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude;
  if (!g) return 1;
  const bool location = !lc_CurGebaeude;
  ObjektInst* room = GateRoom(g, o->Name + 16, location);
  bool main_room = false;
  // In a location, a gate that names no known room is taken to lead to the main room; in a
  // building it gets no label.
  if (!room && location) {
    room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)OBJ_OUTER_ROOM, GM_OK_DEEP);
    main_room = room != nullptr;
  }
  if (!room) return 1;
  PlayerRecord* me = he_CurrentPlayer();
  // Gates the current player may not enter stay unlabelled.
  if (!me || !(gm_GetGebaeudeAccessFlags(me->Slot, g, room, nullptr) & kAccessEnter)) return 1;
  char name[96] = "", text[200] = "";
  // For the main room the caption uses the room being shown, or the building's own name when none
  // is. Building names lie 14 ids apart: prototype 15 gives 1078 + 210 = 1288.
  if (main_room) {
    if (lc_CurRaum)
      io_TextToBufferN(name, sizeof name, (TextId)(kRoomName + 2 * lc_CurRaum->ObjProt));
    else
      io_TextToBufferN(name, sizeof name, (TextId)(kBuildingName + 14 * g->Prot));
  } else {
    io_TextToBufferN(name, sizeof name, (TextId)(kRoomName + 2 * room->ObjProt));
  }
  char verb[64] = "";
  io_TextToBufferN(verb, sizeof verb, (TextId)(main_room ? kMainRoomVerb : kEnterVerb));
  snprintf(text, sizeof text, "%s %s", name, verb);
  LabelOver(o, text);
  return 1;
}

void sv_DrawGateLabels() {
  if (!d3_CurUniversePtr) return;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_POINT, sv_GateLabelCallback, nullptr);
}

void sv_DrawRoomObjectLabels() {
  const gm_List list = LabelledContents();
  if (!list.head) return;
  // Things first, rooms over them.
  for (int rooms = 0; rooms < 2; rooms++)
    for (ObjektInst* o = gm_ListFirst(list); o; o = gm_NextObjekt(o)) {
      if (IsRoomKind(o->ObjProt) != (rooms == 1)) continue;
      d3_Object* scene = SceneObjectOf(o);
      // Contents without a scene object have no place on screen and are passed over.
      if (!scene) continue;
      char name[96] = "";
      io_TextToBufferN(name, sizeof name, (TextId)(kRoomName + 2 * o->ObjProt));
      LabelOver(scene, name);
    }
}

int sv_MarkAIKarren() {
  if (!lpObjekteINST) return 0;
  for (int i = 0; i < GM_OBJ_INST; i++) {
    ObjektInst& cart = lpObjekteINST[i];
    if (!cart.ObjProt || gm_ObjKind(cart.ObjProt) != KIND_CART) continue;
    // The whole byte is cleared first, so a mark vanishes once no player matches any more; other
    // bits in it do not survive either.
    cart.b19 = 0;
    const int32_t home = gm_GetI32(cart.Werte, 0);
    for (const PlayerRecord& p : gm_Players) {
      if (p.Slot == GM_NO_SLOT || p.Kind != 1 || !(p.Flags484 & 1)) continue;
      const GebaeudeInst* work = gm_GebFromHandle(p.Arbeitsplatz);
      // The cart's first value is compared with the GebID of the workplace, not with its handle.
      // One matching player is enough, so the search stops there.
      if (work && work->GebID == home) {
        cart.b19 |= 1;
        break;
      }
    }
  }
  return 1;
}
