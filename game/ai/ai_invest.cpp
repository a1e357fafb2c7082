// What a computer master invests in its building (storage slots, a larger
// storage, renovation, the next missing upgrade) and the bank master, who
// steers the bank's rate toward the town's law and keeps its coins in
// balance.
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"

namespace {

// The two budget limits are three times their prices, the same margin ai_UpgradeBuilding asks for.
// BANK_RATE_OFS is a byte offset into the building record, used for both reading and patching.
enum {
  HE_UPGRADE_DUMMY = 2, HE_LAGERSLOTS_BAUEN = 18, HE_LAGER_ERWEITERN = 19, HE_GEB_RENOVIEREN_T = 28,
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, LAW_BANK_RATE = 13, BANK_RATE_OFS = 101,
  TEXT_ONE_SLOT = 6098, TEXT_TWO_SLOTS = 6099, SLOT_PRICE = 8000, SLOTS_BUDGET = 24000,
  CAPACITY_PRICE = 12800, CAPACITY_BUDGET = 38400,
  // Family totals of the masters' spending (offsets in the family record).
  DYN_RENOVATION = 18 + 80, DYN_UPGRADES = 18 + 84,
};

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

// Adds the amounts of matching actions to a and b, so the caller must set both beforehand. Without
// an action service it finds nothing and returns false.
bool running_at(int type, const GebaeudeInst* g, int32_t* a, int32_t* b) {
  he_ActionView v;
  bool any = false;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(type, &v); ok; ok = gm_Svc.next_action(&v)) {
    if (v.target != g->GebID || !v.data) continue;
    any = true;
    int32_t x, y;
    // Bytes 4 and 8 are where ai_BuySlots puts its two slot counts; memcpy reads them without
    // needing alignment.
    memcpy(&x, v.data + 4, 4);
    memcpy(&y, v.data + 8, 4);
    if (a) *a += x;
    if (b) *b += y;
  }
  return any;
}

// Raises a family total by a field patch of the family record.
void add_family_total(const PlayerRecord* p, int offset, int32_t amount) {
  Dynastie* d = p ? gm_GetDynasty(p) : nullptr;
  if (!d || amount == 0) return;
  // The add-field call returns 0 on success, and the patch is sent only then. A person without a
  // family, or an amount of 0, sends nothing.
  if (cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, offset, &amount)) cm_RequestAddFields();
}

}  // namespace

// ---------------------------------------------------------------- storage

void ai_BuySlots(ObjektInst* storage, PlayerRecord* m, int skip) {
  // skip is the chance in percent to pass this time: 0 never passes, 100 always does. The purchase
  // test comes first, so no number is drawn once a purchase is made.
  if (!storage || ai_PurchaseMade(m) || ai_Random(100) < skip) return;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp || !holder) return;
  int32_t have_a = storage->Werte[0], have_b = storage->Werte[1];
  // Slots still under construction count as present; otherwise the master would order the same
  // slot again before it is finished.
  running_at(HE_LAGERSLOTS_BAUEN, g, &have_a, &have_b);
  int max_a = gp->LagerRohMax, max_b = gp->LagerProdMax;
  if (!((max_a - have_a > 0 || max_b - have_b > 0) && ai_Budget(m) >= SLOTS_BUDGET)) return;
  int add_a = have_a != max_a ? 1 : 0, add_b = have_b != max_b ? 1 : 0;
  int count = add_a + add_b;
  // The group keeps the order and its payment together; its end must carry the same name.
  cm_RequestGroupBegin("AI-Slots");
  HandlungRequest r;
  ai_InitRequest(&r, HE_LAGERSLOTS_BAUEN, holder->PlayerID, g->GebID, 1);
  ai_PutI32(&r, 0, storage->ObjID);
  ai_PutI32(&r, 4, add_a);
  ai_PutI32(&r, 8, add_b);
  cm_RequestCreateHE(&r);
  cm_RequestMoveWare(-1, holder->PlayerID, gm_CurrentTown, SLOT_PRICE);
  if (human(holder)) he_MessageBox(holder->PlayerID, count == 1 ? TEXT_ONE_SLOT : TEXT_TWO_SLOTS, g->GebID, nullptr);
  cm_RequestGroupEnd("AI-Slots");
  ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) - static_cast<int64_t>(count) * SLOT_PRICE);
  ai_SetPurchaseMade(m);
}

// Allows one extension at a time and none once Menge has reached 3. The cost goes off the holder's
// money and off the master's own budget, which is tracked separately.
void ai_BuyCapacity(ObjektInst* storage, PlayerRecord* m, int skip) {
  if (!storage || ai_PurchaseMade(m) || ai_Random(100) < skip) return;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder) return;
  if (running_at(HE_LAGER_ERWEITERN, g, nullptr, nullptr) || storage->Menge >= 3 ||
      ai_Budget(m) < CAPACITY_BUDGET)
    return;
  cm_RequestGroupBegin("AI-kapazit\xe4t");
  HandlungRequest r;
  ai_InitRequest(&r, HE_LAGER_ERWEITERN, holder->PlayerID, g->GebID, 1);
  ai_PutI32(&r, 0, storage->ObjID);
  ai_PutI32(&r, 4, 1);
  cm_RequestCreateHE(&r);
  // The receiver comes first and the payer second; -1 stands for no party, so the coins leave the
  // game.
  cm_RequestMoveWare(-1, holder->PlayerID, gm_CurrentTown, CAPACITY_PRICE);
  cm_RequestGroupEnd("AI-kapazit\xe4t");
  ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) - CAPACITY_PRICE);
  ai_SetPurchaseMade(m);
}

int32_t ai_RenovationCost(int32_t value) {
  // One 40000th of the building's value, but at least 128: a value of 8000000 costs 200.
  double cost = static_cast<double>(value) * 0.005 * 0.005;
  return cost < 128.0 ? 128 : static_cast<int32_t>(cost);
}

void ai_UpgradeBuilding(PlayerRecord* m) {
  if (ai_PurchaseMade(m)) return;
  uint32_t& marks = ai_HourMarks(m);
  int h = gm_Now.hour;
  // Bit 0x400 lets the check run once in each of the hours 7, 12 and 18. The hours between clear
  // it, which opens the next one.
  if (h != 7 && h != 12 && h != 18) {
    marks &= ~0x400u;
    return;
  }
  if (marks & 0x400) return;
  // Set before the conditions are tested, so a refused attempt is not repeated within the same
  // hour.
  marks |= 0x400;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  // Acts only for a human holder, and only with bit 8 set in the master's first state word.
  if (!gp || !human(holder) || !(m->MeisterState[0] & 8)) return;
  // The random part spreads the start: a condition below 75 always qualifies, one of 94 or more
  // never does.
  if (g->Zustand < 75 + ai_Random(20)) {
    int32_t cost = ai_RenovationCost(gm_GetGebaeudeValue(g, 100));
    if (static_cast<double>(ai_Budget(m)) * 0.75 > cost) {
      cm_RequestGroupBegin("renovieren");
      cm_RequestMoveWare(-1, holder->PlayerID, gm_CurrentTown, cost);
      HandlungRequest r;
      ai_InitRequest(&r, HE_GEB_RENOVIEREN_T, holder->PlayerID, -1, 1);
      memset(&r.Start, 0, sizeof r.Start);
      // The request is made with target -1, so the building travels in the data, followed by the
      // condition points missing to 100.
      ai_PutI32(&r, 0, g->GebID);
      ai_PutI32(&r, 4, 100 - g->Zustand);
      cm_RequestCreateHE(&r);
      cm_RequestGroupEnd("renovieren");
      add_family_total(holder, DYN_RENOVATION, cost);
      // Lowered at once, because the upgrade below is judged by what the renovation leaves.
      // Renovating does not set the purchase mark, so both can happen in one call.
      ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) - cost);
    }
  }
  // The next missing upgrade: first behind a room other than the outer
  // room, then behind the outer room.
  int candidate = 0, room = 0;
  for (int pass = 0; pass < 2 && !candidate; ++pass) {
    // Each pass starts with a value that its own section test rejects, so objects listed before
    // the first room are never candidates.
    int remembered = pass == 0 ? OBJ_OUTER_ROOM : 0;
    for (int s = 0; s < gp->UsedSlots && s < 64 && !candidate; ++s) {
      // The top bit is not part of the prototype number; 0 marks an empty slot.
      int proto = gp->Slots[s] & 0x7FFF;
      if (!proto) continue;
      int kind = gm_ObjKind(proto);
      // Kinds 2 and 6 act as rooms: the entries after one belong to it until the next.
      if (kind == 2 || kind == 6) {
        remembered = proto;
        continue;
      }
      bool section = pass == 0 ? remembered != OBJ_OUTER_ROOM && remembered != 0 : remembered == OBJ_OUTER_ROOM;
      if (section && !ai_FindIn(g, proto)) {
        candidate = proto;
        room = remembered;
      }
    }
  }
  // With nothing missing the purchase mark stays unset, so slots or capacity can still be bought.
  if (!candidate) return;
  ObjektInst* room_obj = ai_FindIn(g, room);
  int32_t price = static_cast<int32_t>(ai_BasePrice(candidate));
  PlayerRecord* owner = g->Owner != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Owner) : nullptr;
  // The room must stand in the building, since the request names it as the place for the upgrade.
  // The building's owner pays, and the budget must exceed three times the price.
  if (room_obj && owner && static_cast<int64_t>(ai_Budget(m)) > 3 * static_cast<int64_t>(price)) {
    cm_RequestGroupBegin("upgrade_meister_ai");
    cm_RequestMoveWare(-1, owner->PlayerID, gm_CurrentTown, price);
    HandlungRequest r;
    ai_InitRequest(&r, HE_UPGRADE_DUMMY, owner->PlayerID, g->GebID, 1);
    ai_PutU16(&r, 0, static_cast<uint16_t>(candidate));
    ai_PutI32(&r, 4, room_obj->ObjID);
    cm_RequestCreateHE(&r);
    cm_RequestGroupEnd("upgrade_meister_ai");
    add_family_total(owner, DYN_UPGRADES, price);
    ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) - price);
  }
  // Reached even if the upgrade was too dear, so a missing upgrade uses up the purchase either
  // way.
  ai_SetPurchaseMade(m);
}

// ------------------------------------------------------------------ banks

int ai_NextBankRate(int d, int law, int loans) {
  int diff = d - law;
  // Far from the law the rate closes in by 1 per call, whatever the loans.
  if (diff >= 4) return d - 1;
  if (diff <= -4) return d + 1;
  if (loans > 0) {
    // Strong demand, at least 4 loans, raises a rate below the law by a random step; with 1 to 3
    // loans the rate stays.
    if (loans >= 4 && d < law) {
      int r = d + 1 + ai_Random(3);
      return r < law + 3 ? r : law + 3;
    }
    return d;
  }
  if (d > law - 2) {
    int r = d - 1 - ai_Random(3);
    // Without loans the rate sinks to 2 below the law, but not under 4. With law 10 and rate 10, a
    // draw of 2 gives 7, lifted to 8, where it then rests.
    if (r < law - 2) r = law - 2;
    return r < 4 ? 4 : r;
  }
  return d;
}

// Positive amounts flow into the bank, negative ones out, and the holder's side loses 3 percent
// each way. With a budget of 10000, 1000 coins bring in 1500 for 1545 paid; 4000 coins send out
// 2060 for 2000 received. From 1500 to 3000 nothing moves, and both refill targets lie inside that
// band, so one move does not trigger the opposite one.
ai_CoinMove ai_BalanceCoins(int32_t budget, int32_t coins) {
  int64_t b = budget;
  if (coins < b * 3 / 20) {
    int64_t x = b * 5 / 20 - coins;
    return {ai_Clamp32(x), ai_Clamp32(static_cast<int64_t>(static_cast<double>(x) * 1.03))};
  }
  if (coins > b * 6 / 20) {
    int64_t y = coins - b * 4 / 20;
    return {ai_Clamp32(-static_cast<int64_t>(static_cast<double>(y) * 1.03)), ai_Clamp32(-y)};
  }
  return {0, 0};
}

void ai_CalcBankmeister(PlayerRecord* m) {
  if (ai_PurchaseMade(m)) return;
  int law = he_GetGesetz(LAW_BANK_RATE);
  if (law < 0) return;
  GebaeudeInst* bank = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(bank);
  if (!bank || !holder) return;
  int32_t d = gm_GetI32(bank, BANK_RATE_OFS);
  int32_t next = ai_NextBankRate(d, law, gm_CountKredite(bank));
  // Sends a patch only for a changed rate.
  if (next != d && cm_BeginFieldPatch(bank, bank->GebID) && !cm_AddFieldSet(4, 1, BANK_RATE_OFS, &next))
    cm_RequestSetFields();
  int32_t budget = ai_Budget(m);
  int64_t sum = 0;
  for (int town = 1; town <= 3; ++town) {
    // Each of the three towns' coins is measured against the same full budget.
    ai_CoinMove mv = ai_BalanceCoins(budget, gm_GetListCurrency(gm_ListOf(bank), town));
    if (mv.bank_coins > 0) {
      cm_RequestGroupBegin("Bankmeister");
      cm_RequestMoveWare(bank->GebID, -1, town, mv.bank_coins);
      cm_RequestMoveWare(-1, holder->PlayerID, gm_CurrentTown, mv.holder_coins);
      cm_RequestGroupEnd("Bankmeister");
      // sum collects the net coins exchanged, which come off the budget before the deposit below.
      sum += mv.bank_coins;
    } else if (mv.bank_coins < 0) {
      cm_RequestGroupBegin("Bankmeister");
      cm_RequestMoveWare(holder->PlayerID, -1, gm_CurrentTown, -mv.holder_coins);
      cm_RequestMoveWare(-1, bank->GebID, town, -mv.bank_coins);
      cm_RequestGroupEnd("Bankmeister");
      sum += mv.holder_coins;
    }
  }
  int64_t f = gm_GetListCurrency(gm_ListOf(bank), gm_CurrentTown);
  // Below one and a half budgets the holder pays in 80 percent of what is left: budget 10000 and
  // sum 0 give 8000.
  if (f < static_cast<int64_t>(budget) * 3 / 2 && budget - sum > 0) {
    cm_RequestMoveWare(bank->GebID, holder->PlayerID, gm_CurrentTown,
                       ai_Clamp32(static_cast<int64_t>(static_cast<double>(budget - sum) * 0.8)));
  } else if (!human(holder) && f > 2 * static_cast<int64_t>(budget)) {
    // Pays out only what exceeds 2.25 budgets, and only to a holder who is not human: with a
    // budget of 10000, 25000 coins return 2500, while 21000 return nothing.
    int64_t above = f - static_cast<int64_t>(static_cast<double>(budget) * 2.25);
    if (above > 0) cm_RequestMoveWare(holder->PlayerID, bank->GebID, gm_CurrentTown, ai_Clamp32(above));
  }
  ai_SetPurchaseMade(m);
}
