// The robbers' camp sends its men out. Every deed starts on the town map,
// is confirmed in a dialog that checks the target and the men, and posts
// its action; nothing changes before the confirm control.
#include "lc_raeuber.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2_ui.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "he_schutzgeld.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "ob_filter.h"
#include "ob_gebaeude.h"
#include "ob_landkarte.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_playerbar.h"
#include "sv_view.h"

namespace {

// Turns a choice on the town map into a posted action. Each lc_Start function gives its filter,
// prompt and callback to start(), which keeps the camp in s_camp while the chooser runs; the
// chooser's callback leads to the matching lc_Confirm function. That one reads s_camp, refuses or
// asks, builds a HandlungRequest from the persons selected at that moment and posts it through the
// command layer. Without a camp in s_camp the confirmations do nothing, while the request builders
// and counters take the camp as a parameter and can be called on their own.
constexpr int HE_UEBERFALL = 72,
              HE_ANGRIFF = 73,
              HE_SCHUTZGELD = 98,
              HE_RAUBZUG = 117,
              PROT_REPORT = 202,
              ATTACK_MEN = 6,
              MAX_MEN = 8,
              TXT_AMBUSH_PROMPT = 5802,
              TXT_AMBUSH_TITLE = 5803,
              TXT_ATTACK_PROMPT = 5637,
              TXT_ATTACK_TITLE = 5638,
              TXT_ATTACK_SIX = 5639,
              TXT_NOBODY_ATTACK = 5727,
              TXT_PROTECTION_PROMPT = 5792,
              TXT_PROTECTION_TITLE = 5793,
              TXT_PROTECTION_RUNS = 5799,
              TXT_PROTECTION_PAID = 5791,
              TXT_NOBODY = 5775,
              TXT_SPY_PROMPT = 5646,
              TXT_SPY_TITLE = 5647,
              TXT_SPY_PAID = 5800,
              TXT_SPY_FULL = 5650,
              TXT_NOBODY_SPY = 5627,
              TXT_RAID_PROMPT = 5785,
              TXT_RAID_TITLE = 5786;

// Null outside an open chooser unless lc_SetRaeuberCamp has put a camp here; start() overwrites it
// and leaves it null.
GebaeudeInst* s_camp;

void dialog_loop() {}

// Gives -1 for a null building as well as for an empty one, so the text calls are never handed
// GM_NO_SLOT.
int holder_slot(const GebaeudeInst* g) { return g && g->Occupant != GM_NO_SLOT ? g->Occupant : -1; }
PlayerRecord* holder_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }
int32_t holder_id(const GebaeudeInst* g) {
  PlayerRecord* p = holder_of(g);
  return p ? p->PlayerID : -1;
}
// Falls back to 1 without a prototype, which keeps the spying limit of twice the level at 2
// instead of 0.
int level_of(const GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  return gp ? gp->Level : 1;
}

// Texts naming a building's holder and the building: the holder first but
// in French.
template <class... A>
int holder_text(int text, const GebaeudeInst* b, A... more) {
  if (io_GetLanguage() == IO_FRENCH) return io_Text(text, b, holder_slot(b), more...);
  return io_Text(text, holder_slot(b), b, more...);
}
void holder_message(int text, const GebaeudeInst* b) {
  char buf[1024];
  if (io_GetLanguage() == IO_FRENCH) io_TextToBuffer(buf, text, b, holder_slot(b));
  else io_TextToBuffer(buf, text, holder_slot(b), b);
  sv_MessageBox(io_Literal(buf), 1);
}

// The confirmation form with its title; 1 confirmed, 0 cancelled or not
// shown.
int confirm(const char* form_name, int title, const GebaeudeInst* b, const char* place = nullptr) {
  const int form = lc_OpenForm(form_name, "lc_Raeuberlager");
  if (form < 0) return 0;
  d2_SetForm(form, 1);
  // Without a building the title takes the place name as its argument; the ambush is the one deed
  // that confirms this way.
  const int first = b ? holder_text(title, b) : io_Text(title, place ? place : "");
  return lc_AskForm(form, dialog_loop, 1, first, 2) == 1;
}

// The inverse of he_CheckNoSchutzgeld: a zero there means that lc_RaeuberAbsage turns down
// extortion, spying and raids alike.
bool pays_protection(const GebaeudeInst* b) { return !he_CheckNoSchutzgeld(b); }

// Offset 4 is where lc_SchutzgeldRequest puts the target's GebID. The owner is not compared, so an
// extortion run by some other camp counts too.
bool extorted_now(const GebaeudeInst* b) {
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ == HE_SCHUTZGELD && he_GetI32(h.Data, 4) == b->GebID) return true;
  }
  return false;
}

// A report carries the GebID of the building it is about in the first integer of Werte. The
// const_cast only satisfies gm_ListOf; the list is read, not changed.
bool has_report_on(const GebaeudeInst* camp, int32_t geb_id) {
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<GebaeudeInst*>(camp))); o; o = gm_NextObjekt(o))
    if (o->ObjProt == PROT_REPORT && gm_GetI32(o->Werte, 0) == geb_id) return true;
  return false;
}

// Sends a request whose action is built; says so and posts nothing when its
// action is not.
int post(HandlungRequest* r, const char* fn) {
  // Callers take a negative result as nothing sent and then skip the worker's remark and the
  // closing steps.
  if (ob_ActionNotBuilt(r->Typ, fn)) return -1;
  return cm_RequestCreateHE(r);
}

// Order matters here: s_camp must be set before the chooser opens, because the callback runs
// inside ob_ChooseOnLandkarte and reads it, and it is cleared afterwards so that a later stray
// confirmation finds no camp. The early returns come before the player bar is shown, so nothing
// has to be undone on them.
void start(GebaeudeInst* camp, int mode, const PersonFilter* f, int prompt, ob_LandkarteFn cb, bool check_blocked) {
  if (!camp) return;
  if (check_blocked && sv_CheckGebBlocked(camp)) return;
  sv_ShowPlayerBar(camp, 0);
  s_camp = camp;
  ob_ChooseOnLandkarte(mode, f, prompt, cb, 0);
  s_camp = nullptr;
  sv_HidePlayerBar();
  sv_ResetHover();
}

// The building argument is ignored, as a road is no building; the place comes from
// ob_LandkarteChoice. Its kind is tested first, so that a choice of another kind is not read as a
// place.
void ambush_chosen(GebaeudeInst*) {
  if (ob_LandkarteChoice.kind == OB_LK_AMBUSH && ob_LandkarteChoice.place)
    lc_ConfirmLauern(ob_LandkarteChoice.place->Name);
}

}  // namespace

// Lets a confirmation run without the map. The camp stays set until the next call here or until
// start() replaces and clears it.
void lc_SetRaeuberCamp(GebaeudeInst* camp) { s_camp = camp; }

// ------------------------------------------------------------ requests

int lc_SelectedInTable(int32_t* out, int max) {
  int n = 0;
  for (int i = 0; i < max; ++i) out[i] = 0;
  for (int s = 0; s < GM_PLAYERS && n < max; ++s) {
    const PlayerRecord& p = gm_Players[s];
    if (p.Slot == GM_NO_SLOT || !sv_CharacterSelection[s]) continue;
    out[n++] = p.PlayerID;
  }
  return n;
}

// The camp must not be null. The name is cut to 31 characters plus the closing zero, and
// lc_HasLauern relies on that same limit when it looks for the ambush again.
int lc_LauernRequest(const GebaeudeInst* camp, const char* place, HandlungRequest* r) {
  lc_Request(r, HE_UEBERFALL, holder_id(camp), camp->GebID, 2);
  // The place name is kept bounded and terminated in the action's data.
  snprintf(reinterpret_cast<char*>(r->Daten), LC_PLACE_NAME, "%s", place ? place : "");
  return lc_FillParticipants(r, MAX_MEN);
}

// The target building goes to offset 0, where lc_ConfirmAngriff looks for it when it searches for
// a running attack to join. At most ATTACK_MEN participants are asked for, however many are
// selected.
int lc_AngriffRequest(const GebaeudeInst* camp, const GebaeudeInst* b, HandlungRequest* r) {
  lc_Request(r, HE_ANGRIFF, holder_id(camp), camp->GebID, 1);
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, camp->GebID);
  return lc_FillParticipants(r, ATTACK_MEN);
}

// One collector goes, kept at offset 0 instead of in the participant list, with -1 when nobody is
// selected. The target has to stay at offset 4, since extorted_now reads it there.
int lc_SchutzgeldRequest(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me, int32_t room,
                         HandlungRequest* r) {
  lc_Request(r, HE_SCHUTZGELD, me ? me->PlayerID : -1, camp->GebID, 2);
  int32_t ids[1];
  const int n = lc_SelectedPersons(ids, 1);
  he_SetI32(r->Daten, 0, n ? ids[0] : -1);
  he_SetI32(r->Daten, 4, b->GebID);
  he_SetI32(r->Daten, 16, camp->GebID);
  he_SetI32(r->Daten, 20, room);
  return n ? 1 : 0;
}

namespace {
// Unlike the other builders this passes 0 where they pass the camp's id, so the camp is found only
// at offset 4 of the data. The men come from the whole person table, and all MAX_MEN participant
// entries are written, with 0 for the empty ones.
int table_request(int type, const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me,
                  HandlungRequest* r) {
  lc_Request(r, type, me ? me->PlayerID : -1, 0, 1);
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, camp->GebID);
  int32_t ids[MAX_MEN];
  const int n = lc_SelectedInTable(ids, MAX_MEN);
  for (int i = 0; i < MAX_MEN; ++i) r->Teilnehmer[i] = ids[i];
  return n;
}
}  // namespace

int lc_SpionageGebaeudeRequest(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me,
                               HandlungRequest* r) {
  return table_request(HE_GEB_SPIONAGE, camp, b, me, r);
}
int lc_RaubzugRequest(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r) {
  return table_request(HE_RAUBZUG, camp, b, me, r);
}

int lc_HasLauern(const GebaeudeInst* camp, const char* place) {
  if (!camp || !place) return 0;
  PlayerRecord* holder = holder_of(camp);
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != HE_UEBERFALL || h.Target != camp->GebID) continue;
    // When the camp has no holder record the owner is not compared, and an ambush with this camp
    // as target is enough.
    if (holder && h.OwnerSlot != holder->Slot) continue;
    char name[LC_PLACE_NAME];
    // The stored name is copied and terminated before it is compared, and only 31 characters
    // count. A place name of 40 characters therefore still matches the ambush that kept its first
    // 31.
    memcpy(name, h.Data, sizeof name);
    name[sizeof name - 1] = 0;
    if (strncmp(name, place, LC_PLACE_NAME - 1) == 0) return 1;
  }
  return 0;
}

// Suppose the camp has reports on A and B, the player's spyings on A and C are running, and the
// question is about B. The report on A counts, the one on B does not; the spying on C counts, the
// one on A is already covered by its report. The result is 2.
int lc_RaeuberSpionageCount(const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me) {
  if (!camp || !b) return 0;
  int n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<GebaeudeInst*>(camp))); o; o = gm_NextObjekt(o))
    if (o->ObjProt == PROT_REPORT && gm_GetI32(o->Werte, 0) != b->GebID) ++n;
  // Without a player this loop is skipped and only the reports are counted.
  for (int i = 0; me && i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != HE_GEB_SPIONAGE || h.OwnerId != me->PlayerID) continue;
    if (!has_report_on(camp, he_GetI32(h.Data, 0))) ++n;
  }
  return n;
}


// The order of the tests decides which text is shown: a running extortion is named before the lack
// of a collector, and that before a building that pays already. Spying and raids do not test the
// selection here; their confirmations do so from the count the request builder returns.
int lc_RaeuberAbsage(int deed, const GebaeudeInst* camp, const GebaeudeInst* b, const PlayerRecord* me) {
  if (!camp || !b || !me || b->Occupant == GM_NO_SLOT) return -1;
  int32_t ids[1];
  const bool anyone = lc_SelectedPersons(ids, 1) > 0;
  switch (deed) {
    case LC_DEED_PROTECTION:
      if (extorted_now(b)) return TXT_PROTECTION_RUNS;
      if (!anyone) return TXT_NOBODY;
      if (pays_protection(b)) return TXT_PROTECTION_PAID;
      return 0;
    case LC_DEED_SPY: {
      if (pays_protection(b)) return TXT_SPY_PAID;
      const int running = lc_RaeuberSpionageCount(camp, b, me);
      // A target of level 2 allows four: with three running the deed may go ahead, with four it is
      // refused.
      return running >= 2 * level_of(b) ? TXT_SPY_FULL : 0;
    }
    case LC_DEED_RAID:
      return pays_protection(b) ? TXT_SPY_PAID : 0;
    default:
      return -1;
  }
}

// ------------------------------------------------------------ lie in wait

void lc_ConfirmLauern(const char* place) {
  GebaeudeInst* camp = s_camp;
  if (!camp || !place || !place[0]) return;
  // A second ambush by the same camp at the same place is dropped without a message, before the
  // dialog opens.
  if (lc_HasLauern(camp, place)) return;
  if (!confirm("locations\\diebesorvek\\diebesorvek_einbruch", TXT_AMBUSH_TITLE, nullptr, place)) return;
  HandlungRequest r;
  lc_LauernRequest(camp, place, &r);
  if (post(&r, "lc_ConfirmLauern") < 0) return;
  snd_WorkerCommandComment();
  sv_ResetHover();
}

void lc_StartLauern(GebaeudeInst* camp) {
  start(camp, OB_LK_AMBUSH, nullptr, TXT_AMBUSH_PROMPT, ambush_chosen, true);
}

// ------------------------------------------------------------ attack

void lc_ConfirmAngriff(GebaeudeInst* b) {
  GebaeudeInst* camp = s_camp;
  if (!camp || !b || b->Occupant == GM_NO_SLOT) return;
  PlayerRecord* holder = holder_of(camp);
  // A running attack of the camp on that building takes the men in.
  for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, HE_ANGRIFF, HE_KEY_TARGET, camp->GebID); h; h = he_fn_Handlung()) {
    // Joining needs the same camp, the same owner and the same target building. It comes before
    // the dialog, so men added to a running attack need no second confirmation.
    if (holder && h->OwnerSlot != holder->Slot) continue;
    if (he_GetI32(h->Data, 0) != b->GebID) continue;
    int32_t ids[MAX_MEN];
    const int n = lc_SelectedPersons(ids, MAX_MEN);
    // The id is kept and looked up again for each man, so no pointer into the action pool is held
    // across the calls that change it.
    const int32_t id = h->Id;
    for (int i = 0; i < n && i < MAX_MEN; ++i)
      if (PlayerRecord* p = gm_GetPlayerById(ids[i])) sv_ChangePlayerHE(nullptr, nullptr, p->Slot, he_FindById(id));
    sv_MasterLeave = 2;
    return;
  }
  if (!confirm("locations\\diebesorvek\\taschendiebstahl", TXT_ATTACK_TITLE, b)) return;
  HandlungRequest r;
  int32_t ids[MAX_MEN];
  // Counted up to MAX_MEN, not ATTACK_MEN, so that a selection of more than six can be noticed.
  // With eight selected the request asks for six, and the player is told so once it is posted.
  const int selected = lc_SelectedPersons(ids, MAX_MEN);
  if (selected == 0) {
    sv_MessageBox(TXT_NOBODY_ATTACK, 1);
    return;
  }
  lc_AngriffRequest(camp, b, &r);
  if (post(&r, "lc_ConfirmAngriff") < 0) return;
  snd_WorkerCommandComment();
  if (selected > ATTACK_MEN) lc_Message(TXT_ATTACK_SIX, int(ATTACK_MEN));
  sv_MasterLeave = 2;
}

// The only deed that opens the map without asking sv_CheckGebBlocked.
void lc_StartAngriff(GebaeudeInst* camp) {
  PersonFilter f{};
  f.Conditions = 1024;
  f.OccupantMode = 7;
  start(camp, OB_LK_BUILDING, &f, TXT_ATTACK_PROMPT, lc_ConfirmAngriff, false);
}

// ------------------------------------------------------------ protection money

void lc_ConfirmSchutzgeld(GebaeudeInst* b) {
  GebaeudeInst* camp = s_camp;
  PlayerRecord* me = lc_Me();
  const int no = lc_RaeuberAbsage(LC_DEED_PROTECTION, camp, b, me);
  // A missing collector is a matter of the player's own men, so that text names no building; the
  // other refusals name the target and its holder. A result of -1 ends the deed without a message.
  if (no == TXT_NOBODY) sv_MessageBox(TXT_NOBODY, 1);
  else if (no > 0) holder_message(no, b);
  if (no != 0) return;
  if (!confirm("LOCATIONS\\RAEUBERLAGER\\STANDARD", TXT_PROTECTION_TITLE, b)) return;
  HandlungRequest r;
  // Outside a room the request carries -1 as the room.
  const int32_t room = lc_CurRaum ? lc_CurRaum->ObjID : -1;
  lc_SchutzgeldRequest(camp, b, me, room, &r);
  if (post(&r, "lc_ConfirmSchutzgeld") < 0) return;
  snd_WorkerCommandComment();
  sv_ResetHover();
}

void lc_StartSchutzgeld(GebaeudeInst* camp) {
  PersonFilter f{};
  f.Conditions = 1;
  f.OccupantMode = 6;
  start(camp, OB_LK_BUILDING, &f, TXT_PROTECTION_PROMPT, lc_ConfirmSchutzgeld, true);
}

// ------------------------------------------------------------ spying

void lc_ConfirmSpionageGebaeude(GebaeudeInst* b) {
  GebaeudeInst* camp = s_camp;
  PlayerRecord* me = lc_Me();
  const int no = lc_RaeuberAbsage(LC_DEED_SPY, camp, b, me);
  // This text needs the number of spyings, so the count is taken again with the same arguments the
  // refusal used.
  if (no == TXT_SPY_FULL) lc_Message(TXT_SPY_FULL, lc_RaeuberSpionageCount(camp, b, me), camp);
  else if (no > 0) holder_message(no, b);
  if (no != 0) return;
  if (!confirm("misc\\Bestechung", TXT_SPY_TITLE, b)) return;
  HandlungRequest r;
  // The request is built before the men are checked, because the builder's result is the number of
  // men. With none it is thrown away unposted.
  if (lc_SpionageGebaeudeRequest(camp, b, me, &r) == 0) {
    sv_MessageBox(TXT_NOBODY_SPY, 1);
    return;
  }
  if (post(&r, "lc_ConfirmSpionageGebaeude") < 0) return;
  snd_WorkerCommandComment();
  sv_ResetHover();
}

void lc_StartSpionageGebaeude(GebaeudeInst* camp) {
  PersonFilter f{};
  f.Conditions = 1024;
  f.OccupantMode = 6;
  start(camp, OB_LK_BUILDING, &f, TXT_SPY_PROMPT, lc_ConfirmSpionageGebaeude, true);
}

// ------------------------------------------------------------ raid

void lc_ConfirmRaubzug(GebaeudeInst* b) {
  GebaeudeInst* camp = s_camp;
  PlayerRecord* me = lc_Me();
  const int no = lc_RaeuberAbsage(LC_DEED_RAID, camp, b, me);
  if (no > 0) holder_message(no, b);
  if (no != 0) return;
  if (!confirm("locations\\raeuberlager\\raubzug", TXT_RAID_TITLE, b)) return;
  HandlungRequest r;
  // As with spying, the builder does the counting, so an empty selection is noticed only after the
  // confirmation.
  if (lc_RaubzugRequest(camp, b, me, &r) == 0) {
    sv_MessageBox(TXT_NOBODY, 1);
    sv_ResetHover();
    return;
  }
  // Tested by hand instead of through post(), because it must happen before the group opens;
  // otherwise the action point could be charged for a raid that cannot run.
  if (ob_ActionNotBuilt(r.Typ, "lc_ConfirmRaubzug")) return;
  // The raid and the action point it costs are one decision.
  cm_RequestGroupBegin("raubzug");
  cm_RequestCreateHE(&r);
  // me cannot be null here, since lc_RaeuberAbsage returns -1 without a player and the function
  // has already left.
  cm_RequestAddActionPoints(me->PlayerID, -1);
  cm_RequestGroupEnd("raubzug");
  snd_WorkerCommandComment();
  sv_ResetHover();
}

void lc_StartRaubzug(GebaeudeInst* camp) {
  PersonFilter f{};
  f.Conditions = 1024;
  f.OccupantMode = 6;
  start(camp, OB_LK_BUILDING, &f, TXT_RAID_PROMPT, lc_ConfirmRaubzug, true);
}
