// The privilege dialogs that act on other persons: blackmail, insult,
// intimidation, charm, hatred, peace, interrogation and the charges. Each
// has the player's dialog and the direct path of a computer player. Their
// chances are drawn from this machine's generator and only the outcome goes
// out, as one command group after the points and money checks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "ai_decide.h"
#include "am.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_briefe.h"
#include "ob_card.h"
#include "ob_filter.h"
#include "ob_parchment.h"
#include "ob_person.h"
#include "ob_priv.h"
#include "ob_priv_rules.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "tb.h"

namespace {
// Lets one person use a privilege against others. On the player's side a chooser or a list of
// offenders supplies the target, and a parchment confirms the deed; insult, fear and charm do this
// inside the chooser's callback. On the direct path the targets come as ids in the request and
// pass through by_id. Both sides then post the same kind of command group, mostly through a shared
// post function. Charges take a longer way, from the offender list over the evidence form to a
// trial action that carries judge, jurors and prosecutor.
constexpr int KIND_HUMAN = 6, KIND_REMOTE = 7;
constexpr int TXT_NO_OFFENDER = 6489, TXT_TOO_FEW = 6490, TXT_BLOCKED = 6491, TXT_BLACKMAIL_LIST = 6494,
              TXT_BLACKMAIL_ASK = 6496, TXT_BLACKMAIL_ODDS = 6497, TXT_BLACKMAIL_FAILED = 6498,
              TXT_BLACKMAIL_DONE = 6499;
constexpr int TXT_FEAR_TITLE = 6506, TXT_FEAR_ASK = 6507, TXT_FEAR_DONE = 6508;
constexpr int TXT_INSULT_TITLE = 6511, TXT_INSULT_ASK = 6512, TXT_HIM = 6513, TXT_HER = 6514,
              TXT_INSULT_DONE = 6515, TXT_INSULT_GRAVE = 6518, TXT_INSULT_FOUL = 6527, TXT_INSULT_AGAIN = 6536;
constexpr int TXT_CHARM_TITLE_M = 6584, TXT_CHARM_TITLE_F = 6585, TXT_CHARM_SAME = 6586, TXT_MEN = 6587,
              TXT_WOMEN = 6588, TXT_CHARM_ASK = 6589, TXT_CHARM_DONE = 6590;
constexpr int TXT_HATE_FIRST = 6616, TXT_HATE_SECOND = 6617, TXT_HATE_ASK = 6618, TXT_HATE_DONE = 6619,
              TXT_HATE_TOLD = 6620;
constexpr int TXT_USED = 6377, TXT_ASK_TITLE = 6624, TXT_ASK_OFFER = 6625, TXT_ASK_DONE = 6626, TXT_ASK_TOLD = 6627;
constexpr int TXT_PEACE_FIRST = 6637, TXT_PEACE_SECOND = 6638, TXT_PEACE_ASK = 6639, TXT_PEACE_DONE = 6640,
              TXT_PEACE_TOLD = 6641;
constexpr int TXT_EVIDENCE = 4955, TXT_NO_EVIDENCE = 4957, TXT_CHARGE = 4961, TXT_CHARGE_OFF = 4962,
              TXT_ONE_CASE = 4964, TXT_CASES = 4965, TXT_HIDDEN = 4966;
constexpr int PRIV_HIDDEN_CRIMES = 22, LAW_INSULT = 4, WIT = 4;
constexpr int BLACKMAIL_POINTS = 2, BLACKMAIL_CRIMES = 3, BLACKMAIL_HOURS = 96, BLACKMAIL_DRAWS = 8;
constexpr int INSULT_POINTS = 2, FEAR_POINTS = 2, HATE_POINTS = 4, ASK_POINTS = 2, ASK_TARGET_POINTS = 3,
              PEACE_POINTS = 3, CHARM_MAX = 5;
// OFFICE_JUDGE and KIND_JUDGE share the number 13 but belong to different fields: the first is
// compared with Amt, the second with Kind.
constexpr int OFFICE_JUDGE = 13, OFFICE_PROSECUTOR = 17, KIND_JUDGE = 13, PROT_COURT = 15;
// Kept in Flags456 of the office holder, not of the person interrogated.
constexpr uint32_t F_INTERROGATED = 0x8000;
constexpr int k_flags = offsetof(PlayerRecord, Flags456);

// The current player's record, or null when the index is out of range or the slot is empty. The
// chooser callbacks need it because they are handed only the target.
PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}
// Turns an id from a request into a person who can be acted on: -1, an unknown id, an empty slot
// and a dead person all give null.
PlayerRecord* by_id(int32_t id) {
  PlayerRecord* q = id == -1 ? nullptr : gm_GetPlayerById(id);
  return q && q->Slot != GM_NO_SLOT && q->Alive ? q : nullptr;
}
PlayerRecord* office_holder(PlayerRecord* p, const PrivRequest* r) {
  return r->mode == PRV_USE_VICTIM && r->victim ? r->victim : p;
}
bool player_kind(const PlayerRecord* p) { return p->Kind == KIND_HUMAN || p->Kind == KIND_REMOTE; }
int slot(const PlayerRecord* p) { return static_cast<int>(p->Slot); }

void no_redraw() {}
int offer(const char* form, const char* text, int32_t lo, int32_t hi, int32_t* amount, const char* who) {
  const ObParchment pr{form, 1, text, 0, -1, no_redraw, who, lo, hi, amount};
  return ob_ShowParchment(&pr);
}
void message(const char* text) { sv_MessageBox(reinterpret_cast<intptr_t>(text), 0); }

// The filter shared by the choosers here. Each entry of Excluded starts as 0xFFFF, which stands
// for no slot; choose_two puts a real slot into the first one.
PersonFilter adults() {
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.Conditions = OB_F_ADULT;
  f.OccupantMode = 6;
  f.TypeMask = 0x07FDFBB6;
  for (uint16_t& e : f.Excluded) e = 0xFFFF;
  return f;
}
// The title is either a text number or a pointer to a finished string, both carried in an
// intptr_t. A check may be null, and then the chooser runs without a callback.
PlayerRecord* choose(intptr_t title, ob_PersonCheckFn check) {
  const PersonFilter f = adults();
  return ob_PersonChooser(&f, title, OB_TAB_NONE, check);
}

// Sends a message box to a person of kind 6 or 7; for a null person or another kind nothing is
// sent.
void tell(const PlayerRecord* to, const char* text) {
  if (to && player_kind(to)) he_MessageBox(to->PlayerID, -1, text, 0, he_MessageIcon, "_NACHRICHTEN_HS_20");
}

// Builds the action common to blackmail, insult and intimidation. Owner and Target both name the
// acting person; the one acted on stands only in Daten, at byte 4. The rest of Daten is zero and
// free from byte 8 on, where the insult puts its texts.
HandlungRequest person_action(int type, const PlayerRecord* by, const PlayerRecord* on) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = static_cast<uint8_t>(type);
  r.Owner = by->PlayerID;
  r.Target = by->PlayerID;
  r.Start = gm_Now;
  r.Flags = 2;
  he_SetI32(r.Daten, 0, by->PlayerID);
  he_SetI32(r.Daten, 4, on->PlayerID);
  return r;
}

// The number of the offender's crimes the user holds evidence of.
int evidence_count(const PlayerRecord* user, const PlayerRecord* offender) {
  int32_t ids[GS_LIST];
  const int n = gs_ListBeweisIds(offender->PlayerID, ids, user->Slot);
  // Counts the crimes whatever their state, and a negative answer of the list call becomes 0. The
  // odds of a blackmail rest on this number, the right to try it on open_with_evidence.
  return n > 0 ? n : 0;
}
// The offender's crimes in state 1 among those the user holds evidence of.
int open_with_evidence(const PlayerRecord* user, const PlayerRecord* offender) {
  int32_t ids[GS_LIST];
  const int n = gs_ListBeweisIds(offender->PlayerID, ids, user->Slot);
  int open = 0;
  // Bounded by the array as well as by n, so a count above GS_LIST cannot read past ids. An id
  // without a matching crime is passed over.
  for (int i = 0; i < n && i < GS_LIST; i++) {
    const int at = gs_FindStraftatIndex(ids[i]);
    if (at >= 0 && gs_Straftaten[at].state == 1) open++;
  }
  return open;
}

// The blackmail: on success a blackmail action of the user over the
// offender, on failure the offender's anger and the user's points.
// The computer's direct path takes no points on a failure.
bool post_blackmail(PlayerRecord* user, PlayerRecord* offender, bool succeeds, int* slot_out, bool points = true) {
  // The slot stays -1 on a failure, since no action is created then; ob_PrivAwait answers such a
  // slot at once with CM_FAILED.
  cm_RequestGroupBegin("erpressung");
  int at = -1;
  if (succeeds) {
    // No points are posted in this branch; the group holds nothing but the action.
    HandlungRequest h = person_action(HE_ERPRESSUNG, user, offender);
    at = cm_RequestCreateHE(&h);
  } else {
    // The offender's opinion of the user: the command changes the first
    // person's opinion of the second.
    cm_RequestChangeOpinion(offender->PlayerID, user->PlayerID, -26, 1);
    if (points) cm_RequestAddActionPoints(user->PlayerID, -BLACKMAIL_POINTS);
  }
  cm_RequestGroupEnd("erpressung");
  if (slot_out) *slot_out = at;
  return true;
}

// ----------------------------------------------------- offender lists
// The offenders the user holds evidence against, as portrait cards in
// window 2 of the form; a click calls pick, whose answer 1 ends the list.
typedef int (*PickFn)(PlayerRecord* user, PlayerRecord* offender);
void list_loop() {}
int offender_list(PlayerRecord* user, const char* form_name, int title, int none_text, PickFn pick) {
  const int form = d2_LoadForm(0, 0, form_name);
  if (form <= 0) {
    err_Messagef("ob_PrivErpressung(): the form \"%s\" cannot be loaded", form_name);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(title);
  // Three parallel arrays: entry i of each belongs to the same offender. counts is printed first
  // and open in brackets behind it.
  int32_t offenders[GS_LIST];
  int counts[GS_LIST], open[GS_LIST];
  const int n = gs_ListCases(offenders, counts, open, user->Slot);
  PortraitCard cards[GS_LIST];
  d2_SetForm(form, 2);
  const int win = d2_GetFormWindow(form, 2);
  if (n <= 0) io_Text(none_text, slot(user));
  for (int i = 0; i < n && i < GS_LIST && win >= 0; i++) {
    ob_ClearPortraitCard(&cards[i]);
    cards[i].person = gm_GetPlayerById(offenders[i]);
    cards[i].clickable = 1;
    ob_FillPortraitCard(&cards[i]);
    // Cards stand 105 apart: 10, 115, 220. A fourth one would start at 325, and from that number
    // on the title buttons are created.
    const int y = 10 + 105 * i;
    ob_DrawPortraitCard(50, y, 69, &cards[i], 1);
    char line[256];
    // The last argument is a text number, not a string. One case with one open gives "1 (1)" and
    // text 4964; three with two open give "3 (2)" and text 4965.
    io_TextToBuffer(line, "%i (%i) %s", counts[i], open[i], counts[i] == 1 ? TXT_ONE_CASE : TXT_CASES);
    ob_TextRight(line, d2_Windows[win].width - 15, y + 45, 200, 68);
  }
  if (n > 3) d2_CreateTitleButtons(-1, -1, d2_GetFormWindow(form, 3), win, d2_BankMisc);
  int result = 0;
  // Runs until sv_MasterLeave is set, by a right click or by a pick that succeeded. A pick that
  // answers 0 leaves the list standing, so the user can try another offender.
  while (MASTER(list_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    // A click counts only while an object lies under the pointer; its number is then matched with
    // the frame of each card.
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < n && i < GS_LIST; i++)
      if (cards[i].frame >= 0 && cards[i].frame == d2_HoverObject && cards[i].person &&
          pick(user, const_cast<PlayerRecord*>(cards[i].person))) {
        result = 1;
        sv_MasterLeave = 1;
      }
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
  return result;
}

// The confirmation of a blackmail; 1 when it came about.
int blackmail_confirm(PlayerRecord* user, PlayerRecord* offender) {
  char text[1024], odds[512];
  io_TextToBuffer(text, TXT_BLACKMAIL_ASK, slot(offender), slot(offender), slot(offender), slot(offender),
                  BLACKMAIL_POINTS);
  io_TextToBuffer(odds, TXT_BLACKMAIL_ODDS);
  // The bound leaves room for the terminator, so a long text is cut off and cannot run past the
  // buffer.
  strncat(text, odds, sizeof text - strlen(text) - 1);
  if (!offer("privillegien\\erpressung2", text, 0, 0, nullptr, "ob_PrivErpressungWahl()")) return 0;
  // The draw runs from 0 to 7. With 3 pieces of evidence the draws 0 to 3 succeed, which is 4 in
  // 8; from 7 on it succeeds every time. blackmail_pick demands three open crimes, so from the
  // list the chance is at least one half.
  const bool succeeds = evidence_count(user, offender) >= LocalRandomInt(BLACKMAIL_DRAWS);
  int at = -1;
  post_blackmail(user, offender, succeeds, &at);
  if (!succeeds) {
    io_TextToBuffer(text, TXT_BLACKMAIL_FAILED, slot(offender));
    message(text);
    return 0;
  }
  ob_PrivAwait(at, OB_PRV_WAIT_MS);
  // Two waits in a row: first for the answer to the request, then for the flag in the user's
  // record. The text with the end time appears only once that flag is seen.
  ob_PrivAwaitFlag(user, PRV_F_BLACKMAILS, OB_PRV_WAIT_MS);
  if (user->Flags456 & PRV_F_BLACKMAILS) {
    GameTime until = gm_Now;
    gm_AddTime(&until, BLACKMAIL_HOURS, 0, 0);
    io_TextToBuffer(text, TXT_BLACKMAIL_DONE, slot(offender), &until);
    message(text);
  }
  return 1;
}

// The gate in front of the confirmation: enough points, an offender not yet marked as blackmailed,
// and at least three open crimes with evidence. Each refusal answers 0, so offender_list goes on.
int blackmail_pick(PlayerRecord* user, PlayerRecord* offender) {
  if (!sv_CheckActionPoints(user, BLACKMAIL_POINTS)) return 0;
  char text[512];
  if (offender->Flags456 & PRV_F_BLACKMAILED) {
    io_TextToBuffer(text, TXT_BLOCKED, slot(offender));
    message(text);
    return 0;
  }
  if (open_with_evidence(user, offender) < BLACKMAIL_CRIMES) {
    io_TextToBuffer(text, TXT_TOO_FEW, slot(offender));
    message(text);
    return 0;
  }
  return ob_PrivErpressungWahl(user, offender);
}

// ----------------------------------------------------- the trial
int g_inquisitor;  // the list was opened by the inquisitor's privilege
int charge_pick(PlayerRecord* user, PlayerRecord* offender);
void details_loop() {}
}  // namespace

int ob_PrivErpressungWahl(PlayerRecord* user, PlayerRecord* offender) {
  if (!user || !offender) return 0;
  return blackmail_confirm(user, offender);
}

// The list answers 146 for a blackmail that came about and 2 otherwise. The direct path goes
// straight to the draw and answers 16 whichever way it falls; its last argument spares the points
// on a failure.
int ob_PrivErpressung(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (player_kind(p)) {
    return offender_list(p, "privillegien\\erpressung", TXT_BLACKMAIL_LIST, TXT_NO_OFFENDER, blackmail_pick) ? 146 : 2;
  }
  PlayerRecord* target = by_id(r->target);
  if (!target) return OB_PRV_NOT_FITTING;
  post_blackmail(p, target, evidence_count(p, target) >= LocalRandomInt(BLACKMAIL_DRAWS), nullptr, false);
  return 16;
}

// ------------------------------------------------------------ insult
int ob_PrivInsultTexts(int draw_grave, int draw_foul, int* grave, int* foul) {
  // Both draws are clamped to 0 to 8 because each group has nine texts in a row: 6518 to 6526 and
  // 6527 to 6535. A draw of 12 for the first group becomes 8 and gives 6526; one more would run
  // into the second group.
  const int g = draw_grave < 0 ? 0 : draw_grave > 8 ? 8 : draw_grave;
  const int f = draw_foul < 0 ? 0 : draw_foul > 8 ? 8 : draw_foul;
  *grave = static_cast<int>(TXT_INSULT_GRAVE) + g;
  *foul = static_cast<int>(TXT_INSULT_FOUL) + f;
  return 1;
}

namespace {
// Draws the two texts, posts the action with the points and returns the action's slot for
// ob_PrivAwait. The out pointers may be null, as on the direct path, which shows no text.
int post_insult(PlayerRecord* by, PlayerRecord* on, int* grave_out, int* foul_out) {
  int grave, foul;
  // Drawn one by one: the order of a call's arguments is each compiler's own.
  const int draw_foul = LocalRandomInt(9);
  ob_PrivInsultTexts(LocalRandomInt(9), draw_foul, &grave, &foul);
  HandlungRequest h = person_action(HE_BELEIDIGUNG, by, on);
  // The text numbers travel as 16-bit values in bytes 8 to 11, behind the two ids. The highest,
  // 6535, fits easily, and memcpy needs no alignment of Daten.
  const int16_t g16 = static_cast<int16_t>(grave), f16 = static_cast<int16_t>(foul);
  memcpy(h.Daten + 8, &g16, 2);
  memcpy(h.Daten + 10, &f16, 2);
  cm_RequestGroupBegin("beleidigung");
  const int at = cm_RequestCreateHE(&h);
  cm_RequestAddActionPoints(by->PlayerID, -INSULT_POINTS);
  cm_RequestGroupEnd("beleidigung");
  if (grave_out) *grave_out = grave;
  if (foul_out) *foul_out = foul;
  return at;
}
}  // namespace

// The chooser's callback for an insult. A target already marked is refused without touching
// sv_MasterLeave, while declining sets it to 2 and a posted insult to 3.
int ob_BeleidigungBrief(PlayerRecord* target, GebaeudeInst*) {
  PlayerRecord* p = me();
  if (!p || !target) return 0;
  char text[1024];
  if (target->Flags456 & PRV_F_NO_INSULT) {
    io_TextToBuffer(text, TXT_INSULT_AGAIN, slot(target));
    message(text);
    return 0;
  }
  io_TextToBuffer(text, TXT_INSULT_ASK, slot(target), INSULT_POINTS, slot(target),
                  target->Sex ? TXT_HER : TXT_HIM, slot(target));
  for (;;) {
    // Built by hand because offer() always passes 0 and -1 in the two places that hold WIT and
    // LAW_INSULT here.
    const ObParchment pr{"misc\\perga_rolle", 1, text, WIT, LAW_INSULT, no_redraw, "ob_BeleidigungBrief()", 0, 0,
                         nullptr};
    if (!ob_ShowParchment(&pr)) {
      sv_MasterLeave = 2;
      return 0;
    }
    if (sv_CheckActionPoints(p, INSULT_POINTS)) break;
  }
  int grave = 0, foul = 0;
  // The wait matters beyond this dialog: ob_PrivBeleidigung reads the target's mark right after
  // the chooser returns.
  ob_PrivAwait(post_insult(p, target, &grave, &foul), OB_PRV_WAIT_MS);
  io_TextToBuffer(text, TXT_INSULT_DONE, grave, slot(target), foul);
  message(text);
  sv_MasterLeave = 3;
  return 1;
}

int ob_PrivBeleidigung(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (player_kind(p)) {
    PlayerRecord* q = choose(TXT_INSULT_TITLE, ob_BeleidigungBrief);
    // Tells a posted insult from a cancelled one by the mark on the chosen person: 129 when
    // PRV_F_NO_INSULT is set by now, 2 when nobody was chosen or the mark is absent.
    return q && (q->Flags456 & PRV_F_NO_INSULT) ? 129 : 2;
  }
  PlayerRecord* target = by_id(r->target);
  if (!target) return OB_PRV_NOT_FITTING;
  post_insult(p, target, nullptr, nullptr);
  return 16;
}

// ------------------------------------------------------ intimidation
int ob_FurchtDialog(PlayerRecord* target, GebaeudeInst*) {
  PlayerRecord* p = me();
  if (!p || !target) return 0;
  char text[1024];
  io_TextToBuffer(text, TXT_FEAR_ASK, slot(target), slot(target), FEAR_POINTS, slot(target));
  for (;;) {
    if (!offer("privillegien\\furcht_einfloessen", text, 0, 0, nullptr, "ob_FurchtDialog()")) {
      sv_MasterLeave = 2;
      return 0;
    }
    if (sv_CheckActionPoints(p, FEAR_POINTS)) break;
  }
  HandlungRequest h = person_action(HE_FURCHT_EINFLOESSEN, p, target);
  cm_RequestGroupBegin("furcht");
  cm_RequestAddActionPoints(p->PlayerID, -FEAR_POINTS);
  cm_RequestCreateHE(&h);
  cm_RequestGroupEnd("furcht");
  GameTime until = gm_Now;
  // The end time shown is worked out here as 24 hours from now; it is not part of the action sent.
  gm_AddTime(&until, 24, 0, 0);
  io_TextToBuffer(text, TXT_FEAR_DONE, &until, slot(target));
  message(text);
  sv_MasterLeave = 4;
  return 1;
}

int ob_PrivFurchtEinfloessen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (player_kind(p)) return choose(TXT_FEAR_TITLE, ob_FurchtDialog) ? 1 : 0;
  PlayerRecord* target = by_id(r->target);
  if (!target) return OB_PRV_NOT_FITTING;
  // The same group as in ob_FurchtDialog, without parchment and closing text.
  HandlungRequest h = person_action(HE_FURCHT_EINFLOESSEN, p, target);
  cm_RequestGroupBegin("furcht");
  cm_RequestAddActionPoints(p->PlayerID, -FEAR_POINTS);
  cm_RequestCreateHE(&h);
  cm_RequestGroupEnd("furcht");
  return 16;
}

// ------------------------------------------------------------- charm
namespace {
void post_charm(PlayerRecord* p, PlayerRecord* target, int n) {
  // The gain depends on the points spent, so it is worked out from n before the group is opened,
  // and the same n is then taken from the charmer.
  const int v = ai_CalcCharmValue(p, target, n);
  cm_RequestGroupBegin("becircen");
  cm_RequestAddActionPoints(p->PlayerID, -n);
  cm_RequestChangeOpinion(target->PlayerID, p->PlayerID, v, 1);   // the target's opinion of the charmer
  cm_RequestGroupEnd("becircen");
}
}  // namespace

int ob_BecircenDialog(PlayerRecord* target, GebaeudeInst*) {
  PlayerRecord* p = me();
  if (!p || !target) return 0;
  char text[1024];
  // Only a target of the other sex is accepted. The refusal leaves sv_MasterLeave alone, and its
  // text names the user's own sex.
  if (target->Sex == p->Sex) {
    char who[256];
    io_TextToBuffer(who, p->Sex ? TXT_WOMEN : TXT_MEN);
    io_TextToBuffer(text, TXT_CHARM_SAME, static_cast<const char*>(who));
    message(text);
    return 0;
  }
  io_TextToBuffer(text, TXT_CHARM_ASK, slot(target), slot(target));
  // Declared outside the loop, so the number chosen last is kept when the parchment returns for
  // lack of points.
  int32_t n = 1;
  for (;;) {
    if (!offer("privillegien\\becircen", text, 1, CHARM_MAX, &n, "ob_BecircenDialog()")) {
      sv_MasterLeave = 2;
      return 0;
    }
    if (n < 1) n = 1;
    if (n > CHARM_MAX) n = CHARM_MAX;
    if (sv_CheckActionPoints(p, n)) break;
  }
  post_charm(p, target, n);
  io_TextToBuffer(text, TXT_CHARM_DONE, slot(target), slot(target));
  message(text);
  sv_MasterLeave = 4;
  return 1;
}

int ob_PrivBecircen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (player_kind(p)) return choose(p->Sex ? TXT_CHARM_TITLE_F : TXT_CHARM_TITLE_M, ob_BecircenDialog) ? 1 : 0;
  const int n = r->param1;
  // The number of points comes from the request and must be 1 to CHARM_MAX and within APLeft;
  // anything else is refused before the target is looked up.
  if (n < 1 || n > CHARM_MAX || p->APLeft < n) return OB_PRV_NOT_FITTING;
  PlayerRecord* target = by_id(r->target);
  if (!target) return OB_PRV_NOT_FITTING;
  post_charm(p, target, n);
  return 16;
}

// ------------------------------------------------------------ hatred
int32_t ob_PrivHatePrice(const PlayerRecord* a, const PlayerRecord* b) {
  // Summed in 64 bits, since two large fortunes together could overflow 32. Fortunes of 3000 and
  // 2000 give 100, a sum of 0 or less gives 0. Conversion for the town is left to the caller.
  const int64_t sum = static_cast<int64_t>(gm_GetPlayerWealth(a->Slot)) + gm_GetPlayerWealth(b->Slot);
  return sum > 0 ? static_cast<int32_t>(sum * 2 / 100) : 0;
}

namespace {
// Posts the hatred for both paths. p pays the points and the price; the opinions changed are those
// of a and b about each other.
void post_hatred(PlayerRecord* p, PlayerRecord* a, PlayerRecord* b, int32_t price) {
  const int r1 = LocalRandomInt(30), r2 = LocalRandomInt(30);
  // Read before the group is opened, because the changes are relative. With an opinion of 20 and a
  // draw of 10 the change is 10 - 20 - 124 = -134, which ends at -114; over all draws the end lies
  // between -124 and -95.
  const int o12 = gm_GetRelation(a->Slot, b->Slot), o21 = gm_GetRelation(b->Slot, a->Slot);
  cm_RequestGroupBegin("hass");
  // Each one's opinion of the other ends at -124 plus the draw: the change
  // goes to the opinion it was measured from.
  cm_RequestChangeOpinion(a->PlayerID, b->PlayerID, r1 - o12 - 124, 1);
  cm_RequestChangeOpinion(b->PlayerID, a->PlayerID, r2 - o21 - 124, 1);
  if (price > 0) cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, price);
  cm_RequestAddActionPoints(p->PlayerID, -HATE_POINTS);
  cm_RequestGroupEnd("hass");
  char text[512];
  // Each side's message names only the other one. p does not appear in it, unlike in the messages
  // of post_peace.
  io_TextToBuffer(text, TXT_HATE_TOLD, slot(b), slot(b));
  tell(a, text);
  io_TextToBuffer(text, TXT_HATE_TOLD, slot(a), slot(a));
  tell(b, text);
}

// Two persons chosen one after the other; false when either is missing.
bool choose_two(int first_title, int second_title, PlayerRecord** a, PlayerRecord** b) {
  *a = choose(first_title, nullptr);
  if (!*a) return false;
  // The second title names the person chosen first, so it is a finished string here and not a text
  // number. It must outlive the chooser call below.
  char title[512];
  io_TextToBuffer(title, second_title, slot(*a));
  PersonFilter f = adults();
  // Keeps the first person out of the second chooser; the comparison at the end also guards
  // against the same one coming back.
  f.Excluded[0] = (*a)->Slot;
  *b = ob_PersonChooser(&f, reinterpret_cast<intptr_t>(title), OB_TAB_NONE, nullptr);
  return *b != nullptr && *b != *a;
}
}  // namespace

int ob_PrivHassErzeugen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (p->Kind == KIND_HUMAN) {
    PlayerRecord *a, *b;
    if (!choose_two(TXT_HATE_FIRST, TXT_HATE_SECOND, &a, &b)) return 0;
    // The price depends on who was chosen, so it can be worked out only after both choices. The
    // same value is offered, checked and posted.
    const int32_t price = gm_FromTownCurrency(ob_PrivHatePrice(a, b), gm_CurrentTown);
    char text[1024];
    io_TextToBuffer(text, TXT_HATE_ASK, HATE_POINTS, price, slot(a), slot(b));
    for (;;) {
      if (!offer("privillegien\\hass_erzeugen", text, 0, 0, nullptr, "ob_PrivHassErzeugen()")) return 0;
      if (sv_CheckActionPoints(p, HATE_POINTS) && sv_CheckCash(p, price, gm_CurrentTown)) break;
    }
    post_hatred(p, a, b, price);
    io_TextToBuffer(text, TXT_HATE_DONE, slot(a), slot(b));
    message(text);
    return 1;
  }
  // The same limit as HATE_POINTS: with 3 points or fewer the privilege is refused.
  if (p->APLeft <= 3) return OB_PRV_REFUSED;
  PlayerRecord *a = by_id(r->target), *b = by_id(r->target2);
  if (!a || !b || a == b) return OB_PRV_REFUSED;
  const int32_t price = gm_FromTownCurrency(ob_PrivHatePrice(a, b), gm_CurrentTown);
  if (gm_GetPlayerWealth(p->Slot) < price) return OB_PRV_REFUSED;
  post_hatred(p, a, b, price);
  return 16;
}

// ------------------------------------------------------ interrogation
namespace {
// Posts the interrogation in one group: 2 points from the user, 3 from the target and the mark on
// the office holder, who may be someone other than p. Returns the slot of the mark, which the
// dialog waits for.
int interrogate(PlayerRecord* p, PrivRequest* r, PlayerRecord* target) {
  cm_RequestGroupBegin("verhoer");
  cm_RequestAddActionPoints(p->PlayerID, -ASK_POINTS);
  cm_RequestAddActionPoints(target->PlayerID, -ASK_TARGET_POINTS);
  const int mark = cm_RequestSetFieldBits(office_holder(p, r)->PlayerID, k_flags, 4,
                                          static_cast<int32_t>(F_INTERROGATED), 0);
  cm_RequestGroupEnd("verhoer");
  char text[512];
  io_TextToBuffer(text, TXT_ASK_TOLD, slot(p), ASK_TARGET_POINTS);
  tell(target, text);
  return mark;
}
}  // namespace

int ob_PrivVerhoer(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  PlayerRecord* holder = office_holder(p, r);
  if (p->Kind == KIND_HUMAN) {
    char text[1024];
    // Checked before the chooser opens, so nobody picks a target for a privilege already used up.
    // The answer is 129, the same as after a completed interrogation.
    if (holder->Flags456 & F_INTERROGATED) {
      io_TextToBuffer(text, TXT_USED);
      message(text);
      return 129;
    }
    PlayerRecord* target = choose(TXT_ASK_TITLE, nullptr);
    if (!target) return 2;
    const int t = slot(target);
    // The texts of language 2 have their placeholders in another order, so the same values are
    // passed in a different sequence. Offer and closing text each need both variants kept in step
    // with the text file.
    if (io_Language == 2) io_TextToBuffer(text, TXT_ASK_OFFER, ASK_POINTS, t, ASK_TARGET_POINTS, t, ASK_POINTS);
    else io_TextToBuffer(text, TXT_ASK_OFFER, ASK_POINTS, t, t, ASK_TARGET_POINTS, ASK_POINTS);
    for (;;) {
      if (!offer("privillegien\\verhoer", text, 0, 0, nullptr, "ob_PrivVerhoer()")) return 2;
      if (sv_CheckActionPoints(p, ASK_POINTS)) break;
    }
    ob_PrivAwait(interrogate(p, r, target), OB_PRV_WAIT_MS);
    if (io_Language == 2) io_TextToBuffer(text, TXT_ASK_DONE, t, ASK_TARGET_POINTS, t, t, ASK_TARGET_POINTS);
    else io_TextToBuffer(text, TXT_ASK_DONE, t, t, ASK_TARGET_POINTS, t, ASK_TARGET_POINTS);
    message(text);
    return 129;
  }
  // The direct path tests points and mark together, since there is no parchment to repeat; the
  // mark is read from the holder and the points from p.
  if (p->APLeft < ASK_POINTS || (holder->Flags456 & F_INTERROGATED)) return OB_PRV_REFUSED;
  PlayerRecord* target = by_id(r->target);
  if (!target) return OB_PRV_NOT_FITTING;
  interrogate(p, r, target);
  return 16;
}

// ------------------------------------------------------------- peace
namespace {
void post_peace(PlayerRecord* p, PlayerRecord* a, PlayerRecord* b) {
  // Each opinion rises by 15 to 54. This is a plain increase, not a fixed end value as in
  // post_hatred, so old enemies may stay hostile: -100 ends between -85 and -46.
  const int up_ab = 15 + LocalRandomInt(40), up_ba = 15 + LocalRandomInt(40);
  cm_RequestGroupBegin("frieden");
  cm_RequestChangeOpinion(b->PlayerID, a->PlayerID, up_ab, 1);
  cm_RequestChangeOpinion(a->PlayerID, b->PlayerID, up_ba, 1);
  cm_RequestAddActionPoints(p->PlayerID, -PEACE_POINTS);
  cm_RequestGroupEnd("frieden");
  char text[512];
  io_TextToBuffer(text, TXT_PEACE_TOLD, slot(b), slot(p));
  tell(a, text);
  io_TextToBuffer(text, TXT_PEACE_TOLD, slot(a), slot(p));
  tell(b, text);
}
}  // namespace

int ob_PrivFriedenStiften(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (p->Kind == KIND_HUMAN) {
    PlayerRecord *a, *b;
    // Leaving either chooser ends the privilege with 0 before anything is posted.
    if (!choose_two(TXT_PEACE_FIRST, TXT_PEACE_SECOND, &a, &b)) return 0;
    char text[1024];
    io_TextToBuffer(text, TXT_PEACE_ASK, PEACE_POINTS, slot(a), slot(b));
    for (;;) {
      if (!offer("privillegien\\frieden_stiften", text, 0, 0, nullptr, "ob_PrivFriedenStiften()")) return 0;
      if (sv_CheckActionPoints(p, PEACE_POINTS)) break;
    }
    post_peace(p, a, b);
    io_TextToBuffer(text, TXT_PEACE_DONE, slot(a), slot(b));
    message(text);
    return 1;
  }
  if (p->APLeft < PEACE_POINTS) return OB_PRV_REFUSED;
  PlayerRecord *a = by_id(r->target), *b = by_id(r->target2);
  // Both ids must name living persons, and two different ones, which choose_two ensures for the
  // dialog.
  if (!a || !b || a == b) return OB_PRV_NOT_FITTING;
  post_peace(p, a, b);
  return 16;
}

// ----------------------------------------------------- charges, trial
int ob_AnklageErstellen(PlayerRecord* accuser, PlayerRecord* accused, int inquisitor) {
  if (!accuser || !accused) return OB_PRV_NOT_FITTING;
  if (!gm_FindFirstGebaeude(1, GM_GK_TYPE, PROT_COURT)) return 0;
  // The two judges of the church, one of each faith; the town judge is the
  // holder of the judge's office.
  int32_t special[2] = {-1, -1}, town_judge = -1, prosecutor = -1;
  // The first match in the table wins for each role. The test of Faith below 2 keeps the index
  // inside special.
  for (const PlayerRecord& q : gm_Players) {
    if (q.Slot == GM_NO_SLOT || !q.Alive) continue;
    if (q.Kind == KIND_JUDGE && q.Faith < 2 && special[q.Faith] == -1) special[q.Faith] = q.PlayerID;
    if (q.Amt == OFFICE_JUDGE && town_judge == -1) town_judge = q.PlayerID;
    if (q.Amt == OFFICE_PROSECUTOR && prosecutor == -1) prosecutor = q.PlayerID;
  }
  int32_t judge;
  // The inquisitor's trial asks for the church judge of the accuser's own faith; the mask keeps
  // the index at 0 or 1. An ordinary charge goes to the town judge, and to a drawn church judge
  // when that office is empty.
  if (inquisitor) judge = special[accuser->Faith & 1];
  else judge = town_judge != -1 ? town_judge : special[LocalRandomInt(2)];
  // The chosen church seat may be vacant, so the other one steps in: with special {-1, 57} and
  // faith 0 the judge becomes 57.
  if (judge == -1) judge = special[0] != -1 ? special[0] : special[1];
  if (judge == -1) return 64;
  // A prosecutor who is himself accuser or accused cannot also hold that role in the trial.
  if (accuser->Amt == OFFICE_PROSECUTOR || accused->Amt == OFFICE_PROSECUTOR) prosecutor = -1;
  const PlayerRecord* judge_rec = gm_GetPlayerById(judge);
  const PlayerRecord* pros = prosecutor == -1 ? nullptr : gm_GetPlayerById(prosecutor);
  // The persons left out of the jury: the accused and the judge in the first
  // word, the prosecutor and the first juror in the second.
  const uint32_t w1 = static_cast<uint32_t>(accused->Slot) |
                      (static_cast<uint32_t>(judge_rec ? judge_rec->Slot : 0xFFFFu) << 16);
  uint32_t w2 = static_cast<uint32_t>(pros ? pros->Slot : 0xFFFFu) | 0xFFFF0000u;
  int16_t juror[2] = {-1, -1};
  amt_FindTarget(accuser, 0xC00, w1, w2, 0, 100, &juror[0]);
  // The first juror's slot replaces the 0xFFFF in the upper half, so the second search passes over
  // him. With slot 7 and no prosecutor w2 becomes 0x0007FFFF.
  if (juror[0] >= 0) w2 = (w2 & 0xFFFFu) | (static_cast<uint32_t>(juror[0]) << 16);
  amt_FindTarget(accuser, 0xC00, w1, w2, 0, 100, &juror[1]);
  // Both values serve as indices into gm_Players below, so this test must stay ahead of them.
  if (juror[0] < 0 || juror[1] < 0 || juror[0] >= GM_PLAYERS || juror[1] >= GM_PLAYERS) return 64;
  // Without three open crimes backed by the accuser's evidence the trial runs with no prosecutor.
  // This comes after the jury search, so he has been kept off the jury all the same.
  if (open_with_evidence(accuser, accused) <= 2) prosecutor = -1;
  HandlungRequest h;
  memset(&h, 0, sizeof h);
  h.Typ = HE_PROZESS;
  h.Owner = accuser->PlayerID;
  PlayerRecord* cur = me();
  // The target is the current player on this machine, and the accuser only when there is none.
  h.Target = cur ? cur->PlayerID : accuser->PlayerID;
  h.Start = gm_Now;
  h.Flags = 2;
  // The trial action keeps the accused first and the accuser second.
  he_SetI32(h.Daten, 0, accused->PlayerID);
  he_SetI32(h.Daten, 4, accuser->PlayerID);
  he_SetI32(h.Daten, 8, judge);
  he_SetI32(h.Daten, 12, gm_Players[juror[0]].PlayerID);
  he_SetI32(h.Daten, 16, gm_Players[juror[1]].PlayerID);
  he_SetI32(h.Daten, 20, prosecutor);
  return cm_RequestCreateHE(&h) >= 0 ? 16 : OB_PRV_REFUSED;
}

// Shows the evidence against one offender and lets the user charge him. The answer is that of
// ob_AnklageErstellen, or 0 when the form is left without a charge; charge_pick looks for the 16.
int ob_BeweisDetails(PlayerRecord* user, PlayerRecord* offender) {
  if (!user || !offender) return OB_PRV_NOT_FITTING;
  int open = 0, k = 0;
  const int form = ob_OpenBeweiseDetails("ob_BeweisDetails", user, offender, &open, &k);
  // A negative form is an error and 0 means nothing to show; in neither case is there a form to
  // close.
  if (form < 0) return OB_PRV_NOT_FITTING;
  if (form == 0) return 0;
  const int win = d2_GetFormWindow(form, 2);
  if (k > 6) d2_CreateTitleButtons(-1, -1, d2_GetFormWindow(form, 4), win, d2_BankMisc);
  d2_SetForm(form, 3);
  PrivRequest ask{};
  ask.mode = PRV_ASK;
  // Puts the question to the offender's privilege, not the user's, with a request in PRV_ASK mode.
  // Bit 2 of the answer hides the crimes and rules out a charge.
  const bool hidden = (prv_Dispatch(PRIV_HIDDEN_CRIMES, offender, &ask) & 2) != 0;
  const bool can_charge = !hidden && open > 0 && offender != user;
  // Without an open crime the charge is shown but cannot be clicked.
  if (hidden) io_Text(TXT_HIDDEN);
  else if (can_charge) io_Text(TXT_CHARGE);
  else io_Text(TXT_CHARGE_OFF);
  int result = 0;
  while (MASTER(details_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (can_charge && d2_Clicked == D2_ID_OK) {
      // g_inquisitor stands in for a parameter, because the pick function of the list takes only
      // the two persons. The form is left after one attempt, whatever the answer.
      result = ob_AnklageErstellen(user, offender, g_inquisitor);
      sv_MasterLeave = 3;
    }
  }
  d2_CloseForm(form);
  return result;
}

namespace {
int charge_pick(PlayerRecord* user, PlayerRecord* offender) {
  // Only 16, a trial that was requested, ends the offender list; after any other answer the list
  // stays open.
  return ob_BeweisDetails(user, offender) == 16;
}

int charge(PlayerRecord* p, PrivRequest* r, int inquisitor) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  // The holder of the judge's office may not bring charges, on either path.
  if (p->Amt == OFFICE_JUDGE) return OB_PRV_NOT_FITTING;
  if (player_kind(p)) {
    // Set before the list opens, since ob_BeweisDetails reads it while the list is running. The
    // outcome of the list is not passed on: a player's charge answers 2 in every case.
    g_inquisitor = inquisitor;
    offender_list(p, "privillegien\\Beweise_Sichten", TXT_EVIDENCE, TXT_NO_EVIDENCE, charge_pick);
    return 2;
  }
  PlayerRecord* target = by_id(r->target);
  // The direct path spares the town judge and the church judges as accused, and then demands at
  // least one piece of evidence against the target.
  if (!target || target->Amt == OFFICE_JUDGE || target->Kind == KIND_JUDGE) return OB_PRV_NOT_FITTING;
  int slots[GS_LIST];
  if (gs_ListBeweisSlots(target->PlayerID, slots, p->Slot) <= 0) return OB_PRV_NOT_FITTING;
  return ob_AnklageErstellen(p, target, inquisitor);
}
}  // namespace

// The two privileges differ only in the last argument, which decides how the judge is chosen.
int ob_PrivAnklageErheben(PlayerRecord* p, PrivRequest* r) { return charge(p, r, 0); }
int ob_PrivInquisitorBestellen(PlayerRecord* p, PrivRequest* r) { return charge(p, r, 1); }
