// The money lender's house and its credit dialogs.
#include "lc_geldleihe.h"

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
#include "lc_wirtshaus.h"
#include "main.h"
#include "sv_box.h"
#include "sv_master.h"

namespace {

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
  TXT_FEES_EXCHANGE = 5408,
  // The lender's fields in its building record.
  OFS_RATE = 101, OFS_SECOND_FEE = 105, OFS_EXCHANGE_FEE = 109,
  // Where a credit action keeps its terms (type data).
  DATA_LENDER = 0, DATA_BORROWER = 4, DATA_AMOUNT = 8, DATA_DURATION = 12;

void dialog_loop() {}

PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }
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

bool credit_of(const Handlung* h, const GebaeudeInst* g, const PlayerRecord* p) {
  if (!h || h->Typ != HE_KREDIT || !g || !p) return false;
  uint16_t lender;
  memcpy(&lender, h->Data + DATA_LENDER, sizeof lender);
  return lender == g->GebID && gm_GetI32(h->Data, DATA_BORROWER) == p->PlayerID;
}

}  // namespace

// ------------------------------------------------------------ rules

lc_KreditStand lc_KreditUebersicht(int here) {
  if (here >= 9) return {TXT_FULL, false};
  if (here <= 0) return {TXT_NONE, true};
  if (here <= 2) return {TXT_BOTH, true};
  return {TXT_MANY, false};
}

int lc_KrediteBei(const GebaeudeInst* g, const PlayerRecord* p, int32_t* out) {
  if (!g || !p || !out) return 0;
  return gm_FindPlayerActions(p->Slot, g, out);
}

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
    if (at == k) {
      if (k == LC_SCHULDNER_MAX) continue;
      rows[k] = {b->Slot, 0, 0};
      who[k++] = b->PlayerID;
    }
    ++rows[at].credits;
    const int64_t sum = int64_t(rows[at].sum) + gm_GetI32(h->Data, DATA_AMOUNT);
    rows[at].sum = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
  }
  gm_SortPlayersByName(k, who, 0);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      if (const PlayerRecord* b = gm_GetPlayerById(who[i]); b && rows[j].slot == b->Slot) out[i] = rows[j];
  return k;
}

int lc_KreditFreigeben(GebaeudeInst* g, PlayerRecord* owner, int32_t money, int32_t rate) {
  if (!g || !owner || g->Occupant != owner->Slot) return -1;
  if (rate < LC_RATE_MIN || rate > LC_RATE_MAX || money < 0) return -1;
  const int town = gm_CurrentTown;
  const int32_t held = gm_GetListCurrency(gm_ListOf(g), town);
  const int64_t top = int64_t(gm_GetPlayerCash(owner)) + held;
  if (money > top) return -1;
  cm_RequestGroupBegin("kredit freigabe");
  if (money > held) cm_RequestMoveWare(g->GebID, owner->PlayerID, town, money - held);
  else if (money < held) cm_RequestMoveWare(owner->PlayerID, g->GebID, town, held - money);
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 1, OFS_RATE, &rate)) cm_RequestSetFields();
  return cm_RequestGroupEnd("kredit freigabe");
}

int32_t lc_WechselGebuehr(int32_t value, int32_t percent, int32_t unit_value, bool occupant) {
  if (occupant || value <= 0) return 0;
  const int64_t fee = int64_t(percent) * value / 100;
  const int64_t floor = unit_value > 0 ? unit_value : 1;
  const int64_t f = fee < floor ? floor : fee;
  return f > value ? value : static_cast<int32_t>(f);
}

int lc_GebuehrenSetzen(GebaeudeInst* g, int32_t second, int32_t exchange) {
  if (!g || second < LC_FEE_MIN || second > LC_FEE_MAX || exchange < LC_FEE_MIN || exchange > LC_FEE_MAX) return -1;
  const int32_t both[2] = {second, exchange};
  static_assert(OFS_EXCHANGE_FEE == OFS_SECOND_FEE + 4);
  if (!cm_BeginFieldPatch(g, g->GebID) || cm_AddFieldSet(4, 2, OFS_SECOND_FEE, both)) return -1;
  return cm_RequestSetFields();
}

// ------------------------------------------------------------ credits

int lc_KreditNehmen(GebaeudeInst* g, PlayerRecord* me, int index, const gm_KreditAngebot& offer) {
  PlayerRecord* lord = occupant_of(g);
  if (!g || !me || !lord || index < 0 || index >= GM_KREDIT_OFFERS || offer.amount <= 0) return -1;
  const int32_t kept = gm_GetI32(reinterpret_cast<const uint8_t*>(g) + GM_KREDIT_STORE, 12 * index);
  if (kept != offer.amount) return -1;  // taken meanwhile, or never made
  HandlungRequest r{};
  r.Typ = HE_KREDIT;
  r.Owner = lord->PlayerID;
  r.Target = g->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL | HE_FLAG_ROUNDSTART;
  const int32_t words[6] = {g->GebID, me->PlayerID, offer.amount, offer.duration, 0, offer.interest};
  memcpy(r.Daten, words, sizeof words);
  const int32_t taken = -1;
  // The money and the debt are one decision: neither without the other.
  cm_RequestGroupBegin("kredit");
  cm_RequestForceMoveWare(me->PlayerID, g->GebID, gm_CurrentTown, offer.amount);
  cm_RequestCreateHE(&r);
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 1, GM_KREDIT_STORE + 12 * index, &taken))
    cm_RequestSetFields();
  return cm_RequestGroupEnd("kredit");
}

int lc_KreditZurueckzahlen(GebaeudeInst* g, PlayerRecord* me, int32_t handlung_id) {
  Handlung* h = he_FindById(handlung_id);
  if (!credit_of(h, g, me)) return -1;
  const int32_t amount = gm_GetI32(h->Data, DATA_AMOUNT);
  if (amount <= 0 || !sv_CheckCash(me, amount, gm_CurrentTown)) return -1;
  Dynastie* family = gm_GetDynasty(me);
  cm_RequestGroupBegin("kredit tilgen");
  cm_RequestMoveWare(g->GebID, me->PlayerID, gm_CurrentTown, amount);
  if (family && cm_BeginFieldPatch(family, gm_FamilyPatchId(family)) &&
      !cm_AddFieldIncrement(4, 1, LC_DYN_REPAID, &amount))
    cm_RequestAddFields();
  cm_RequestSetHE(-1, handlung_id);
  const int slot = cm_RequestGroupEnd("kredit tilgen");
  PlayerRecord* lord = occupant_of(g);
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
  PlayerRecord* me = lc_Me();
  Handlung* h = he_FindById(handlung_id);
  if (!credit_of(h, g, me)) return;
  const int32_t amount = gm_GetI32(h->Data, DATA_AMOUNT);
  char text[512];
  io_TextToBuffer(text, TXT_ASK_REPAY, amount);
  if (sv_QuestionBox(io_Literal(text), 1) != 1) return;
  lc_Await(lc_KreditZurueckzahlen(g, me, handlung_id));
}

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
    for (int i = 0; i < n; ++i)
      if (lines[i] >= 0 && d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, 2, lines[i])) chosen = i;
    if (chosen >= 0) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  if (chosen < 0) return;
  if (lc_Await(lc_KreditNehmen(g, me, chosen, offers[chosen])) == CM_DONE) sv_MessageBox(TXT_TAKEN, 1);
}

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
    if (stand.text == TXT_BOTH) holder_text(TXT_BOTH, g, c, n);
    else if (stand.text == TXT_NONE) holder_text(TXT_NONE, g);
    else io_Text(stand.text);
    d2_SetForm(form, 2);
    int lines[GM_KREDIT_MAX];
    for (int i = 0; i < c; ++i) {
      const Handlung* h = he_FindById(here[i]);
      lines[i] = -1;
      if (!h) continue;
      const int32_t amount = gm_GetI32(h->Data, DATA_AMOUNT);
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
  const int win = d2_GetFormWindow(form, window);
  if (win < 0) return -1;
  if (hi <= lo) hi = lo + 1;
  const int s = d2_OpenSlider(d2_Windows[win].width / 2 - 100, y, 200, lo, hi, 1090, 'd', win);
  if (s >= 0) d2_SetValue(s, lo, hi, value < lo ? lo : value > hi ? hi : value);
  return s;
}
int32_t slider_value(int s, int32_t fallback) { return s >= 0 ? static_cast<int32_t>(d2_GetValue(s)) : fallback; }
}  // namespace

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

void lc_KreditFreigabe(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || g->Occupant != me->Slot) return;
  const int town = gm_CurrentTown;
  const int32_t held = gm_GetListCurrency(gm_ListOf(g), town);
  const int32_t top = gm_FromTownCurrency(gm_GetPlayerCash(me), town) + gm_FromTownCurrency(held, town);
  int32_t rate = gm_GetI32(g, OFS_RATE);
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
  const int32_t new_rate = slider_value(s_rate, rate);
  const int32_t money = gm_ToTownCurrency(slider_value(s_money, gm_FromTownCurrency(held, town)), town);
  d2_CloseForm(form);
  if (!ok) return;
  // A display unit rounds: what the owner left as it was stays exact.
  const int32_t want = gm_FromTownCurrency(money, town) == gm_FromTownCurrency(held, town) ? held : money;
  const int32_t cap = gm_GetPlayerCash(me) + held;
  lc_Await(lc_KreditFreigeben(g, me, want > cap ? cap : want, new_rate));
}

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

// ------------------------------------------------------------ the room

namespace {

bool owner_rights(GebaeudeInst*) { return (lc_Access() & ACCESS_OWNER) != 0; }

void open_credits(GebaeudeInst* g, ObjektInst*) {
  PlayerRecord* me = lc_Me();
  if (me && g && g->Occupant == me->Slot) lc_KreditGeber(g);
  else lc_KreditAufnehmen(g);
}
void open_exchange(GebaeudeInst*, ObjektInst*) {
  // NOT BUILT YET: the currency exchange and the messenger.
  err_Message("lc_Geldwechsel(): not built yet");
}
void open_certificate(GebaeudeInst*, ObjektInst*) {
  // NOT BUILT YET: the master's certificate panel.
  err_Message("ob_Meisterbrief(): not built yet");
}
void open_wealth(GebaeudeInst*, ObjektInst*) {
  // NOT BUILT YET: the wealth information.
  err_Message("lc_VermoegensInfo(): not built yet");
}

const lc_RoomContact kLender[] = {
    {"contact_GELDWECHSEL", TXT_EXCHANGE, STYLE_CONTACT, nullptr, open_exchange},
    {"contact_KREDITE", TXT_CREDITS, STYLE_CONTACT, nullptr, open_credits},
    {"contact_MEISTERBRIEF", TXT_CERTIFICATE, STYLE_OWNER, owner_rights, open_certificate},
    {"contact_VERMOEGENSUEBERSICHT", TXT_WEALTH, STYLE_OWNER, owner_rights, open_wealth},
};

}  // namespace

void lc_HandleGeldleihe(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;  // the loop's own entry on the frame stack
  lc_RunRoom(g, room, lc_HandleGeldleihe, kLender, 4);
}
