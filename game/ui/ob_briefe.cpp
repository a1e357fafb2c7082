// The evidence book, bribery, the threat letter, denouncing, the pamphlet
// and its board, and the bard. Each checks its conditions, shows its offer
// and changes the game only by commands and action requests; the chances
// and the pamphlet's text variant draw on this machine's generator.
#include "ob_briefe.h"

#include <cstdio>
#include <cstring>

#include "ai.h"
#include "barde.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "music.h"
#include "ob_card.h"
#include "ob_gebaeude.h"
#include "ob_parchment.h"
#include "ob_person.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "tb.h"

namespace {

constexpr int HE_DROHEN_T = 46, HE_ANSCHWAERZEN_MSG_T = 47, PRIV_HIDDEN_CRIMES = 22;
constexpr int TXT_EVIDENCE = 4955, TXT_NO_EVIDENCE_HELD = 4957, TXT_DETAILS = 4958, TXT_ONE_CASE = 4964,
              TXT_CASES = 4965, TXT_HIDDEN = 4966, TXT_BRIBE = 4969, TXT_BRIBE_CANCEL = 4970, TXT_BRIBE_TITLE = 4971,
              TXT_BRIBED = 4973, TXT_ONE_PIECE = 4974, TXT_PIECES = 4975, TXT_NO_EVIDENCE = 4978,
              TXT_THREAT_TITLE = 4980, TXT_THREAT = 4981, TXT_THREAT_OK = 4983, TXT_THREAT_FAILED = 4984,
              TXT_DENOUNCE_WHO = 4987, TXT_DENOUNCE_TO = 4988, TXT_DENOUNCE = 4989, TXT_DENOUNCED = 4990,
              TXT_PAMPHLET_TITLE = 5413, TXT_PAMPHLET_LIMIT = 5414, TXT_PAMPHLET_AGAIN = 5415, TXT_PAMPHLET = 5416,
              TXT_BOARD = 5418, TXT_BOARD_LINE = 5419, TXT_TEAR_DOWN = 5420, TXT_PAMPHLET_TEXT = 5422,
              TXT_NO_BARD = 6666, TXT_BARD_SUNG = 6667, TXT_BARD_FREE = 6668, TXT_BARD_OFFER = 6670,
              TXT_BARD_DONE = 6720, TXT_BARD_TALENT = 6722, TXT_BARD_PROFESSION = 6721, TXT_BARD_OTHER = 6723,
              TXT_LAW = GS_LAW_TEXT, TXT_TALENT = 4819, TXT_GROUP = 446;
// BOARD_TICKS is the longest time the pamphlet board goes without rereading the action pool; a
// finished tear-down request redraws it sooner.
constexpr int LAW_BRIBERY = 15, LAW_THREAT = 18, LAW_PAMPHLET = 3, SEVERITY_ICON = 1227, BOARD_TICKS = 500;
constexpr uint32_t PERSON_FLAG_SUNG = 0x20000;

// Null when main_CurPlayer lies outside 0..GM_PLAYERS-1 or the record it points at is a free slot,
// so the index is checked before the array is touched.
PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

bool valid_other(const PlayerRecord* q, const PlayerRecord* p) { return q && q->Slot != GM_NO_SLOT && q != p; }

// The one filter behind every person choice in the letters. The memset leaves zeros in the
// exclusion list, and these are overwritten with 0xFFFF so that the number 0 does not stand there
// as an entry.
PersonFilter person_filter() {
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.Conditions = OB_F_ADULT;
  f.OccupantMode = 6;
  f.TypeMask = 0x7FDFBB6;
  for (uint16_t& e : f.Excluded) e = 0xFFFF;
  return f;
}

// Formats a text with a single argument and shows it. The message box takes the buffer's address
// as a number; the buffer lives only until this function returns.
int box1(int text, int flags, intptr_t a) {
  char b[1024];
  io_TextToBuffer(b, text, a);
  return sv_MessageBox(reinterpret_cast<intptr_t>(b), flags);
}

// Calls f for the live actions of one type in pool order. f returns true to go on and false to
// stop, which lets a caller take the first match or quit when its rows are full.
template <class F>
void each_action(int type, F&& f) {
  // Handlungen_LAST is an inclusive index; the clamp to HE_POOL - 1 keeps the walk inside the
  // array.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    Handlung& h = Handlungen[i];
    if (h.Typ == type && h.State >= 0 && !f(h)) return;
  }
}

void parchment_loop() { ob_BeweiseSichten(); }

// The parchment with its text and the crime header; 1 when its confirming
// link was clicked, with the amount chosen when one is asked.
int parchment(const char* text, int talent, int law, int32_t field_min, int32_t field_max, int32_t* amount) {
  // Letters that ask for no sum pass 0, 0 and a null amount; of the callers here only
  // ob_Bestechung reads a sum back.
  const ObParchment p{"misc\\perga_rolle", 1, text, talent, law, parchment_loop, "ob_Briefe()",
                      field_min, field_max, amount};
  return ob_ShowParchment(&p);
}

PlayerRecord* choose(intptr_t title) {
  const PersonFilter f = person_filter();
  return ob_PersonChooser(&f, title, OB_TAB_NONE, nullptr);
}

// Calling the board or the bard again from their own loop returns at once, because their static
// open flag is set while the loop runs.
void board_loop() { ob_PamphletBrett(); }
void bard_loop() { ob_Barde(); }
// Needs no open flag: with null persons ob_OpenBeweiseDetails returns -1, and ob_BeweiseDetails
// leaves before it loads or draws.
void details_loop() { ob_BeweiseDetails(nullptr, nullptr); }

}  // namespace

// ------------------------------------------------------------- rules
int32_t ob_BestechungMinimum(int32_t wealth, int32_t victim_wealth) {
  // Summed in 64 bits, as two 32-bit fortunes can overflow together. A joint debt counts by its
  // size, so the minimum never turns negative.
  int64_t joint = static_cast<int64_t>(wealth) + victim_wealth;
  if (joint < 0) joint = -joint;
  // The cast drops the fraction: a joint wealth of 100000 gives 78.43, so 78. Up to 1275 the
  // result is 0, and ob_Bestechung has to raise that to 1 before it can clamp.
  return static_cast<int32_t>(static_cast<double>(joint) * 0.0007843137);
}

// Works in credits like the wealth it is measured against. With a joint wealth of 100000, a bribe
// of 800 gives 1020000 / 100000 = 10 after truncation. The product is formed in 64 bits, since
// amount x 1275 soon leaves the 32-bit range.
int32_t ob_BestechungOpinion(int32_t amount, int32_t wealth, int32_t victim_wealth) {
  int64_t joint = static_cast<int64_t>(wealth) + victim_wealth;
  if (joint < 1) joint = 1;   // nobody owns anything: the amount counts in full
  return static_cast<int32_t>(static_cast<int64_t>(amount) * 1275 / joint);
}

// The action belongs to the threatened person, not to the writer: Owner and the first data field
// hold the victim, and the writer stands only at offset 4.
void ob_DrohbriefRequest(const PlayerRecord* p, const PlayerRecord* victim, HandlungRequest* r) {
  memset(r, 0, sizeof *r);
  r->Typ = HE_DROHEN_T;
  r->Owner = victim->PlayerID;
  r->Target = -1;
  r->Flags = 2;
  he_SetI32(r->Daten, 0, victim->PlayerID);
  he_SetI32(r->Daten, 4, p->PlayerID);
}

// The person who is told is both owner and target. The data holds the denounced at 0, the
// denouncer at 4 and the told person at 8; keep this order in step with whatever reads the action.
void ob_AnschwaerzenRequest(const PlayerRecord* p, const PlayerRecord* denounced, const PlayerRecord* told,
                            HandlungRequest* r) {
  memset(r, 0, sizeof *r);
  r->Typ = HE_ANSCHWAERZEN_MSG_T;
  r->Owner = told->PlayerID;
  r->Target = told->PlayerID;
  r->Flags = 9;
  he_SetI32(r->Daten, 0, denounced->PlayerID);
  he_SetI32(r->Daten, 4, p->PlayerID);
  he_SetI32(r->Daten, 8, told->PlayerID);
}

// Here the writer owns the action. The victim's id at offset 16 and the variant in byte 21 are the
// places ob_PamphletBrett reads, so both sides must change together.
void ob_PamphletRequest(const PlayerRecord* p, const PlayerRecord* victim, int variant, HandlungRequest* r) {
  memset(r, 0, sizeof *r);
  r->Typ = HE_PAMPHLET;
  r->Owner = p->PlayerID;
  r->Target = p->PlayerID;
  r->Flags = 2;
  // The current time fills the start of the data and must not reach past byte 15, because the
  // victim's id is written over offset 16 next.
  memcpy(r->Daten, &gm_Now, sizeof gm_Now);
  he_SetI32(r->Daten, 16, victim->PlayerID);
  r->Daten[21] = static_cast<uint8_t>(variant);
}

// The nonzero result is itself the text number that ob_PamphletSchreiben shows. A repeat against
// the same person is reported before the limit, and with four pamphlets already counted the fifth
// is refused.
int ob_PamphletRefusal(const PlayerRecord* p, const PlayerRecord* victim) {
  int count = 0;
  if (!he_CheckNoPamphlet(p->PlayerID, victim->PlayerID, &count)) return TXT_PAMPHLET_AGAIN;
  if (count >= 4) return TXT_PAMPHLET_LIMIT;
  return 0;
}

// ------------------------------------------------------------- evidence
void ob_BeweiseSichten() {
  static int open;
  if (open) return;   // the loop's own entry on the frame stack
  PlayerRecord* p = me();
  if (!p) return;
  const int form = d2_LoadForm(0, 0, "privillegien\\Beweise_Sichten");
  if (form <= 0) {
    err_Message("ob_BeweiseSichten(): the form \"privillegien\\Beweise_Sichten\" cannot be loaded");
    return;
  }
  // Set only once the form is loaded, so a failed load does not leave the panel locked for the
  // next call.
  open = 1;
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_EVIDENCE);
  int32_t offenders[GS_LIST];
  int counts[GS_LIST], totals[GS_LIST];
  const int n = gs_ListCases(offenders, counts, totals, p->Slot);
  PortraitCard cards[GS_LIST];
  d2_SetForm(form, 2);
  const int win = d2_GetFormWindow(form, 2);
  if (n <= 0) io_Text(TXT_NO_EVIDENCE_HELD, int(p->Slot));
  for (int i = 0; i < n && i < GS_LIST && win >= 0; i++) {
    // The order matters: clearing wipes the whole card, and filling derives the symbols from the
    // person, who must be set by then. The cleared y of 0 also makes ob_DrawPortraitCard put the
    // name at the row's own height.
    ob_ClearPortraitCard(&cards[i]);
    cards[i].person = gm_GetPlayerById(offenders[i]);
    cards[i].sort = counts[i];
    cards[i].extra = totals[i];
    cards[i].clickable = 1;
    ob_FillPortraitCard(&cards[i]);
    // Rows are 105 apart, so the third offender's card starts at 220; the count is set beside it,
    // 45 below the row's top.
    const int y = 10 + 105 * i;
    ob_DrawPortraitCard(50, y, 69, &cards[i], 1);
    char line[256];
    io_TextToBuffer(line, "%i (%i) %s", counts[i], totals[i], counts[i] == 1 ? TXT_ONE_CASE : TXT_CASES);
    ob_TextRight(line, d2_Windows[win].width - 15, y + 45, 200, 68);
  }
  while (MASTER(parchment_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    // Goes on only for a click made over an object. The frame is then compared with the hovered
    // object, and a frame of -1 can never match.
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < n && i < GS_LIST; i++)
      if (cards[i].frame >= 0 && cards[i].frame == d2_HoverObject && cards[i].person)
        ob_BeweiseDetails(p, const_cast<PlayerRecord*>(cards[i].person));
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
  open = 0;
}

// Gathers the crimes first and loads the form last, so a viewer without evidence gets -1 without
// any form having been opened. Anything above 0 is an open form that the caller must close.
int ob_OpenBeweiseDetails(const char* caller, PlayerRecord* viewer, PlayerRecord* offender, int* open_crimes,
                          int* rows) {
  // Cleared before the first return, so the counters read 0 whenever no form comes back.
  if (open_crimes) *open_crimes = 0;
  if (rows) *rows = 0;
  if (!viewer || !offender || offender->Slot == GM_NO_SLOT) return -1;
  int32_t ids[GS_LIST];
  const int n = gs_ListBeweisIds(offender->PlayerID, ids, viewer->Slot);
  if (n <= 0) return -1;
  Straftat crimes[GS_LIST];
  int k = 0, open = 0;
  for (int i = 0; i < n && i < GS_LIST; i++) {
    // An id whose crime is no longer found is skipped, so k, the number of rows, can be smaller
    // than n.
    const int at = gs_FindStraftatIndex(ids[i]);
    if (at < 0) continue;
    // Copies are collected, so the sort below reorders only this list and leaves gs_Straftaten as
    // it is.
    crimes[k++] = gs_Straftaten[at];
    if (gs_Straftaten[at].state == 1) open++;
  }
  gs_SortStraftaten(k, crimes);
  const int form = d2_LoadForm(0, 0, "privillegien\\Beweise_Details");
  if (form <= 0) {
    char b[160];
    snprintf(b, sizeof b, "%s(): the form \"privillegien\\Beweise_Details\" cannot be loaded", caller);
    err_Message(b);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_DETAILS, int(offender->Slot));
  d2_SetForm(form, 2);
  const int win = d2_GetFormWindow(form, 2);
  for (int i = 0; i < k && win >= 0; i++) {
    const int y = 10 + 40 * i;
    char name[256];
    // Each law takes five text numbers in a row and the first of them is shown: law 3 reads
    // GS_LAW_TEXT + 15.
    io_TextToBuffer(name, TXT_LAW + 5 * crimes[i].law);
    ob_TextLeft(name, 10, y, 315, 68);
    Gesetz g;
    // One icon per degree of severity, 16 apart from x 340 and at most ten, the last of them at
    // 484.
    if (gs_GetGesetz(crimes[i].law, &g) && g.severity > 0)
      for (int j = 0; j < g.severity && j < 10; j++) d2_AddObject(340 + 16 * j, y, SEVERITY_ICON, win);
  }
  if (open_crimes) *open_crimes = open;
  if (rows) *rows = k;
  return form;
}

void ob_BeweiseDetails(PlayerRecord* viewer, PlayerRecord* offender) {
  const int form = ob_OpenBeweiseDetails("ob_BeweiseDetails", viewer, offender, nullptr, nullptr);
  if (form <= 0) return;
  // This adds a note in window 3 when the offender holds the privilege; the rows above it stay
  // visible either way.
  if (ai_HasPrivileg(offender, PRIV_HIDDEN_CRIMES)) {
    d2_SetForm(form, 3);
    io_Text(TXT_HIDDEN);
  }
  while (MASTER(details_loop, MF_SET_PANEL_NOKEYS))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  // Only this form is closed. The camera is left alone, because ob_BeweiseSichten may still be
  // running underneath and restores it when it ends.
  d2_CloseForm(form);
}

// ------------------------------------------------------------- bribery
void ob_ChoosePersonForMessage(PlayerRecord*) {
  PlayerRecord* q = choose(TXT_BRIBE_TITLE);
  if (q) ob_Bestechung(q);
}

int ob_Bestechung(PlayerRecord* person) {
  PlayerRecord* p = me();
  if (!valid_other(person, p)) return 0;
  const int town = gm_CurrentTown;
  const int32_t wealth = gm_GetPlayerWealth(p->Slot), other = gm_GetPlayerWealth(person->Slot);
  // From here to the parchment the limits are in credits. The offer runs from lo up to the
  // player's cash, but to no more than lo + 32 x 10000: with lo 78 and cash 500 the top is 500,
  // with cash 1000000 it is 320078.
  const int32_t lo = ob_BestechungMinimum(wealth, other);
  int32_t hi = lo;
  ob_ClampAmount(lo > 0 ? lo : 1, gm_GetPlayerCash(p), 32, &hi);
  // The clamp never goes below the minimum, so it can exceed the cash. With lo 78 and cash 50 it
  // gives 78, and the top stays at lo, which leaves a single sum on offer for sv_CheckCash to
  // judge.
  if (hi > gm_GetPlayerCash(p)) hi = gm_GetPlayerCash(p) > lo ? gm_GetPlayerCash(p) : lo;
  char b[1024];
  io_TextToBuffer(b, TXT_BRIBE, int(person->Slot), town);
  int32_t coins = 0;
  // The parchment shows and returns the town's own coins, while the wealth rules count in credits;
  // hence the conversion of both limits here and the conversion back below.
  if (!parchment(b, 2, LAW_BRIBERY, gm_FromTownCurrency(lo, town), gm_FromTownCurrency(hi, town), &coins)) return 0;
  if (!sv_CheckCash(p, coins, town)) return 0;
  const int32_t credits = gm_ToTownCurrency(coins, town);
  // Payment and opinion are posted as one group. The payment moves the coins, the opinion is
  // worked out from the credits.
  cm_RequestGroupBegin("bestechung");
  cm_RequestMoveWare(person->PlayerID, p->PlayerID, town, coins);
  const int slot = cm_RequestChangeOpinion(p->PlayerID, person->PlayerID, ob_BestechungOpinion(credits, wealth, other), 1);
  cm_RequestGroupEnd("bestechung");
  // Keeps the network running until the opinion request is settled, but for 600 steps at most and
  // not once the program is quitting, so a missing answer cannot hang the game here.
  for (int i = 0; slot >= 0 && cm_GetRequestState(slot) == CM_PENDING && i < 600 && !main_QuitProgram; i++)
    sv_NetworkStep();
  if (person->Kind == 6) {
    io_TextToBuffer(b, TXT_BRIBED, int(p->Slot), coins);
    sv_MessageBox(reinterpret_cast<intptr_t>(b), 0);
  }
  // The crime is filed only after the bribe has been posted; the earlier returns, such as a
  // cancelled parchment or too little cash, leave none behind.
  gs_CommitStraftat(LAW_BRIBERY, 1, p->PlayerID, person->PlayerID, -1);
  return 1;
}

// ------------------------------------------------------------- threats
void ob_Drohbrief(PlayerRecord*) {
  PlayerRecord* q = choose(TXT_THREAT_TITLE);
  if (q) ob_DrohbriefSenden(q);
}

// The two action points are charged even when the threat fails; the action joins the group only
// when it works.
int ob_DrohbriefPost(const PlayerRecord* p, const PlayerRecord* person, bool works) {
  cm_RequestGroupBegin("drohen");
  cm_RequestAddActionPoints(p->PlayerID, -2);
  if (works) {
    HandlungRequest r;
    ob_DrohbriefRequest(p, person, &r);
    cm_RequestCreateHE(&r);
  }
  return cm_RequestGroupEnd("drohen");
}

int ob_DrohbriefSenden(PlayerRecord* person) {
  PlayerRecord* p = me();
  if (!valid_other(person, p)) return 0;
  if (!sv_CheckActionPoints(p, 2)) return 0;
  // The threat rests on evidence the player holds against this very person; with none, no letter
  // is offered and no points are spent.
  const int n = gs_CountBeweise(person->PlayerID, p->Slot);
  if (n <= 0) {
    box1(TXT_NO_EVIDENCE, 0, person->Slot);
    return 0;
  }
  char b[1024];
  io_TextToBuffer(b, TXT_THREAT, n, n == 1 ? TXT_ONE_PIECE : TXT_PIECES, int(person->Slot), int(person->Slot));
  if (!parchment(b, 4, LAW_THREAT, 0, 0, nullptr)) return 0;
  // The talent match is the chance of success: at a match of 0.3 the random number must reach 0.7,
  // and a match of 1 always succeeds.
  const bool works = gm_GetTalentMatch(p, person, 4) + LocalRandomFloat() >= 1.0f;
  // Only a working letter needs the action, so only then is it asked for; when it is missing, the
  // function leaves before any points are posted.
  if (works && ob_ActionNotBuilt(HE_DROHEN_T, "ob_DrohbriefSenden")) return 0;
  ob_DrohbriefPost(p, person, works);
  box1(works ? TXT_THREAT_OK : TXT_THREAT_FAILED, 0, person->Slot);
  // Tells that the letter was sent, not that it worked; a failed threat returns 1 as well.
  return 1;
}

void ob_Anschwaerzen(PlayerRecord*) {
  PlayerRecord* p = me();
  if (!p || !sv_CheckActionPoints(p, 2)) return;
  PlayerRecord* denounced = choose(TXT_DENOUNCE_WHO);
  if (!valid_other(denounced, p)) return;
  char title[256];
  // The second chooser's title names the person picked first, so the two choices cannot swap
  // places.
  io_TextToBuffer(title, TXT_DENOUNCE_TO, int(denounced->Slot));
  PlayerRecord* told = choose(reinterpret_cast<intptr_t>(title));
  // The one who is told must be neither the player nor the person being denounced.
  if (!valid_other(told, p) || told == denounced) return;
  const int n = gs_CountBeweise(denounced->PlayerID, p->Slot);
  if (n <= 0) {
    box1(TXT_NO_EVIDENCE, 0, denounced->Slot);
    return;
  }
  if (!sv_CheckActionPoints(p, 3)) return;
  char b[1024];
  io_TextToBuffer(b, TXT_DENOUNCE, n, n == 1 ? TXT_ONE_PIECE : TXT_PIECES, int(told->Slot), int(denounced->Slot));
  // No law goes with this letter, hence -1, and talent 5 lies beyond the 4 up to which
  // ob_DrawCrimeHeader draws a talent bar.
  if (!parchment(b, 5, -1, 0, 0, nullptr)) return;
  if (ob_ActionNotBuilt(HE_ANSCHWAERZEN_MSG_T, "ob_Anschwaerzen")) return;
  HandlungRequest r;
  ob_AnschwaerzenRequest(p, denounced, told, &r);
  // The action and its cost of three points travel in one group.
  cm_RequestGroupBegin("anschwaerzen");
  cm_RequestCreateHE(&r);
  cm_RequestAddActionPoints(p->PlayerID, -3);
  cm_RequestGroupEnd("anschwaerzen");
  box1(TXT_DENOUNCED, 0, told->Slot);
}

// ------------------------------------------------------------- pamphlets
void ob_Pamphlet(PlayerRecord*) {
  PlayerRecord* q = choose(TXT_PAMPHLET_TITLE);
  if (q) ob_PamphletSchreiben(q);
}

bool ob_PamphletSchreiben(PlayerRecord* person) {
  PlayerRecord* p = me();
  if (!valid_other(person, p)) return false;
  // Refusals come before the points check, so the player learns of a repeat or a full board first.
  const int refusal = ob_PamphletRefusal(p, person);
  if (refusal) {
    box1(refusal, 0, person->Slot);
    return false;
  }
  if (!sv_CheckActionPoints(p, 1)) return false;
  char b[1024];
  io_TextToBuffer(b, TXT_PAMPHLET, int(person->Slot), int(person->Slot), 1, int(person->Slot));
  if (!parchment(b, 4, LAW_PAMPHLET, 0, 0, nullptr)) return false;
  if (ob_ActionNotBuilt(HE_PAMPHLET, "ob_PamphletSchreiben")) return false;
  HandlungRequest r;
  // The variant is drawn once and stored in the request; the board later adds it to
  // TXT_PAMPHLET_TEXT, so a pamphlet keeps its wording each time it is redrawn.
  ob_PamphletRequest(p, person, LocalRandomInt(29), &r);
  cm_RequestCreateHE(&r);
  return true;
}

void ob_PamphletBrett() {
  static int open;
  if (open) return;   // the loop's own entry on the frame stack
  PlayerRecord* p = me();
  if (!p) return;
  const int form = d2_LoadForm(0, 0, "misc\\pamphlet_brett");
  if (form <= 0) {
    err_Message("ob_PamphletBrett(): the form \"misc\\pamphlet_brett\" cannot be loaded");
    return;
  }
  open = 1;
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(TXT_BOARD);
  // For each of the four places: the id of the pamphlet shown there and the object of its
  // tear-down link, -1 while the place is empty.
  int32_t shown[4] = {-1, -1, -1, -1};
  int links[4] = {-1, -1, -1, -1};
  uint32_t last = 0;
  bool fill = true;
  int pending = -1;
  while (MASTER(board_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    // A tear-down costs its two points only when the request ended as done. Whatever the outcome,
    // the board is redrawn and takes clicks again.
    if (pending >= 0 && cm_GetRequestState(pending) != CM_PENDING) {
      if (cm_GetRequestState(pending) == CM_DONE) cm_RequestAddActionPoints(p->PlayerID, -2);
      pending = -1;
      fill = true;
    }
    if (fill || tb_Ticks - last >= BOARD_TICKS) {
      fill = false;
      last = tb_Ticks;
      int k = 0;
      each_action(HE_PAMPHLET, [&](const Handlung& h) {
        const PlayerRecord* victim = gm_GetPlayerById(he_GetI32(h.Data, 16));
        // A pamphlet whose victim no longer exists is passed over without using up a place; once
        // four are shown, the walk stops.
        if (!victim || k >= 4) return k < 4;
        // Place k owns two windows, the line in 2k + 1 and the link in 2k + 2: the first uses 1
        // and 2, the fourth 7 and 8.
        d2_SetForm(form, 2 * k + 1);
        io_Text("$C");
        io_Text(TXT_BOARD_LINE, TXT_PAMPHLET_TEXT + h.Data[21], int(victim->Slot));
        d2_SetForm(form, 2 * k + 2);
        io_Text("$C");
        const int first = io_Text(TXT_TEAR_DOWN, 2);
        links[k] = first >= 0 ? d2_GetWindowObject(form, 2 * k + 2, first) : -1;
        shown[k] = h.Id;
        d2_ShowObject(d2_GetFormWindow(form, 2 * k + 1), 1);
        d2_ShowObject(d2_GetFormWindow(form, 2 * k + 2), 1);
        k++;
        return true;
      });
      // Places left over are emptied and hidden, and their links reset, so a click cannot hit a
      // pamphlet from an earlier fill.
      for (; k < 4; k++) {
        for (int w = 2 * k + 1; w <= 2 * k + 2; w++) {
          d2_SetForm(form, w);
          io_Text("$C");
          d2_ShowObject(d2_GetFormWindow(form, w), 0);
        }
        links[k] = -1;
        shown[k] = -1;
      }
    }
    // While a request is pending all clicks are ignored, so one tear-down is settled before the
    // next begins.
    if (d2_Clicked == -1 || d2_HoverObject < 0 || pending >= 0) continue;
    for (int k = 0; k < 4; k++) {
      if (links[k] < 0 || links[k] != d2_HoverObject) continue;
      if (!sv_CheckActionPoints(p, 2)) break;
      // Looked up again by id, because the pamphlet may have ended since the board was last
      // filled.
      Handlung* h = he_FindById(shown[k]);
      if (!h) break;
      // Next is changed before the request is made, as the request is given only the action's id
      // and no time.
      h->Next = gm_Now;
      pending = cm_RequestSetHE(-1, h->Id);
      h->PendingRequest = pending;
      break;
    }
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
  open = 0;
}

// ------------------------------------------------------------- the bard
void ob_Barde() {
  static int open;
  if (open) return;   // the loop's own entry on the frame stack
  PlayerRecord* p = me();
  if (!p) return;
  const int form = d2_LoadForm(0, 0, "special\\barde");
  if (form <= 0) {
    err_Message("ob_Barde(): the form \"special\\barde\" cannot be loaded");
    return;
  }
  open = 1;
  d2_CenterForm(form);
  sv_SetFormMargins(d2_GetFormWindow(form, 0));
  d2_SetForm(form, 1);
  Handlung* bard = nullptr;
  // Returning false at the first hit makes bard the first live bard action in the pool.
  each_action(HE_BARDE, [&](Handlung& h) {
    bard = &h;
    return false;
  });
  int32_t price = 0;
  const Gedicht* poem = nullptr;
  int poem_index = -1;
  if (!bard || bard->State != 2) {
    io_Text(TXT_NO_BARD);
  } else {
    // The poem's number is the first 16-bit value in the action's data, copied out bytewise so
    // that alignment does not matter.
    int16_t index;
    memcpy(&index, bard->Data, 2);
    poem_index = index;
    poem = barde_GetGedicht(poem_index);
    // The bard's message to this player is read: it ends for everyone.
    each_action(HE_MESSAGEBOX, [&](Handlung& h) {
      if (h.OwnerId == p->PlayerID && h.Target == bard->Id) {
        h.PendingRequest = cm_RequestSetHE(-1, h.Id);
        return false;
      }
      return true;
    });
    // In each case without an offer poem is set to null, and that alone keeps the OK button in the
    // loop below from buying anything.
    if (p->Flags456 & PERSON_FLAG_SUNG) {
      io_Text(TXT_BARD_SUNG);
      poem = nullptr;
    } else if (!poem || (price = barde_GetGedichtPreis(p)) == 0) {
      io_Text(TXT_BARD_FREE);
      poem = nullptr;
    } else {
      music_SetFadeTime(1000);
      // A poem uses three texts in a row: its title, the offer at + 1 and the text shown in the
      // song's second window at + 2.
      io_Text(TXT_BARD_OFFER, poem->TitleText + 1, price);
    }
  }
  bool bought = false;
  while (MASTER(bard_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (poem && d2_Clicked == D2_ID_OK) {
      barde_GedichtWirkung(p, price, poem_index);
      bought = true;
      sv_MasterLeave = 1;
    }
  }
  d2_CloseForm(form);
  // The effect has already been applied, so this form only presents the song: first title and
  // text, then, after a right click, what it brought. If the form does not load, the purchase
  // still stands.
  if (bought && poem) {
    const int song = d2_LoadForm(0, 0, "special\\barde2");
    if (song > 0) {
      d2_CenterForm(song);
      d2_SetForm(song, 1);
      io_Text(poem->TitleText);
      d2_SetForm(song, 2);
      io_Text(poem->TitleText + 2);
      while (MASTER(bard_loop, MF_SET_PANEL))
        if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
      d2_SetForm(song, 1);
      io_Text("$C");
      io_Text(TXT_BARD_DONE);
      d2_SetForm(song, 2);
      io_Text("$C");
      // Category 0 names a talent and category 1 an office group by adding Group to the first text
      // of its list; any other category gets a fixed text.
      if (poem->Category == 0) io_Text(TXT_BARD_TALENT, TXT_TALENT + poem->Group);
      else if (poem->Category == 1) io_Text(TXT_BARD_PROFESSION, TXT_GROUP + poem->Group);
      else io_Text(TXT_BARD_OTHER);
      while (MASTER(bard_loop, MF_SET_PANEL))
        if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
      d2_CloseForm(song);
    }
  }
  sv_RestoreCamera();
  // Cleared only here because the two song loops also use bard_loop, which would open the panel
  // anew if the flag were down.
  open = 0;
}
