// Scenarios of the harness itself: the clients agree on an empty game and
// on a building with money that both of them post.
#include "cm.h"
#include "duo.h"
#include "gm.h"

DUO_SCENARIO(empty) {}

// Each client creates a building and pays into it; both see both.
DUO_SCENARIO(buildings) {
  int slot = cm_RequestCreateGebaeude(10 + ctx.index, -1, nullptr, 1);
  int st = duo_Wait(slot);
  duo_Note("create %d", st);
  int32_t id = cm_GetRequestResult(slot);
  duo_Wait(cm_RequestForceMoveWare(id, -1, 0, 100 * (ctx.index + 1)));
  duo_Barrier();
  int n = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) n += lpGebaeudeINST[i].Prot != 0;
  duo_Out("buildings %d", n);
}
