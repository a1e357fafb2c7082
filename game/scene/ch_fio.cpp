// The figures' savegame section: one record per person with a figure (in
// person table order) and per cart with a figure (in object table order),
// then the shared action queue. Reading checks the whole section into
// staging; the commit makes the figures again in their slots and scenes,
// links them to their persons and carts, and takes over the queue.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ch.h"
#include "ch_game.h"
#include "ch_save.h"
#include "ch_session.h"
#include "cmb_units.h"
#include "err.h"
#include "gm.h"
#include "lc_scene.h"
#include "ls.h"
#include "scene_fio.h"
#include "vfs.h"

namespace {

#pragma pack(push, 1)
// The byte image of one figure in the savegame. It is packed to 255 bytes without padding, and the
// asserts below pin the offsets, so a moved, resized or added field would make existing savegames
// unreadable.
struct FigureRecord {
  int32_t Slot;
  char Model[32];
  int32_t BuildingId;
  int32_t RoomId;
  uint16_t Flags;
  char BaseName[48];
  char MotionSet[64];
  float Pos[4];       // the fourth word is written as 0
  float Rot[3];
  uint8_t Kind;       // of the 3D object; 1 hidden
  int32_t RecordId;   // PlayerID or ObjID
  char RightHand[64];
};
#pragma pack(pop)
static_assert(sizeof(FigureRecord) == 255);
static_assert(offsetof(FigureRecord, BuildingId) == 36);
static_assert(offsetof(FigureRecord, Flags) == 44);
static_assert(offsetof(FigureRecord, BaseName) == 46);
static_assert(offsetof(FigureRecord, Pos) == 158);
static_assert(offsetof(FigureRecord, Kind) == 186);
static_assert(offsetof(FigureRecord, RightHand) == 191);

// The records lie in one array, persons first and carts right behind them, so an index below
// `persons` is a person. Both counts together never exceed the figure slots.
struct Staged {
  int persons, carts;
  FigureRecord rec[CH_MAX_CHARACTERS];
};
// Set only by a load that passed every check, and emptied by the commit or by the next load.
std::unique_ptr<Staged> s_staged;

// The element size is 1, so the result is a byte count and a short transfer reads as failure.
bool put(t_vfs_file* f, const void* p, int n) { return vfs_fwrite(p, 1, n, f) == n; }
bool get(t_vfs_file* f, void* p, int n) { return vfs_fread(p, 1, n, f) == n; }

template <size_t N>
void copy_name(char (&to)[N], const char* from) {
  // A null name becomes an empty string, and a long one is cut to N - 1 characters and still
  // terminated.
  snprintf(to, N, "%s", from ? from : "");
}
template <size_t N>
void terminate(char (&s)[N]) {
  // The bytes come from the file and may lack a final zero; without it the later string calls
  // would run past the field.
  s[N - 1] = 0;
}

// The figure must have a mesh, which figure_of() ensures. The record is cleared first, so a
// skipped position and the unused tails of the names go out as zeros.
FigureRecord record_of(const ch_t* f, int32_t id) {
  FigureRecord r;
  memset(&r, 0, sizeof r);
  r.Slot = f->Slot;
  copy_name(r.Model, f->Model);
  r.BuildingId = f->BuildingId;
  r.RoomId = f->RoomId;
  r.Flags = f->Flags;
  copy_name(r.BaseName, f->BaseName);
  copy_name(r.MotionSet, f->MotionSet);
  // A universe that is only reserved has no scene the place would belong to.
  if (f->Universe && !f->Universe->Reserved) {
    memcpy(r.Pos, f->Mesh->Position, sizeof f->Mesh->Position);
    memcpy(r.Rot, f->Mesh->Rotation, sizeof r.Rot);
  }
  r.Kind = static_cast<uint8_t>(f->Mesh->Kind);
  r.RecordId = id;
  copy_name(r.RightHand, f->RightHandName);
  return r;
}

// Counting and writing in ch_SaveFigures() both use this test, which keeps the stored count equal
// to the records that follow it.
ch_t* figure_of(uint32_t handle) {
  ch_t* f = ch_FromHandle(handle);
  return f && f->Mesh ? f : nullptr;
}

// Action queue entries of older savegames.
int queue_entries() {
  if (ls_Version >= 0x10046) return CH_QUEUE_SIZE;
  if (ls_Version >= 0x10044) return 1280;
  return CH_MAX_CHARACTERS;
}

// Any room but the outer room decides the universe itself. The outer room, or no room, leaves it
// to the building, and without a building it is 0, the town.
int universe_of(GebaeudeInst* g, ObjektInst* room) {
  if (room && room->ObjProt != OBJ_OUTER_ROOM) return init_GetObjektUniverse(room);
  return g ? init_GetGebaeudeUniverse(g) : 0;
}

// Figures and queue are dropped together, so that a commit cannot mix the halves of two loads.
void drop() {
  s_staged.reset();
  ch_DropStagedQueue();
}

// Makes one figure of a staged record; its person or cart is linked by the caller.
ch_t* make_figure(const FigureRecord& r) {
  GebaeudeInst* g = r.BuildingId == -1 ? nullptr : gm_GetGebaeudeById(r.BuildingId);
  ObjektInst* room = r.RoomId == -1 ? nullptr : gm_GetObjektById(r.RoomId);
  int universe = g || room ? universe_of(g, room) : 0;
  if (universe < 0 || universe >= D3_UNIVERSES) {
    err_Messagef("ch_CommitFigures(): no scene for the figure of slot %i, it stands in the town", (int)r.Slot);
    universe = 0;
    g = nullptr;
    room = nullptr;
  }
  ch_t* f = ch_CreateAt(r.Slot);
  if (!f) {
    err_Messagef("ch_CommitFigures(): figure slot %i is taken", (int)r.Slot);
    return nullptr;
  }
  // The longest name is 47 + 1 + 63 = 111 characters, which fits the buffer. Without a motion set
  // the base name stands alone, with no underscore.
  char mesh[128];
  if (strstr(r.BaseName, "hozfaeller")) snprintf(mesh, sizeof mesh, "holzfaeller_%s", r.MotionSet);
  else if (r.MotionSet[0]) snprintf(mesh, sizeof mesh, "%s_%s", r.BaseName, r.MotionSet);
  else snprintf(mesh, sizeof mesh, "%s", r.BaseName);
  // The record is packed: its floats are copied out before use.
  float pos[3], rot[3];
  memcpy(pos, r.Pos, sizeof pos);
  memcpy(rot, r.Rot, sizeof rot);
  const int previous = d3_CurrentUniverse();
  // The mesh is made in the selected universe, so the figure's own one is selected for the whole
  // set-up and the previous one comes back below, whether or not the mesh was made.
  if (universe != previous) d3_SelectUniverse(universe, 1);
  const bool made = ch_CreateMesh(f, mesh, pos);
  if (made) {
    snprintf(f->Model, sizeof f->Model, "%s", r.Model);
    f->BuildingId = g ? g->GebID : -1;
    f->RoomId = room ? room->ObjID : -1;
    // Pauses and idle motions of the saved frame mean nothing now.
    f->Flags = static_cast<uint16_t>(r.Flags & ~(CH_F_PAUSED | CH_F_IDLERUNS));
    // Only the flag is set here; the commit hides the figure once it is linked.
    if (r.Kind == D3_KIND_HIDDEN) f->Flags |= CH_F_HIDDEN;
    memcpy(f->LoadPos, pos, sizeof f->LoadPos);
    memcpy(f->LoadRot, rot, sizeof f->LoadRot);
    d3_SetObjectRotation(f->Mesh, rot);
    if (r.RightHand[0]) ch_AttachObject(f, CH_PLACE_RIGHT, r.RightHand);
  }
  if (universe != previous) d3_SelectUniverse(previous, 1);
  if (!made) {
    err_Messagef("ch_CommitFigures(): the figure of slot %i (%s) could not be made", (int)r.Slot, mesh);
    // The slot was already taken by ch_CreateAt(), so the figure without a mesh has to be given up
    // again.
    ch_Kill(f);
    return nullptr;
  }
  return f;
}

// Links both ways: the figure points to the person's record, and the person holds the new handle
// in place of the saved one. PlayerID 17 gives the name "sp_17"; table slot 5 gives the tag
// 0x3000005. The weapon comes last, when the person already refers to this figure.
void link_person(ch_t* f, PlayerRecord* p) {
  snprintf(f->Mesh->Name, sizeof f->Mesh->Name, "sp_%i", p->PlayerID);
  f->Mesh->GameRecord = p;
  f->Mesh->OwnerTag = 0x3000000u + p->Slot;
  f->GameRecord = p;
  p->Figur = ch_Handle(f);
  cmb_AttachWeaponModel(p);
}

// The record holds no cart model, so it is derived again from the object's prototype. On failure
// the figure stays linked to the object, just without a cart.
bool link_cart(ch_t* f, ObjektInst* o) {
  snprintf(f->Mesh->Name, sizeof f->Mesh->Name, "sp_%i", o->ObjID);
  f->Mesh->GameRecord = o;
  f->GameRecord = o;
  o->Figur = ch_Handle(f);
  const char* model = ch_CartModel(o->ObjProt);
  const int previous = d3_CurrentUniverse();
  const int universe = f->Universe ? static_cast<int>(f->Universe - d3_Universes) : 0;
  if (universe != previous) d3_SelectUniverse(universe, 1);
  d3_Object* cart = model ? d3_CreateStockObject(nullptr, f->Mesh->Position, f->Mesh->Rotation, model) : nullptr;
  if (cart) {
    int set = 0;
    const PlayerRecord* holder = gm_GetObjektHolderPlayer(o);
    // The low byte of Wappen less 61 is the texture set: 63 gives 2, while 61 or less ends as 0,
    // which keeps the model's own set.
    if (holder && holder->Kind >= 5 && holder->Kind <= 7 && holder->Wappen) set = (holder->Wappen & 0xFF) - 61;
    if (set < 0) set = 0;
    f->TextureSet = static_cast<uint8_t>(set);
    if (set && cart->Model) SelectTextureSet(cart, cart->Model, set, 1);
    // A cart that could not be attached belongs to no figure, so it is removed here.
    if (!ch_AttachTransport(f, cart)) {
      d3_RemoveObject(cart);
      cart = nullptr;
    }
  }
  if (universe != previous) d3_SelectUniverse(previous, 1);
  if (!cart) err_Messagef("ch_CommitFigures(): the cart of object %i could not be made", (int)o->ObjID);
  return cart != nullptr;
}

}  // namespace

// Pass 0 writes the persons and pass 1 the carts, each as a count followed by its records; the
// queue follows directly. Without an object table the cart count is still written, as 0, because
// the reader expects it.
int ch_SaveFigures(t_vfs_file* file) {
  if (!file) return 0;
  for (int pass = 0; pass < 2; ++pass) {
    int32_t n = 0;
    for (int i = 0; i < GM_PLAYERS; ++i) {
      const PlayerRecord& p = gm_Players[i];
      if (pass == 0 && p.Slot != GM_NO_SLOT && figure_of(p.Figur)) ++n;
    }
    for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
      const ObjektInst& o = lpObjekteINST[i];
      if (pass == 1 && o.ObjProt && gm_ObjKind(o.ObjProt) == KIND_CART && figure_of(o.Figur)) ++n;
    }
    if (!put(file, &n, 4)) {
      err_Message("ch_SaveFigures(): could not write the figures");
      return 0;
    }
    if (pass == 0) {
      for (int i = 0; i < GM_PLAYERS; ++i) {
        const PlayerRecord& p = gm_Players[i];
        const ch_t* f = p.Slot != GM_NO_SLOT ? figure_of(p.Figur) : nullptr;
        if (!f) continue;
        FigureRecord r = record_of(f, p.PlayerID);
        if (!put(file, &r, sizeof r)) {
          err_Message("ch_SaveFigures(): could not write the figures");
          return 0;
        }
      }
    } else {
      for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
        const ObjektInst& o = lpObjekteINST[i];
        const ch_t* f = o.ObjProt && gm_ObjKind(o.ObjProt) == KIND_CART ? figure_of(o.Figur) : nullptr;
        if (!f) continue;
        FigureRecord r = record_of(f, o.ObjID);
        if (!put(file, &r, sizeof r)) {
          err_Message("ch_SaveFigures(): could not write the figures");
          return 0;
        }
      }
    }
  }
  return ch_SaveQueue(file);
}

// Changes no live figure. The old staging goes first, so after a failed load there is nothing to
// commit. ls_Version must already be that of the savegame, since it decides how many queue entries
// are read.
int ch_LoadFigures(t_vfs_file* file) {
  drop();
  if (!file) return 0;
  auto st = std::make_unique<Staged>();
  bool used[CH_MAX_CHARACTERS] = {};
  const char* fault = nullptr;
  int total = 0;
  for (int pass = 0; pass < 2 && !fault; ++pass) {
    int32_t n;
    if (!get(file, &n, 4)) {
      fault = "the file ends before the figures";
      break;
    }
    // The limit holds for both groups together: the carts may only fill the slots the persons
    // left. Subtracting also avoids the overflow that adding a huge count could cause.
    if (n < 0 || n > CH_MAX_CHARACTERS - total) {
      err_Messagef("ch_LoadFigures(): %i %s figures, more than the %i slots", (int)n, pass ? "cart" : "person",
                   (int)CH_MAX_CHARACTERS);
      return 0;
    }
    (pass ? st->carts : st->persons) = n;
    for (int i = 0; i < n && !fault; ++i) {
      FigureRecord& r = st->rec[total++];
      if (!get(file, &r, sizeof r)) {
        fault = "the file ends inside a figure record";
        break;
      }
      terminate(r.Model);
      terminate(r.BaseName);
      terminate(r.MotionSet);
      terminate(r.RightHand);
      // The range is tested first because the slot then indexes `used`. A doubled slot is refused
      // here, as the commit could make only one of the two figures.
      if (r.Slot < 0 || r.Slot >= CH_MAX_CHARACTERS) fault = "a figure slot outside the table";
      else if (used[r.Slot]) fault = "two figures in one slot";
      else if (!r.BaseName[0]) fault = "a figure without a model";
      else used[r.Slot] = true;
    }
  }
  if (fault) {
    err_Messagef("ch_LoadFigures(): damaged figures: %s", fault);
    return 0;
  }
  if (!ch_LoadQueue(file, queue_entries())) return 0;
  s_staged = std::move(st);
  return 1;
}

// Does nothing without a staged load. The persons, objects and buildings must be in place before,
// as the records name them by id. A record that cannot be restored is reported and skipped, and
// the others go on.
void ch_CommitFigures() {
  if (!s_staged) return;
  std::unique_ptr<Staged> st = std::move(s_staged);
  // Frees the slots, since each figure has to return to the very slot it was saved in.
  ch_KillAll();
  for (int i = 0; i < st->persons + st->carts; ++i) {
    const FigureRecord& r = st->rec[i];
    const bool person = i < st->persons;
    PlayerRecord* p = person ? gm_GetPlayerById(r.RecordId) : nullptr;
    ObjektInst* o = person ? nullptr : gm_GetObjektById(r.RecordId);
    if (person ? !p : !(o && gm_ObjKind(o->ObjProt) == KIND_CART)) {
      err_Messagef("ch_CommitFigures(): the figure of slot %i belongs to no %s %i", (int)r.Slot,
                   person ? "person" : "cart", (int)r.RecordId);
      continue;
    }
    ch_t* f = make_figure(r);
    if (!f) continue;
    if (person) link_person(f, p);
    else link_cart(f, o);
    // Hidden only after linking, when a cart figure already has its cart.
    if (f->Flags & CH_F_HIDDEN) ch_SetVisible(f, 0);
  }
  // Taken over after the figures stand in their slots again.
  ch_CommitQueue();
  // A move into another universe names it by index, which belongs to this
  // run: it is found again from the building and room.
  for (int i = 0; ch_ActionQueue && i < CH_QUEUE_SIZE; ++i) {
    ch_Action& e = ch_ActionQueue[i];
    if (!e.Handler || e.Type != CH_ACT_UNIVERSE) continue;
    GebaeudeInst* g = e.Data[1] == -1 ? nullptr : gm_GetGebaeudeById(e.Data[1]);
    ObjektInst* room = e.Data[2] == -1 ? nullptr : gm_GetObjektById(e.Data[2]);
    // Building -1 means the town, 0, whatever the room says. A building that no longer exists
    // gives -1, and the move is dropped, unlike a figure, which is put into the town in that case.
    const int u = e.Data[1] == -1 ? 0 : g ? universe_of(g, room) : -1;
    if (u < 0 || u >= D3_UNIVERSES) {
      err_Messagef("ch_CommitFigures(): a move into building %i has no universe, it is dropped", (int)e.Data[1]);
      ch_RemoveAction(&e);
      continue;
    }
    e.Data[0] = u;
  }
}
