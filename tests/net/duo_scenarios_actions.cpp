// Scenarios of the action commands: actions made by command 28 on both
// machines, driven by their poster, updated by command 29 and run by the
// clock; a personal message box exists only where its addressee plays.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"

DUO_SCENARIO(actions) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  if (ctx.index == 0) duo_Wait(cm_RequestCreateChr(1, -1, -1, 30, -1, 0, 0, 0));
  duo_Barrier();
  PlayerRecord* addressee = nullptr;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT) addressee = &p;
  if (!addressee) return duo_Out("no person");
  // The person is the human of the first machine: kind 6 there, 7 on the other.
  addressee->Kind = ctx.index == 0 ? 6 : 7;
  duo_Barrier();
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Owner = -1;
  r.Flags = HE_FLAG_LOCAL;
  r.Typ = ctx.index == 0 ? HE_HISTORIE : HE_STAMMTISCH_MSG;
  r.Target = 10 + ctx.index;
  int s = cm_RequestCreateHE(&r);
  duo_Note("create %d", duo_Wait(s));
  int32_t mine = cm_GetRequestResult(s);
  duo_Barrier();
  // The poster drives its action; the other machine holds a replica.
  if (Handlung* h = he_FindById(mine)) duo_Note("mine driven %d replica %d", !!(h->Flags & HE_FLAG_LOCAL), !!(h->Flags & HE_FLAG_REPLICA));
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TARGET, 10 + (1 - ctx.index)); h; h = he_fn_Handlung())
    duo_Note("theirs driven %d replica %d", !!(h->Flags & HE_FLAG_LOCAL), !!(h->Flags & HE_FLAG_REPLICA));
  // The first machine's box for its own human, posted by the second.
  if (ctx.index == 1) duo_Wait(he_MessageBox(addressee->PlayerID, 99, "Hallo", 0, 0, nullptr));
  duo_Barrier();
  duo_Note("box %s", he_ff_Handlung(1, HE_KEY_TARGET, 99) ? "here" : "not here");
  // The driver ends its action by command 29; the clock runs the due ones.
  if (ctx.index == 0) {
    if (Handlung* h = he_FindById(mine)) {
      h->Data[3] = 42;
      duo_Wait(he_SendState(h, 5));
    }
    GameTime t = gm_Now;
    gm_AddTime(&t, 0, 5, 0);
    duo_Wait(cm_RequestSetTime(&t));
  }
  duo_Barrier();
  int n = 0;
  for (const Handlung& h : Handlungen) {
    if (!h.Typ || (h.Flags & HE_FLAG_PERSONAL)) continue;
    ++n;
    duo_Out("action %d type %d target %d state %d data %d", h.Id, h.Typ, h.Target, h.State, h.Data[3]);
  }
  duo_Out("shared actions %d", n);
}

// A driven action whose run moves its record on: at every clock step, as
// the clock leaves it, the driving machine's record equals the replica's,
// and the change reaches both by command 29.
namespace {
constexpr int kDrivenTestType = 135;
uint64_t s_step_hash[8];
int s_steps;

void driven_test_run(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  ++h->Data[0];
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 10, 0);
}

void run_due_and_hash() {
  he_RunDue();
  if (s_steps < 8) s_step_hash[s_steps++] = he_HashPool();
}
}  // namespace

DUO_SCENARIO(driven) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  he_RegisterType(kDrivenTestType, he_AllocRunNow, driven_test_run);
  cm_ResetClockSteps();
  cm_Clock.run_due = run_due_and_hash;
  s_steps = 0;
  duo_Barrier();
  if (ctx.index == 0) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Owner = -1;
    r.Flags = HE_FLAG_LOCAL;
    r.Typ = kDrivenTestType;
    r.Target = 7;
    duo_Wait(cm_RequestCreateHE(&r));
  }
  duo_Barrier();
  // Clock steps of 5 minutes: the action runs at the first, third, ...
  for (int k = 0; k < 6; ++k) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 5, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    duo_Barrier();
  }
  for (int k = 0; k < s_steps; ++k) duo_Out("step %d pool %016llx", k, static_cast<unsigned long long>(s_step_hash[k]));
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TARGET, 7); h; h = he_fn_Handlung())
    duo_Out("driven action data %d", h->Data[0]);
  cm_ResetClockSteps();
}
