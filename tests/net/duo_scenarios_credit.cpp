// A computer master borrows from the money lender's house on one machine;
// both machines count the credit's round starts alike, the driving one
// collects the interest and the principal by command, and the debtor repays
// a second credit early at the house.
#include <cstring>

#include "am_buy.h"
#include "amt_privuse.h"
#include "cm.h"
#include "cm_queue.h"
#include "duo.h"
#include "gm.h"
#include "he_kredit.h"
#include "he_pool.h"
#include "lc_geldleihe.h"

namespace duo_credit {

enum { TYPE_LENDER = 5 };

int32_t house_cash(GebaeudeInst* g) { return gm_GetListCurrency(gm_ListOf(g), gm_CurrentTown); }

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  if (!ctx.network) cm_PlayerIndex = 0;
  const uint16_t ls = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t ds = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  if (ls == GM_NO_SLOT || ds == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord* debtor = &gm_Players[ds];
  int prots[GM_GEB_PROTS];
  if (gm_GetGebaeudeProtsOfType(TYPE_LENDER, prots) <= 0) return duo_Out("no lender prototype");
  GebaeudeInst* house = gm_CreateGebaeude(prots[0], ls);
  if (!house) return duo_Out("no house");
  gm_SetGebaeudeOwner(house, ls, ls);
  gm_ExecMoveMoney(house->GebID, -1, gm_CurrentTown, 50000, false);
  gm_ExecMoveMoney(debtor->PlayerID, -1, gm_CurrentTown, 3000, false);
  duo_Barrier();
  if (ctx.index == 0) {
    // Two credits of the master's, as his method posts them: 2000 at 10 %
    // for 2 rounds, and 1000 at 20 % for 5.
    for (const int32_t* t : {(const int32_t[3]){2000, 10, 2}, (const int32_t[3]){1000, 20, 5}}) {
      uint8_t b1[24] = {}, b2[24] = {};
      AmParams g{};
      g.kind = AMK_BUILDING;
      g.value = house->GebID;
      g.amount = -1;
      AmParams w{};
      w.kind = AMK_CREDIT;
      w.value = t[0];
      w.amount = t[1];
      w.cost = t[2];
      am_PutParams(b1, g);
      am_PutParams(b2, w);
      am_ExecKreditNehmen(debtor, b1, b2);
    }
  }
  for (int i = 0; i < 3; ++i) duo_Barrier();
  int32_t ids[GM_KREDIT_MAX];
  const int n = gm_FindPlayerActions(debtor->Slot, house, ids);
  duo_Out("credits %d debtor %d house %d", n, gm_GetPlayerCash(debtor), house_cash(house));
  for (int k = 0; k < n; ++k)
    if (const Handlung* h = he_FindById(ids[k]))
      duo_Out("credit %d: principal %d term %d rate %d", k, he_GetI32(h->Data, HE_KREDIT_AMOUNT),
              he_GetI32(h->Data, HE_KREDIT_TERM), he_GetI32(h->Data, HE_KREDIT_RATE));
  // Three round starts at the same point on every machine.
  for (int round = 1; round <= 3; ++round) {
    duo_Barrier();
    he_RunRoundStart();
    for (int i = 0; i < 3; ++i) duo_Barrier();
    duo_Out("round start %d: credits %d debtor %d house %d", round, gm_FindPlayerActions(debtor->Slot, house, ids),
            gm_GetPlayerCash(debtor), house_cash(house));
  }
  duo_Barrier();
  // The second credit repaid at the house before its term.
  if (ctx.index == 0 && gm_FindPlayerActions(debtor->Slot, house, ids) == 1)
    duo_Note("repay %d", duo_Wait(lc_KreditZurueckzahlen(house, debtor, ids[0])));
  for (int i = 0; i < 3; ++i) duo_Barrier();
  he_RunRoundStart();
  for (int i = 0; i < 3; ++i) duo_Barrier();
  duo_Out("after repaying: credits %d debtor %d house %d", gm_FindPlayerActions(debtor->Slot, house, ids),
          gm_GetPlayerCash(debtor), house_cash(house));
}

}  // namespace duo_credit

DUO_SCENARIO(credit_interest_and_repayment) { duo_credit::run(ctx); }
