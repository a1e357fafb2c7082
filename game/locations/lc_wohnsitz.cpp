// The residence's rooms. Their contacts open the talent, evidence, letter,
// feast and chooser panels of the interface; the master examination, the
// wine cabinet and the lovers are dialogs of their own. Action points,
// money and affairs change by command, each deed in one group with what it
// costs.
#include "lc_wohnsitz.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "main.h"
#include "ob_briefe.h"
#include "ob_card.h"
#include "ob_filter.h"
#include "ob_gebaeude.h"
#include "ob_landkarte.h"
#include "ob_need_map.h"
#include "ob_talente.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"

namespace {

// The TXT_ values are text numbers for io_Text and the question boxes, and the KEY_ values are
// compared with di_Key. AFFAIR_ROUND is an offset into an affair's data, beside 0 for the person
// who has the affair and 4 for the lover. MAX_RANK is the last rank an examination can lead to.
constexpr int HE_GELIEBTE_TYPE = 111, HE_EXAM = 38, MONEY_KIND = 9, MAX_RANK = 6,
              TXT_EXAM = 4567, TXT_EXAM_PROGRESS = 4568, TXT_EXAM_RUNNING = 4569, TXT_EXAM_MAX = 4570,
              TXT_EXAM_READY = 4571, TXT_EXAM_ODD = 4572, TXT_EXAM_GO = 4573, TXT_POINTS = 116,
              TXT_CELLAR = 5730, TXT_CELLAR_TOWN = 5731, TXT_LOVERS = 5732, TXT_LOVERS_2 = 5733,
              TXT_NEW_LOVER = 5734, TXT_NEW_LOVER_F = 5735, TXT_LOVER = 5736, TXT_CHOOSE = 5737,
              TXT_CHOOSE_2 = 5738, TXT_ASK_LOVER = 5739, TXT_ASK_LOVER_F = 5740, TXT_ASK_VISIT = 5741,
              TXT_ASK_VISIT_F = 5742, TXT_ASK_INTRIGUE = 5745, TXT_VISIT = 5746, TXT_INTRIGUE = 5747,
              AFFAIR_ROUND = 16, KEY_LOVERS = 0x2D, KEY_PAMPHLET = 25, KEY_LETTER = 32;

// The dialogs do their work in the bodies of their while loops, so the functions handed to MASTER
// have nothing to do. The lovers' list and the single lover have one each, because the second
// dialog runs nested inside the first one's loop.
void dialog_loop() {}
void lovers_loop() {}
void lover_loop() {}

PlayerRecord* me_() { return lc_Me(); }

bool has_exam(const PlayerRecord* me) {
  // Handlungen_LAST is an index that still counts, hence the <=, while HE_POOL bounds the scan to
  // the array. The person must not be null here; the callers check that first.
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i)
    if (Handlungen[i].Typ == HE_EXAM && Handlungen[i].OwnerId == me->PlayerID) return true;
  return false;
}

// The titles form one run of texts per sex, indexed by Beruf: a Beruf of 5 gives text 298 for Sex
// 0 and 374 otherwise.
int title_text(const PlayerRecord* p) { return (p->Sex == 0 ? 293 : 369) + p->Beruf; }

// A contact's action receives only the building and the room, so each talent number needs a small
// function of its own below.
void talents(GebaeudeInst*, ObjektInst* room, int talent) { ob_Talente(me_(), room, talent); }
void talent0(GebaeudeInst* g, ObjektInst* r) { talents(g, r, 0); }
void talent1(GebaeudeInst* g, ObjektInst* r) { talents(g, r, 1); }
void talent2(GebaeudeInst* g, ObjektInst* r) { talents(g, r, 2); }
void talent3(GebaeudeInst* g, ObjektInst* r) { talents(g, r, 3); }
void talent4(GebaeudeInst* g, ObjektInst* r) { talents(g, r, 4); }

PersonFilter person_filter(uint32_t flags) {
  PersonFilter f{};
  f.Conditions = flags;
  f.OccupantMode = 6;
  return f;
}

// The two checks are callbacks for the person chooser and carry out the deed themselves. That is
// why open_spying and open_beating ignore the person the chooser returns and only restore the
// camera afterwards.
int spy_check(PlayerRecord* p, GebaeudeInst*) { return ob_Spionage(p) ? 1 : 0; }
int beat_check(PlayerRecord* p, GebaeudeInst*) { return ob_BeatUp(p) ? 1 : 0; }
// Runs when the map hands back a building; a null one does nothing. The victim is looked up from
// the slot of the building's occupant, not chosen separately.
void sabotage_chosen(GebaeudeInst* b) {
  if (b) ob_Sabotage(gm_GetPlayerBySlot(b->Occupant), b);
}

void open_evidence(GebaeudeInst*, ObjektInst*) { ob_BeweiseSichten(); }
void open_spying(GebaeudeInst*, ObjektInst*) {
  const PersonFilter f = person_filter(1024);
  ob_ChoosePerson(&f, 4885, 0, spy_check);
  sv_RestoreCamera();
}
void open_exam(GebaeudeInst* g, ObjektInst*) { lc_ShowMeisterpruefung(g); }
void open_sabotage(GebaeudeInst*, ObjektInst*) {
  PersonFilter f = person_filter(1);
  ob_ChooseOnLandkarte(OB_LK_BUILDING, &f, 4891, sabotage_chosen, 0);
}
void open_beating(GebaeudeInst*, ObjektInst*) {
  const PersonFilter f = person_filter(1024);
  ob_ChoosePerson(&f, 4899, 0, beat_check);
  sv_RestoreCamera();
}
void open_bribe(GebaeudeInst*, ObjektInst*) { ob_ChoosePersonForMessage(me_()); }
void open_letter(GebaeudeInst*, ObjektInst*) {
  ob_Drohbrief(me_());
  sv_RestoreCamera();
}
void open_pamphlet(GebaeudeInst*, ObjektInst*) { ob_Pamphlet(me_()); }
void open_cabinet(GebaeudeInst*, ObjektInst*) { lc_ShowWeinschrank(); }
void open_feast(GebaeudeInst* g, ObjektInst* room) { ob_FestEinladen(g, room); }
void open_denounce(GebaeudeInst*, ObjektInst*) {
  ob_Anschwaerzen(me_());
  sv_RestoreCamera();
}
void open_lovers(GebaeudeInst* g, ObjektInst*) { lc_ShowGeliebtenListe(g); }

// These two adapt the int answers of the tutorial queries to the bool test in the fourth column of
// a contact row.
bool contact8(GebaeudeInst*) { return FTIsContactAllowed(8) != 0; }
bool no_tutorial(GebaeudeInst*) { return FTIsNotRunning() != 0; }

// A row holds the contact's name, its text number, a further number, an optional test and the
// action. The number of rows is passed by hand in the handlers at the end of the file, so a row
// added here needs the count there raised too.
const lc_RoomContact kStudy[] = {
    {"contact_VERHANDELN", 7138, 12, contact8, talent0},
    {"contact_HANDWERKSKUNST", 7124, 12, contact8, talent1},
    {"contact_BEWEISBUCH", 4954, 12, no_tutorial, open_evidence},
    {"contact_SPIONAGE", 4884, 23, no_tutorial, open_spying},
    {"contact_MEISTERPRUEFUNG", 7128, 12, no_tutorial, open_exam},
};
// From here on the tables give no test, so the tutorial queries are used by the study's contacts
// alone.
const lc_RoomContact kBackRoom[] = {
    {"contact_SABOTAGE", 4890, 23, nullptr, open_sabotage},
    {"contact_VERPRUEGELN", 4898, 13, nullptr, open_beating},
    {"contact_BEI_NACHT_UND_NEBEL", 7116, 12, nullptr, talent2},
    {"contact_BESTECHUNG", 4967, 16, nullptr, open_bribe},
};
const lc_RoomContact kWritingRoom[] = {
    {"contact_DROHBRIEF", 4979, 12, nullptr, open_letter},
    {"contact_PAMPHLET", 5412, 12, nullptr, open_pamphlet},
    {"contact_RHETORIK", 4810, 12, nullptr, talent4},
};
const lc_RoomContact kCellar[] = {{"contact_WEINSCHRANK", 5729, 22, nullptr, open_cabinet}};
const lc_RoomContact kHall[] = {
    {"contact_FESTGEBEN", 4994, 22, nullptr, open_feast},
    {"contact_KAMPF", 4810, 12, nullptr, talent3},
    {"contact_ANSCHWAERZEN", 4986, 12, nullptr, open_denounce},
};
const lc_RoomContact kLoverRoom[] = {{"contact_GELIEBTE", 5732, 22, nullptr, open_lovers}};

// The lovers' list has a shortcut in the study although its contact stands in another room. A
// clicked object takes precedence over the key.
void study_keys(GebaeudeInst* g, ObjektInst*) {
  if (main_Hotkeys && di_Key == KEY_LOVERS && !sv_ClickedObject) lc_ShowGeliebtenListe(g);
}
// The shortcuts work only in god mode, and the else keeps one call from opening both dialogs.
void writing_keys(GebaeudeInst*, ObjektInst*) {
  if (!main_GodMode) return;
  if (di_Key == KEY_PAMPHLET) ob_Pamphlet(me_());
  else if (di_Key == KEY_LETTER) ob_Drohbrief(me_());
}

}  // namespace

// ------------------------------------------------------------ examination

void lc_MeisterpruefungRequest(const PlayerRecord* me, HandlungRequest* r) {
  // lc_Request must come first: lc_MeisterpruefungAblegen hands over an unfilled request, and the
  // next line moves on the start time already standing in it.
  lc_Request(r, HE_EXAM, me->PlayerID, -1, 9);
  gm_AddTime(&r->Start, 2, 0, 0);
  he_SetI32(r->Daten, 0, me->PlayerID);
}

// Returns the request slot of the examination, or -1 when nothing was posted. Rank and progress
// are not looked at here; the caller has to test them, as lc_ShowMeisterpruefung does. All
// refusals come before the group is opened, so no early return leaves a group unfinished.
int lc_MeisterpruefungAblegen(const PlayerRecord* me) {
  if (!me || has_exam(me)) return -1;
  if (!sv_CheckActionPoints(me, LC_EXAM_POINTS)) return -1;
  if (ob_ActionNotBuilt(HE_EXAM, "lc_ShowMeisterpruefung")) return -1;
  HandlungRequest r;
  lc_MeisterpruefungRequest(me, &r);
  // The examination and the points it costs are one decision.
  cm_RequestGroupBegin("meisterpruefung");
  cm_RequestAddActionPoints(me->PlayerID, -LC_EXAM_POINTS);
  const int slot = cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("meisterpruefung");
  return slot;
}

void lc_ShowMeisterpruefung(GebaeudeInst*) {
  PlayerRecord* me = me_();
  if (!me) return;
  const int form = lc_OpenForm("locations\\wohnsitz\\meisterpruefung", "lc_ShowMeisterpruefung");
  if (form < 0) return;
  const int rank = gm_GetRankInGroup(me->Beruf);
  GameTime reached{};
  // Progress and rank are read once, on opening; the texts and the test of the OK button both rest
  // on these values for as long as the dialog stands.
  const float progress = gm_GetMeisterPruefungProgress(me->Slot, &reached);
  d2_SetForm(form, 1);
  io_Text(TXT_EXAM);
  if (has_exam(me)) {
    d2_SetForm(form, 2);
    io_Text(TXT_EXAM_RUNNING, int(me->Slot), title_text(me));
  } else if (progress >= 1 && rank + 1 <= MAX_RANK) {
    d2_SetForm(form, 2);
    io_Text(TXT_EXAM_READY, int(me->Slot), int(LC_EXAM_POINTS), title_text(me));
    // The extra text depends on the rank being sought, not the present one: from rank 2 to 3 it
    // appears, from 3 to 4 it does not.
    if ((rank + 1) % 2 == 1) io_Text(TXT_EXAM_ODD);
    d2_SetForm(form, 3);
    io_Text(TXT_EXAM_GO);
  } else {
    d2_SetForm(form, 2);
    // Rank 5 may still go for 6; at rank 6 the next would be 7, above MAX_RANK, so only the
    // closing text is shown, whatever the progress.
    if (rank + 1 > MAX_RANK) {
      io_Text(TXT_EXAM_MAX, int(me->Slot));
    } else {
      io_Text(TXT_EXAM_PROGRESS, int(me->Slot), &reached);
      const int win = d2_GetFormWindow(form, 2);
      const int slider = win >= 0 ? d2_OpenSlider(20, 90, 200, 0, 100, 1090, 'd', win) : -1;
      if (slider >= 0) {
        // The cast cuts off the fraction, so 0.425 shows as 42 and 0.999 as 99. The bar therefore
        // does not look full while the examination is still out of reach.
        d2_SetValue(slider, 0, 100, static_cast<int>(progress * 100));
        // The slider serves as a progress bar and must not be draggable.
        d2_EnableObject(slider, 0);
      }
    }
  }
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    // The form has an OK even where no examination is on offer, so the conditions are tested
    // again. has_exam is asked afresh because an examination may have started since the texts were
    // written. A refused request leaves the dialog open.
    if (d2_Clicked != D2_ID_OK || progress < 1 || has_exam(me) || rank + 1 > MAX_RANK) continue;
    if (lc_MeisterpruefungAblegen(me) >= 0) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ wine cabinet

int32_t lc_WeinschrankBetrag(const ObjektInst* room) {
  int32_t sum = 0;
  if (!room) return 0;
  // The cast is needed only to obtain the list; the loop changes nothing. Objects without a
  // prototype or of another kind are passed over.
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<ObjektInst*>(room))); o; o = gm_NextObjekt(o)) {
    const ObjektProt* op = gm_ObjProt(o->ObjProt);
    if (op && op->Kind == MONEY_KIND) sum += o->Menge;
  }
  return sum;
}

// The target is the whole amount that shall lie in the cabinet, in the game's own currency, not a
// difference. The quantity posted is positive both ways, and the receiver stands first: from 300
// to 500 moves 200 into the room, from 300 to 120 moves 180 to the person. An unchanged amount
// posts nothing and gives -1.
int lc_WeinschrankSetzen(const ObjektInst* room, const PlayerRecord* me, int32_t target) {
  if (!room || !me) return -1;
  const int32_t now = lc_WeinschrankBetrag(room);
  if (target == now) return -1;
  const int town = gm_CurrentTown;
  if (target > now) return cm_RequestMoveWare(room->ObjID, me->PlayerID, town, target - now);
  return cm_RequestMoveWare(me->PlayerID, room->ObjID, town, now - target);
}

void lc_ShowWeinschrank() {
  PlayerRecord* me = me_();
  ObjektInst* room = lc_CurRaum;
  if (!me || !room) return;
  const int form = lc_OpenForm("locations\\wohnsitz\\weinkeller", "lc_ShowWeinschrank");
  if (form < 0) return;
  const int town = gm_CurrentTown;
  const int32_t amount = lc_WeinschrankBetrag(room), cash = gm_GetPlayerCash(me);
  d2_SetForm(form, 1);
  io_Text(TXT_CELLAR);
  d2_SetForm(form, 2);
  io_Text(TXT_CELLAR_TOWN, io_Game.town_name ? io_Game.town_name() : "");
  const int win = d2_GetFormWindow(form, 2);
  // The scale ends at cabinet plus cash, everything that could be put in. gm_FromTownCurrency
  // turns a game amount into the displayed one and gm_ToTownCurrency turns it back. With no money
  // at all the end becomes 1, so that the range does not collapse to nothing.
  const int hi = gm_FromTownCurrency(amount + cash, town);
  const int slider = win >= 0 ? d2_OpenSlider(20, 90, 240, 0, hi > 0 ? hi : 1, 1090, D2_SL_FIELD, win) : -1;
  if (slider >= 0) d2_SetValue(slider, 0, hi > 0 ? hi : 1, gm_FromTownCurrency(amount, town));
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    // Without a slider there is no amount to read, so OK does nothing and only cancelling closes
    // the dialog.
    if (d2_Clicked != D2_ID_OK || slider < 0) continue;
    const int32_t shown = static_cast<int32_t>(d2_GetValue(slider));
    // The slider at the amount it showed moves nothing, whatever rounding
    // the display did.
    if (shown != gm_FromTownCurrency(amount, town)) lc_WeinschrankSetzen(room, me, gm_ToTownCurrency(shown, town));
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ lovers

int lc_Geliebte(const PlayerRecord* me, int32_t* ids, int32_t* lovers) {
  // Fills ids and lovers in parallel, so one index means the same affair in both; each needs room
  // for LC_LOVERS entries. Either may be null, and with both null the call merely counts. A null
  // person has no affairs.
  int n = 0;
  for (int i = 0; me && i <= Handlungen_LAST && i < HE_POOL && n < LC_LOVERS; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != HE_GELIEBTE_TYPE || he_GetI32(h.Data, 0) != me->PlayerID) continue;
    if (ids) ids[n] = h.Id;
    if (lovers) lovers[n] = he_GetI32(h.Data, 4);
    ++n;
  }
  return n;
}

// The home may be null and is then stored as -1; the lover may not. Offsets 0 and 4 written here
// are the ones lc_Geliebte and lc_Intrige read back.
void lc_GeliebteRequest(const PlayerRecord* me, const GebaeudeInst* home, const PlayerRecord* lover,
                        HandlungRequest* r) {
  lc_Request(r, HE_GELIEBTE_TYPE, me->PlayerID, home ? home->GebID : -1, 2);
  he_SetI32(r->Daten, 0, me->PlayerID);
  he_SetI32(r->Daten, 4, lover->PlayerID);
}

// Returns the request slot, or -1 when a person is missing, LC_LOVERS affairs already run or the
// action is not available. Unlike the intrigue, a new affair costs no action points here.
int lc_NeueGeliebte(const PlayerRecord* me, const GebaeudeInst* home, const PlayerRecord* lover) {
  if (!me || !lover || lc_Geliebte(me, nullptr, nullptr) >= LC_LOVERS) return -1;
  if (ob_ActionNotBuilt(HE_GELIEBTE_TYPE, "lc_ShowGeliebtenListe")) return -1;
  HandlungRequest r;
  lc_GeliebteRequest(me, home, lover, &r);
  return cm_RequestCreateHE(&r);
}

int32_t lc_IntrigeRunde(const Handlung* affair) { return affair ? he_GetI32(affair->Data, AFFAIR_ROUND) : 0; }
// The stored round is that of the last visit or intrigue, since both write it. A visit in round 7
// thus rules out an intrigue in round 7, and round 8 allows one again.
int lc_IntrigeErlaubt(const Handlung* affair) {
  return affair && lc_IntrigeRunde(affair) < static_cast<int32_t>(gm_Now.round);
}

int lc_Intrige(const PlayerRecord* me, Handlung* affair, const PlayerRecord* chosen) {
  if (!me || !affair || !chosen || !lc_IntrigeErlaubt(affair)) return -1;
  // The points are checked before the round is written, so a refusal does not use up this round's
  // intrigue.
  if (!sv_CheckActionPoints(me, LC_INTRIGUE_POINTS)) return -1;
  const int32_t lover = he_GetI32(affair->Data, 4);
  // Written into the local record before the change is posted, which also makes lc_IntrigeErlaubt
  // refuse a second intrigue straight away.
  he_SetI32(affair->Data, AFFAIR_ROUND, gm_Now.round);
  // The intrigue and the points it costs are one decision.
  cm_RequestGroupBegin("intrige");
  cm_RequestSetHE(3, affair->Id);
  cm_RequestAddActionPoints(me->PlayerID, -LC_INTRIGUE_POINTS);
  // The opinion between the chosen person and the lover drops by 33. The slot returned is that of
  // this last request in the group.
  const int slot = cm_RequestChangeOpinion(chosen->PlayerID, lover, -33, 1);
  cm_RequestGroupEnd("intrige");
  return slot;
}

void lc_ShowGeliebte(PlayerRecord* me, PlayerRecord* lover, Handlung* affair) {
  if (!me || !lover || !affair) return;
  // Only the numbers are kept across the loop, because the affair or the lover may vanish while
  // the dialog waits.
  const int32_t affair_id = affair->Id, lover_id = lover->PlayerID;
  const int form = lc_OpenForm("locations\\wohnsitz\\geliebte2", "lc_ShowGeliebte");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text("$C$Z$[%1N1$]", int(lover->Slot));
  // The intrigue's object is taken to be the one right after the visit's, so no other text may be
  // put out between these two lines.
  const int first = io_Text(TXT_VISIT);
  io_Text(TXT_INTRIGUE);
  const int visit = first >= 0 ? d2_GetWindowObject(form, 1, first) : -1;
  const int intrigue = first >= 0 ? d2_GetWindowObject(form, 1, first + 1) : -1;
  PortraitCard card{};
  card.person = lover;
  ob_FillPortraitCard(&card);
  d2_SetForm(form, 2);
  ob_DrawPortraitCard(10, 10, 0, &card, 1);
  while (MASTER(lover_loop, MF_SET_PANEL)) {
    // Looked up anew on each pass; the pointer passed in is not used after the form opens. If
    // either is gone, the dialog closes.
    Handlung* h = he_FindById(affair_id);
    if (!h || !gm_GetPlayerById(lover_id)) {
      sv_MasterLeave = 1;
      continue;
    }
    // Refreshed on each pass, so that a new round frees the button while the dialog is open.
    if (intrigue >= 0) d2_EnableObject(intrigue, lc_IntrigeErlaubt(h));
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    if (d2_HoverObject == visit) {
      char q[1024];
      io_TextToBuffer(q, me->Sex ? TXT_ASK_VISIT_F : TXT_ASK_VISIT, int(lover->Slot));
      if (sv_QuestionBox(io_Literal(q), 0) != 1) continue;
      // Setting Next to the present makes the affair due at once, and the round is stamped so that
      // no intrigue follows in the same one.
      h->Next = gm_Now;
      he_SetI32(h->Data, AFFAIR_ROUND, gm_Now.round);
      const int slot = cm_RequestSetHE(1, affair_id);
      // The request is awaited before closing because the list behind is rebuilt from the affairs
      // as soon as this dialog returns, and it enables its buttons by their state.
      lc_Await(slot);
      sv_MasterLeave = 1;
    } else if (d2_HoverObject == intrigue && lc_IntrigeErlaubt(h)) {
      const PersonFilter f = person_filter(0x20400);
      // No callback here, unlike the spying: the chooser only returns a person, and the deed waits
      // for the question below.
      PlayerRecord* chosen = ob_ChoosePerson(&f, TXT_CHOOSE, 0, nullptr);
      if (!chosen) continue;
      char q[1024];
      io_TextToBuffer(q, TXT_ASK_INTRIGUE, 2, int(lover->Slot), int(chosen->Slot));
      if (sv_QuestionBox(io_Literal(q), 0) != 1) continue;
      if (lc_Intrige(me, h, chosen) >= 0) sv_MasterLeave = 1;
    }
  }
  d2_CloseForm(form);
}

// Each pass of the outer loop builds the form from the current affairs. It repeats only after a
// lover was opened; a right click, or a form that cannot be opened, ends it.
void lc_ShowGeliebtenListe(GebaeudeInst* g) {
  PlayerRecord* me = me_();
  if (!me) return;
  bool again = true;
  while (again) {
    again = false;
    const int form = lc_OpenForm("locations\\wohnsitz\\geliebte", "lc_ShowGeliebtenListe");
    if (form < 0) return;
    int32_t ids[LC_LOVERS], lovers[LC_LOVERS];
    const int n = lc_Geliebte(me, ids, lovers);
    d2_SetForm(form, 1);
    io_Text("$C");
    char head[512];
    io_TextToBuffer(head, TXT_LOVERS);
    io_Text("$Z$[%s$]$N", static_cast<const char*>(head));
    io_Text(TXT_LOVERS_2);
    int buttons[LC_LOVERS] = {-1, -1, -1, -1};
    for (int i = 0; i < n; ++i) {
      PlayerRecord* p = gm_GetPlayerById(lovers[i]);
      // A lover whose record is missing still gets a line, with slot -1, so that the buttons stay
      // in step with ids and lovers.
      const int at = io_Text(TXT_LOVER, p ? int(p->Slot) : -1);
      buttons[i] = at >= 0 ? d2_GetWindowObject(form, 1, at) : -1;
      Handlung* h = he_FindById(ids[i]);
      // Only an affair in state 0 can be opened; one in any other state is listed but disabled.
      if (buttons[i] >= 0) d2_EnableObject(buttons[i], h && h->State == 0);
    }
    d2_SetForm(form, 2);
    const int at = io_Text(me->Sex ? TXT_NEW_LOVER_F : TXT_NEW_LOVER);
    const int add = at >= 0 ? d2_GetWindowObject(form, 2, at) : -1;
    if (add >= 0) d2_EnableObject(add, n < LC_LOVERS);
    while (MASTER(lovers_loop, MF_SET_TOWN)) {
      if (di_Buttons[DI_RCLICK]) {
        sv_MasterLeave = 1;
        continue;
      }
      // The click is matched by the object under the pointer. Dropping negative values first keeps
      // a missing button, stored as -1, from matching.
      if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
      if (d2_HoverObject == add && n < LC_LOVERS) {
        // The addition swaps one condition bit for another: 0x20409 becomes 0x2040A for Sex 0, the
        // remaining bits staying the same.
        PersonFilter f = person_filter(0x20409 + (me->Sex == 0 ? 1 : 0));
        PlayerRecord* chosen = ob_ChoosePerson(&f, TXT_CHOOSE, 0, nullptr);
        if (!chosen) continue;
        char q[1024];
        io_TextToBuffer(q, me->Sex ? TXT_ASK_LOVER_F : TXT_ASK_LOVER, int(chosen->Slot));
        if (sv_QuestionBox(io_Literal(q), 0) == 1) lc_NeueGeliebte(me, g, chosen);
        continue;
      }
      for (int i = 0; i < n; ++i)
        if (buttons[i] >= 0 && d2_HoverObject == buttons[i]) {
          Handlung* h = he_FindById(ids[i]);
          PlayerRecord* p = gm_GetPlayerById(lovers[i]);
          // Either record may have gone since the list was drawn. This continue belongs to the for
          // loop and goes on to the next button.
          if (!h || !p) continue;
          // The list is shown again, with what the visit changed.
          again = true;
          sv_MasterLeave = 1;
          // The list is hidden first, since the lover's dialog opens its own form while this one
          // still exists.
          d2_ShowForm(form, 0);
          lc_ShowGeliebte(me, p, h);
        }
    }
    d2_CloseForm(form);
  }
}

// ------------------------------------------------------------ rooms

void lc_HandleArbeitszimmer(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  // The handler passes itself on as the room's loop function, so it is called again with a null
  // building while the room runs. Without the return above, each such call would start the room
  // anew.
  lc_RunRoom(g, room, lc_HandleArbeitszimmer, kStudy, 5, study_keys);
}
void lc_HandleHinterzimmer(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleHinterzimmer, kBackRoom, 4);
}
void lc_HandleSchreibstube(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // The last argument is optional; only the study and this room listen to keys.
  lc_RunRoom(g, room, lc_HandleSchreibstube, kWritingRoom, 3, writing_keys);
}
void lc_HandleWeinkeller(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // The count must equal the rows of the table, here a single one.
  lc_RunRoom(g, room, lc_HandleWeinkeller, kCellar, 1);
}
void lc_HandleFestsaal(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleFestsaal, kHall, 3);
}
void lc_HandleGeliebte(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleGeliebte, kLoverRoom, 1);
}
