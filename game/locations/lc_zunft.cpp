// The Zunft house's rooms: the hall of the level-2 privilege (unrest in a
// rival's workshop), the parlour of the level-1 privilege (the trade's
// prices), and the chamber with the treasury and the level-3 privilege.
// The privileges' checks and effects are the offices' own; these are the
// dialogs around them.
#include "lc_zunft.h"

#include <cstring>

#include "amt.h"
#include "amt_zunftpriv.h"
#include "cm.h"
#include "d2_ui.h"
#include "di.h"
#include "gm.h"
#include "lc.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "ob_amt.h"
#include "ob_filter.h"
#include "ob_landkarte.h"
#include "ob_need_map.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_master.h"

namespace {

enum {
  PROT_TREASURY = 322, TXT_CURRENCY = 2151, TXT_USED = 4770,
  // The points are named in the dialog texts and in the check for missing points; the requests
  // sent to the offices do not carry them.
  POINTS_1 = 3, POINTS_2 = 5, POINTS_3 = 8,
  LEAST_PAYMENT = 1600, GROUPS = 7, BANK_GROUPS = 1350,
  MASK_LEVEL2 = 0x7D4190, KIND_LEVEL = 6, CONDITIONS_LEVEL3 = 0xC00,
};

// These three do nothing themselves. The work of the treasury and level-1 dialogs is in the bodies
// of their MASTER loops, and dialog_loop only fills the place of the loop function in lc_AskForm.
void dialog_loop() {}
void kasse_loop() {}
void level1_loop() {}

// The name text of a person's Zunft office (the other sex's from 560 on).
int office_text(const PlayerRecord* p) { return (p->Sex ? 560 : 525) + p->Zunft; }

// Each coin takes two text numbers, so coin 3 has its text at 2157.
int currency_text() { return TXT_CURRENCY + 2 * gm_GetTownCoin(gm_CurrentTown); }

ObjektInst* treasury_in(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(PROT_TREASURY), GM_OK_DEEP) : nullptr;
}

// A control that was not opened is -1, and so may be the hovered object; the first test keeps the
// two from matching.
bool clicked(int object) { return object >= 0 && d2_Clicked != -1 && d2_HoverObject == object; }

// The contacts of this visit: once shown, a contact stays for the visit.
bool s_shown[3];
// The indices are 0 for level 2, 1 for level 1 and 2 for level 3. Each room's handler clears its
// own on entry.
bool sticky(int k, bool now) { return s_shown[k] = s_shown[k] || now; }

}  // namespace

// ------------------------------------------------------------ rules

int lc_ZunftAmtVonTyp(int type) { return type >= 23 && type <= 26 ? 30 + (type - 23) : 0; }

bool lc_ZunftMeister(const PlayerRecord* p, const GebaeudeInst* house) {
  if (!p || !house || !house->Prot) return false;
  // Building types 23 to 26 belong to offices 30 to 33, so a house of type 25 has the holder of
  // office 32 as its master.
  const int office = lc_ZunftAmtVonTyp(gm_GebTyp(house));
  // The test for a nonzero office is needed: otherwise a person with Zunft 0 would pass as master
  // of any building that is no Zunft house.
  return office && p->Zunft == office;
}

// These numbers are also the headings of the level-3 dialogs. Zero means that the office has no
// level-3 privilege, which keeps the contact hidden.
int lc_ZunftLevel3Text(int office) {
  switch (office) {
    case 30: return 4760;
    case 31: case 33: return 4742;
    case 32: return 4752;
    default: return 0;
  }
}

int32_t lc_ZunftKassenstand(GebaeudeInst* house) {
  ObjektInst* t = treasury_in(house);
  return t ? gm_GetListMoney(gm_ListOf(t)) : 0;
}

// Turns the result of a privilege check into go or stop. Only 1 starts the dialog; -1 and -2 first
// tell the player why not, and any other value stops without a word.
int lc_ZunftStart(int check, int points) {
  if (check == -1) {
    sv_MessageBox(TXT_USED, 1);
    return 0;
  }
  if (check == -2) {
    sv_CheckActionPoints(lc_Me(), points);
    return 0;
  }
  return check == 1 ? 1 : 0;
}

// ------------------------------------------------------------ treasury

void lc_ZunftKasse(GebaeudeInst* house) {
  PlayerRecord* me = lc_Me();
  ObjektInst* treasury = treasury_in(house);
  if (!me || !treasury) return;
  const int form = lc_OpenForm("locations\\zunfthaus\\orveknkasse", "lc_ZunftKasse");
  if (form < 0) return;
  const int town = gm_CurrentTown;
  d2_SetForm(form, 1);
  io_Text(5682, lc_ZunftKassenstand(house));
  int slider = -1, first = -1;
  // Every visitor sees the balance, but only the master gets the payment line and the slider. For
  // others, first and slider stay -1, which switches off the tests in the loop.
  if (lc_ZunftMeister(me, house)) {
    // A master short of the least payment keeps the range; the checked move
    // refuses what he does not carry.
    const int lo = gm_FromTownCurrency(LEAST_PAYMENT, town);
    const int hi = gm_FromTownCurrency(gm_GetPlayerCash(me), town);
    // Keeps the range from being empty: with a least payment of 10 and only 4 in cash, it runs
    // from 10 to 11.
    const int top = hi > lo ? hi : lo + 1;
    const int win = d2_GetFormWindow(form, 1);
    // The text brings two clickable objects: the one at first pays, the one at first + 1 closes.
    first = io_Text(5683, currency_text());
    if (win >= 0) {
      slider = d2_OpenSlider(d2_Windows[win].width / 2 - 100, 92, 200, lo, top, 1090, D2_SL_FIELD, win);
      if (slider >= 0) d2_SetValue(slider, lo, top, lo);
    }
  }
  int32_t amount = 0;
  bool pay = false;
  while (MASTER(kasse_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      // Setting this ends the loop only when MASTER is asked again, hence the continue.
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1) continue;
    if (first >= 0 && d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, 1, first + 1)) {
      sv_MasterLeave = 1;
      continue;
    }
    const bool pay_button = first >= 0 && d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, 1, first);
    if (slider >= 0 && (pay_button || d2_Clicked == D2_ID_OK)) {
      // The slider counts in the town's currency, so its value is converted back to stored money.
      // It must be read here, before the form is closed.
      amount = gm_ToTownCurrency(static_cast<int32_t>(d2_GetValue(slider)), town);
      pay = true;
      sv_MasterLeave = 1;
    }
  }
  d2_CloseForm(form);
  // The cash is checked at this point because the slider's range can reach beyond what the player
  // carries.
  if (pay && amount > 0 && sv_CheckCash(me, amount, town))
    cm_RequestMoveWare(treasury->ObjID, me->PlayerID, town, amount);
  sv_RestoreCamera();
}

// ------------------------------------------------------------ level 1

void lc_ZunftLevel1(GebaeudeInst*) {
  PlayerRecord* me = lc_Me();
  if (!me || !lc_ZunftStart(amt_CheckZunftLevel1(me), POINTS_1)) return;
  const int form = lc_OpenForm("LOCATIONS\\ZUNFTHAUS\\LEVEL1", "lc_ZunftLevel1");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(4703);
  // Four buttons in the upper row and three below, shifted by half a step. The anchor less 40 and
  // 70 is the button's corner, so the first one stands at 24, 10.
  static const int kAnchor[GROUPS][2] = {{64, 80}, {192, 80}, {320, 80}, {448, 80}, {128, 184}, {256, 184}, {384, 184}};
  int buttons[GROUPS];
  const int win2 = d2_GetFormWindow(form, 2);
  for (int i = 0; i < GROUPS; ++i)
    buttons[i] = win2 >= 0 ? d2_OpenButton(kAnchor[i][0] - 40, kAnchor[i][1] - 70, BANK_GROUPS + i, "", win2) : -1;
  int selected = 0;
  // The chosen trade's button is drawn lit.
  auto mark = [&] {
    for (int i = 0; i < GROUPS; ++i)
      if (buttons[i] >= 0) d2_Objects[buttons[i]].highlight = i == selected ? 1 : 0;
  };
  // Called again after each choice, so that the text names the selected trade: 4709 for the first,
  // 4715 for the seventh.
  auto describe = [&] {
    d2_SetForm(form, 3);
    io_Text("$C");
    io_Text(4704, office_text(me), int(POINTS_1), 4709 + selected);
  };
  describe();
  d2_SetForm(form, 4);
  const int raise = io_Text(4705), lower = io_Text(4706), close = io_Text(4707);
  // Turns an index returned by io_Text into the object in window 4; a missing text gives -1, which
  // clicked refuses.
  auto in4 = [&](int index) { return index >= 0 ? d2_GetWindowObject(form, 4, index) : -1; };
  // Stays 0 when the player closes or cancels, and then no request is made.
  int direction = 0;
  while (MASTER(level1_loop, MF_SET_PANEL)) {
    mark();
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1) continue;
    for (int i = 0; i < GROUPS; ++i)
      if (i != selected && clicked(buttons[i])) {
        selected = i;
        describe();
      }
    if (clicked(in4(raise))) direction = 1;
    else if (clicked(in4(lower))) direction = -1;
    // Raising or lowering ends the dialog at once and applies to the trade selected at that
    // moment.
    if (direction || clicked(in4(close))) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  if (direction) {
    ZunftLevel1Request r{};
    r.mode = 3;
    // The request counts groups from 1, the buttons from 0.
    r.group = selected + 1;
    r.direction = direction;
    amt_ExecZunftLevel1(me, &r);
  }
  sv_RestoreCamera();
}

// ------------------------------------------------------------ level 2

int lc_ZunftLevel2Ziel(GebaeudeInst* b) {
  PlayerRecord* me = lc_Me();
  if (!me || !b) return 0;
  const int32_t price = lc_ZunftLevel2Preis(gm_GetPlayerWealth(me->Slot));
  // A player short of the price gets no dialog here. The cash is checked again after the
  // confirmation, as the game runs on while the question is open.
  if (gm_GetPlayerCash(me) < price) return 0;
  const int form = lc_OpenForm("LOCATIONS\\ZUNFTHAUS\\LEVEL2", "lc_ZunftLevel2Ziel");
  if (form < 0) return 0;
  d2_SetForm(form, 1);
  io_Text(4731);
  const int holder = b->Occupant != GM_NO_SLOT ? b->Occupant : -1;
  const int first = io_Text(4732, office_text(me), int(POINTS_2), price, holder, static_cast<const void*>(b));
  // Only 1 is a confirmation. On any other answer the function returns before sv_MasterLeave is
  // set, so the chooser is not told to end.
  if (lc_AskForm(form, dialog_loop, 1, first, 2) != 1) return 0;
  if (!sv_CheckCash(me, price, gm_CurrentTown)) return 0;
  ZunftLevel2Request r{};
  r.mode = 2;
  r.building = b->GebID;
  r.money = price;
  const int done = amt_ExecZunftLevel2(me, &r);
  // The chooser ends with the dialog.
  sv_MasterLeave = 1;
  return done;
}

namespace {
// The map chooser takes a callback without a result, so the result is dropped here.
void level2_target(GebaeudeInst* b) { lc_ZunftLevel2Ziel(b); }
}  // namespace

void lc_ZunftLevel2(GebaeudeInst*) {
  PlayerRecord* me = lc_Me();
  if (!me || !lc_ZunftStart(amt_CheckZunftLevel2(me), POINTS_2)) return;
  PersonFilter f{};
  f.TypeMask = MASK_LEVEL2;
  f.OccupantMode = KIND_LEVEL;
  // The map calls level2_target with the chosen building, and the price, question and request all
  // follow from there.
  ob_ChooseOnLandkarte(OB_LK_BUILDING, &f, 4731, level2_target, 0);
  sv_RestoreCamera();
}

// ------------------------------------------------------------ level 3

namespace {

// The level-3 question with its text and its confirmation; 1 on confirm.
template <class... A>
bool ask_level3(int head, int text, A... a) {
  const int form = lc_OpenForm("LOCATIONS\\ZUNFTHAUS\\LEVEL3", "lc_ZunftLevel3");
  if (form < 0) return false;
  d2_SetForm(form, 1);
  io_Text(head);
  // The arguments go on to io_Text unchanged, so their order and number must suit the text given
  // by the caller.
  const int first = io_Text(text, a...);
  return lc_AskForm(form, dialog_loop, 1, first, 2) == 1;
}

void group_move(int group, int head, int text) {
  PlayerRecord* me = lc_Me();
  // Accepts groups 1 to 6 only, which give the texts 4736 to 4741 below.
  if (!me || group < 1 || group > 6) return;
  if (!ask_level3(head, text, office_text(me), int(POINTS_3), 4735 + group)) return;
  // The first field is the mode and the second its target: an office group here, a PlayerID in
  // lc_ZunftLevel3Person.
  ZunftLevel3Request r{4, group};
  amt_ExecZunftLevel3(me, &r);
  // The office list ends with the dialog.
  sv_MasterLeave = 1;
}

int person_check(PlayerRecord* p, GebaeudeInst*) { return lc_ZunftLevel3Person(p); }

}  // namespace

int lc_ZunftLevel3Person(PlayerRecord* chosen) {
  PlayerRecord* me = lc_Me();
  if (!me || !chosen) return 0;
  // The text takes the person's slot, while the request below takes the PlayerID.
  if (!ask_level3(4760, 4763, office_text(me), int(POINTS_3), int(chosen->Slot))) return 0;
  ZunftLevel3Request r{1, chosen->PlayerID};
  const int done = amt_ExecZunftLevel3(me, &r);
  // The person cards and the group wheel end with the dialog.
  sv_MasterLeave = 2;
  return done != 0 ? 1 : 0;
}

// The office list hands over nothing but the group, so each pair of heading and question needs a
// callback of its own.
void lc_ZunftLevel3Gruppe(int group) { group_move(group, 4742, 4745); }
void lc_ZunftLevel3Gruppe2(int group) { group_move(group, 4752, 4755); }

void lc_ZunftLevel3() {
  PlayerRecord* me = lc_Me();
  if (!me || !lc_ZunftStart(amt_CheckZunftLevel3(me), POINTS_3)) return;
  // Office 30 picks a single person; offices 31, 32 and 33 pick a group from the office list, with
  // 32 using its own texts.
  switch (me->Zunft) {
    case 30: {
      PersonFilter f{};
      f.Conditions = CONDITIONS_LEVEL3;
      f.OccupantMode = KIND_LEVEL;
      ob_ChoosePerson(&f, 4762, 0, person_check);
      break;
    }
    case 31: case 33: ob_AmtList(lc_ZunftLevel3Gruppe, 4744); break;
    case 32: ob_AmtList(lc_ZunftLevel3Gruppe2, 4754); break;
    default: break;
  }
  sv_RestoreCamera();
}

// ------------------------------------------------------------ rooms

namespace {

// Any nonzero check shows the contact, including -1 and -2. The player can then click it and learn
// from lc_ZunftStart why the privilege is refused.
bool level2_shown(GebaeudeInst*) { return sticky(0, amt_CheckZunftLevel2(lc_Me()) != 0); }
bool level1_shown(GebaeudeInst*) { return sticky(1, amt_CheckZunftLevel1(lc_Me()) != 0); }
bool level3_shown(GebaeudeInst*) {
  PlayerRecord* me = lc_Me();
  // Without a level-3 text for the office the check is not even made, so the contact does not
  // appear for other persons.
  return sticky(2, me && lc_ZunftLevel3Text(me->Zunft) && amt_CheckZunftLevel3(me) != 0);
}

const lc_RoomContact kHall[] = {
    {"contact_ZUNFTLEVEL2", 4729, 22, level2_shown, [](GebaeudeInst* g, ObjektInst*) { lc_ZunftLevel2(g); }},
};
const lc_RoomContact kParlour[] = {
    {"contact_ZUNFTLEVEL1", 4701, 22, level1_shown, [](GebaeudeInst* g, ObjektInst*) { lc_ZunftLevel1(g); }},
};

}  // namespace

void lc_HandleZunfthausLevel2(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  // Cleared only on a real entry, after the test for a null building, so contacts already shown
  // survive the loop's own calls.
  s_shown[0] = false;
  lc_RunRoom(g, room, lc_HandleZunfthausLevel2, kHall, 1);
}
void lc_HandleZunfthausLevel1(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  s_shown[1] = false;
  lc_RunRoom(g, room, lc_HandleZunfthausLevel1, kParlour, 1);
}
void lc_HandleZunfthausKasse(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  s_shown[2] = false;
  // The level-3 contact's words are those of the player's office.
  PlayerRecord* me = lc_Me();
  // The fallback 4760 in the table only fills the field: with no text for the office, level3_shown
  // keeps the contact hidden.
  const int level3 = me ? lc_ZunftLevel3Text(me->Zunft) : 0;
  // Built on each visit because the text depends on the player's office. The table lives on the
  // stack, which is enough while lc_RunRoom runs. The count passed there must match its entries.
  const lc_RoomContact chamber[] = {
      {"ob_ZUNFTKASSE", 5681, 22, nullptr, [](GebaeudeInst* h, ObjektInst*) { lc_ZunftKasse(h); }},
      {"contact_ZUNFTLEVEL3", level3 ? level3 : 4760, 22, level3_shown, [](GebaeudeInst*, ObjektInst*) { lc_ZunftLevel3(); }},
  };
  lc_RunRoom(g, room, lc_HandleZunfthausKasse, chamber, 2);
}
