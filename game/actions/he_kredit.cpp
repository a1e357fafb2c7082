// A credit from a money lender's house: it runs at every round start, where
// the machine that drives it collects the interest and, after the last
// round, the principal; every machine counts the rounds down alike.
#include "he_kredit.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "gm.h"
#include "gs.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ob_gebaeude.h"

namespace {

constexpr int KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, LAW_RATE = 13;
constexpr int TXT_NOTICE = 5359, TXT_REPAID = 5360, TXT_DEBTOR_GONE = 5375, TXT_INTEREST_SEIZED = 5376,
              TXT_REPAY = 5377, TXT_REPAY_SEIZED = 5378, TXT_FILLER = 93;

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
bool driving(const Handlung* h) { return (h->Flags & HE_FLAG_LOCAL) && he_Drives(h); }

GebaeudeInst* house_of(const Handlung* h) { return gm_GetGebaeudeById(he_GetI32(h->Data, HE_KREDIT_LENDER)); }
PlayerRecord* debtor_of(const Handlung* h) { return gm_GetPlayerById(he_GetI32(h->Data, HE_KREDIT_DEBTOR)); }
PlayerRecord* lender_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }

// The house's income counter follows what it collected, on every machine.
void add_income(GebaeudeInst* g, int32_t amount) {
  if (amount <= 0) return;
  if (cm_BeginFieldPatch(g, g->GebID) &&
      !cm_AddFieldIncrement(4, 1, static_cast<int>(offsetof(GebaeudeInst, Einnahmen2)), &amount))
    cm_RequestAddFields();
}

void box(const PlayerRecord* to, const char* text, int32_t jump, const char* voice) {
  if (to) he_MessageBoxQuickjump(to->PlayerID, -1, text, 0, he_MessageIcon, jump, -1, nullptr, voice);
}

void collect_interest(Handlung* h, GebaeudeInst* g, PlayerRecord* debtor, PlayerRecord* lender) {
  const int32_t interest = he_KreditZins(he_GetI32(h->Data, HE_KREDIT_AMOUNT), he_GetI32(h->Data, HE_KREDIT_RATE));
  if (interest <= 0) return;
  cm_RequestGroupBegin("kredit zins");
  if (gm_GetPlayerCash(debtor) >= interest) {
    cm_RequestForceMoveWare(g->GebID, debtor->PlayerID, gm_CurrentTown, interest);
    add_income(g, interest);
    cm_RequestGroupEnd("kredit zins");
    return;
  }
  char text[1024];
  io_TextToBuffer(text, TXT_INTEREST_SEIZED, interest);
  add_income(g, ob_SeizeGoodsForDebt(g->GebID, debtor, interest, text, static_cast<int>(sizeof text)));
  cm_RequestGroupEnd("kredit zins");
  if (human(lender)) box(debtor, text, -1, "");
}

void repay(Handlung* h, GebaeudeInst* g, PlayerRecord* debtor, PlayerRecord* lender) {
  const int32_t principal = he_GetI32(h->Data, HE_KREDIT_AMOUNT);
  if (principal <= 0 || !debtor) return;
  const bool short_of_cash = gm_GetPlayerCash(debtor) < principal;
  char text[1024];
  io_TextToBuffer(text, short_of_cash ? TXT_REPAY_SEIZED : TXT_REPAY, principal);
  cm_RequestGroupBegin("kredit tilgen");
  ob_SeizeGoodsForDebt(g->GebID, debtor, principal, text, static_cast<int>(sizeof text));
  cm_RequestGroupEnd("kredit tilgen");
  box(debtor, text, -1, short_of_cash ? "_NACHRICHTEN_HS_69" : "");
  if (human(lender)) {
    char line[1024];
    // The same text as the repayment at the lender's house: the amount
    // first, then the debtor and the house in the order of the language.
    if (io_GetLanguage() == IO_FRENCH) io_TextToBuffer(line, TXT_REPAID, principal, g, int(debtor->Slot));
    else io_TextToBuffer(line, TXT_REPAID, principal, int(debtor->Slot), g);
    box(lender, line, g->GebID, nullptr);
  }
}

}  // namespace

int32_t he_KreditZins(int32_t principal, int32_t rate) {
  if (principal <= 0 || rate <= 0) return 0;
  const int64_t v = static_cast<int64_t>(static_cast<double>(rate) * 0.01 * static_cast<double>(principal));
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void he_AllocKredit(Handlung* h) {
  h->Next = gm_Now;
  int32_t term = he_GetI32(h->Data, HE_KREDIT_TERM);
  // A term comes from the poster's offer; one outside any offer's range
  // would keep the debt for ever or repay it before a round has passed.
  if (term < 0) term = 0;
  if (term > 99) term = 99;
  he_SetI32(h->Data, HE_KREDIT_TERM, term);
  he_SetI32(h->Data, HE_KREDIT_LEFT, term);
  GameTime due = gm_Now;
  gm_AddTime(&due, 24 * term, 0, 0);
  gm_SetTimeOfDay(&due, 8, 0, 0);
  memcpy(h->Data + HE_KREDIT_DUE, &due, sizeof due);
  if (!driving(h)) return;
  GebaeudeInst* g = house_of(h);
  PlayerRecord* lender = lender_of(g);
  PlayerRecord* debtor = debtor_of(h);
  if (!g || !human(lender) || !debtor) return;
  const int32_t principal = he_GetI32(h->Data, HE_KREDIT_AMOUNT), rate = he_GetI32(h->Data, HE_KREDIT_RATE);
  char text[1024];
  // The 93 before the house's money is the same filler the courting texts
  // take (an empty text by "%s"); a text file made for this argument list
  // expects it there, and without it the house's money would land in its slot.
  io_TextToBuffer(text, TXT_NOTICE, int(debtor->Slot), g, principal, rate, term, TXT_FILLER,
                  gm_GetListCurrency(gm_ListOf(g), gm_CurrentTown));
  box(lender, text, g->GebID, nullptr);
  gs_CommitStraftat(LAW_RATE, rate, lender->PlayerID, debtor->PlayerID, g->GebID);
}

void he_RunKredit(Handlung* h) {
  if (h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
  h->PendingRequest = -1;
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (h->State > 0) return;
  GebaeudeInst* g = house_of(h);
  if (!g) {
    // Every machine sees the house gone at the same round start.
    he_Free(h);
    return;
  }
  PlayerRecord* lender = lender_of(g);
  PlayerRecord* debtor = debtor_of(h);
  if (driving(h)) {
    if (!debtor) {
      char text[1024];
      io_TextToBuffer(text, TXT_DEBTOR_GONE, he_GetI32(h->Data, HE_KREDIT_AMOUNT));
      if (human(lender)) box(lender, text, g->GebID, nullptr);
      he_SendState(h, -1);
      return;
    }
    collect_interest(h, g, debtor, lender);
  }
  if (!debtor) return;  // ended by the driver's command
  const int32_t left = he_GetI32(h->Data, HE_KREDIT_LEFT) - 1;
  he_SetI32(h->Data, HE_KREDIT_LEFT, left);
  if (left >= 0) return;
  if (driving(h)) repay(h, g, debtor, lender);
  he_Free(h);
}
