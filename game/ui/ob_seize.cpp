// Collecting a debt: the debtor's cash first, then goods from the stores of
// his workshops, leased sites and other businesses at half their market
// price, and what is still missing moved unchecked when nothing could be
// taken. Every move is a command.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_msgbox.h"
#include "io.h"
#include "ob_gebaeude.h"
#include "sv_game.h"

namespace {

enum { PROT_STORE = 42, PROT_GENERAL_STORE = 278, KIND_RAW_A = 23, KIND_RAW_B = 37, TXT_SEIZED = 5379 };
enum { KIND_LOCAL = 6, KIND_REMOTE = 7, TAKEN_MAX = 512 };

// What this collection has taken already: its commands run later, so the
// goods still stand in the model while it goes on.
struct Taken {
  int32_t object[TAKEN_MAX];
  int32_t amount[TAKEN_MAX];
  int n = 0;
  int32_t& of(int32_t id) {
    for (int i = 0; i < n; ++i)
      if (object[i] == id) return amount[i];
    static int32_t overflow;
    if (n >= TAKEN_MAX) {
      overflow = INT32_MAX;  // nothing more is taken once the list is full
      return overflow;
    }
    object[n] = id;
    amount[n] = 0;
    return amount[n++];
  }
};

ObjektInst* store_of(GebaeudeInst* g, bool general_too) {
  ObjektInst* s = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(PROT_STORE), GM_OK_DEEP);
  if (!s && general_too) s = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(PROT_GENERAL_STORE), GM_OK_DEEP);
  return s;
}

bool raw(int prot) {
  const int k = gm_ObjKind(prot);
  return k == KIND_RAW_A || k == KIND_RAW_B;
}

// One pass over the debtor's businesses; the value taken.
int64_t pass(const PlayerRecord* debtor, int64_t* debt, bool raw_goods, Taken& taken) {
  int64_t value = 0;
  for (int i = 0; i < GM_GEB_INST && *debt > 0; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Owner != debtor->Slot) continue;
    const int cat = gm_GetGebaeudeCategory(gm_GebTyp(g));
    if (cat != 1 && cat != 2 && cat != 8) continue;
    ObjektInst* store = store_of(g, !raw_goods);
    if (!store) continue;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(store)); o && *debt > 0; o = gm_NextObjekt(o)) {
      if (raw(o->ObjProt) != raw_goods) continue;
      const int32_t half = static_cast<int32_t>(gm_GetMarketPrice(o->ObjProt, gm_CurrentTown) * 0.5f);
      if (half <= 0) continue;
      int32_t& already = taken.of(o->ObjID);
      const int64_t usable = int64_t(gm_GetUsableAmount(store, o)) - already;
      if (usable <= 0) continue;
      int64_t n = *debt / half;
      if (n < 1) n = 1;
      if (n > usable) n = usable;
      cm_RequestSellObjekt(-1, store->ObjID, o->ObjProt, static_cast<int32_t>(n), gm_CurrentTown, 0);
      already += static_cast<int32_t>(n);
      value += n * half;
      *debt -= n * half;
    }
  }
  return value;
}

}  // namespace

int32_t ob_SeizeGoodsForDebt(int32_t creditor, PlayerRecord* debtor, int32_t amount, char* report, int report_size) {
  if (!debtor || amount <= 0) return 0;
  const int town = gm_CurrentTown;
  const int32_t cash = gm_GetPlayerCash(debtor);
  const int32_t from_cash = cash < amount ? (cash > 0 ? cash : 0) : amount;
  if (from_cash > 0) cm_RequestMoveWare(creditor, debtor->PlayerID, town, from_cash);
  int64_t debt = int64_t(amount) - from_cash;
  int64_t goods = 0;
  Taken* taken = new Taken;
  for (int64_t got = 1; debt > 0 && got > 0;) {
    got = pass(debtor, &debt, false, *taken);
    goods += got;
  }
  for (int64_t got = 1; debt > 0 && got > 0;) {
    got = pass(debtor, &debt, true, *taken);
    goods += got;
  }
  delete taken;
  const int32_t goods_value = goods > INT32_MAX ? INT32_MAX : static_cast<int32_t>(goods);
  if (goods_value > 0) {
    // The goods' worth reaches the creditor; without one it is only gone.
    if (creditor != -1) cm_RequestMoveWare(creditor, -1, town, goods_value);
    if (report && report_size > 0) {
      char line[256];
      io_TextToBuffer(line, int(TXT_SEIZED), goods_value);
      const size_t used = strnlen(report, static_cast<size_t>(report_size));
      if (used < static_cast<size_t>(report_size))
        snprintf(report + used, static_cast<size_t>(report_size) - used, "%s", line);
    }
  } else if (debt > 0) {
    cm_RequestForceMoveWare(creditor, debtor->PlayerID, town, static_cast<int32_t>(debt));
  }
  return from_cash + goods_value;
}

int32_t sv_SeizeGoods(PlayerRecord* p, int32_t amount, int report_text) {
  if (!p) return 0;
  char report[HE_MSG_BUFFER] = "";
  if (report_text > 0) io_TextToBuffer(report, report_text, amount);
  const int32_t got = ob_SeizeGoodsForDebt(-1, p, amount, report, sizeof report);
  if (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE)
    he_MessageBox(p->PlayerID, -1, report, HE_MB_BIG, he_MessageIcon, "_NACHRICHTEN_HS_69");
  return got;
}
