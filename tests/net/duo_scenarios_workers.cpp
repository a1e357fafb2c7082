// Scenarios of a workshop's workers: they join its production on every
// machine alike; the player's dismiss (the player bar posts command 71 for
// each selected worker) takes them out of it on every machine.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"
#include "sv_control.h"

namespace {

constexpr int kWorkersSmithy = 41;  // worker classes 17 and 18

int32_t workers_param(const Handlung* h, int i) {
  int32_t v = 0;
  memcpy(&v, h->Param + 4 * i, sizeof v);
  return v;
}

void workers_report(const char* when, const Handlung* h, PlayerRecord* const* workers, int n) {
  duo_Out("%s: participants %d counts %d %d", when, sv_CountHEParticipants(h), workers_param(h, 0),
          workers_param(h, 1));
  for (int i = 0; i < n; ++i)
    duo_Out("%s: worker %d activity %d", when, workers[i]->PlayerID, workers[i]->UiState);
}

}  // namespace

DUO_SCENARIO(dismiss_workers) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  if (ctx.index == 0) {
    duo_Wait(cm_RequestCreateGebaeude(kWorkersSmithy, -1, nullptr, 1));
    for (int i = 0; i < 3; ++i) duo_Wait(cm_RequestCreateChr(3, -1, -1, 25 + i, -1, 0, 0, i & 1));
  }
  duo_Barrier();
  GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_PROT, kWorkersSmithy);
  PlayerRecord* workers[3] = {};
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && n < 3) workers[n++] = &p;
  if (!g || n < 3) return duo_Out("no smithy or workers");
  // The smithy employs them (set alike on both machines before anything is
  // posted): two of its first worker class, one of its second.
  for (int i = 0; i < n; ++i) {
    workers[i]->Arbeitsplatz = gm_GebHandle(g);
    workers[i]->ArbeiterKlasse = static_cast<uint8_t>(i < 2 ? 17 : 18);
  }
  duo_Barrier();
  if (ctx.index == 0) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_PRODUKTION;
    r.Owner = -1;
    r.Target = g->GebID;
    duo_Note("production %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  duo_Barrier();
  Handlung* h = he_ff_Handlung(1, HE_KEY_TARGET, g->GebID);
  if (!h || h->Typ != HE_PRODUKTION) return duo_Out("no production");
  // They start producing, as the production's run does on every machine.
  for (int i = 0; i < n; ++i) sv_ChangePlayerHE(g, nullptr, workers[i]->Slot, h);
  duo_Barrier();
  workers_report("working", h, workers, n);
  duo_Barrier();
  // The player selects the first two in the bar and dismisses them.
  if (ctx.index == 0)
    for (int i = 0; i < 2; ++i) duo_Wait(cm_RequestChangePlayerHe(workers[i]->PlayerID, 0, 0));
  duo_Barrier();
  workers_report("dismissed", h, workers, n);
}
