// The town scene's savegame section: universe 0 written as a scene file on
// the savegame's own file, and read back into a staging universe first so
// that a savegame that fails later leaves the running town as it was; the
// commit puts the staged scene in the place of universe 0.
#include "scene_fio.h"

#include <utility>

#include "d3.h"
#include "ch_session.h"
#include "d3_scene.h"
#include "err.h"

namespace {

// The last universe holds the staged town between read and commit.
const int kStaging = D3_UNIVERSES - 1;
bool s_staged;

signed char Rehome(d3_Object* o, void* u) {
  o->Universe = static_cast<d3_Universe*>(u);
  return 1;
}

void DropStaging() {
  if (!s_staged) return;
  d3_DeleteUniverse(kStaging);
  d3_Universe& u = d3_Universes[kStaging];
  u.SceneName[0] = 0;
  u.InUse = 0;
  s_staged = false;
}

}  // namespace

int scn_SaveTownScene(t_vfs_file* file) {
  if (!file) return 0;
  const int previous = d3_CurrentUniverse();
  d3_SelectUniverse(0, 1);
  int ok = d3_SaveScene(nullptr, file);
  d3_SelectUniverse(previous, 1);
  if (!ok) err_Message("scn_SaveTownScene(): the town scene could not be written");
  return ok;
}

int scn_LoadTownScene(t_vfs_file* file) {
  DropStaging();
  if (!file) return 0;
  const int previous = d3_CurrentUniverse();
  d3_Universe& staging = d3_Universes[kStaging];
  if (previous == kStaging || staging.FirstObject || staging.InUse) {
    err_Message("scn_LoadTownScene(): the staging universe is in use");
    return 0;
  }
  d3_SelectUniverse(kStaging, 1);
  bool ok = d3_LoadScene(nullptr, file, nullptr);
  d3_SelectUniverse(previous, 1);
  s_staged = true;
  if (!ok) {
    DropStaging();
    err_Message("scn_LoadTownScene(): the town scene is damaged");
    return 0;
  }
  return 1;
}

void scn_CommitTownScene() {
  if (!s_staged) return;
  const int previous = d3_CurrentUniverse();
  // Neither the town nor the staging universe may be the current one while
  // their records change places.
  int aside = 1;
  d3_SelectUniverse(aside, 1);
  // The old game's figures go before the scene they stand in: their meshes
  // are objects of that scene.
  ch_KillAll();
  d3_DeleteUniverse(0);
  std::swap(d3_Universes[0], d3_Universes[kStaging]);
  d3_WalkObjects(&d3_Universes[0], nullptr, 1023, Rehome, &d3_Universes[0]);
  d3_WalkObjects(&d3_Universes[kStaging], nullptr, 1023, Rehome, &d3_Universes[kStaging]);
  d3_DeleteUniverse(kStaging);
  d3_Universes[kStaging].SceneName[0] = 0;
  d3_Universes[kStaging].InUse = 0;
  s_staged = false;
  d3_SelectUniverse(previous == kStaging ? 0 : previous, previous != 0);
}
