// The church: visitors donate, buy indulgence, confess and are baptised
// into the priest's confession; the priest converts, prepares the sermon
// of the next service and runs the scriptorium like a workshop. Money,
// opinions, points and crimes change by commands.
#include <cmath>
#include <cstring>

#include "buch.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "lc_gebaeude.h"
#include "lc_kirche.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "main.h"
#include "main_later.h"
#include "msg.h"
#include "ob_card.h"
#include "ob_filter.h"
#include "ob_handel.h"
#include "ob_need_map.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "tb.h"

namespace {

// WORK is tested against lc_Access(). The BOARD_ values are byte offsets into the board object, as
// the field patches need them; Werte starts at offset 28, so reading the same field locally takes
// the offset less 28. The target fills the four bytes 30 to 33, which puts the prepared flag at
// 34.
enum {
  WORK = 0x200, MANAGE = 0x400,
  PROT_DONATION_BOX = 232, PROT_CONFESSIONAL = 242, PROT_BOARD = 437, HE_GOTTESDIENST = 43,
  BOARD_TOPIC1 = 28, BOARD_TOPIC2 = 29, BOARD_TARGET = 30, BOARD_PREPARED = 34,
  TXT_CURRENCY = 2151, NO_TOPIC = 255,
};

// Empty for the same reason in all three: the dialogs act in the while body around MASTER, or
// leave the loop to lc_AskForm.
void dialog_loop() {}
void top5_loop() {}
void sermon_loop() {}

// The priest is whoever occupies the house. The result can be null, so callers test it before use.
PlayerRecord* priest_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }
// This reads the access bits and ignores the house passed in, whereas is_visitor compares persons.
// The two are separate tests, not opposites.
bool is_priest(GebaeudeInst*) { return (lc_Access() & WORK) != 0; }
bool is_visitor(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  PlayerRecord* priest = priest_of(g);
  return me && priest && priest != me;
}
ObjektInst* holds(GebaeudeInst* g, int prot) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
// Each coin takes two text numbers, so coin 3 gives 2151 + 6 = 2157.
int currency_text() { return TXT_CURRENCY + 2 * gm_GetTownCoin(gm_CurrentTown); }

}  // namespace

// Each confession has one name before round 117 and another from then on: confession 1 is text
// 5523 in round 116 and 5525 in round 117.
int lc_KonfessionText(int confession, int round) { return (round < 117 ? 5522 : 5524) + confession; }

// ------------------------------------------------------------ donation

int lc_KircheSpendeMeinungen(const PlayerRecord* me, const PlayerRecord* priest, int32_t amount, int64_t w) {
  // The priest's opinion of the giver rises by the full gain, worked out from the amount against
  // the wealth sum w. The caller opens and closes the group around these requests.
  const int32_t g = lc_SpendeMeinung(amount, w);
  int last = cm_RequestChangeOpinion(me->PlayerID, priest->PlayerID, g, 1);
  // A fifth for the fellow believers, cut to a whole number: a gain of 12 gives them 2, a gain of
  // 4 gives 0.
  const int32_t share = static_cast<int32_t>(g * 0.2);
  for (const PlayerRecord& p : gm_Players) {
    // The giver and the priest are passed over because the priest has had his full gain; the dead
    // and those of another faith do not count.
    if (p.Slot == GM_NO_SLOT || &p == me || &p == priest || !p.Alive || p.Faith != priest->Faith) continue;
    last = cm_RequestChangeOpinion(me->PlayerID, p.PlayerID, share, 1);
  }
  return last;
}

void lc_KircheSpende(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  PlayerRecord* priest = priest_of(g);
  ObjektInst* box = holds(g, PROT_DONATION_BOX);
  if (!me || !priest || !box) return;
  const int town = gm_CurrentTown;
  // Each wealth counts as at least 1, so w is never zero or negative, and the sum is taken in 64
  // bits because two 32-bit values could overflow.
  const int64_t w = static_cast<int64_t>(std::max<int32_t>(1, gm_GetPlayerWealth(me->Slot))) +
                    std::max<int32_t>(1, gm_GetPlayerWealth(priest->Slot));
  // The least gift is one percent of both fortunes together: 30000 and 10000 make it 400. Below a
  // sum of 100 it is 0.
  const int32_t smallest = static_cast<int32_t>(w / 100);
  const int form = lc_OpenForm("Locations\\Kirche\\Spenden", "lc_KircheSpende");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5534);
  const int32_t cash = gm_GetPlayerCash(me);
  // Both stay -1 when the visitor is too poor, and the slider also when no window is found; either
  // way the form is then merely shown and nothing is given.
  int slider = -1, first = -1;
  if (cash < smallest) {
    io_Text(5535, int(me->Slot), currency_text());
  } else {
    io_Text(5536, int(me->Slot), int(priest->Slot), 1076, currency_text());
    // A slider needs a maximum above its minimum, so when both come to 40 the range becomes
    // 40..41. The cash check after the dialog judges the value really chosen.
    const int lo = gm_FromTownCurrency(smallest, town), hi = gm_FromTownCurrency(cash, town);
    const int win = d2_GetFormWindow(form, 1);
    if (win >= 0) {
      slider = d2_OpenSlider(d2_Windows[win].width / 2 - 100, 70, 200, lo, hi > lo ? hi : lo + 1, 1090, D2_SL_FIELD, win);
      if (slider >= 0) d2_SetValue(slider, lo, hi > lo ? hi : lo + 1, lo);
    }
    io_Text("$5A");
    first = io_Text(5537);
  }
  int32_t amount = 0;
  if (first >= 0 && slider >= 0) {
    const int answer = [&] {
      int a = 0;
      while (MASTER(dialog_loop, MF_SET_PANEL)) {
        if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
          sv_MasterLeave = 1;
          continue;
        }
        if (d2_Clicked == D2_ID_OK) {
          amount = gm_ToTownCurrency(static_cast<int32_t>(d2_GetValue(slider)), town);
          a = 1;
          sv_MasterLeave = 1;
        }
      }
      return a;
    }();
    d2_CloseForm(form);
    // The form is already closed here, so a failed cash check ends the donation instead of
    // returning to the slider.
    if (answer != 1 || !sv_CheckCash(me, amount, town)) return;
  } else {
    lc_AskForm(form, dialog_loop);
    return;
  }
  // The gift and the opinions it buys are one decision.
  cm_RequestGroupBegin("spende");
  // The gift goes into the donation box as an object, not to the priest's person.
  cm_RequestMoveWare(box->ObjID, me->PlayerID, town, amount);
  lc_KircheSpendeMeinungen(me, priest, amount, w);
  cm_RequestGroupEnd("spende");
  char a[512], b[512], both[1024];
  io_TextToBuffer(a, 5534);
  io_TextToBuffer(b, 5538);
  // Message boxes are otherwise given text numbers; the heading and the thanks are joined first
  // and passed as one literal string.
  snprintf(both, sizeof both, "%s%s", a, b);
  sv_MessageBox(io_Literal(both), 1);
}

// ------------------------------------------------------------ indulgence

void lc_KircheTop5() {
  const int form = lc_OpenForm("Locations\\Kirche\\Top5", "lc_KircheTop5");
  if (form < 0) return;
  uint16_t slots[5] = {};
  int32_t sums[5] = {};
  // Forces the first drawing, since the zeroed arrays alone could not show whether anything is on
  // the screen yet.
  bool drawn = false;
  PortraitCard cards[5];
  while (MASTER(top5_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    uint16_t now_slots[5];
    int32_t now_sums[5];
    gm_GetTopSpender(now_slots, now_sums);
    // The ranking is read afresh in each pass, but the window is cleared and drawn again only when
    // a slot or a sum differs from what is shown.
    if (drawn && !memcmp(now_slots, slots, sizeof slots) && !memcmp(now_sums, sums, sizeof sums)) continue;
    memcpy(slots, now_slots, sizeof slots);
    memcpy(sums, now_sums, sizeof sums);
    drawn = true;
    d2_SetForm(form, 1);
    io_Text("$C");
    io_Text(5507);
    for (int i = 0; i < 5; ++i) {
      // Rows lie 76 apart from 44 down, at 44, 120, 196, 272 and 348. A place without a spender
      // stays blank and the others do not move up.
      const int y = 44 + 76 * i;
      if (slots[i] == GM_NO_SLOT) continue;
      ob_ClearPortraitCard(&cards[i]);
      cards[i].person = gm_GetPlayerBySlot(slots[i]);
      if (!cards[i].person) continue;
      ob_FillPortraitCard(&cards[i]);
      ob_DrawPortraitCardSmall(8, y, &cards[i]);
      char line[256];
      io_TextToBuffer(line, 5509, int(slots[i]));
      ob_TextLeft(line, 80, y, 240, 0);
      io_TextToBuffer(line, 5510, sums[i]);
      ob_TextLeft(line, 80, y + 24, 240, 0);
    }
  }
  d2_CloseForm(form);
}

// The price comes from the summed severity of the crimes, the visitor's wealth, whether he is the
// priest himself, and the priest's sympathy. Without a priest, or with himself as priest, sympathy
// counts as 0. The person must not be null.
int32_t lc_KircheAblassPreisFuer(const PlayerRecord* me, GebaeudeInst* g) {
  PlayerRecord* priest = priest_of(g);
  const int32_t s = gs_SumSchwere(me->PlayerID);
  const bool own = priest == me;
  const int sym = priest && !own ? static_cast<int>(gm_GetSympathy(me->Slot, priest->Slot, 0)) : 0;
  return lc_AblassPreis(s, gm_GetPlayerWealth(me->Slot), own, sym);
}

void lc_KircheAblass(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!me || !g) return;
  const int n = gs_CountOpenStraftaten(me->PlayerID);
  const int32_t price = lc_KircheAblassPreisFuer(me, g);
  const int form = lc_OpenForm("Locations\\Kirche\\Ablass2", "lc_KircheAblass");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5496);
  // A price below 1 means there is nothing to sell, and the form just says so.
  if (price < 1) {
    io_Text(5497, int(me->Slot));
    lc_AskForm(form, dialog_loop);
    return;
  }
  io_Text(5498, n, price);
  const int first = io_Text(5499);
  if (lc_AskForm(form, dialog_loop, 1, first, 1) != 1) return;
  if (!sv_CheckCash(me, price, gm_CurrentTown)) return;
  // Waiting comes first because the text below reads the total of donations and the rank, which
  // should include this payment.
  lc_Await(lc_KircheAblassPosten(me, g, price));
  char text[512];
  io_TextToBuffer(text, 5500, me->Spenden, gm_GetSpendenRang(me->Slot, 0));
  sv_MessageBox(io_Literal(text), 0x100);
  lc_KircheTop5();
}

int lc_KircheAblassPosten(PlayerRecord* me, GebaeudeInst* g, int32_t price) {
  // Returns -1 and posts nothing without a person, a house or a positive price; otherwise the
  // result is the slot of the last money move, not of the group's end.
  if (!me || !g || price < 1) return -1;
  const int n = gs_CountOpenStraftaten(me->PlayerID);
  PlayerRecord* priest = priest_of(g);
  const int town = gm_CurrentTown;
  cm_RequestGroupBegin("ablass");
  if (cm_BeginFieldPatch(me, me->PlayerID)) {
    // An increment rather than a set, so the price is added to whatever total stands when the
    // command is carried out.
    cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, Spenden), &price);
    cm_RequestAddFields();
  }
  // The number passed is the full count of open crimes, so indulgence covers them all, while
  // confession clears a number that depends on the points spent.
  gs_ClearStraftaten(me->PlayerID, n);
  // The whole price leaves the game's purses (receiver -1) and the priest's share is then paid out
  // of -1. That source is not a person with cash to check, hence the forced move. A priest who
  // buys for himself gets no share.
  int last = cm_RequestMoveWare(-1, me->PlayerID, town, price);
  if (priest && priest != me) {
    const int32_t share = lc_AblassAnteil(price);
    last = cm_RequestForceMoveWare(priest->PlayerID, -1, town, share);
    msg_AblassNachricht(me, priest, g->Name, share, price);
  }
  cm_RequestGroupEnd("ablass");
  return last;
}

// ------------------------------------------------------------ baptism

int lc_KircheKonvertieren(PlayerRecord* priest) {
  // Faith is treated as two-valued: 0 becomes 1 and anything else becomes 0. The value is fixed
  // before the first patch, so the children get the priest's new faith and not the opposite of
  // their own.
  const uint8_t other = priest->Faith ? 0 : 1;
  int last = -1;
  auto convert = [&](PlayerRecord* p) {
    if (!p || !cm_BeginFieldPatch(p, p->PlayerID)) return;
    cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Faith), &other);
    last = cm_RequestSetFields();
  };
  // Ids of -1 and 0 are both empty places among the children. The result is the slot of the last
  // patch posted, or -1 if none could be begun.
  convert(priest);
  // His children follow him, his spouse does not.
  for (int32_t id : priest->Children)
    if (id != -1 && id != 0) convert(gm_GetPlayerById(id));
  return last;
}

void lc_KircheTaufe(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  PlayerRecord* priest = priest_of(g);
  if (!me || !g) return;
  const int round = gm_Now.round;
  const int town = gm_CurrentTown;
  // The font serves two cases: the priest changes his own confession together with his children,
  // or a visitor takes over the priest's.
  if (priest == me) {
    // Dividing first keeps the product within 32 bits and rounds down to full hundreds: a wealth
    // of 12345 gives 123 * 15 = 1845, and one below 100 costs nothing.
    const int32_t price = gm_GetPlayerWealth(me->Slot) / 100 * 15;
    const int other = me->Faith ? 0 : 1;
    const int form = lc_OpenForm("Locations\\Kirche\\Taufe", "lc_KircheTaufe");
    if (form < 0) return;
    d2_SetForm(form, 1);
    io_Text(5518, int(me->Slot), price, lc_KonfessionText(other, round));
    const int first = io_Text(5519);
    if (lc_AskForm(form, dialog_loop, 1, first, 2) != 1 || !sv_CheckCash(me, price, town)) return;
    // The fee is paid to nobody (-1), since the priest would otherwise be paying himself. It
    // shares a group with the changes of faith.
    cm_RequestGroupBegin("konvertieren");
    cm_RequestMoveWare(-1, me->PlayerID, town, price);
    lc_KircheKonvertieren(me);
    cm_RequestGroupEnd("konvertieren");
    char text[512];
    // The texts use the value worked out beforehand rather than me->Faith, because the change has
    // only been requested and not awaited.
    io_TextToBuffer(text, 5520, int(me->Slot), g, lc_KonfessionText(other, round));
    for (const PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT && &p != me && (p.Kind == 6 || p.Kind == 7))
        he_MessageBox(p.PlayerID, -1, text, 0, he_MessageIcon, nullptr);
    lc_Message(5521, lc_KonfessionText(other, round));
    return;
  }
  if (!priest) return;
  if (me->Faith == priest->Faith) {
    sv_MessageBox(5512, 1);
    return;
  }
  // A visitor pays one percent, a fifteenth of the priest's rate: 123 for a wealth of 12345.
  const int32_t price = gm_GetPlayerWealth(me->Slot) / 100;
  const int form = lc_OpenForm("Locations\\Kirche\\Taufe", "lc_KircheTaufe");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5513, int(me->Slot), price, lc_KonfessionText(priest->Faith, round));
  const int first = io_Text(5514);
  if (lc_AskForm(form, dialog_loop, 1, first, 2) != 1 || !sv_CheckCash(me, price, town)) return;
  // A copy, because the patch takes a pointer to the value and the closing message names the same
  // confession.
  const uint8_t faith = priest->Faith;
  // The price and the new confession are one decision; the price is a
  // checked move.
  cm_RequestGroupBegin("taufe");
  cm_RequestMoveWare(priest->PlayerID, me->PlayerID, town, price);
  if (cm_BeginFieldPatch(me, me->PlayerID)) {
    cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Faith), &faith);
    cm_RequestSetFields();
  }
  cm_RequestGroupEnd("taufe");
  if (priest->Kind == 6 || priest->Kind == 7) {
    char text[512];
    io_TextToBuffer(text, 5516, int(me->Slot), price);
    he_MessageBox(priest->PlayerID, -1, text, 0, he_MessageIcon, nullptr);
  }
  lc_Message(5515, lc_KonfessionText(faith, round));
}

// ------------------------------------------------------------ confession

void lc_KircheBeichte(GebaeudeInst* g) {
  // Confession costs action points instead of money: the visitor picks 2 to 6, and the number of
  // crimes forgiven follows from them.
  PlayerRecord* me = lc_Me();
  PlayerRecord* priest = priest_of(g);
  if (!me || !priest) return;
  const int n = gs_CountOpenStraftaten(me->PlayerID);
  const int form = lc_OpenForm("Locations\\Kirche\\Beichte", "lc_KircheBeichte");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5527);
  if (n <= 0) {
    io_Text(5528);
    lc_AskForm(form, dialog_loop);
    return;
  }
  io_Text(5529, n);
  const int win = d2_GetFormWindow(form, 1);
  const int slider = win >= 0 ? d2_OpenSlider(d2_Windows[win].width / 2 - 80, 60, 160, 2, 6, 1090, D2_SL_FIELD, win) : -1;
  if (slider >= 0) d2_SetValue(slider, 2, 6, 2);
  io_Text("$5A");
  io_Text(5530);
  io_Text(5531);
  int points = 0;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    // Without a slider the least stake of 2 applies.
    const int a = slider >= 0 ? static_cast<int>(d2_GetValue(slider)) : 2;
    // A failed check keeps the dialog open.
    if (!sv_CheckActionPoints(me, a)) continue;
    points = a;
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  // The least stake is 2, so 0 means that the dialog was left without a valid choice.
  if (points <= 0) return;
  cm_RequestGroupBegin("beichte");
  cm_RequestAddActionPoints(me->PlayerID, -points);
  // The priest earns one point for hearing a confession, whatever the stake, but not for his own.
  if (priest != me) cm_RequestAddActionPoints(priest->PlayerID, 1);
  gs_ClearStraftaten(me->PlayerID, lc_BeichteErlass(points));
  cm_RequestGroupEnd("beichte");
  if (priest != me) msg_BeichteNachricht(me, priest, g->Name);
  sv_MessageBox(5532, 1);
}

// ------------------------------------------------------------ sermon

namespace {

ObjektInst* board_of(GebaeudeInst* g) { return holds(g, PROT_BOARD); }
// Finds the service by its type and by the house it targets. The result points into the pool of
// actions, so the sermon dialog looks it up anew in each pass instead of keeping it.
Handlung* service_of(GebaeudeInst* g) {
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i)
    if (Handlungen[i].Typ == HE_GOTTESDIENST && Handlungen[i].Target == g->GebID) return &Handlungen[i];
  return nullptr;
}
// The offset counts from the start of the object, not from Werte. Returns the slot to await, or -1
// when the patch could not be begun.
int patch_board(ObjektInst* board, int offset, int width, const void* v) {
  if (!cm_BeginFieldPatch(board, board->ObjID)) return -1;
  cm_AddFieldSet(width, 1, offset, v);
  return cm_RequestSetFields();
}
// The board's three stages: 0 not prepared, 1 prepared but without a full choice, 2 with both
// topics and a target.
int board_state(ObjektInst* b) {
  if (!b->Werte[BOARD_PREPARED - 28]) return 0;
  const int32_t target = gm_GetI32(b->Werte, BOARD_TARGET - 28);
  // The target must still be found by its id; if that person is gone, the board falls back to
  // stage 1 and a new one can be chosen.
  const bool set = b->Werte[0] != NO_TOPIC && b->Werte[1] != NO_TOPIC && gm_GetPlayerById(target);
  return set ? 2 : 1;
}

// Carries the church to choose_target, whose own house argument is not used. It is set just around
// ob_ChoosePerson and null otherwise.
GebaeudeInst* s_church;
int choose_target(PlayerRecord* p, GebaeudeInst*) {
  ObjektInst* board = board_of(s_church);
  if (!board || !p) return 0;
  // The topics are drawn here and travel in the patches.
  const uint8_t t1 = static_cast<uint8_t>(LocalRandomInt(8)), t2 = static_cast<uint8_t>(LocalRandomInt(8));
  const int32_t id = p->PlayerID;
  patch_board(board, BOARD_TARGET, 4, &id);
  patch_board(board, BOARD_TOPIC1, 1, &t1);
  // Awaiting the last of the three patches lets the dialog read the new choice when it continues.
  lc_Await(patch_board(board, BOARD_TOPIC2, 1, &t2));
  return 1;
}

}  // namespace

void lc_KirchePredigt(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  // Only the occupant preaches. The board and the service are created if absent and awaited,
  // because the dialog cannot run without both.
  if (!me || !g || g->Occupant != me->Slot) return;
  if (!board_of(g)) {
    const int slot = cm_RequestCreateGottesdienstObjekt(g->GebID, 0, 0);
    // Both the command's result and a fresh search must succeed before the dialog relies on the
    // board.
    if (lc_Await(slot) != CM_DONE || !board_of(g)) {
      err_Message("lc_KirchePredigt(): the sermon board could not be made");
      return;
    }
  }
  if (!service_of(g)) {
    HandlungRequest r;
    lc_Request(&r, HE_GOTTESDIENST, me->PlayerID, g->GebID, 2);
    if (lc_Await(cm_RequestCreateHE(&r)) != CM_DONE || !service_of(g)) {
      err_Message("lc_KirchePredigt(): the church service could not be made");
      return;
    }
  }
  const int form = lc_OpenForm("Locations\\Kirche\\Predigt", "lc_KirchePredigt");
  if (form < 0) return;
  int shown = -1, first = -1;
  uint32_t last_read = tb_Ticks;
  PortraitCard card;
  while (MASTER(sermon_loop, MF_SET_PANEL)) {
    // Looked up again in each pass, since commands may remove either one while the dialog is open;
    // the dialog then closes.
    ObjektInst* board = board_of(g);
    Handlung* service = service_of(g);
    // The occupant is checked every 100 ticks, so a priest who loses the church is sent out
    // shortly after. The unsigned difference stays right when the tick counter wraps.
    if (tb_Ticks - last_read >= 100) {
      last_read = tb_Ticks;
      if (!board || g->Occupant != me->Slot) {
        sv_MasterLeave = 1;
        continue;
      }
    }
    if (!board || !service) {
      sv_MasterLeave = 1;
      continue;
    }
    const int state = board_state(board);
    // Both windows are drawn again only when the stage changes or shown was reset to -1.
    if (state != shown) {
      shown = state;
      d2_SetForm(form, 1);
      io_Text("$C");
      d2_SetForm(form, 2);
      io_Text("$C");
      d2_SetForm(form, 1);
      if (state == 0) {
        io_Text(5565, 1, int(service->Next.hour));
      } else if (state == 1) {
        io_Text(5560, int(service->Next.hour));
      } else {
        PlayerRecord* target = gm_GetPlayerById(gm_GetI32(board->Werte, BOARD_TARGET - 28));
        // The topic numbers are added to the first text of their group: topics 3 and 5 show texts
        // 5547 and 5557.
        io_Text(5542, int(service->Next.hour), 5544 + board->Werte[0], 5552 + board->Werte[1], target ? int(target->Slot) : -1);
        ob_ClearPortraitCard(&card);
        card.person = target;
        ob_FillPortraitCard(&card);
        ob_DrawPortraitCard(140, 120, 0, &card, 1);
      }
      d2_SetForm(form, 2);
      first = io_Text(state == 0 ? 5566 : state == 1 ? 5561 : 5543);
      // Once the service's State reaches 1 the choice can no longer be changed. This is evaluated
      // when drawing, so the click branches below test State again.
      if (state > 0 && first >= 0) d2_EnableObject(d2_GetWindowObject(form, 2, first), service->State < 1);
    }
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    // A click counts only while the pointer is on the button of the second window.
    if (d2_Clicked == -1 || first < 0 || d2_HoverObject != d2_GetWindowObject(form, 2, first)) continue;
    if (state == 0) {
      // Preparing the sermon costs one action point, posted in one group with the flag. A failed
      // check leaves the dialog open.
      if (!sv_CheckActionPoints(me, 1)) continue;
      const uint8_t yes = 1;
      cm_RequestGroupBegin("predigt");
      cm_RequestAddActionPoints(me->PlayerID, -1);
      const int slot = patch_board(board, BOARD_PREPARED, 1, &yes);
      cm_RequestGroupEnd("predigt");
      lc_Await(slot);
    } else if (service->State < 1 && state == 1) {
      s_church = g;
      PersonFilter f{};
      f.Conditions = 0x400;
      f.OccupantMode = 6;
      ob_ChoosePerson(&f, 5562, 0, choose_target);
      s_church = nullptr;
    } else if (service->State < 1 && state == 2) {
      // Withdraws the choice but leaves the prepared flag alone, so the board returns to stage 1
      // and choosing again costs no further point.
      const int32_t none = -1;
      const uint8_t no = NO_TOPIC;
      patch_board(board, BOARD_TARGET, 4, &none);
      patch_board(board, BOARD_TOPIC1, 1, &no);
      lc_Await(patch_board(board, BOARD_TOPIC2, 1, &no));
    }
    // Draws again after a click even if the stage is the same, as when the choice of a person was
    // cancelled.
    shown = -1;
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ rooms

namespace {

// The nave offers confession and donation only if the house really holds the object for it and the
// player is not its occupant.
bool confession_here(GebaeudeInst* g) { return is_visitor(g) && holds(g, PROT_CONFESSIONAL); }
bool donation_here(GebaeudeInst* g) { return is_visitor(g) && holds(g, PROT_DONATION_BOX); }
bool priest_or_visitor(GebaeudeInst* g) { return is_priest(g) || is_visitor(g); }
// Needs a priest in the house besides the missing access, as there is nobody to confess to
// otherwise.
bool not_priest(GebaeudeInst* g) { return !is_priest(g) && priest_of(g); }
bool manages(GebaeudeInst*) { return (lc_Access() & WORK) != 0; }

// The nave's click order is confession, donation, baptism.
const lc_RoomContact kNave[] = {
    {"contact_PREDIGT", 5541, 22, is_priest, [](GebaeudeInst* g, ObjektInst*) { lc_KirchePredigt(g); }},
    {"ob_KIRCHE_BEICHTSTUHLRAUM", 5526, 22, confession_here, [](GebaeudeInst* g, ObjektInst*) { lc_KircheBeichte(g); }},
    {"ob_SPENDENKAESTCHEN", 5533, 22, donation_here, [](GebaeudeInst* g, ObjektInst*) { lc_KircheSpende(g); }},
    {"ob_WEIHWASSERBECKEN", 5517, 22, priest_or_visitor, [](GebaeudeInst* g, ObjektInst*) { lc_KircheTaufe(g); }},
};
// Neither entry has a condition, so the priest too may look at the ranking and buy indulgence.
const lc_RoomContact kIndulgence[] = {
    {"contact_TOP5", 5506, 22, nullptr, [](GebaeudeInst*, ObjektInst*) { lc_KircheTop5(); }},
    {"contact_ABLASS", 5495, 22, nullptr, [](GebaeudeInst* g, ObjektInst*) { lc_KircheAblass(g); }},
};
const lc_RoomContact kConfessional[] = {
    {"contact_BEICHTE", 5526, 22, not_priest, [](GebaeudeInst* g, ObjektInst*) { lc_KircheBeichte(g); }},
};
const lc_RoomContact kScriptorium[] = {
    {"contact_PRODUKTION_SCHREIBEN", 7058, 19, manages, [](GebaeudeInst* g, ObjektInst*) { lc_HandleProduktion(g); }},
    {"contact_LAGER", 7000, 14, manages, [](GebaeudeInst* g, ObjektInst*) { ob_LagerOptionen(g); }},
    {"contact_TRANSPORT", 7004, 21, manages, [](GebaeudeInst* g, ObjektInst*) { ob_HandelEinkauf(g); }},
    {"ob_PERSONALBUCH", 2251, 12, manages, [](GebaeudeInst* g, ObjektInst*) { buch_Personalbuch(g, "ob_PERSONALBUCH"); }},
    {"ob_MEISTERBRIEF", 2369, 12, manages, [](GebaeudeInst* g, ObjektInst*) { ob_Meisterbrief(g); }},
};

// The developers' key opens the confession when nothing was clicked.
void nave_keys(GebaeudeInst* g, ObjektInst*) {
  // This path skips confession_here, so lc_KircheBeichte can meet the priest confessing to himself
  // and must handle that case.
  if (main_GodMode && di_Key == 0x30 && !sv_ClickedObject) lc_KircheBeichte(g);
}
// Passed as the scriptorium's step function, next to its table, to serve the purchase contact that
// the table does not list.
void scriptorium_step(GebaeudeInst* g, ObjektInst*) { lc_HandleEinkaufContact(g); }

}  // namespace

void lc_HandleKirchenschiff(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  // The count is given by hand and must match the table: an entry added to kNave is not reached
  // until the 4 is raised. The same holds for the rooms below.
  lc_RunRoom(g, room, lc_HandleKirchenschiff, kNave, 4, nave_keys);
}
void lc_HandleKircheAblassraum(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleKircheAblassraum, kIndulgence, 2);
}
void lc_HandleKircheBeichtstuhl(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleKircheBeichtstuhl, kConfessional, 1);
}
void lc_HandleKircheSchreibstube(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // The five contacts are those of a workshop: production, store, trade, staff book and master's
  // certificate, all open to whoever has the WORK access.
  lc_RunRoom(g, room, lc_HandleKircheSchreibstube, kScriptorium, 5, scriptorium_step);
}
