// The actions that exist once for the whole session on every machine: the
// staff routine, the market supervisor and the night watchman.
#include <cstring>

#include "cm.h"
#include "gm.h"
#include "he_pool.h"
#include "he_session.h"

namespace {

enum { kSimPersonal = 58, kMarktSupervisor = 59, kNachtwaechter = 115 };

int post(int type, int32_t owner, bool now) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = (uint8_t)type;
  r.Owner = owner;
  r.Target = -1;
  r.Flags = HE_FLAG_PERSONAL;
  if (now) r.Start = gm_Now;
  return cm_RequestCreateHE(&r) >= 0;
}

int32_t current_player_id() {
  const PlayerRecord* p = he_CurrentPlayer();
  return p ? p->PlayerID : -1;
}

// A session that starts again finds the last one's action still here: it
// goes on this machine alone, the others do the same.
void free_local(int type) {
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, type); h; h = he_fn_Handlung()) he_Free(h);
}

}  // namespace

int he_SpawnSimPersonal() { return post(kSimPersonal, current_player_id(), false); }

int he_SpawnMarktSupervisor() {
  free_local(kMarktSupervisor);
  return post(kMarktSupervisor, current_player_id(), true);
}

int he_SpawnNachtwaechter() {
  free_local(kNachtwaechter);
  return post(kNachtwaechter, gm_StadtHerr, true);
}
