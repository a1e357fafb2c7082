// The figure table: creating figures from stock models, placing and
// showing them, moving them between universes, their carts, and the chain
// of motions with the blend morphs between them.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ch.h"
#include "ch_internal.h"
#include "ch_session.h"
#include "d3_stock.h"
#include "d3_render.h"
#include "d3fl.h"
#include "err.h"
#include "evt.h"
#include "mem.h"

// Keeps the table of figure records and, for each figure, the scene mesh, cart and motion slots
// that go with it. A record gets a slot first and its mesh second, and the calls that place, show
// or move a figure do nothing while the mesh is absent. Placing goes through ch_SnapToFloor, which
// takes the height from the supermap or the floor, and a cart is then drawn along behind. Motions
// either start at once or wait in NextMotion until ch_CheckAniMorph has retired the old motion and
// played a blend. Calls that create or remove scene objects depend on the current universe, so the
// code enters the figure's universe and leaves it again around them.
ch_t* ch_Characters[CH_MAX_CHARACTERS];
// Read when a mesh is dressed or changes universe, so a new value reaches an existing figure only
// at its next such step.
uint8_t ch_BlobShadow = 1;
// Holds 2 minus the mode given to ch_SetLowPolyMode, not the mode itself.
int ch_LowPolyMode;

namespace {

constexpr uint8_t F2_BLOB = 0x02;
constexpr float kTwoPi = 6.2831855f;

// The two walking motions carry their stride as root motion that the walk
// reads; every other motion keeps its root in the frames.
bool extracts_root(const char* motion) {
  return strcasecmp(motion, "bewegung/gehen") == 0 || strcasecmp(motion, "bewegung/karren_ziehen") == 0;
}

void slashes(char* s) {
  for (; *s; s++)
    if (*s == '\\') *s = '/';
}

// Looks for the stream by stock name before touching the file. The root argument therefore counts
// only for the first load: a stream that is already known keeps the root handling it was loaded
// with, whatever a later caller asks for.
tp_veranimstream* load_stream(ch_t* f, const char* motion, int root) {
  char file[160], name[160];
  ch_MotionFileName(f->MotionSet, motion, file, sizeof file);
  ch_MotionStockName(f->MotionSet, motion, name, sizeof name);
  if (tp_veranimstream* s = d3_FindAnimStream(name)) return s;
  return d3_LoadAnimStream(file, name, root);
}

d3_ModelSlot* level_of(const ch_t* f) { return f && f->Mesh ? f->Mesh->Model : nullptr; }

// One blend name per slot, such as "morph_12" for slot 12. A figure can thus own a single blend
// stream at a time, and the old one has to go before another is built.
void blend_name(const ch_t* f, char* out, size_t size) { snprintf(out, size, "morph_%i", f->Slot); }

}  // namespace

// ------------------------------------------------------------ shared helpers

int ch_UniverseIndex(const d3_Universe* u) {
  // The index comes from the address within d3_Universes; null or a pointer outside that array
  // gives -1, which callers treat as no universe.
  if (!u || u < d3_Universes || u >= d3_Universes + D3_UNIVERSES) return -1;
  return (int)(u - d3_Universes);
}

// Returns the universe that was current before, even when nothing was switched, so each call can
// be paired with ch_Leave without a check. An unknown universe leaves the current one selected.
int ch_Enter(const d3_Universe* u) {
  const int previous = d3_CurUniverse;
  const int index = ch_UniverseIndex(u);
  if (index >= 0 && index != d3_CurUniverse) d3_SelectUniverse(index, 1);
  return previous;
}

void ch_Leave(int previous) {
  if (previous >= 0 && previous != d3_CurUniverse) d3_SelectUniverse(previous, 1);
}

// Turns the root travel of a motion into a lasting change of the object's place. It takes the
// difference between the current frame and RootFrame, so it must run while the slot still has its
// stream, before ch_StopSlot.
void ch_ApplyRootStep(d3_Object* o, d3_MorphSlot* ms) {
  if (!o || !ms || !ms->Stream) return;
  const tp_veranimstream* s = ms->Stream;
  // An extracted root has moved the object frame by frame already.
  if (s->RootExtracted || s->FrameCount <= 0) return;
  const int last = s->FrameCount - 1;
  // Both frame numbers are clamped to the stream: with 20 frames, -1 reads frame 0 and 25 reads
  // frame 19.
  const d3_MorphFrame& e = s->Frames[ms->Current < 0 ? 0 : ms->Current > last ? last : ms->Current];
  const d3_MorphFrame& r = s->Frames[ms->RootFrame < 0 ? 0 : ms->RootFrame > last ? last : ms->RootFrame];
  if (ms->RootWord & D3M_ROOTPOS) {
    const float d[3] = {e.RootPos[0] - r.RootPos[0], e.RootPos[1] - r.RootPos[1], e.RootPos[2] - r.RootPos[2]};
    const float* m = o->Matrix;
    float w[3];
    // The step is in the object's own axes and is turned by the rotation rows of its matrix. A
    // step of (0, 0, 10) on an object whose third row is (1, 0, 0) moves it 10 along world x.
    for (int k = 0; k < 3; k++) w[k] = d[0] * m[k] + d[1] * m[4 + k] + d[2] * m[8 + k];
    d3_SetObjectPosition3f(o, o->Position[0] + w[0], o->Position[1] + w[1], o->Position[2] + w[2]);
  }
  if (ms->RootWord & D3M_ROOTROT)
    d3_SetObjectRotation3f(o, o->Rotation[0] + e.RootRot[0] - r.RootRot[0], o->Rotation[1] + e.RootRot[1] - r.RootRot[1],
                           o->Rotation[2] + e.RootRot[2] - r.RootRot[2]);
}

// Slots are stopped by stream name, so a slot that has already lost its stream is left alone.
void ch_StopSlot(ch_t* f, d3_MorphSlot* ms) {
  d3_ModelSlot* level = level_of(f);
  if (!level || !ms || !ms->Stream) return;
  d3_StopMorphAnim(level, ms->Stream->Name);
}

// The value 2 is given only to ordinary motions in a universe with an index above 0; blends,
// universe 0 and unknown universes get -1.
void ch_SetSlotPlace(const ch_t* f, d3_MorphSlot* ms, int blend) {
  if (!ms) return;
  ms->PerUniverse = ch_UniverseIndex(f->Universe) > 0 && !blend ? 2 : -1;
}

// Measures the world heading by turning the local forward axis (0, 0, 1) into world space and
// taking its angle to the world's own forward axis.
float ch_Heading(const d3_Object* o) {
  const float ahead[3] = {0, 0, 1};
  float dir[3];
  d3_RotateToWorld(o, ahead, dir);
  return d3_AngleBetween(ahead, dir);
}

// ------------------------------------------------------------ table

ch_t* ch_Create() {
  ch_t* f = (ch_t*)m_alloc_debug(sizeof(ch_t), "ch:Create:Character");
  if (!f) return nullptr;
  // The lowest free slot is taken. With all slots in use the new record is freed again and the
  // caller gets null.
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    if (ch_Characters[i]) continue;
    ch_Characters[i] = f;
    f->Slot = i;
    // No script is bound yet; slot 0 of the script ids is a real one.
    f->ScriptId = -1;
    return f;
  }
  m_free(f);
  err_Message("ch_Create:Too many characters!");
  return nullptr;
}

// Claims one particular slot and fails if it is out of range or taken. Since a figure's handle is
// its slot + 1, a figure put back in slot 4 answers to handle 5 again.
ch_t* ch_CreateAt(int slot) {
  if (slot < 0 || slot >= CH_MAX_CHARACTERS || ch_Characters[slot]) return nullptr;
  ch_t* f = (ch_t*)m_alloc_debug(sizeof(ch_t), "ch:Create:Character");
  if (!f) return nullptr;
  ch_Characters[slot] = f;
  f->Slot = slot;
  f->ScriptId = -1;
  return f;
}

// A failed mesh kills the new record as well, so no slot stays occupied by a figure that could not
// be loaded.
ch_t* ch_Load(const char* stock_name, const float position[3]) {
  ch_t* f = ch_Create();
  if (!f) return nullptr;
  if (!ch_CreateMesh(f, stock_name, position)) {
    ch_Kill(f);
    return nullptr;
  }
  return f;
}

// Names, kind and flags that a figure takes from its mesh's stock name.
static void dress_mesh(ch_t* f, d3_Object* mesh, const char* stock_name) {
  f->Mesh = mesh;
  // The last underscore splits the name: "pferd_PFERD" gives BaseName "pferd" and MotionSet
  // "PFERD". Without an underscore the motion set is empty and the whole name becomes the base
  // name.
  const char* us = strrchr(stock_name, '_');
  if (us) {
    snprintf(f->MotionSet, sizeof f->MotionSet, "%s", us + 1);
    snprintf(f->BaseName, sizeof f->BaseName, "%.*s", (int)(us - stock_name), stock_name);
  } else {
    f->MotionSet[0] = 0;
    snprintf(f->BaseName, sizeof f->BaseName, "%s", stock_name);
  }
  mesh->Flags3 |= 0x03;
  mesh->Flags &= (uint8_t)~D3F_PERSISTENT;
  mesh->Group = 2;
  mesh->PickMask = 1;
  mesh->Flags4 &= (uint8_t)~0x01;
  if (mesh->DrawData) mesh->DrawData->LightFactor = 1.8f;
  snprintf(f->Model, sizeof f->Model, "%s", stock_name);
  mesh->Flags2 |= D3F2_CASTSSHADOW;
  // Reads the figure's universe, which therefore has to be set before the mesh is dressed.
  if (ch_UniverseIndex(f->Universe) == 0 && ch_BlobShadow)
    mesh->Flags2 |= F2_BLOB;
  else
    mesh->Flags2 &= (uint8_t)~F2_BLOB;
  f->Kind = CH_KIND_PERSON;
  const bool rat = strstr(stock_name, "RATTE"), horse = strstr(stock_name, "PFERD");
  // The search is case-sensitive, so "pferd_PFERD" matches through its upper-case ending. An
  // animal replaces the person bit, and a horse then adds its own bit to the animal one.
  if (rat || horse || strstr(stock_name, "HUND") || strstr(stock_name, "KATZE")) f->Kind = CH_KIND_ANIMAL;
  // Rats lose both kinds of shadow, while horses further down lose only the blob and keep the cast
  // shadow.
  if (rat) mesh->Flags2 &= (uint8_t)~(D3F2_CASTSSHADOW | F2_BLOB);
  if (horse) {
    f->Kind |= CH_KIND_HORSE;
    mesh->Flags2 &= (uint8_t)~F2_BLOB;
  }
}

// Gives an existing record its mesh in whichever universe is current, so the caller selects that
// universe first. On failure the figure keeps its slot but has no new mesh; ch_Load cleans up
// after that case.
int ch_CreateMesh(ch_t* f, const char* stock_name, const float position[3]) {
  if (!f || !stock_name) return 0;
  const float zero[3] = {0, 0, 0};
  d3_Object* mesh = d3_CreateStockObject(nullptr, position ? position : zero, zero, stock_name);
  if (!mesh) {
    err_Messagef("ch_CreateMesh(): Could not load 3D-Character: %s", stock_name);
    return 0;
  }
  f->ScriptId = -1;
  // Set before dressing and snapping, as both choose their behaviour by the figure's universe.
  f->Universe = d3_CurUniversePtr;
  dress_mesh(f, mesh, stock_name);
  f->SpeedFactor = 1.0f;
  f->BuildingId = f->RoomId = CH_ID_NONE;
  mesh->OwnerTag = 0x3000000;
  ch_SnapToFloor(f, 0);
  d3_MarkObjectDirty(mesh, 1);
  d3_RelightObject(mesh, 0);
  ch_PreloadAnimations(f, 2, "bewegung/gehen", "stehen/stehen_newnoise");
  f->Flags |= CH_F_IDLE;
  return 1;
}

// Builds the new mesh completely before giving up the old one, so a model that cannot be loaded
// leaves the figure as it was. Everything taken from the old mesh, including its place, name and
// hidden state, is read before that mesh is removed.
int ch_ChangeMesh(ch_t* f, const char* stock_name) {
  if (!f || !f->Mesh || !stock_name || !stock_name[0]) {
    err_Message("ch_ChangeMesh(): invalid character or model");
    return 0;
  }
  const int previous = ch_Enter(f->Universe);
  d3_Object* old = f->Mesh;
  d3_Object* mesh = d3_CreateStockObject(nullptr, old->Position, old->Rotation, stock_name);
  if (!mesh) {
    ch_Leave(previous);
    err_Messagef("ch_ChangeMesh(): Could not load 3D-Character: %s", stock_name);
    return 0;
  }
  // The hand objects hang below the old mesh and go with it; they come
  // back on the new one by their stock names.
  char hands[3][64] = {};
  d3_Object* held[3] = {f->LeftHand, f->RightHand, f->Head};
  for (int i = 0; i < 3; i++)
    if (held[i] && held[i]->Model && held[i]->Model->Stock)
      snprintf(hands[i], sizeof hands[i], "%s", static_cast<d3_StockObject*>(held[i]->Model->Stock)->Name);
  // A stored right-hand name takes precedence over the name of the object found in the hand.
  if (f->RightHandName[0]) snprintf(hands[1], sizeof hands[1], "%s", f->RightHandName);
  // Motions, blends and turns play in the old mesh's model.
  ch_EndBlend(f);
  if (f->TurnAnim) d3_FreeObjAnim(old);
  f->TurnAnim = nullptr;
  // These point to slots of the old mesh's model, which is about to be removed; keeping them would
  // leave dangling pointers.
  f->Motion = f->SitMotion = nullptr;
  f->NextMotion = nullptr;
  f->Flags &= (uint16_t)~(CH_F_BUSY | CH_F_IDLERUNS);
  // The type test matters because WalkStarted shares its bytes with Name. At offset 260 it covers
  // Name[20] to Name[23], so clearing it on a motion entry would damage the motion's name.
  if (f->Queue && (f->Queue->Type == CH_ACT_WALK || f->Queue->Type == CH_ACT_PATH)) f->Queue->WalkStarted = 0;
  snprintf(mesh->Name, sizeof mesh->Name, "%s", old->Name);
  mesh->GameRecord = old->GameRecord;
  mesh->OwnerTag = old->OwnerTag;
  const bool hidden = (f->Flags & CH_F_HIDDEN) || old->Kind == D3_KIND_HIDDEN;
  f->LeftHand = f->RightHand = f->Head = nullptr;
  d3_RemoveObject(old);
  dress_mesh(f, mesh, stock_name);
  if (hidden) d3_ShowObjectTree(mesh, 0);
  static const int kPlaces[3] = {CH_PLACE_LEFT, CH_PLACE_RIGHT, CH_PLACE_HEAD};
  for (int i = 0; i < 3; i++)
    if (hands[i][0]) ch_AttachObject(f, kPlaces[i], hands[i]);
  // The hand objects were attached after the mesh tree was hidden, so they need hiding on their
  // own.
  if (hidden)
    for (d3_Object* o : {f->LeftHand, f->RightHand, f->Head})
      if (o) d3_ShowObject(o, 0);
  ch_SnapToFloor(f, 0);
  d3_MarkObjectDirty(mesh, 1);
  d3_RelightObject(mesh, 0);
  ch_PreloadAnimations(f, 2, "bewegung/gehen", "stehen/stehen_newnoise");
  ch_Leave(previous);
  return 1;
}

// Destroys the figure with its script, queue, mesh, cart object and low-poly object. The pointer
// is invalid afterwards. Returns 0 and changes nothing when the table does not hold this figure in
// its slot.
int ch_Kill(ch_t* f) {
  if (!f || f->Slot < 0 || f->Slot >= CH_MAX_CHARACTERS || ch_Characters[f->Slot] != f) return 0;
  if (f->ScriptId >= 0)
    if (evt_t* script = evt_GetScript(f->ScriptId)) evt_StopScript(script);
  // The list is unlinked while the slot still names the figure.
  ch_ClearQueue(f);
  ch_Characters[f->Slot] = nullptr;
  f->Slot = -1;
  if (f->Mesh) {
    ch_EndBlend(f);
    const int previous = ch_Enter(f->Universe);
    d3_RemoveObject(f->Mesh);
    if (f->Cart && f->Cart->Object) d3_RemoveObject(f->Cart->Object);
    if (f->LowPoly) d3_RemoveObject(f->LowPoly);
    ch_Leave(previous);
  }
  m_free(f->Cart);
  m_free(f);
  return 1;
}

int ch_KillAll() {
  for (int i = 0; i < CH_MAX_CHARACTERS; i++)
    if (ch_Characters[i]) ch_Kill(ch_Characters[i]);
  return 1;
}

// Compares the scene object's name, not the stock model, and ignores case. When names repeat, the
// figure in the lowest slot wins.
ch_t* ch_GetCharacterByName(const char* name) {
  if (!name) return nullptr;
  for (ch_t* f : ch_Characters)
    if (f && f->Mesh && strcasecmp(f->Mesh->Name, name) == 0) return f;
  return nullptr;
}

// Matches the figure's own mesh only; a cart or an object in its hand finds nothing.
ch_t* ch_GetCharacterByObject(const d3_Object* object) {
  if (!object) return nullptr;
  for (ch_t* f : ch_Characters)
    if (f && f->Mesh == object) return f;
  return nullptr;
}

// Whether a figure is hidden is judged by its mesh's Kind, not by CH_F_HIDDEN. Figures without a
// mesh never count.
static bool counted(const ch_t* f, int universe, int include_hidden) {
  if (!f || !f->Mesh) return false;
  if (universe != -1 && ch_UniverseIndex(f->Universe) != universe) return false;
  return include_hidden || f->Mesh->Kind != D3_KIND_HIDDEN;
}

int ch_CountCharacters(int universe, int include_hidden) {
  int n = 0;
  for (ch_t* f : ch_Characters) n += counted(f, universe, include_hidden);
  return n;
}

int ch_CountCharactersAt(int universe, int include_hidden, const float pos[3], float tolerance) {
  int n = 0;
  // The mesh position is read only after counted() has confirmed that there is a mesh.
  for (ch_t* f : ch_Characters) n += counted(f, universe, include_hidden) && d3_VecEqual(f->Mesh->Position, pos, tolerance);
  return n;
}

// ------------------------------------------------------------ placing

void ch_SetPos(ch_t* f, const float position[3]) {
  if (!f || !f->Mesh || !position) return;
  d3_SetObjectPosition(f->Mesh, position);
  // The height is settled before the cart is updated, because the cart trails from the figure's
  // final position.
  ch_SnapToFloor(f, 0);
  ch_UpdateTransport(f, 0);
  // The software display keeps the mesh's colours; at a new place the lights
  // that reach it differ.
  d3_RelightObject(f->Mesh, 0);
}

void ch_SetToDummy(ch_t* f, d3_Object* dummy) {
  if (!f || !f->Mesh || !dummy) return;
  const float origin[3] = {0, 0, 0};
  float world[3];
  d3_ObjectPointToWorld(dummy, origin, world);
  // Only the dummy's heading is taken over; tilt and roll become 0. The turn comes first so that
  // the snapping, cart and light steps in ch_SetPos see the figure in its final pose.
  d3_SetObjectRotation3f(f->Mesh, 0, ch_Heading(dummy), 0);
  ch_SetPos(f, world);
}

// The floor of a universe: the working one while it is current.
static void* floor_of(const d3_Universe* u) {
  if (!u) return nullptr;
  return u == d3_CurUniversePtr ? d3_CurFloor : u->Floor;
}

// Sets the height and leaves x and z alone. Returns the type of the cell below, or 0 when there is
// no map or mesh or the position lies off the map.
int ch_SnapToFloor(ch_t* f, int force) {
  d3_Supermap* map = ch_GetSupermap(f);
  if (!map || !f->Mesh) return 0;
  int col, row;
  float h;
  if (!d3sm_3D2SuperMap(map, f->Mesh->Position, &col, &row, &h)) return 0;
  const int type = map->Cells ? map->Cells[col + row * map->Size].Type : D3SM_DEFAULT;
  // On a blocked or border cell the figure keeps its present height unless force is set; the
  // caller can tell from the returned type.
  if ((type == D3SM_BLOCKED || type == D3SM_BORDER) && !force) return type;
  if (void* floor = floor_of(f->Universe)) {
    float fh;
    int c, r;
    // The supermap height is the fallback, and the floor's own height replaces it wherever the
    // floor gives one.
    if (d3fl_GetHeight((const d3_Floor*)floor, f->Mesh->Position, 0, &c, &r, &fh)) h = fh;
  }
  // In universe 0 figures stand 3 units above the ground found: a height of 12 puts the mesh at
  // 15.
  if (ch_UniverseIndex(f->Universe) == 0) h += 3.0f;
  d3_SetObjectPosition3f(f->Mesh, f->Mesh->Position[0], h, f->Mesh->Position[2]);
  return type;
}

// Shows or hides the figure with its right-hand object, cart and low-poly object, and records the
// state in Flags, from where ch_ChangeMesh carries it over to a new mesh.
void ch_SetVisible(ch_t* f, int visible) {
  if (!f || !f->Mesh) {
    err_Message("ch_SetVisible(): invalid character");
    return;
  }
  d3_ShowObjectTree(f->Mesh, visible);
  if (f->RightHand) d3_ShowObject(f->RightHand, visible);
  if (f->Cart && f->Cart->Object) d3_ShowObjectTree(f->Cart->Object, visible);
  if (f->LowPoly) d3_ShowObject(f->LowPoly, visible);
  if (visible)
    f->Flags &= (uint16_t)~CH_F_HIDDEN;
  else
    f->Flags |= CH_F_HIDDEN;
  d3_RelightObject(f->Mesh, 0);
}

int ch_MoveCharacter2Universe(ch_t* f, d3_Universe* target) {
  if (!f || !f->Universe || !target || !f->Mesh) return 0;
  // The mesh goes first; if it cannot be moved, the cart, the record and the flags still agree on
  // the old universe.
  if (!d3_MoveObjectToUniverse(f->Mesh, f->Universe, target)) return 0;
  const float zero[3] = {0, 0, 0};
  d3_SetObjectOffset(f->Mesh, zero);
  if (f->Cart && f->Cart->Object) d3_MoveObjectToUniverse(f->Cart->Object, f->Universe, target);
  if (f->LowPoly) d3_MoveObjectToUniverse(f->LowPoly, f->Universe, target);
  // Changed only after the cart and low-poly object have moved, since their moves name the old
  // universe as the source.
  f->Universe = target;
  if (ch_UniverseIndex(target) == 0 && ch_BlobShadow)
    f->Mesh->Flags2 |= F2_BLOB;
  else
    f->Mesh->Flags2 &= (uint8_t)~F2_BLOB;
  if (target == d3_CurUniversePtr && !(f->Mesh->Model && f->Mesh->Model->Stock)) {
    char text[160];
    snprintf(text, sizeof text, "ch_MoveCharacter2Universe(): character deflated, will be inflated:%s", f->BaseName);
  }
  return 1;
}

// ------------------------------------------------------------ carts

static void forward_of(d3_Object* o, float out[3]) {
  float m[16];
  d3_BuildWorldMatrix(o, nullptr, 0, m);
  // The third row of the world matrix is the object's local z axis, its forward direction.
  out[0] = m[8], out[1] = m[9], out[2] = m[10];
}

// Links a cart to the figure and sets it down behind it. A figure that already pulls one keeps its
// cart record and only has the object in it replaced.
ch_Cart* ch_AttachTransport(ch_t* f, d3_Object* cart) {
  if (!f || !f->Mesh || !cart) return nullptr;
  ch_Cart* c = f->Cart ? f->Cart : (ch_Cart*)m_alloc_debug(sizeof(ch_Cart), "ch:ch_AttachTransport");
  if (!c) return nullptr;
  float m[16];
  d3_BuildWorldMatrix(f->Mesh, nullptr, 0, m);
  // The cart stands 70 units behind along the figure's forward axis: a figure at (100, 0, 200)
  // facing +z gets its cart at (100, 0, 130).
  d3_SetObjectPosition3f(cart, m[12] - 70.0f * m[8], m[13] - 70.0f * m[9], m[14] - 70.0f * m[10]);
  d3_SetObjectRotation(cart, f->Mesh->Rotation);
  cart->Flags3 = (uint8_t)((cart->Flags3 | 0x01) & ~0x02);
  cart->Flags &= (uint8_t)~D3F_PERSISTENT;
  cart->Flags4 &= (uint8_t)~0x01;
  c->Object = cart;
  // Starting from the figure's present position means the first update sees no movement.
  memcpy(c->LastPos, f->Mesh->Position, sizeof c->LastPos);
  c->Zero = 0;
  f->Cart = c;
  return c;
}

// Frees only the link; the cart object stays in the scene, unlike in ch_Kill, which removes it.
void ch_DetachTransport(ch_t* f) {
  if (!f) return;
  m_free(f->Cart);
  f->Cart = nullptr;
}

// Draws the cart along like a trailer. It first rolls straight ahead by the distance the figure
// moved, then is placed 70 units from the figure on the line between them and turned to face it.
// Without force, a figure that has moved no further than the 0.01 tolerance leaves the cart
// untouched.
void ch_UpdateTransport(ch_t* f, int force) {
  if (!f || !f->Cart || !f->Cart->Object || !f->Mesh) return;
  ch_Cart* c = f->Cart;
  d3_Object* cart = c->Object;
  const float* fp = f->Mesh->Position;
  if (!force && d3_VecEqual(fp, c->LastPos, 0.01f)) return;
  const float p[3] = {fp[0] + f->Mesh->Offset[0], fp[1] + f->Mesh->Offset[1], fp[2] + f->Mesh->Offset[2]};
  const float moved[3] = {p[0] - c->LastPos[0], p[1] - c->LastPos[1], p[2] - c->LastPos[2]};
  const float d = sqrtf(moved[0] * moved[0] + moved[1] * moved[1] + moved[2] * moved[2]);
  float fwd[3];
  forward_of(cart, fwd);
  // Example: a cart at (0, 0, 0) faces +z and its figure goes from (0, 0, 70) to (30, 0, 110), a
  // distance of 50. The cart rolls to (0, 0, 50), the direction to the figure is about (0.45, 0,
  // 0.89), and the cart ends near (-1.3, 0, 47.4).
  float a[3] = {cart->Position[0] + d * fwd[0], cart->Position[1] + d * fwd[1], cart->Position[2] + d * fwd[2]};
  float to[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const float len = sqrtf(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  if (len > 1e-6f) {
    for (float& v : to) v /= len;
  } else {
    // Pulled onto the figure: keep the cart's own direction.
    for (int k = 0; k < 3; k++) to[k] = fwd[k];
  }
  float np[3] = {p[0] - 70.0f * to[0], p[1] - 70.0f * to[1], p[2] - 70.0f * to[2]};
  d3_SetObjectPosition(cart, np);
  d3_MarkObjectDirty(cart, 1);
  // Measured after the cart has been placed, as the angle depends on its new position.
  const float turn = d3_GetAngleToPoint(cart, p);
  // Brings the heading back into one turn. 6.0 + 0.5 gives about 0.217 directly; 1.0 + 0.5 gives
  // about -4.783, which the added turn makes 1.5 again, because fmodf keeps the sign.
  float heading = cart->Rotation[1] + turn - kTwoPi;
  heading = fmodf(heading, kTwoPi);
  if (heading < 0) heading += kTwoPi;
  d3_SetObjectRotation3f(cart, cart->Rotation[0], heading, cart->Rotation[2]);
  if (d3_Supermap* map = ch_GetSupermap(f)) {
    int col, row;
    float h;
    if (d3sm_3D2SuperMap(map, cart->Position, &col, &row, &h)) {
      const int type = map->Cells ? map->Cells[col + row * map->Size].Type : D3SM_DEFAULT;
      const bool walkable = type != D3SM_BLOCKED && type != D3SM_BORDER;
      if (void* floor = floor_of(f->Universe)) {
        float fh;
        int c2, r2;
        // On a walkable cell a floor more than 5 units below the supermap height is ignored. With
        // a cell height of 100, a floor at 96 is used and one at 94 is not; on a blocked or border
        // cell both are used.
        if (d3fl_GetHeight((const d3_Floor*)floor, cart->Position, 0, &c2, &r2, &fh) && !(walkable && fh < h - 5.0f))
          h = fh;
      }
      if (ch_UniverseIndex(f->Universe) == 0) h += 3.0f;
      // Unforced updates go a quarter of the way to the ground, which smooths steps: from 10
      // towards 18 the cart reaches 12. With force it lands at once.
      const float y = force ? h : cart->Position[1] + (h - cart->Position[1]) * 0.25f;
      d3_SetObjectPosition3f(cart, cart->Position[0], y, cart->Position[2]);
    }
  }
  memcpy(c->LastPos, fp, sizeof c->LastPos);
}

// ------------------------------------------------------------ motions

void ch_MotionFileName(const char* set, const char* motion, char* out, size_t size) {
  // Set "PFERD" and motion "bewegung/gehen" give "character/PFERD/bewegung/gehen_PFERD.baf".
  snprintf(out, size, "character/%s/%s_%s.baf", set ? set : "", motion ? motion : "", set ? set : "");
  slashes(out);
}

// The key under which streams are found, such as "bewegung/gehen_PFERD". Backslashes become
// slashes so that both spellings of a motion lead to the same stream.
void ch_MotionStockName(const char* set, const char* motion, char* out, size_t size) {
  snprintf(out, size, "%s_%s", motion ? motion : "", set ? set : "");
  slashes(out);
}

// A started motion becomes the figure's current one; one that did not start
// leaves only its debug text (formed, never shown).
static d3_MorphSlot* became_motion(ch_t* f, d3_MorphSlot* ms, const char* func, const char* motion) {
  if (!ms) {
    char text[160];
    snprintf(text, sizeof text, "%s: Could not attach ani: %s", func, motion);
    return nullptr;
  }
  ch_SetSlotPlace(f, ms, 0);
  f->Motion = ms;
  f->CallbackMark = 255;
  return ms;
}

// Starts the default motion of an action type at once, without a blend. Returns null, with the
// figure's current motion unchanged, when the type has no motion or it does not start.
d3_MorphSlot* ch_AttachMotion(ch_t* f, int type) {
  if (!f || type < 0 || type >= CH_ACTION_TYPES) return nullptr;
  const char* motion = ch_ActionTable[type].DefaultMotion;
  d3_ModelSlot* level = level_of(f);
  d3_MorphSlot* ms = nullptr;
  if (motion[0] && level) {
    tp_veranimstream* s = load_stream(f, motion, 1);
    if (s) ms = d3_StartMorphAnim(level, s->Name, D3A_KEEP | D3A_HOLD | 1, D3M_ROOTPOS, D3M_RUNNING);
  }
  return became_motion(f, ms, "ch_AttachMotion()", motion);
}

// Starts a named motion at once, without a blend; ch_SetNextMotion is the way to get one. Bit 0 of
// flags adds D3A_KEEP to the mode.
d3_MorphSlot* ch_AttachAni(ch_t* f, const char* motion, int flags) {
  if (!f || !motion || !motion[0]) return nullptr;
  d3_ModelSlot* level = level_of(f);
  tp_veranimstream* s = level ? load_stream(f, motion, extracts_root(motion)) : nullptr;
  const uint32_t mode = (flags & 1) ? (D3A_KEEP | D3A_HOLD) : D3A_HOLD;
  d3_MorphSlot* ms = s ? d3_StartMorphAnim(level, s->Name, mode, D3M_ROOTPOS | D3M_ROOTROT, D3M_RUNNING) : nullptr;
  return became_motion(f, ms, "ch_AttachAni()", motion);
}

// Puts a motion in line for ch_CheckAniMorph. There is a single place, so null can also mean that
// another motion is already waiting.
tp_veranimstream* ch_SetNextMotion(ch_t* f, const char* motion, int loops) {
  if (!f || f->NextMotion || !motion || !motion[0]) return nullptr;
  tp_veranimstream* s = load_stream(f, motion, extracts_root(motion));
  if (!s) return nullptr;
  f->NextMotion = s;
  f->NextLoops = (uint8_t)loops;
  // Keeps the stream alive while it waits; ch_CheckAniMorph gives this reference back when it
  // starts the motion.
  s->RefCount++;
  return s;
}

static void free_blend_stream(ch_t* f) {
  char name[32];
  blend_name(f, name, sizeof name);
  if (tp_veranimstream* s = d3_FindAnimStream(name)) d3_ReleaseAnimStream(s, 1);
}

// Moves the chain on by one step: retire a finished motion, wait for a running blend, then bring
// in the waiting motion. If a motion is still there, this call only starts the blend, and a later
// call starts the next motion once the blend has finished.
void ch_CheckAniMorph(ch_t* f) {
  if (!f || !f->Mesh) return;
  d3_ModelSlot* level = level_of(f);
  if (d3_MorphSlot* m = f->Motion) {
    const bool gone = !m->Stream;
    // A finished motion is kept while the figure is busy or the slot is marked D3M_ATTARGET. Being
    // kept, it can still serve as the starting pose of a blend.
    if (gone || ((m->Mode & D3A_FINISHED) && !(m->Control & D3M_ATTARGET) && !(f->Flags & CH_F_BUSY))) {
      ch_ApplyRootStep(f->Mesh, m);
      ch_StopSlot(f, m);
      f->Motion = nullptr;
    }
  }
  bool blend_ended = false;
  if (d3_MorphSlot* b = f->Blend) {
    if (b->Stream && !(b->Mode & D3A_FINISHED)) return;
    ch_StopSlot(f, b);
    free_blend_stream(f);
    f->Blend = nullptr;
    blend_ended = true;
  }
  if (!f->NextMotion || f->Blend) return;
  tp_veranimstream* next = f->NextMotion;
  if (f->Motion && f->Motion->Stream && level && level->Stock) {
    d3_MorphSlot* m = f->Motion;
    const tp_veranimstream* cur = m->Stream;
    const int start = next->First > 0 ? next->First : 0;
    const int t_last = cur->Frames[cur->FrameCount - 1].Time;
    const int t_next = start < next->FrameCount ? next->Frames[start].Time : 0;
    const int t_cur = cur->Frames[m->Current].Time;
    // The blend lasts half of what is left of the old motion plus the start time of the next. With
    // the old one at 30 of 40 and the next starting at 10, that is (40 + 10 - 30) / 2 = 10 frames,
    // and never less than 1.
    int frames = (int)lroundf((float)(t_last + t_next - t_cur) / 2.0f);
    if (frames < 1) frames = 1;
    char name[32];
    blend_name(f, name, sizeof name);
    free_blend_stream(f);
    tp_veranimstream* bs = CreateMorphAnim((const d3_StockObject*)level->Stock, cur, m->Current, next, start,
                                           nullptr, name, frames);
    // The blend runs without the root bits; the old motion's travel is applied to the object
    // itself just below.
    d3_MorphSlot* b = bs ? d3_StartMorphAnim(level, name, D3A_KEEP | D3A_HOLD,
                                             (uint8_t)(m->RootWord & ~(D3M_ROOTPOS | D3M_ROOTROT)), D3M_RUNNING)
                         : nullptr;
    // The blend has been built from the slot's stream and frame by now, and the root step needs
    // that stream too, so stopping the slot comes last.
    ch_ApplyRootStep(f->Mesh, m);
    ch_StopSlot(f, m);
    f->Motion = nullptr;
    if (b) {
      ch_SetSlotPlace(f, b, 1);
      f->Blend = b;
      return;
    }
    // Without a blend the next motion starts at once.
    if (bs) d3_ReleaseAnimStream(bs, 1);
  }
  const int loops = f->NextLoops > 0 ? f->NextLoops : 1;
  // The low bits carry the loop count. NextLoops 3 gives 3 with D3A_KEEP, 1 gives 1 with D3A_KEEP
  // and D3A_HOLD, and 0 also plays once but without D3A_HOLD.
  const uint32_t mode = (uint32_t)loops | (f->NextLoops == 1 ? (D3A_KEEP | D3A_HOLD) : D3A_KEEP);
  // The name is copied because releasing the waiting reference may free the stream; it is then
  // looked up afresh and loaded again if it has gone.
  char name[64];
  snprintf(name, sizeof name, "%s", next->Name);
  f->NextMotion = nullptr;
  d3_ReleaseAnimStream(next, 0);
  tp_veranimstream* s = d3_FindAnimStream(name);
  if (!s) {
    char file[160];
    // The stock name already ends in the motion set, so this builds the same path as
    // ch_MotionFileName.
    snprintf(file, sizeof file, "character/%s/%s.baf", f->MotionSet, name);
    slashes(file);
    s = d3_LoadAnimStream(file, name, 0);
  }
  d3_MorphSlot* ms = s && level ? d3_StartMorphAnim(level, name, mode, 0, D3M_RUNNING) : nullptr;
  if (!ms) {
    char text[160];
    snprintf(text, sizeof text, "ch_CheckAniMorph(): Could not attach CurrentAnimStream: %s", name);
    return;
  }
  f->Motion = ms;
  f->CallbackMark = 255;
  ch_SetSlotPlace(f, ms, 0);
  // The blend ended in the pose of frame First, so the motion continues from there rather than
  // jumping back to its beginning.
  if (blend_ended && s->First > 0) d3_SetMorphAnimFrame(f->Mesh, ms, s->First);
}

// With no current motion the answer depends on the waiting one: a figure in the middle of a blend
// is not finished, because NextMotion is still set.
int ch_MotionFinished(ch_t* f) {
  if (!f) return 1;
  if (!f->Motion) return f->NextMotion ? 0 : 1;
  const d3_MorphSlot* m = f->Motion;
  if (!m->Stream || (m->Mode & D3A_FINISHED)) return 1;
  // A stream with Last above 0 ends there: with Last 12, frame 12 already counts as finished.
  // Otherwise the frame count is the limit.
  const int end = m->Stream->Last > 0 ? m->Stream->Last : m->Stream->FrameCount;
  return m->Current >= end;
}

// Ends the current motion with a 4-frame blend into the stock model's own pose. If the blend
// cannot be made, the motion still ends, only without a transition. ch_CheckAniMorph clears the
// blend away later.
void ch_EndMotion(ch_t* f) {
  if (!f || !f->Motion) return;
  char name[32];
  blend_name(f, name, sizeof name);
  // The blend name is still in use, so the motion is left running and the call has no effect.
  if (d3_FindAnimStream(name)) return;
  d3_ModelSlot* level = level_of(f);
  d3_MorphSlot* m = f->Motion;
  if (level && level->Stock && m->Stream) {
    const d3_StockObject* so = (const d3_StockObject*)level->Stock;
    tp_veranimstream* bs = CreateMorphAnim(so, m->Stream, m->Current, nullptr, 0, so, name, 4);
    d3_MorphSlot* b = bs ? d3_StartMorphAnim(level, name, D3A_KEEP | D3A_HOLD, 0, D3M_RUNNING) : nullptr;
    if (b) {
      ch_SetSlotPlace(f, b, 1);
      f->Blend = b;
    } else if (bs) {
      d3_ReleaseAnimStream(bs, 1);
    }
  }
  ch_ApplyRootStep(f->Mesh, m);
  ch_StopSlot(f, m);
  f->Motion = nullptr;
}

// Cuts a blend short. The slot is stopped before its stream is released, since stopping needs the
// stream's name.
void ch_EndBlend(ch_t* f) {
  if (!f || !f->Blend) return;
  ch_StopSlot(f, f->Blend);
  free_blend_stream(f);
  f->Blend = nullptr;
}

int ch_PreloadAnimations(ch_t* f, int count, ...) {
  if (!f) return 0;
  d3_ModelSlot* level = level_of(f);
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; i++) {
    // Each argument is fetched before any test, so a null or empty name is skipped without
    // upsetting the ones after it. The count must match the number of strings passed.
    const char* motion = va_arg(args, const char*);
    if (!motion || !motion[0] || !level) continue;
    char name[160];
    ch_MotionStockName(f->MotionSet, motion, name, sizeof name);
    if (d3_FindAnimStream(name)) continue;
    tp_veranimstream* s = load_stream(f, motion, extracts_root(motion));
    if (!s) continue;
    // Starting a stream once builds the model's data for it.
    if (d3_StartMorphAnim(level, s->Name, 0, 0, 0)) d3_StopMorphAnim(level, s->Name);
  }
  va_end(args);
  return 1;
}

void ch_PauseAnimation(ch_t* f, int pause) {
  // Without a queued action and a running motion neither pausing nor resuming does anything, and
  // CH_F_PAUSED keeps its value.
  if (!f || !f->Queue || !f->Motion || !f->Motion->Stream) return;
  d3_SetMorphRunning(level_of(f), f->Motion->Stream->Name, !pause);
  if (pause)
    f->Flags |= CH_F_PAUSED;
  else
    f->Flags &= (uint16_t)~CH_F_PAUSED;
}

void ch_SetLowPolyMode(int mode) {
  // Only mode 2 removes the existing low-poly objects, each with its own universe selected; other
  // modes just change the stored value.
  if (mode == 2) {
    for (ch_t* f : ch_Characters) {
      if (!f || !f->LowPoly) continue;
      const int previous = ch_Enter(f->Universe);
      d3_RemoveObject(f->LowPoly);
      f->LowPoly = nullptr;
      ch_Leave(previous);
    }
  }
  ch_LowPolyMode = 2 - mode;
}
