/*
 * Keeps a small population of ambient animals alive through one fixed array of slots, where a null
 * Figure marks a free slot. Each update may try one spawn, then looks after a single slot, so a
 * full round of the array takes 32 updates. A spawn takes a slot first and fills it only if a
 * place is found and the figure loads; otherwise the slot is cleared again. anm_Count follows the
 * slots that hold a figure, and anm_Init must have succeeded before updates do anything.
 */
#include "anm.h"

#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_walk.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

anm_Services anm_Town;
int anm_Details = 2;
AnimalSlot* anm_Animals;
int anm_Count;

namespace {

struct TypeEntry {
  uint8_t Unused[12];
  char Name[20];
};
static_assert(sizeof(TypeEntry) == 32);
// Indexed by the ANM_* values, so the order must match that enum. The name completes the dummy's
// name: ANM_COW looks for "dummy_COW".
const TypeEntry kTypes[8] = {
    {{}, "DOG"}, {{}, "CAT"}, {{}, "BIRD"}, {{}, "COW"}, {{}, "SHEEP"}, {{}, "CHICK"}, {{}, "PIG"}, {{}, "HORSE"},
};

int g_turn;
uint32_t g_lastSpawn;
bool g_spawnTried;

uint32_t Now() { return tb_Ticks; }

// Returns -1 without a season service, which never equals winter's 3; the static counter limits
// the message to the first call.
int Season() {
  if (anm_Town.Season) return anm_Town.Season();
  static int reported;
  if (!reported++) err_Message("anm_Update(): no season service installed, the season is unknown");
  return -1;
}

int Limit() { return anm_Details <= 0 ? 0 : anm_Details == 1 ? 16 : 32; }

// If loading fails, the slot keeps its null Figure and anm_Count stays unchanged, which is what
// Release relies on.
void Spawn(AnimalSlot* slot, int type, const char* model, const float place[3], float speed) {
  ch_t* f = ch_Load(model, place);
  if (!f) return;
  f->SpeedFactor = speed;
  memcpy(slot->Home, place, sizeof slot->Home);
  slot->Type = type;
  slot->Figure = f;
  f->Kind = CH_KIND_ANIMAL;
  if (f->Mesh) f->Mesh->PickMask = 0;
  ch_AddAction(f, CH_ACT_FADE, 1);
  anm_Count++;
}

void SpawnAtDummy(AnimalSlot* slot, int type, const char* model, float speed) {
  char name[40];
  snprintf(name, sizeof name, "dummy_%s", kTypes[type].Name);
  d3_Object* d = anm_FindDummy(name);
  if (!d) return;
  float pos[3];
  const float zero[3] = {0, 0, 0};
  // Transforming the local origin gives the dummy's position in world coordinates.
  d3_ObjectPointToWorld(d, zero, pos);
  Spawn(slot, type, model, pos, speed);
}

// Frees a slot that was taken but got no figure.
void Release(AnimalSlot* slot) {
  if (slot && !slot->Figure) memset(slot, 0, sizeof *slot);
}

// A figure without a mesh or draw data counts as not culled.
bool Culled(const ch_t* f) { return f->Mesh && f->Mesh->DrawData && (f->Mesh->DrawData->Visibility & 0x40); }

void Behave(AnimalSlot* slot, bool cat_like) {
  ch_t* f = slot->Figure;
  // New actions are chosen only once the queue is empty, so a wander of several legs is finished
  // first.
  if (!f || f->Queue) return;
  // Draws run from 0 to 99, so cats and dogs stay put in 69 of 100 cases and farm animals in 79.
  if (LocalRandomInt(100) > (cat_like ? 30 : 20)) {
    const char* motion = "bewegung/stehen";
    if (slot->Type == ANM_DOG) {
      if (LocalRandomInt(100) < 51) motion = "bewegung/bellen";
    } else if (!cat_like) {
      if (LocalRandomInt(100) < 51) motion = "bewegung/fressen";
    }
    ch_PlayAnimation(f, motion, LocalRandomInt(3) + 1);
    return;
  }
  float points[3][3];
  const int n = anm_PickWanderCells(slot->Home, LocalRandomInt(3) + 1, points);
  d3_Supermap* map = ch_GetUniverseSupermap(&d3_Universes[0]);
  for (int i = 0; i < n; i++) {
    int c, r;
    if (!d3sm_3D2SuperMap(map, points[i], &c, &r, nullptr)) continue;
    if (ch_Action* w = ch_AddAction(f, CH_ACT_WALK, c, r, 0))
      snprintf(w->Tag, sizeof w->Tag, "%s", cat_like ? "anm_UpdateCat" : "anm_UpdateSheep");
  }
}

}  // namespace

int anm_Init() {
  m_free(anm_Animals);
  anm_Animals = static_cast<AnimalSlot*>(m_alloc_debug(sizeof(AnimalSlot) * ANM_SLOTS, "anm:animals"));
  if (!anm_Animals) {
    err_Message("anm_Init(): out of memory");
    return 0;
  }
  memset(anm_Animals, 0, sizeof(AnimalSlot) * ANM_SLOTS);
  anm_Count = 0;
  g_turn = 0;
  g_spawnTried = false;
  return 1;
}

void anm_Free() {
  m_free(anm_Animals);
  anm_Animals = nullptr;
  anm_Count = 0;
}

// The slot returned still counts as free until Spawn sets its Figure, so a second call before that
// returns the same one.
AnimalSlot* anm_NewAnimal() {
  if (!anm_Animals) return nullptr;
  for (int i = 0; i < ANM_SLOTS; i++)
    if (!anm_Animals[i].Figure) {
      memset(&anm_Animals[i], 0, sizeof anm_Animals[i]);
      anm_Animals[i].Born = (int32_t)Now();
      return &anm_Animals[i];
    }
  return nullptr;
}

// The count drops only for a slot with a figure, mirroring the increment in Spawn; clearing the
// slot makes it free again.
void anm_DeleteAnimal(AnimalSlot* slot) {
  if (!slot || !slot->Figure) return;
  ch_Kill(slot->Figure);
  memset(slot, 0, sizeof *slot);
  anm_Count--;
}

int anm_FindDoor(float position[3]) { return anm_Town.FindDoor ? anm_Town.FindDoor(position) : 0; }

d3_Object* anm_FindDummy(const char* name) {
  struct Found {
    const char* name;
    d3_Object* list[32];
    int count;
  } found{name, {}, 0};
  d3_WalkObjects(
      d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN,
      [](d3_Object* o, void* arg) -> signed char {
        auto* fd = static_cast<Found*>(arg);
        if (strcmp(o->Name, fd->name) == 0) fd->list[fd->count++] = o;
        // The list holds 32 entries, so the callback returns 0 once it is full; the random pick is
        // then among those 32.
        return fd->count < 32 ? 1 : 0;
      },
      &found);
  return found.count ? found.list[LocalRandomInt(found.count)] : nullptr;
}

void anm_SpawnDog(AnimalSlot* slot) {
  float p[3];
  if (anm_FindDoor(p)) Spawn(slot, ANM_DOG, "hund_HUND", p, 1.0f);
}
void anm_SpawnCat(AnimalSlot* slot) {
  float p[3];
  if (anm_FindDoor(p)) Spawn(slot, ANM_CAT, "katze_KATZE", p, 1.0f);
}
void anm_SpawnCow(AnimalSlot* slot) { SpawnAtDummy(slot, ANM_COW, "kuh_KUH", 1.5f); }
void anm_SpawnSheep(AnimalSlot* slot) { SpawnAtDummy(slot, ANM_SHEEP, "schaf_SCHAF", 1.5f); }
void anm_SpawnFarmAnimal(AnimalSlot* slot, int type) {
  if (type == ANM_PIG) SpawnAtDummy(slot, ANM_PIG, "schwein_SCHWEIN", 1.0f);
  if (type == ANM_HORSE) SpawnAtDummy(slot, ANM_HORSE, "pferd_PFERD", 1.0f);
}

int anm_PickWanderCells(const float home[3], int count, float positions[][3]) {
  d3_Supermap* map = ch_GetUniverseSupermap(&d3_Universes[0]);
  int hc, hr;
  if (!map || !map->Cells || !d3sm_3D2SuperMap(map, home, &hc, &hr, nullptr)) return 0;
  const int n = map->Size;
  for (int i = 0; i < count; i++) {
    // The offset runs from -4 to 5 cells on each axis, and the result is clamped to 2..n-2 to keep
    // off the map's edge.
    int c = hc + LocalRandomInt(10) - 4, r = hr + LocalRandomInt(10) - 4;
    c = c < 2 ? 2 : c > n - 2 ? n - 2 : c;
    r = r < 2 ? 2 : r > n - 2 ? n - 2 : r;
    int fc, fr;
    // With no free cell nearby, the home cell is used, so all count entries of positions are
    // filled.
    if (!ch_FindFreeCell(map, nullptr, nullptr, c, r, &fc, &fr, 600, 0)) {
      fc = hc;
      fr = hr;
    }
    d3sm_GetCellPosition(map, fc, fr, positions[i]);
  }
  return count;
}

void anm_UpdateCat(AnimalSlot* slot) { Behave(slot, true); }
void anm_UpdateSheep(AnimalSlot* slot) { Behave(slot, false); }

void anm_Update() {
  if (!anm_Animals) return;
  const int previous = d3_CurUniverse;
  const bool winter = Season() == 3;
  // Dummies are searched in the current universe, so universe 0 is selected here and the previous
  // one restored at the end.
  d3_SelectUniverse(0, 1);
  const int d = Limit();
  const uint32_t now = Now();
  // Unsigned subtraction keeps the interval right when the tick counter wraps.
  if (!g_spawnTried || now - g_lastSpawn > 350) {
    const int f = LocalRandomInt(2 * d);
    // The chance falls as the town fills. With d = 32, f is 0 to 63: with 8 animals f must be at
    // least 41, and with 31 no draw succeeds.
    if (anm_Count < f - d && !winter) {
      if (AnimalSlot* slot = anm_NewAnimal()) {
        if (LocalRandomInt(100) <= 30) {
          if (LocalRandomInt(2) == 0)
            anm_SpawnDog(slot);
          else
            anm_SpawnCat(slot);
        } else {
          // Gives 3 to 7. A 5, ANM_CHICK, matches no branch below, so that attempt spawns nothing
          // and the slot is released.
          const int type = LocalRandomInt(5) + 3;
          if (type == ANM_COW) anm_SpawnCow(slot);
          if (type == ANM_SHEEP) anm_SpawnSheep(slot);
          if (type == ANM_PIG || type == ANM_HORSE) anm_SpawnFarmAnimal(slot, type);
        }
        Release(slot);
      }
    }
    // Set after failed attempts too, so the next try waits more than 350 ticks either way.
    g_lastSpawn = now;
    g_spawnTried = true;
  }
  AnimalSlot* slot = &anm_Animals[g_turn];
  if (slot->Figure) {
    if (slot->Type == ANM_DOG || slot->Type == ANM_CAT)
      anm_UpdateCat(slot);
    else
      anm_UpdateSheep(slot);
    if (winter) slot->Remove = 1;
    // A fixed lifetime from birth, the same on every machine's clock.
    if (now - (uint32_t)slot->Born > ANM_LIFETIME) slot->Remove = 1;
    // Remove is only a mark and stays set. The animal goes once it is culled, or at once in winter
    // or while the count exceeds the detail limit.
    if (slot->Remove && (Culled(slot->Figure) || winter || d < anm_Count)) anm_DeleteAnimal(slot);
  }
  d3_SelectUniverse(previous, 1);
  g_turn = (g_turn + 1) % ANM_SLOTS;
}
