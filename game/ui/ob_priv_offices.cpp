// The privilege dialogs on the user's own person and office: the medicus,
// embezzlement and penance. Each has the player's dialog (kind 6, the
// medicus also kind 7) and the direct path of a computer player. Their
// costs and effects go out as one command group after the money check, so a
// refused group takes neither the points nor the money; their chances are
// drawn from the machine-local generator, and only the outcome travels.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "cm.h"
#include "cm_queue.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gs.h"
#include "io.h"
#include "os.h"
#include "ob_parchment.h"
#include "ob_priv.h"
#include "ob_priv_rules.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_master.h"
#include "tb.h"

namespace {
// Runs three privileges a person uses for himself. Each entry point refuses a null person or
// request, then splits on the kind: a parchment that comes back until the cost is covered or the
// user declines, or a path that takes its input from the records without asking. Both post a
// command group that takes the action points along with the effect, and two of the three also set
// a used-mark. Those two dialogs wait for the answer to the mark before they report; penance sets
// none and reports at once. The two waiting helpers also serve the dialogs that act on other
// persons.
constexpr int KIND_HUMAN = 6, KIND_REMOTE = 7;
constexpr int TXT_MEDICUS_OFFER = 6468, TXT_MEDICUS_VISIT = 6469, TXT_MEDICUS_CURED = 6470,
              TXT_MEDICUS_IN_VAIN = 6471;
constexpr int TXT_EMBEZZLE_OFFER = 6603, TXT_EMBEZZLE_DONE = 6604;
constexpr int TXT_PENANCE_OFFER = 6643, TXT_PENANCE_DONE = 6644;
constexpr int k_flags = offsetof(PlayerRecord, Flags456);

// The person whose salary and used-mark count. With PRV_USE_VICTIM that is the request's victim,
// while points and money still belong to p; without a victim it falls back to p.
PlayerRecord* office_holder(PlayerRecord* p, const PrivRequest* r) {
  return r->mode == PRV_USE_VICTIM && r->victim ? r->victim : p;
}

void no_redraw() {}

int offer(const char* form, const char* text, int32_t lo, int32_t hi, int32_t* amount, const char* who) {
  const ObParchment pr{form, 1, text, 0, -1, no_redraw, who, lo, hi, amount};
  return ob_ShowParchment(&pr);
}

void message(const char* text) { sv_MessageBox(reinterpret_cast<intptr_t>(text), 0); }

// Sets a used-mark; the slot of its request, -1 when it was refused.
int set_mark(const PlayerRecord* holder, uint32_t bit) {
  return cm_RequestSetFieldBits(holder->PlayerID, k_flags, 4, static_cast<int32_t>(bit), 0);
}

// Cures one illness, the one the local draw lands on among those the person
// has; the new illness word is what travels. 0 when he had none.
int cure_one(PlayerRecord* p) {
  static const int k_curable[8] = {2, 3, 4, 5, 6, 7, 8, 9};
  // The draw only fixes where the search starts, and the table is then walked once around. With
  // start 6 the order is 8, 9, 2, 3, 4, 5, 6, 7, and the first illness with a level other than 0
  // is taken.
  const int start = LocalRandomInt(8);
  for (int i = 0; i < 8; i++) {
    const int k = k_curable[(start + i) % 8];
    if (gm_GetKrankheitLevel(p->Krankheiten, k) == 0) continue;
    // The request adds to the field instead of overwriting it, so the difference between the new
    // and the old word is sent.
    const int32_t diff = static_cast<int32_t>(gm_SetKrankheitLevel(p->Krankheiten, k, 0) - p->Krankheiten);
    if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, Krankheiten), &diff))
      cm_RequestAddFields();
    return k;
  }
  return 0;
}

// Two percent of the wealth, converted for the current town: a wealth of 5000 gives 100 before the
// conversion.
int32_t medicus_price(const PlayerRecord* p) {
  return gm_FromTownCurrency(ob_PrivPercentOf(gm_GetPlayerWealth(p->Slot), 2), gm_CurrentTown);
}
}  // namespace

int32_t ob_PrivPercentOf(int32_t wealth, int percent) {
  if (wealth <= 0 || percent <= 0) return 0;
  // Multiplied in 64 bits so that a large wealth cannot overflow; the division drops the fraction,
  // so 2 percent of 149 is 2 and of 49 is 0.
  return static_cast<int32_t>(static_cast<int64_t>(wealth) * percent / 100);
}

// Half a percent of the salary for each of 25 + draw steps, with the draw clamped first. Draw 0 on
// a salary of 1000 gives 25 * 0.005 * 1000 = 125.
int32_t ob_PrivEmbezzlement(int draw, int32_t salary) {
  if (draw < 0) draw = 0;
  if (draw > OB_EMBEZZLE_DRAWS - 1) draw = OB_EMBEZZLE_DRAWS - 1;
  if (salary <= 0) return 0;
  return static_cast<int32_t>(static_cast<double>(25 + draw) * 0.005 * salary);
}

// Blocks until the request leaves CM_PENDING, running the network step itself so that the answer
// can come in. A negative slot counts as failed at once.
int ob_PrivAwait(int slot, uint32_t max_ms) {
  if (slot < 0) return CM_FAILED;
  const uint32_t t0 = os_TimeMs();
  for (;;) {
    const int s = cm_GetRequestState(slot);
    if (s != CM_PENDING) return s;
    // The unsigned difference stays right when the millisecond clock wraps around.
    if (os_TimeMs() - t0 > max_ms) break;
    sv_NetworkStep();
    if (cm_GetRequestState(slot) == CM_PENDING) os_Sleep(1);
  }
  err_Message("ob_PrivAwait(): no answer in time; counted as failed");
  return CM_FAILED;
}

// Waits for the effect in the record rather than for the answer to a request. The flag is read
// again after the loop, so one that arrives in the last step still counts.
bool ob_PrivAwaitFlag(const PlayerRecord* p, uint32_t bits, uint32_t max_ms) {
  if (!p) return false;
  const uint32_t t0 = os_TimeMs();
  while (!(p->Flags456 & bits) && os_TimeMs() - t0 <= max_ms) {
    sv_NetworkStep();
    if (!(p->Flags456 & bits)) os_Sleep(1);
  }
  return (p->Flags456 & bits) != 0;
}

int ob_PrivMedicus(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  const int town = gm_CurrentTown;
  if (p->Kind == KIND_HUMAN || p->Kind == KIND_REMOTE) {
    // Worked out once before the dialog, so the price offered, checked and taken is the same.
    const int32_t price = medicus_price(p);
    char text[1024], tail[512];
    io_TextToBuffer(text, TXT_MEDICUS_OFFER, OB_MEDICUS_POINTS, price);
    for (;;) {
      if (!offer("privillegien\\medicus", text, 0, 0, nullptr, "ob_PrivMedicus()")) return 2;
      if (sv_CheckActionPoints(p, OB_MEDICUS_POINTS) && sv_CheckCash(p, price, town)) break;
    }
    const bool helped = LocalRandomInt(2) != 0;
    cm_RequestGroupBegin("medicus");
    cm_RequestAddActionPoints(p->PlayerID, -OB_MEDICUS_POINTS);
    // The points and the mark are due either way; the price is taken only when the visit helped.
    if (helped) {
      cm_RequestMoveWare(-1, p->PlayerID, town, price);
      cure_one(p);
    }
    const int mark = set_mark(p, PRV_F_NO_MEDICUS);
    cm_RequestGroupEnd("medicus");
    ob_PrivAwait(mark, OB_PRV_WAIT_MS);
    char visit[512], msg[1040];
    io_TextToBuffer(tail, helped ? TXT_MEDICUS_CURED : TXT_MEDICUS_IN_VAIN);
    io_TextToBuffer(visit, TXT_MEDICUS_VISIT);
    snprintf(msg, sizeof msg, "%s%s", visit, tail);
    message(msg);
    return 129;
  }
  if (p->APLeft < OB_MEDICUS_POINTS) return 0;
  const bool helped = LocalRandomInt(2) == 0;
  cm_RequestGroupBegin("medicus");
  cm_RequestAddActionPoints(p->PlayerID, -OB_MEDICUS_POINTS);
  set_mark(p, PRV_F_NO_MEDICUS);
  if (helped) {
    const int32_t price = medicus_price(p);
    if (price > 0) cm_RequestMoveWare(-1, p->PlayerID, town, price);
    // The direct path also restores vitality, by half the size of VitMod rounded down: -7 gives 3.
    sim_ChangeVitality(p->Slot, std::abs(p->VitMod) / 2);
    cure_one(p);
  }
  cm_RequestGroupEnd("medicus");
  return 17;
}

int ob_PrivUnterschlagung(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  PlayerRecord* holder = office_holder(p, r);
  OfficeSalary pay{};
  sim_OfficeSalary(holder->Slot, 0, &pay);
  // Drawn before the dialog, so a parchment shown again for lack of points does not draw a new
  // amount.
  const int32_t amount = ob_PrivEmbezzlement(LocalRandomInt(OB_EMBEZZLE_DRAWS), pay.office_salary);
  if (p->Kind != KIND_HUMAN) {
    if (p->APLeft < OB_EMBEZZLE_POINTS) return OB_PRV_REFUSED;
    cm_RequestGroupBegin("unterschlagung");
    // The person comes first and -1 second, the reverse of the medicus payment, because here the
    // money goes to him.
    if (amount > 0) cm_RequestForceMoveWare(p->PlayerID, -1, 0, amount);
    cm_RequestAddActionPoints(p->PlayerID, -OB_EMBEZZLE_POINTS);
    set_mark(holder, PRV_F_EMBEZZLED);
    cm_RequestGroupEnd("unterschlagung");
    return 0;
  }
  char text[1024];
  io_TextToBuffer(text, TXT_EMBEZZLE_OFFER, static_cast<int>(p->Slot));
  for (;;) {
    if (!offer("privillegien\\unterschlagung", text, 0, 0, nullptr, "ob_PrivUnterschlagung()")) return 0;
    if (sv_CheckActionPoints(p, OB_EMBEZZLE_POINTS)) break;
  }
  cm_RequestGroupBegin("unterschlagung");
  if (amount > 0) cm_RequestForceMoveWare(p->PlayerID, -1, 0, amount);
  cm_RequestAddActionPoints(p->PlayerID, -OB_EMBEZZLE_POINTS);
  const int mark = set_mark(holder, PRV_F_EMBEZZLED);
  cm_RequestGroupEnd("unterschlagung");
  ob_PrivAwait(mark, OB_PRV_WAIT_MS);
  io_TextToBuffer(text, TXT_EMBEZZLE_DONE, amount);
  message(text);
  return 144;
}

int ob_PrivAbbitteLeisten(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (p->Kind != KIND_HUMAN) {
    // One point for each crime to be closed; the number comes from the request and is refused
    // outside 1 to OB_PENANCE_MAX, whereas the dialog clamps it.
    const int n = r->param1;
    if (n < 1 || n > OB_PENANCE_MAX || p->APLeft < n) return OB_PRV_NOT_FITTING;
    cm_RequestGroupBegin("abbitte");
    gs_ClearStraftaten(p->PlayerID, n);
    cm_RequestAddActionPoints(p->PlayerID, -n);
    cm_RequestGroupEnd("abbitte");
    return 0;
  }
  char text[1024];
  io_TextToBuffer(text, TXT_PENANCE_OFFER);
  int32_t n = 1;
  for (;;) {
    if (!offer("privillegien\\abbitte", text, 1, OB_PENANCE_MAX, &n, "ob_PrivAbbitteLeisten()")) return 0;
    if (n < 1) n = 1;
    if (n > OB_PENANCE_MAX) n = OB_PENANCE_MAX;
    if (sv_CheckActionPoints(p, n)) break;
  }
  cm_RequestGroupBegin("abbitte");
  // The closing text shows the number gs_ClearStraftaten reports, while the points taken follow
  // the chosen n.
  const int closed = gs_ClearStraftaten(p->PlayerID, n);
  cm_RequestAddActionPoints(p->PlayerID, -n);
  cm_RequestGroupEnd("abbitte");
  io_TextToBuffer(text, TXT_PENANCE_DONE, closed);
  message(text);
  return 1;
}
