// The money lender's house and its credit dialogs.
#include "lc_geldleihe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "lc_city.h"
#include "lc_stadt.h"
#include "ob_card.h"
#include "ob_gebaeude.h"
#include "ob_meisterbrief.h"
#include "ob_need_map.h"
#include "lc_wirtshaus.h"
#include "main.h"
#include "sv_box.h"
#include "sv_master.h"

namespace {

// The numbers come in groups used in different ways. OFS_ values are byte offsets into the
// building record, read with gm_GetI32 and written through field patches; DATA_ values are byte
// offsets into a credit action's Data and have to agree with the word order lc_KreditNehmen
// writes. TXT_CURRENCY is the base of a series with two texts per coin, so coin 3 is named by 2151
// + 2 * 3 = 2157.
constexpr int
  KIND_FAMILY_HEAD = 5,
  ACCESS_OWNER = 0x200,
  STYLE_CONTACT = 16,
  STYLE_OWNER = 22,
  TXT_EXCHANGE = 5388,
  TXT_CREDITS = 5344,
  TXT_CERTIFICATE = 2369,
  TXT_WEALTH = 7048,
  TXT_TITLE = 5345,
  TXT_BOTH = 5346,
  TXT_FULL = 5347,
  TXT_MANY = 5348,
  TXT_NONE = 5349,
  TXT_NEW = 5350,
  TXT_REPAY = 5351,
  TXT_OFFERS_TITLE = 5352,
  TXT_OFFERS = 5353,
  TXT_OFFER = 5354,
  TXT_OFFERS_END = 5355,
  TXT_TAKEN = 5356,
  TXT_ASK_REPAY = 5357,
  TXT_LINE = 5358,
  TXT_REPAID = 5360,
  TXT_CURRENCY = 2151,
  TXT_DEBTORS = 5361,
  TXT_DEBTORS_IN = 5366,
  TXT_DEBTOR = 5367,
  TXT_DEBT_AMOUNT = 5368,
  TXT_DEBT_TEXT = 5369,
  TXT_DEBT_ROUNDS = 5370,
  TXT_RELEASE_TITLE = 5373,
  TXT_RELEASE = 5374,
  TXT_NO_DEBTORS = 1077,
  TXT_FEES = 5407,
  TXT_WEALTH_CHOOSE = 5380,
  TXT_WEALTH_TITLE = 5381,
  TXT_WEALTH_PERSON = 5382,
  TXT_WEALTH_SUM = 5383,
  TXT_WEALTH_BUILDINGS = 5384,
  TXT_WEALTH_PEOPLE = 5385,
  TXT_WEALTH_NO_BUILDINGS = 5386,
  TXT_WEALTH_NO_PEOPLE = 5387,
  TXT_EXCHANGE_TITLE = 5389,
  TXT_EXCHANGE_WORD = 5390,
  TXT_SAME_COIN = 5396,
  TXT_TOO_LITTLE = 5397,
  TXT_EXCHANGED = 5398,
  TXT_OWNER_TITLE = 5400,
  TXT_UNDER_WAY = 5401,
  TXT_SECOND_FEE = 5402,
  TXT_NONE_UNDER_WAY = 5403,
  TXT_FEES_BUTTON = 5406,
  TXT_MESSENGER = 5409,
  TXT_NO_MONEY = 5410,
  TXT_EXCHANGE_BUTTON = 7348,
  TXT_MINE = 5391,
  TXT_HOUSES = 5392,
  TXT_TOWN_LINE = 5404,
  MONEY_KIND = 9, ROW_STEP = 80, ROW_TEXT = 48, COIN_SHAPE = 206, HE_GELDBOTE = 39,
  TXT_FEES_EXCHANGE = 5408,
  // The lender's fields in its building record.
  OFS_RATE = 101, OFS_SECOND_FEE = 105, OFS_EXCHANGE_FEE = 109,
  // Where a credit action keeps its terms (type data).
  DATA_LENDER = 0, DATA_BORROWER = 4, DATA_AMOUNT = 8, DATA_DURATION = 12;

// Empty because each dialog does its frame work in the body of its own while loop; MASTER merely
// needs a loop function to be handed.
void dialog_loop() {}

PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }
// Gives -1 where the building has no holder, so the texts can be filled without a null check at
// each call.
int occupant_slot(const GebaeudeInst* g) {
  const PlayerRecord* p = occupant_of(g);
  return p ? int(p->Slot) : -1;
}

// Texts naming the lender's holder and the building: the holder first but
// in French.
template <class... A>
int holder_text(int text, const GebaeudeInst* g, A... more) {
  if (io_GetLanguage() == IO_FRENCH) return io_Text(text, g, occupant_slot(g), more...);
  return io_Text(text, occupant_slot(g), g, more...);
}

// Decides whether an action is a credit this building gave to this person. It guards both the
// question and the repayment, since an id kept by a dialog may by then belong to no credit or to
// another one. The lender is compared through the first two bytes of its word, the borrower
// through a full 32-bit word.
bool credit_of(const Handlung* h, const GebaeudeInst* g, const PlayerRecord* p) {
  if (!h || h->Typ != HE_KREDIT || !g || !p) return false;
  uint16_t lender;
  memcpy(&lender, h->Data + DATA_LENDER, sizeof lender);
  return lender == g->GebID && gm_GetI32(h->Data, DATA_BORROWER) == p->PlayerID;
}

}  // namespace

// ------------------------------------------------------------ rules

lc_KreditStand lc_KreditUebersicht(int here) {
  // Turns the number of credits a person has at one house into the text to show and the right to a
  // new one. With 0, 1 or 2 credits another may be taken, so the third is the last; 3 to 8 give
  // TXT_MANY and 9 or more TXT_FULL, both without the button for a new credit.
  if (here >= 9) return {TXT_FULL, false};
  if (here <= 0) return {TXT_NONE, true};
  if (here <= 2) return {TXT_BOTH, true};
  return {TXT_MANY, false};
}

// Writes the ids into out, which needs room for GM_KREDIT_MAX of them, and returns their number.
// lc_KreditAufnehmen uses the position in this array as the row number of its list.
int lc_KrediteBei(const GebaeudeInst* g, const PlayerRecord* p, int32_t* out) {
  if (!g || !p || !out) return 0;
  return gm_FindPlayerActions(p->Slot, g, out);
}

// Condenses the house's credits into one row per borrower, sorted by name. Credits of 500 and 300
// to the same person become one row with 2 credits and the sum 800. The caller's array must hold
// LC_SCHULDNER_MAX rows; the return value says how many were found.
int lc_KreditSchuldner(const GebaeudeInst* g, lc_Schuldner* out) {
  if (!g || !out) return 0;
  int32_t ids[GM_KREDIT_MAX];
  const int n = gm_FindPlayerKredite(g->Occupant, g, GM_NO_SLOT, ids);
  int32_t who[LC_SCHULDNER_MAX];
  lc_Schuldner rows[LC_SCHULDNER_MAX];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const Handlung* h = he_FindById(ids[i]);
    const PlayerRecord* b = h ? gm_GetPlayerById(gm_GetI32(h->Data, DATA_BORROWER)) : nullptr;
    if (!b) continue;
    int at = 0;
    while (at < k && rows[at].slot != b->Slot) ++at;
    // With the table full a further borrower is left out, while more credits of those already
    // listed are still added to their rows.
    if (at == k) {
      if (k == LC_SCHULDNER_MAX) continue;
      rows[k] = {b->Slot, 0, 0};
      who[k++] = b->PlayerID;
    }
    ++rows[at].credits;
    // Added in 64 bits and held at INT32_MAX, so a very large debt shows as the maximum instead of
    // turning negative.
    const int64_t sum = int64_t(rows[at].sum) + gm_GetI32(h->Data, DATA_AMOUNT);
    rows[at].sum = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
  }
  // Sorting touches the ids in who but not the rows, which stay in the order the borrowers were
  // first met. The loops below therefore look up each sorted person's row by slot and copy it to
  // its final place.
  gm_SortPlayersByName(k, who, 0);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      if (const PlayerRecord* b = gm_GetPlayerById(who[i]); b && rows[j].slot == b->Slot) out[i] = rows[j];
  return k;
}

// Brings the house's lending money to the given total and sets the interest rate. The money
// argument is a target, not a difference: with 300 in the house, 500 moves 200 from the owner into
// it and 100 moves 200 back to him. Returns the slot of the request group, or -1 when the caller
// is not the holder, the rate is out of range or the target exceeds what both have together.
int lc_KreditFreigeben(GebaeudeInst* g, PlayerRecord* owner, int32_t money, int32_t rate) {
  if (!g || !owner || g->Occupant != owner->Slot) return -1;
  if (rate < LC_RATE_MIN || rate > LC_RATE_MAX || money < 0) return -1;
  const int town = gm_CurrentTown;
  const int32_t held = gm_GetListCurrency(gm_ListOf(g), town);
  // Cash and house money are added in 64 bits, because the sum of two large int32 amounts could
  // overflow and let the check below go wrong.
  const int64_t top = int64_t(gm_GetPlayerCash(owner)) + held;
  if (money > top) return -1;
  cm_RequestGroupBegin("kredit freigabe");
  if (money > held) cm_RequestMoveWare(g->GebID, owner->PlayerID, town, money - held);
  else if (money < held) cm_RequestMoveWare(owner->PlayerID, g->GebID, town, held - money);
  // cm_AddFieldSet returns 0 on success, hence the negation: the patch is sent only once the field
  // has been accepted into it.
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 1, OFS_RATE, &rate)) cm_RequestSetFields();
  return cm_RequestGroupEnd("kredit freigabe");
}

// Works out the fee in coin units. The percentage is rounded down, then raised to at least one
// whole coin and finally limited to the value itself. At 5 percent and 10 units per coin, 1000
// costs 50, 100 costs 10 instead of 5, and 6 costs 6. In that last case nothing would be left to
// pay out, and lc_Wechseln refuses the deal. The house's holder pays no fee.
int32_t lc_WechselGebuehr(int32_t value, int32_t percent, int32_t unit_value, bool occupant) {
  if (occupant || value <= 0) return 0;
  const int64_t fee = int64_t(percent) * value / 100;
  const int64_t floor = unit_value > 0 ? unit_value : 1;
  const int64_t f = fee < floor ? floor : fee;
  return f > value ? value : static_cast<int32_t>(f);
}

// Writes both fees with a single patch of two 32-bit values, which works because the fields lie
// next to each other; the assertion below stops the build if the offsets drift apart. Either fee
// outside LC_FEE_MIN to LC_FEE_MAX rejects the pair, so one is not changed without the other.
int lc_GebuehrenSetzen(GebaeudeInst* g, int32_t second, int32_t exchange) {
  if (!g || second < LC_FEE_MIN || second > LC_FEE_MAX || exchange < LC_FEE_MIN || exchange > LC_FEE_MAX) return -1;
  const int32_t both[2] = {second, exchange};
  static_assert(OFS_EXCHANGE_FEE == OFS_SECOND_FEE + 4);
  if (!cm_BeginFieldPatch(g, g->GebID) || cm_AddFieldSet(4, 2, OFS_SECOND_FEE, both)) return -1;
  return cm_RequestSetFields();
}

// ------------------------------------------------------------ credits

int lc_KreditNehmen(GebaeudeInst* g, PlayerRecord* me, int index, const gm_KreditAngebot& offer) {
  // Takes up one of the offers stored in the lender's record. Money, credit action and the mark on
  // the used offer go into one request group, whose slot is returned for lc_Await; -1 means that
  // nothing was posted.
  PlayerRecord* lord = occupant_of(g);
  if (!g || !me || !lord || index < 0 || index >= GM_KREDIT_OFFERS || offer.amount <= 0) return -1;
  // An offer occupies 12 bytes of the store with its amount first, so offer 2 begins at byte 24.
  // The amount the dialog showed must still be there, otherwise the terms are no longer valid.
  const int32_t kept = gm_GetI32(reinterpret_cast<const uint8_t*>(g) + GM_KREDIT_STORE, 12 * index);
  if (kept != offer.amount) return -1;  // taken meanwhile, or never made
  HandlungRequest r{};
  r.Typ = HE_KREDIT;
  r.Owner = lord->PlayerID;
  r.Target = g->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
  // The first four words are what the DATA_ offsets read back later: lender, borrower, amount and
  // duration at bytes 0, 4, 8 and 12. The interest goes to byte 20, after a word left at zero.
  // Reordering them would break credit_of and the lists of debts.
  const int32_t words[6] = {g->GebID, me->PlayerID, offer.amount, offer.duration, 0, offer.interest};
  memcpy(r.Daten, words, sizeof words);
  const int32_t taken = -1;
  // The money and the debt are one decision: neither without the other.
  cm_RequestGroupBegin("kredit");
  cm_RequestForceMoveWare(me->PlayerID, g->GebID, gm_CurrentTown, offer.amount);
  cm_RequestCreateHE(&r);
  // Overwrites the stored amount with -1. Since an offer has to have a positive amount, the
  // comparison at the top of this method then fails for a second attempt on the same offer.
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 1, GM_KREDIT_STORE + 12 * index, &taken))
    cm_RequestSetFields();
  return cm_RequestGroupEnd("kredit");
}

// Repays a credit in full; there is no part payment. The action is looked up again from its id and
// checked against house and borrower, and the borrower must have the whole amount in the town's
// money. Returns the group's slot, or -1 when refused.
int lc_KreditZurueckzahlen(GebaeudeInst* g, PlayerRecord* me, int32_t handlung_id) {
  Handlung* h = he_FindById(handlung_id);
  if (!credit_of(h, g, me)) return -1;
  const int32_t amount = gm_GetI32(h->Data, DATA_AMOUNT);
  if (amount <= 0 || !sv_CheckCash(me, amount, gm_CurrentTown)) return -1;
  Dynastie* family = gm_GetDynasty(me);
  cm_RequestGroupBegin("kredit tilgen");
  cm_RequestMoveWare(g->GebID, me->PlayerID, gm_CurrentTown, amount);
  // The repaid amount is added to a running total of the borrower's family. Someone without a
  // family can still repay; just this step is dropped.
  if (family && cm_BeginFieldPatch(family, gm_FamilyPatchId(family)) &&
      !cm_AddFieldIncrement(4, 1, LC_DYN_REPAID, &amount))
    cm_RequestAddFields();
  // The request on the credit action belongs to the same group as the payment, so that the debt
  // and the money change together.
  cm_RequestSetHE(-1, handlung_id);
  const int slot = cm_RequestGroupEnd("kredit tilgen");
  PlayerRecord* lord = occupant_of(g);
  // The holder is told once the group has been posted, and not when he repaid his own house or is
  // of kind KIND_FAMILY_HEAD. The two branches differ just in the order of person and building
  // that the French text expects.
  if (slot >= 0 && lord && lord != me && lord->Kind != KIND_FAMILY_HEAD) {
    char text[1024];
    if (io_GetLanguage() == IO_FRENCH) io_TextToBuffer(text, TXT_REPAID, amount, g, int(me->Slot));
    else io_TextToBuffer(text, TXT_REPAID, amount, int(me->Slot), g);
    he_MessageBoxQuickjump(lord->PlayerID, -1, text, 0, he_MessageIcon, g->GebID, -1, nullptr, nullptr);
  }
  return slot;
}

// ------------------------------------------------------------ dialogs

void lc_KreditTilgen(GebaeudeInst* g, int32_t handlung_id) {
  // Asks before repaying. The id is handed on rather than the pointer, so lc_KreditZurueckzahlen
  // looks the action up afresh and repeats the checks after the question has been answered.
  PlayerRecord* me = lc_Me();
  Handlung* h = he_FindById(handlung_id);
  if (!credit_of(h, g, me)) return;
  const int32_t amount = gm_GetI32(h->Data, DATA_AMOUNT);
  char text[512];
  io_TextToBuffer(text, TXT_ASK_REPAY, amount);
  if (sv_QuestionBox(io_Literal(text), 1) != 1) return;
  lc_Await(lc_KreditZurueckzahlen(g, me, handlung_id));
}

// Shows the lender's offers and takes the one clicked. The choice is remembered as an index, the
// form is closed, and then the request is posted and awaited; the message that the credit was
// granted appears only when the command reports CM_DONE.
void lc_NeuerKredit(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me) return;
  gm_KreditAngebot offers[GM_KREDIT_OFFERS] = {};
  const int n = gm_GetKreditAngebote(g, me, GM_KREDIT_OFFERS, offers);
  // Offers just drawn reach the lender's record by command while the
  // dialog is open; an offer is taken only as the record keeps it.
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_neuerkredit", "lc_NeuerKredit");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_OFFERS_TITLE);
  holder_text(TXT_OFFERS, g);
  // An offer without an amount gets no line and keeps -1 here, which makes the click test below
  // pass over it. The index still matches the offer's place in the lender's record.
  int lines[GM_KREDIT_OFFERS] = {-1, -1, -1};
  d2_SetForm(form, 2);
  for (int i = 0; i < n; ++i)
    if (offers[i].amount > 0) lines[i] = io_Text(TXT_OFFER, offers[i].amount, offers[i].interest, offers[i].duration);
  d2_SetForm(form, 1);
  io_Text(TXT_OFFERS_END);
  int chosen = -1;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1) continue;
    // io_Text returned a line number within the window, whereas the mouse reports an object.
    // d2_GetWindowObject translates one into the other before they are compared.
    for (int i = 0; i < n; ++i)
      if (lines[i] >= 0 && d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, 2, lines[i])) chosen = i;
    if (chosen >= 0) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  if (chosen < 0) return;
  if (lc_Await(lc_KreditNehmen(g, me, chosen, offers[chosen])) == CM_DONE) sv_MessageBox(TXT_TAKEN, 1);
}

// The borrower's main dialog. Each turn of the outer loop reads the credits anew and builds the
// form again, so a credit just taken or repaid shows at once. It ends on cancel, when the form
// cannot be opened or when there is no current player any more.
void lc_KreditAufnehmen(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me) return;
  for (;;) {
    int32_t all[GM_KREDIT_MAX], here[GM_KREDIT_MAX];
    const int n = gm_FindPlayerActions(me->Slot, nullptr, all);
    const int c = lc_KrediteBei(g, me, here);
    const lc_KreditStand stand = lc_KreditUebersicht(c);
    const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_kreditaufnehmen", "lc_KreditAufnehmen");
    if (form < 0) return;
    d2_SetForm(form, 1);
    io_Text(TXT_TITLE, TXT_CURRENCY + 2 * gm_GetTownCoin(gm_CurrentTown));
    // The texts take different arguments: TXT_BOTH needs the credits here and the person's total,
    // TXT_NONE the house and its holder, the others nothing.
    if (stand.text == TXT_BOTH) holder_text(TXT_BOTH, g, c, n);
    else if (stand.text == TXT_NONE) holder_text(TXT_NONE, g);
    else io_Text(stand.text);
    d2_SetForm(form, 2);
    int lines[GM_KREDIT_MAX];
    for (int i = 0; i < c; ++i) {
      const Handlung* h = he_FindById(here[i]);
      // A credit whose action has vanished keeps its index with line -1, so lines and here stay
      // parallel and the selected row leads to the right id.
      lines[i] = -1;
      if (!h) continue;
      const int32_t amount = gm_GetI32(h->Data, DATA_AMOUNT);
      // Rounds left are the duration minus the rounds since the start: a credit over 8 rounds
      // begun in round 3 has 6 left in round 5. An overdue one is shown with 0.
      int left = gm_GetI32(h->Data, DATA_DURATION) - (gm_Now.round - h->Start.round);
      if (left < 0) left = 0;
      const char* what = he_GetText(h);
      lines[i] = io_Text(TXT_LINE, amount, left, what ? what : "");
    }
    d2_SetForm(form, 3);
    const int btn_new = stand.neu ? io_Text(TXT_NEW) : -1;
    const int btn_repay = io_Text(TXT_REPAY);
    const int win3 = d2_GetFormWindow(form, 3);
    int selected = -1, action = 0;
    // Repaying needs a chosen credit, so the button stays disabled until a line has been clicked.
    // The test of selected further down keeps the same rule for the click itself.
    if (btn_repay >= 0 && win3 >= 0) d2_EnableObject(d2_GetWindowObject(form, 3, btn_repay), 0);
    while (MASTER(dialog_loop, MF_SET_PANEL)) {
      if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
        sv_MasterLeave = 1;
        continue;
      }
      if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
      for (int i = 0; i < c; ++i)
        if (lines[i] >= 0 && d2_HoverObject == d2_GetWindowObject(form, 2, lines[i])) {
          selected = i;
          if (btn_repay >= 0) d2_EnableObject(d2_GetWindowObject(form, 3, btn_repay), 1);
        }
      if (btn_new >= 0 && d2_HoverObject == d2_GetWindowObject(form, 3, btn_new)) action = 1;
      if (selected >= 0 && btn_repay >= 0 && d2_HoverObject == d2_GetWindowObject(form, 3, btn_repay)) action = 2;
      if (action) sv_MasterLeave = 1;
    }
    d2_CloseForm(form);
    // The sub-dialogs are opened after this form is closed, and the loop then returns here with
    // fresh data.
    if (action == 1) lc_NeuerKredit(g);
    else if (action == 2) lc_KreditTilgen(g, here[selected]);
    else return;
    if (!lc_Me()) return;
  }
}

// ------------------------------------------------------------ the owner

namespace {
int currency_text() { return TXT_CURRENCY + 2 * gm_GetTownCoin(gm_CurrentTown); }

// A slider of a window with its range and start; -1 when it cannot open.
int open_slider(int form, int window, int y, int lo, int hi, int value) {
  // Centres a slider 200 wide in the window. An empty range is widened by one, so an owner without
  // any money gets 0 to 1 instead of 0 to 0; callers must therefore limit the result themselves.
  // The start value is pulled into the range.
  const int win = d2_GetFormWindow(form, window);
  if (win < 0) return -1;
  if (hi <= lo) hi = lo + 1;
  const int s = d2_OpenSlider(d2_Windows[win].width / 2 - 100, y, 200, lo, hi, 1090, D2_SL_FIELD, win);
  if (s >= 0) d2_SetValue(s, lo, hi, value < lo ? lo : value > hi ? hi : value);
  return s;
}
// Falls back to the given value when the slider could not be opened, so that confirming the dialog
// does not write a meaningless number.
int32_t slider_value(int s, int32_t fallback) { return s >= 0 ? static_cast<int32_t>(d2_GetValue(s)) : fallback; }
}  // namespace

// Lists the credits of one debtor at this house, three lines for each: amount, description and
// rounds left. The lines can't be chosen; OK and cancel both close the list.
void lc_KreditSchuldnerListe(GebaeudeInst* g, int debtor_slot) {
  PlayerRecord* lord = occupant_of(g);
  if (!g || !lord) return;
  int32_t ids[GM_KREDIT_MAX];
  const int n = gm_FindPlayerKredite(lord->Slot, g, debtor_slot, ids);
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_KreditGeber", "lc_KreditSchuldnerListe");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_DEBTORS);
  d2_SetForm(form, 2);
  for (int i = 0; i < n; ++i) {
    const Handlung* h = he_FindById(ids[i]);
    if (!h) continue;
    int left = gm_GetI32(h->Data, DATA_DURATION) - (gm_Now.round - h->Start.round);
    const char* what = he_GetText(h);
    io_Text(TXT_DEBT_AMOUNT, gm_GetI32(h->Data, DATA_AMOUNT));
    io_Text(TXT_DEBT_TEXT, what ? what : "");
    io_Text(TXT_DEBT_ROUNDS, left < 0 ? 0 : left);
  }
  while (MASTER(dialog_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL || d2_Clicked == D2_ID_OK) sv_MasterLeave = 1;
  d2_CloseForm(form);
}

// Lets the holder choose how much money the house may lend and at what rate. The slider works in
// the town's display units, while the records and lc_KreditFreigeben use the finer internal ones,
// hence the conversions in both directions.
void lc_KreditFreigabe(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || g->Occupant != me->Slot) return;
  const int town = gm_CurrentTown;
  const int32_t held = gm_GetListCurrency(gm_ListOf(g), town);
  const int32_t top = gm_FromTownCurrency(gm_GetPlayerCash(me), town) + gm_FromTownCurrency(held, town);
  int32_t rate = gm_GetI32(g, OFS_RATE);
  // lc_KreditFreigeben refuses a rate outside the limits, so a stored value beyond them is
  // corrected before it becomes the slider's start and the fallback.
  if (rate < LC_RATE_MIN) rate = LC_RATE_MIN;
  if (rate > LC_RATE_MAX) rate = LC_RATE_MAX;
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_KreditFreigabe", "lc_KreditFreigabe");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_RELEASE_TITLE);
  io_Text(TXT_RELEASE, currency_text());
  const int s_rate = open_slider(form, 2, 10, LC_RATE_MIN, LC_RATE_MAX, rate);
  const int s_money = open_slider(form, 2, 60, 0, top, gm_FromTownCurrency(held, town));
  bool ok = false;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) sv_MasterLeave = 1;
    else if (d2_Clicked == D2_ID_OK) ok = true, sv_MasterLeave = 1;
  }
  // Both sliders are read before d2_CloseForm, as they belong to a window of this form.
  const int32_t new_rate = slider_value(s_rate, rate);
  const int32_t money = gm_ToTownCurrency(slider_value(s_money, gm_FromTownCurrency(held, town)), town);
  d2_CloseForm(form);
  if (!ok) return;
  // A display unit rounds: what the owner left as it was stays exact.
  const int32_t want = gm_FromTownCurrency(money, town) == gm_FromTownCurrency(held, town) ? held : money;
  // Rounding or the widened slider range can give slightly more than there is. Limiting the target
  // to cash plus house money keeps lc_KreditFreigeben from rejecting the whole request.
  const int32_t cap = gm_GetPlayerCash(me) + held;
  lc_Await(lc_KreditFreigeben(g, me, want > cap ? cap : want, new_rate));
}

// Lets the holder set the two fees. open_slider brings stored values into the allowed range, so
// confirming without a change can still raise a fee that lay below the minimum.
void lc_WechselGebuehren(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || g->Occupant != me->Slot) return;
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_WechselGebuehren", "lc_WechselGebuehren");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_FEES_EXCHANGE);
  io_Text(TXT_FEES);
  const int s_second = open_slider(form, 2, 10, LC_FEE_MIN, LC_FEE_MAX, gm_GetI32(g, OFS_SECOND_FEE));
  const int s_exchange = open_slider(form, 2, 60, LC_FEE_MIN, LC_FEE_MAX, gm_GetI32(g, OFS_EXCHANGE_FEE));
  bool ok = false;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) sv_MasterLeave = 1;
    else if (d2_Clicked == D2_ID_OK) ok = true, sv_MasterLeave = 1;
  }
  const int32_t second = slider_value(s_second, LC_FEE_MIN), exchange = slider_value(s_exchange, LC_FEE_MIN);
  d2_CloseForm(form);
  if (ok) lc_Await(lc_GebuehrenSetzen(g, second, exchange));
}

// The holder's list of debtors. Clicking a debtor opens his credits, OK without a choice opens the
// release of money, and cancel leaves. After either sub-dialog the list is built again from the
// current credits.
void lc_KreditGeber(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || g->Occupant != me->Slot) return;
  for (;;) {
    lc_Schuldner rows[LC_SCHULDNER_MAX];
    const int n = lc_KreditSchuldner(g, rows);
    const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_KreditGeber", "lc_KreditGeber");
    if (form < 0) return;
    d2_SetForm(form, 1);
    io_Text(TXT_DEBTORS);
    io_Text(TXT_DEBTORS_IN, currency_text());
    d2_SetForm(form, 2);
    int lines[LC_SCHULDNER_MAX];
    if (n == 0) io_Text(TXT_NO_DEBTORS);
    for (int i = 0; i < n; ++i) lines[i] = io_Text(TXT_DEBTOR, rows[i].slot, rows[i].credits, rows[i].sum);
    int chosen = -1;
    bool release = false;
    while (MASTER(dialog_loop, MF_SET_PANEL)) {
      if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
        sv_MasterLeave = 1;
        continue;
      }
      if (d2_Clicked == -1) continue;
      for (int i = 0; i < n; ++i)
        if (lines[i] >= 0 && d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, 2, lines[i])) chosen = i;
      // OK counts only while no debtor has been hit, so a single click cannot lead to both
      // sub-dialogs.
      if (chosen < 0 && d2_Clicked == D2_ID_OK) release = true;
      if (chosen >= 0 || release) sv_MasterLeave = 1;
    }
    d2_CloseForm(form);
    if (chosen >= 0) lc_KreditSchuldnerListe(g, rows[chosen].slot);
    else if (release) lc_KreditFreigabe(g);
    else return;
    if (!lc_Me()) return;
  }
}

// ------------------------------------------------------------ money rows

namespace {
// The number of internal units in one coin. Amounts held in lists are in units, the sliders count
// whole coins, and this factor converts between them.
int32_t factor(int coin) { return gm_ToCoinUnits(1, coin); }
// Adds up all objects of the coin in the list, since the same coin may lie there more than once.
// The result is in units, not in whole coins.
int32_t held_of(gm_List list, int coin) {
  int32_t n = 0;
  for (ObjektInst* o = gm_ListFirst(list); o; o = gm_NextObjekt(o))
    if (o->ObjProt == coin && gm_ObjKind(o->ObjProt) == MONEY_KIND) n += o->Menge;
  return n;
}
void coin_name(int coin, char* out, size_t size) {
  out[0] = 0;
  if (coin > 0) io_TextToBufferN(out, size, static_cast<TextId>(TXT_CURRENCY + 2 * coin));
  out[size - 1] = 0;
}
}  // namespace

int lc_ZaehleZeilen(const lc_GeldZeile* rows) {
  int n = 0;
  for (int i = 0; rows && i < LC_ZEILEN; ++i) n += rows[i].coin != 0;
  return n;
}

// Matches the rows to the money really in the list: coins without a row get a free one, and rows
// whose coin is used up are released. Returns true when the set of coins changed and the rows must
// be laid out again; a mere change of amount updates the maximum and returns false. Coins beyond
// LC_ZEILEN rows are not shown.
bool lc_AbgleichKreditListe(gm_List list, lc_GeldZeile* rows) {
  bool changed = false;
  for (ObjektInst* o = gm_ListFirst(list); o; o = gm_NextObjekt(o)) {
    if (gm_ObjKind(o->ObjProt) != MONEY_KIND || o->Menge <= 0) continue;
    int at = -1, free_row = -1;
    for (int i = 0; i < LC_ZEILEN; ++i) {
      if (rows[i].coin == o->ObjProt) at = i;
      if (rows[i].coin == 0 && free_row < 0) free_row = i;
    }
    if (at >= 0 || free_row < 0) continue;
    rows[free_row] = {o->ObjProt, -1, -1, 0, 0};
    changed = true;
  }
  for (int i = 0; i < LC_ZEILEN; ++i) {
    if (!rows[i].coin) continue;
    const int32_t held = held_of(list, rows[i].coin);
    if (held <= 0) {
      // Only the coin and the amounts are cleared. The slider and text handles stay in the row,
      // because lc_ShowKreditListe still has to remove those objects when it lays the list out
      // again.
      rows[i].coin = 0;
      rows[i].value = rows[i].maximum = 0;
      changed = true;
      continue;
    }
    // Just whole coins can be chosen: 250 units at 100 per coin give a maximum of 2, and the
    // remaining 50 are not offered. A value already set shrinks along with the maximum.
    rows[i].maximum = held / factor(rows[i].coin);
    if (rows[i].value > rows[i].maximum) rows[i].value = rows[i].maximum;
  }
  return changed;
}

// Sorts copies that carry rank and name, so each name is fetched once. The handles travel with
// their rows, which is why the objects must be rebuilt at their new places afterwards.
void lc_SortKreditListe(lc_GeldZeile* rows) {
  // The town's own coin first and free rows last whatever the names, the
  // others by their names' bytes.
  struct Keyed {
    int rank;
    char key[64];
    lc_GeldZeile row;
  };
  Keyed k[LC_ZEILEN];
  const int own = gm_GetTownCoin(gm_CurrentTown);
  for (int i = 0; i < LC_ZEILEN; ++i) {
    k[i].row = rows[i];
    k[i].rank = rows[i].coin == own ? 0 : rows[i].coin == 0 ? 2 : 1;
    coin_name(rows[i].coin, k[i].key, sizeof k[i].key);
  }
  std::stable_sort(k, k + LC_ZEILEN, [](const Keyed& a, const Keyed& b) {
    return a.rank != b.rank ? a.rank < b.rank : strcmp(a.key, b.key) < 0;
  });
  for (int i = 0; i < LC_ZEILEN; ++i) rows[i] = k[i].row;
}

// Finds the row whose slider was under the mouse at a click, or -1. Free rows and rows without a
// slider are passed over, so a leftover handle can't match.
int lc_GeklickteZeile(const lc_GeldZeile* rows) {
  if (!rows || d2_Clicked < 0) return -1;
  for (int i = 0; i < LC_ZEILEN; ++i)
    if (rows[i].coin && rows[i].slider >= 0 && d2_HoverObject == rows[i].slider) return i;
  return -1;
}

// Keeps a list of coins up to date and is meant to run once a frame. It matches the rows to the
// money, rebuilds the objects if needed, reads the sliders and writes what would remain: of 5
// coins with the slider at 2 the line says 3. In an active list it returns the first row with a
// value set, otherwise -1.
int lc_ShowKreditListe(gm_List list, lc_GeldZeile* rows, int window, bool active) {
  if (!rows) return -1;
  if (lc_AbgleichKreditListe(list, rows)) {
    lc_SortKreditListe(rows);
    // Laid out again: every row's objects are made anew at its place.
    for (int i = 0; i < LC_ZEILEN; ++i) {
      if (rows[i].slider >= 0) d2_KillSlider(rows[i].slider);
      if (rows[i].text >= 0) d2_KillObject(rows[i].text);
      rows[i].slider = rows[i].text = -1;
      if (!rows[i].coin || window < 0) continue;
      rows[i].slider = d2_OpenSlider(10, 10 + ROW_STEP * i, 130, 0, rows[i].maximum > 0 ? rows[i].maximum : 1,
                                     COIN_SHAPE + rows[i].coin, D2_SL_FIELD, window);
      if (rows[i].slider >= 0) {
        d2_SetValue(rows[i].slider, 0, rows[i].maximum > 0 ? rows[i].maximum : 1, rows[i].value);
        if (!active) d2_EnableObject(rows[i].slider, 0);
      }
    }
  }
  int result = -1;
  for (int i = 0; i < LC_ZEILEN; ++i) {
    if (!rows[i].coin) continue;
    if (rows[i].slider >= 0) {
      const int32_t v = static_cast<int32_t>(d2_GetValue(rows[i].slider));
      // The slider's range is at least 0 to 1 even where no whole coin is held, so the value is
      // limited to the real maximum here.
      rows[i].value = v < 0 ? 0 : v > rows[i].maximum ? rows[i].maximum : v;
    }
    char line[128], name[64];
    coin_name(rows[i].coin, name, sizeof name);
    snprintf(line, sizeof line, "%d %s", rows[i].maximum - rows[i].value, name);
    if (rows[i].text >= 0) d2_KillObject(rows[i].text);
    rows[i].text = window >= 0 ? ShowTxt(10, 10 + ROW_STEP * i + ROW_TEXT, line, window) : -1;
    if (active && rows[i].value > 0 && result < 0) result = i;
  }
  // One coin at a time: as soon as a row has a value, the other sliders are disabled until it is
  // back at 0.
  if (active)
    for (int i = 0; i < LC_ZEILEN; ++i)
      if (rows[i].coin && rows[i].slider >= 0) d2_EnableObject(rows[i].slider, result < 0 || result == i);
  return result;
}

void lc_ShowKreditListe(const PlayerRecord* p, int window) {
  // The statistics panel's money tab: the person's money, shown only.
  static lc_GeldZeile rows[LC_ZEILEN];
  // Starts at -2 so that the first call clears the rows even for window -1. After that the rows
  // are kept between calls and begin anew when the window changes.
  static int shown = -2;
  if (window != shown) {
    for (lc_GeldZeile& r : rows) r = {0, -1, -1, 0, 0};
    shown = window;
  }
  if (p) lc_ShowKreditListe(gm_ListOf(const_cast<PlayerRecord*>(p)), rows, window, false);
}

// ------------------------------------------------------------ exchange

int lc_Wechseln(GebaeudeInst* g, PlayerRecord* me, int give_coin, int get_coin, int32_t value, int32_t fee) {
  // Swaps money between visitor and house. Both amounts are in units: with a value of 1000 and a
  // fee of 50 the visitor hands over 1000 in one coin and receives 950 in the other, the
  // difference staying in the house. Each side must hold what it gives, and a fee that eats up the
  // whole value is refused with -1.
  if (!g || !me || give_coin == get_coin || value <= 0 || fee < 0 || fee >= value) return -1;
  if (gm_ObjKind(give_coin) != MONEY_KIND || gm_ObjKind(get_coin) != MONEY_KIND) return -1;
  if (held_of(gm_ListOf(me), give_coin) < value || held_of(gm_ListOf(g), get_coin) < value - fee) return -1;
  // Both directions form one group, so that neither side pays without being paid.
  cm_RequestGroupBegin("kredit");
  cm_RequestSellObjekt(g->GebID, me->PlayerID, give_coin, value, gm_CurrentTown, 0);
  cm_RequestSellObjekt(me->PlayerID, g->GebID, get_coin, value - fee, gm_CurrentTown, 0);
  return cm_RequestGroupEnd("kredit");
}

// Three percent, but at least one whole coin: at 100 units per coin, 10000 costs 300 and 1000
// costs 100 instead of 30. Unlike lc_WechselGebuehr it sets no upper limit, so the caller has to
// check that something is left.
int32_t lc_GeldboteGebuehr(int32_t value, int32_t unit_value) {
  if (value <= 0) return 0;
  const int64_t fee = int64_t(value) * 3 / 100;
  const int64_t floor = unit_value > 0 ? unit_value : 1;
  return static_cast<int32_t>(fee < floor ? floor : fee);
}

// Sends money from the house to another town. The amount is in whole coins and is multiplied in 64
// bits before the comparison with the stock. The town must be a valid, named entry of the town
// table. Returns true once the request group is posted, not when the money arrives.
bool lc_Geldbote(GebaeudeInst* g, int coin, int32_t amount, int town) {
  PlayerRecord* lord = occupant_of(g);
  if (!g || !lord || amount <= 0 || town < 1 || town >= LC_TOWNS || !init_StadtRecords[town].Name[0]) return false;
  const int64_t v = int64_t(amount) * factor(coin);
  if (v > INT32_MAX || held_of(gm_ListOf(g), coin) < v) return false;
  const int32_t value = static_cast<int32_t>(v), fee = lc_GeldboteGebuehr(value, factor(coin));
  // A single coin cannot be sent, since the minimum fee of one coin uses it up. Of two coins at
  // 100 units each, 100 go as the fee and 100 are carried.
  if (fee >= value) return false;
  // Before anything leaves the house: a messenger nobody can run yet would
  // carry the money away for ever.
  if (ob_ActionNotBuilt(HE_GELDBOTE, "lc_Geldbote")) return false;
  HandlungRequest r{};
  r.Typ = HE_GELDBOTE;
  r.Owner = lord->PlayerID;
  r.Target = -1;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_PERSONAL;
  const int32_t geb = g->GebID, carried = value - fee;
  // The messenger's data hold the house at byte 0, the town in byte 4 and the carried sum from
  // byte 8. messenger_under_way reads the first two, so the places must agree.
  memcpy(r.Daten, &geb, 4);
  r.Daten[4] = static_cast<uint8_t>(town);
  memcpy(r.Daten + 8, &carried, 4);
  cm_RequestGroupBegin("geldbote");
  // The full value leaves the house, while the action carries the value less the fee.
  cm_RequestSellObjekt(-1, g->GebID, coin, value, gm_CurrentTown, 0);
  cm_RequestCreateHE(&r);
  return cm_RequestGroupEnd("geldbote") >= 0;
}

namespace {
// Removes the objects of all rows and empties them. The rows must have been set up with -1 handles
// beforehand, as any handle from 0 up is taken for a real object. With no coin left in them, the
// next lc_ShowKreditListe finds each coin new and lays the list out afresh.
void reset_rows(lc_GeldZeile* rows) {
  for (int i = 0; i < LC_ZEILEN; ++i) {
    if (rows[i].slider >= 0) d2_KillSlider(rows[i].slider);
    if (rows[i].text >= 0) d2_KillObject(rows[i].text);
    rows[i] = {0, -1, -1, 0, 0};
  }
}
void say_coin(int text, int coin) {
  char name[64], line[256];
  coin_name(coin, name, sizeof name);
  io_TextToBuffer(line, text, name);
  sv_MessageBox(io_Literal(line), 1);
}
}  // namespace

// The exchange dialog shows the visitor's coins and the house's side by side. Setting a slider on
// one side fixes coin and amount; a click on a coin of the other side then makes the deal. The
// occupant exchanges without a fee, others pay the house's percentage, raised to LC_FEE_MIN if the
// stored one is lower.
void lc_Geldwechsel(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me) return;
  const bool occupant = g->Occupant == me->Slot;
  const int32_t pct = gm_GetI32(g, OFS_EXCHANGE_FEE) < LC_FEE_MIN ? LC_FEE_MIN : gm_GetI32(g, OFS_EXCHANGE_FEE);
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_Wechsel", "lc_Geldwechsel");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_EXCHANGE_TITLE);
  io_Text(TXT_EXCHANGE_WORD, gm_GetI32(g, OFS_SECOND_FEE), currency_text(), pct);
  d2_SetForm(form, 2);
  io_Text(TXT_MINE);
  d2_SetForm(form, 3);
  io_Text(TXT_HOUSES);
  lc_GeldZeile mine[LC_ZEILEN], house[LC_ZEILEN];
  for (int i = 0; i < LC_ZEILEN; ++i) mine[i] = house[i] = {0, -1, -1, 0, 0};
  const int w_mine = d2_GetFormWindow(form, 4), w_house = d2_GetFormWindow(form, 5);
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    // Both lists are refreshed before the click is looked at, so rows, values and maxima match the
    // money held in this frame.
    const int buying = lc_ShowKreditListe(gm_ListOf(g), house, w_house, true);
    const int selling = lc_ShowKreditListe(gm_ListOf(me), mine, w_mine, true);
    const int on_mine = lc_GeklickteZeile(mine), on_house = lc_GeklickteZeile(house);
    int give = 0, get = 0;
    int32_t value = 0, fee = 0;
    // The clicked row must not be the one whose slider is set on that same side; such a click just
    // moves the slider and is no order to exchange.
    if (buying >= 0 && on_mine >= 0 && on_mine != selling) {
      // The house's coin D for the visitor's coin C.
      get = house[buying].coin, give = mine[on_mine].coin;
      // Sliders count coins, the deal counts units: 3 coins at 100 units make a value of 300. The
      // least fee is one coin of the kind whose slider was set, here the house's.
      value = house[buying].value * gm_ToCoinUnits(1, get);
      fee = lc_WechselGebuehr(value, pct, gm_ToCoinUnits(1, get), occupant);
    } else if (selling >= 0 && on_house >= 0 && on_house != buying) {
      // The visitor's coin D for the house's coin C: the smaller value of
      // what he set and what the house holds of C.
      give = mine[selling].coin, get = house[on_house].coin;
      value = mine[selling].value * gm_ToCoinUnits(1, give);
      // If the house holds less of the wanted coin than the visitor offers, the deal is cut down
      // to its stock instead of being refused. The fee is worked out after that, from the smaller
      // value.
      const int32_t there = held_of(gm_ListOf(g), get);
      if (there < value) value = there;
      fee = lc_WechselGebuehr(value, pct, gm_ToCoinUnits(1, give), occupant);
    } else {
      continue;
    }
    if (give == get) sv_MessageBox(TXT_SAME_COIN, 1);
    else if (held_of(gm_ListOf(me), give) < value) say_coin(TXT_TOO_LITTLE, give);
    else if (lc_Await(lc_Wechseln(g, me, give, get, value, fee)) == CM_DONE) sv_MessageBox(TXT_EXCHANGED, 1);
    // Done after each attempt, successful or not: the sliders return to 0 and the lists are
    // rebuilt from the money now held.
    reset_rows(mine);
    reset_rows(house);
  }
  reset_rows(mine);
  reset_rows(house);
  d2_CloseForm(form);
}

namespace {
// Looks for a messenger action sent by this house and gives its destination. The walk runs to the
// end, but the first match decides; without one, town is left as it was.
bool messenger_under_way(const GebaeudeInst* g, int* town) {
  he_ActionView a{};
  bool found = false;
  for (bool ok = he_FirstOfType(HE_GELDBOTE, &a); ok; ok = he_NextOfType(&a))
    if (!found && a.data && gm_GetI32(a.data, 0) == g->GebID) {
      found = true;
      *town = a.data[4];
    }
  return found;
}
}  // namespace

// The holder's view of the exchange: his fees, the way to the exchange itself and the sending of
// money to neighbouring towns. To send, he sets an amount on a coin and then clicks a town. The
// form is rebuilt after each action, so a messenger just sent is shown as under way.
void lc_WechselVerwaltung(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || g->Occupant != me->Slot) return;
  for (;;) {
    const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_Wechsel", "lc_WechselVerwaltung");
    if (form < 0) return;
    d2_SetForm(form, 1);
    io_Text(TXT_OWNER_TITLE);
    io_Text(TXT_SECOND_FEE, gm_GetI32(g, OFS_SECOND_FEE));
    int town = 0;
    const bool away = messenger_under_way(g, &town);
    if (away) io_Text(TXT_UNDER_WAY, town >= 0 && town < LC_TOWNS ? init_StadtRecords[town].DisplayName : "");
    else io_Text(TXT_NONE_UNDER_WAY);
    const int b_fees = io_Text(TXT_FEES_BUTTON);
    const int b_exchange = io_Text(TXT_EXCHANGE_BUTTON);
    d2_SetForm(form, 2);
    int towns[LC_TOWNS];
    for (int t = 0; t < LC_TOWNS; ++t) towns[t] = -1;
    // Towns start at 1, and one without a name gets no line. Its entry stays -1 and cannot be
    // clicked.
    for (int t = 1; t <= LC_NEIGHBOURS && t < LC_TOWNS; ++t)
      if (init_StadtRecords[t].Name[0])
        towns[t] = io_Text(TXT_TOWN_LINE, TXT_CURRENCY + 2 * init_StadtRecords[t].Waehrung,
                           init_StadtRecords[t].DisplayName);
    d2_SetForm(form, 3);
    if (gm_GetListMoney(gm_ListOf(g)) <= 0) io_Text(TXT_NO_MONEY);
    lc_GeldZeile rows[LC_ZEILEN];
    for (lc_GeldZeile& r : rows) r = {0, -1, -1, 0, 0};
    const int w_rows = d2_GetFormWindow(form, 5);
    int action = 0, chosen_town = -1, row = -1;
    int32_t amount = 0;
    int coin = 0;
    while (MASTER(dialog_loop, MF_SET_PANEL)) {
      if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
        sv_MasterLeave = 1;
        continue;
      }
      // A messenger under way hides the house's money until he is there.
      row = away ? -1 : lc_ShowKreditListe(gm_ListOf(g), rows, w_rows, true);
      if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
      if (b_fees >= 0 && d2_HoverObject == d2_GetWindowObject(form, 1, b_fees)) action = 1;
      if (b_exchange >= 0 && d2_HoverObject == d2_GetWindowObject(form, 1, b_exchange)) action = 2;
      for (int t = 1; t < LC_TOWNS && row >= 0; ++t)
        if (towns[t] >= 0 && d2_HoverObject == d2_GetWindowObject(form, 2, towns[t])) {
          // Coin and amount are copied at once, because reset_rows clears the rows before the
          // question is asked and lc_Geldbote is called.
          chosen_town = t, coin = rows[row].coin, amount = rows[row].value;
          action = 3;
        }
      if (action) sv_MasterLeave = 1;
    }
    reset_rows(rows);
    d2_CloseForm(form);
    if (action == 1) lc_WechselGebuehren(g);
    else if (action == 2) lc_Geldwechsel(g);
    else if (action == 3) {
      char name[64], text[512];
      coin_name(coin, name, sizeof name);
      io_TextToBuffer(text, TXT_MESSENGER, amount, name, init_StadtRecords[chosen_town].DisplayName, chosen_town);
      if (sv_QuestionBox(io_Literal(text), 1) == 1) lc_Geldbote(g, coin, amount, chosen_town);
    } else {
      return;
    }
    if (!lc_Me()) return;
  }
}

// ------------------------------------------------------------ wealth

void lc_VermoegensInfo() {
  // Shows the wealth and cash of a chosen person, with two buttons for details. The choice is kept
  // in want, 1 for buildings and 2 for people, and passed on after this form is closed, since
  // lc_VermoegensListe opens the same form layout.
  PlayerRecord* p = ob_ChoosePerson(nullptr, TXT_WEALTH_CHOOSE, 0, nullptr);
  if (!p) return;
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_info", "lc_VermoegensInfo");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_WEALTH_TITLE);
  io_Text(TXT_WEALTH_PERSON, int(p->Slot));
  io_Text(TXT_WEALTH_SUM, gm_GetPlayerWealth(p->Slot), gm_GetPlayerCash(p));
  const int b_buildings = io_Text(TXT_WEALTH_BUILDINGS);
  const int b_people = io_Text(TXT_WEALTH_PEOPLE);
  int want = 0;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    if (b_buildings >= 0 && d2_HoverObject == d2_GetWindowObject(form, 1, b_buildings)) want = 1;
    if (b_people >= 0 && d2_HoverObject == d2_GetWindowObject(form, 1, b_people)) want = 2;
    if (want) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  if (want) lc_VermoegensListe(p, want);
}

// Shows the buildings for which = 1 and the people for other values, or a text saying there are
// none. The list only displays; OK or cancel closes it.
void lc_VermoegensListe(const PlayerRecord* p, int which) {
  const int form = lc_OpenForm("locations\\geldleihe\\geldleihe_info", "lc_VermoegensInfo");
  if (form < 0 || !p) return;
  d2_SetForm(form, 1);
  io_Text(TXT_WEALTH_TITLE);
  io_Text(TXT_WEALTH_PERSON, int(p->Slot));
  d2_SetForm(form, 2);
  if (which == 1) {
    // Limits the display to 16 buildings; the same number is passed to the drawing call and must
    // match the array.
    int list[16];
    if (ob_DrawBuildingList(p, 16, list) <= 0) io_Text(TXT_WEALTH_NO_BUILDINGS);
  } else {
    ob_CreditSlot slots[GM_KREDIT_MAX];
    if (ob_DrawPortraitRow(p, GM_KREDIT_MAX, slots, form, 2) <= 0) io_Text(TXT_WEALTH_NO_PEOPLE);
  }
  while (MASTER(dialog_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL || d2_Clicked == D2_ID_OK) sv_MasterLeave = 1;
  d2_CloseForm(form);
}

// ------------------------------------------------------------ the room

namespace {

// The condition attached to the certificate and wealth contacts. It goes by the access rights of
// the current player, whereas the credit and exchange contacts compare the occupant's slot.
bool owner_rights(GebaeudeInst*) { return (lc_Access() & ACCESS_OWNER) != 0; }

// One contact serves both sides: the occupant gets his list of debtors, others the dialog for
// borrowing.
void open_credits(GebaeudeInst* g, ObjektInst*) {
  PlayerRecord* me = lc_Me();
  if (me && g && g->Occupant == me->Slot) lc_KreditGeber(g);
  else lc_KreditAufnehmen(g);
}
// Chosen in the same way: management for the occupant, the plain exchange for a visitor. The
// occupant can still reach the plain exchange through a button in the management.
void open_exchange(GebaeudeInst* g, ObjektInst*) {
  PlayerRecord* me = lc_Me();
  if (me && g && g->Occupant == me->Slot) lc_WechselVerwaltung(g);
  else lc_Geldwechsel(g);
}
void open_certificate(GebaeudeInst* g, ObjektInst*) { ob_Meisterbrief(g); }
void open_wealth(GebaeudeInst*, ObjektInst*) { lc_VermoegensInfo(); }

// Exchange and credits carry no condition, because their handlers sort out owner and visitor
// themselves. The other two are tied to owner_rights.
const lc_RoomContact kLender[] = {
    {"contact_GELDWECHSEL", TXT_EXCHANGE, STYLE_CONTACT, nullptr, open_exchange},
    {"contact_KREDITE", TXT_CREDITS, STYLE_CONTACT, nullptr, open_credits},
    {"contact_MEISTERBRIEF", TXT_CERTIFICATE, STYLE_OWNER, owner_rights, open_certificate},
    {"contact_VERMOEGENSUEBERSICHT", TXT_WEALTH, STYLE_OWNER, owner_rights, open_wealth},
};

}  // namespace

void lc_HandleGeldleihe(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;  // the loop's own entry on the frame stack
  // The number passed must equal the rows of kLender and be changed whenever a contact is added or
  // removed.
  lc_RunRoom(g, room, lc_HandleGeldleihe, kLender, 4);
}
