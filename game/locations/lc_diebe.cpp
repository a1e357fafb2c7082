// The thieves' hideout: its main room sends the selected thieves to break
// in, spy, attack and pick pockets and reads the spy reports; the prison
// holds a kidnapped person, asks his ransom and lets a held player try to
// break out; the other rooms open the equipment, training and trade panels.
// Every job is an action posted by command 28.
#include <cstring>

#include "buch.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_sim_later.h"
#include "gs.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_schutzgeld.h"
#include "lc.h"
#include "lc_diebe.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "am.h"
#include "main.h"
#include "main_later.h"
#include "ob_filter.h"
#include "ob_handel.h"
#include "ob_need_map.h"
#include "ob_site.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_control.h"
#include "sv_playerbar.h"
#include "sv_view.h"
#include "tb.h"

namespace {

// Runs the rooms of the thieves' hideout and the jobs started in them. The room handlers at the
// end pass lc_RunRoom a table of contacts, each with a condition and an action. Burglary, spying,
// attack and kidnapping put the hideout in s_base and open a chooser, whose callback checks the
// target, asks the player, builds a HandlungRequest and sends it. s_base is set only while the
// chooser is open, so the callbacks take it first and give up when it is null. Changes to money,
// jail or buildings are not written here but asked for with cm_ requests, grouped where several
// belong together.
enum {
  WORK = 0x200, MANAGE = 0x400,
  TYPE_GUARD = 19, PROT_REPORT = 202,
  HE_ENTFUEHREN = 60, HE_SPIELER_ENTFUEHRT = 61, HE_LOESEGELD = 62, HE_EINBRUCH = 63, HE_ANGRIFF = 73,
  HE_TASCHENDIEB = 97,
  // KIDNAP_POINTS is checked and quoted in kidnap_target but taken in lc_DiebeEntfuehrungPosten;
  // the three places must use the same value.
  LAW_KIDNAPPING = 25, KIDNAP_POINTS = 3,
  TXT_NOBODY = 5627, TXT_NOBODY_SPY = 5748, TXT_NOBODY_ATTACK = 5727,
};

// The building whose room opened the chooser: its callbacks get only the
// building chosen.
GebaeudeInst* s_base;

bool work() { return (lc_Access() & WORK) != 0; }
bool manage() { return (lc_Access() & MANAGE) != 0; }
// A missing building or prototype counts as level 1, which keeps the attack closed and the sword
// hidden.
int level_of(const GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  return gp ? gp->Level : 1;
}
// Texts take -1 for a building without a holder, so GM_NO_SLOT is translated here.
int holder_slot(const GebaeudeInst* g) { return g && g->Occupant != GM_NO_SLOT ? g->Occupant : -1; }
PlayerRecord* holder_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }

void dialog_loop() {}

// A text that names a building's holder and the building: the holder first
// but in French.
template <class... A>
int holder_text(int text, const GebaeudeInst* b, A... more) {
  // Both orders pass the same values; the French text expects the building first, so swapping them
  // would put the names in the wrong places. The return value is the index of the text's first
  // object, which lc_AskForm needs.
  if (io_GetLanguage() == IO_FRENCH) return io_Text(text, b, holder_slot(b), more...);
  return io_Text(text, holder_slot(b), b, more...);
}
// Formats into a buffer first, because sv_MessageBox gets the finished text as a literal and not a
// text number with arguments.
void holder_message(int text, const GebaeudeInst* b) {
  char buf[1024];
  if (io_GetLanguage() == IO_FRENCH) io_TextToBuffer(buf, text, b, holder_slot(b));
  else io_TextToBuffer(buf, text, holder_slot(b), b);
  sv_MessageBox(io_Literal(buf), 1);
}

// A question form with a text that names holder and building; 1 confirmed.
int ask_about(const char* form_name, int text, const GebaeudeInst* b) {
  // A form that cannot be opened counts as a refusal, so no job is sent without a question.
  const int form = lc_OpenForm(form_name, "lc_Diebe");
  if (form < 0) return 0;
  d2_SetForm(form, 1);
  const int first = holder_text(text, b);
  return lc_AskForm(form, dialog_loop, 1, first, 2) == 1;
}

// Puts the selected persons into the request and sends it. With nobody selected it shows
// nobody_text and gives -1; otherwise it gives the slot of the request. The cap should match the
// one in the request's builder, whose own count the callers leave unused.
int post_job(HandlungRequest* r, int cap, int nobody_text) {
  if (lc_FillParticipants(r, cap) == 0) {
    sv_MessageBox(nobody_text, 1);
    return -1;
  }
  const int slot = cm_RequestCreateHE(r);
  snd_WorkerCommandComment();
  return slot;
}

// The const_cast serves the list functions, which take a mutable building; nothing is changed
// here.
bool has_report_on(const GebaeudeInst* base, int32_t geb_id) {
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<GebaeudeInst*>(base))); o; o = gm_NextObjekt(o))
    if (o->ObjProt == PROT_REPORT && lc_SpyReportBuilding(o) == geb_id) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------ spy reports

int32_t lc_SpyReportBuilding(const ObjektInst* report) { return gm_GetI32(report->Werte, 0); }
// The quality is the byte the raids read (object byte 55), the spying
// action's own byte the one before it.
int lc_SpyReportByte(const ObjektInst* report) { return report->Werte[54 - 28]; }
// Werte starts at byte 28 of the object, so object byte 55 is Werte[27].
int lc_SpyReportQuality(const ObjektInst* report) { return report->Werte[55 - 28]; }

// Adds the finished reports to the spying jobs still without one; the sum is what
// lc_DiebeSpionageZiel holds against the limit. With reports on A and B and jobs running on B and
// C the result is 2 + 1 = 3, since B already has its report. Both outputs are zeroed before the
// base is tested, so they are set even for a null base. A null `me` counts no running jobs.
int lc_CountSpying(const GebaeudeInst* base, const PlayerRecord* me, int* reports, int* running) {
  *reports = *running = 0;
  if (!base) return 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<GebaeudeInst*>(base))); o; o = gm_NextObjekt(o))
    if (o->ObjProt == PROT_REPORT && lc_SpyReportBuilding(o) != base->GebID) ++*reports;
  for (int i = 0; me && i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != HE_GEB_SPIONAGE || h.OwnerId != me->PlayerID) continue;
    // Data at 0 is the building spied on, as lc_DiebeSpionageRequest stores it.
    if (!has_report_on(base, he_GetI32(h.Data, 0))) ++*running;
  }
  return *reports + *running;
}

// ------------------------------------------------------------ requests

int lc_DiebeEinbruchRequest(const GebaeudeInst* base, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r) {
  lc_Request(r, HE_EINBRUCH, me->PlayerID, 0, 1);
  // The target building goes to 0 and the hideout to 4, as for spying and attack. The return value
  // is the number of persons filled in.
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, base->GebID);
  return lc_FillParticipants(r, 8);
}
int lc_DiebeSpionageRequest(const GebaeudeInst* base, const GebaeudeInst* b, const PlayerRecord* me, HandlungRequest* r) {
  lc_Request(r, HE_GEB_SPIONAGE, me->PlayerID, 0, 1);
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, base->GebID);
  return lc_FillParticipants(r, 8);
}
int lc_DiebeTaschendiebRequest(const GebaeudeInst* base, HandlungRequest* r) {
  // The job belongs to the holder of the hideout, not to the player who gives the order; without a
  // holder the owner is -1.
  PlayerRecord* holder = holder_of(base);
  const int32_t owner = holder ? holder->PlayerID : -1;
  lc_Request(r, HE_TASCHENDIEB, owner, base->GebID, 1);
  he_SetI32(r->Daten, 40, owner);
  return lc_FillParticipants(r, 6);
}
int lc_DiebeAngriffRequest(const GebaeudeInst* base, const GebaeudeInst* b, HandlungRequest* r) {
  PlayerRecord* holder = holder_of(base);
  // Owner and target set here, the holder and the hideout, are what lc_DiebeAngriffZiel searches
  // by when it looks for an attack already running.
  lc_Request(r, HE_ANGRIFF, holder ? holder->PlayerID : -1, base->GebID, 1);
  he_SetI32(r->Daten, 0, b->GebID);
  he_SetI32(r->Daten, 4, base->GebID);
  return lc_FillParticipants(r, 8);
}
int lc_DiebeEntfuehrungRequest(const GebaeudeInst* base, const PlayerRecord* victim, const GebaeudeInst* place,
                               const PlayerRecord* me, HandlungRequest* r) {
  lc_Request(r, HE_ENTFUEHREN, me->PlayerID, 0, 1);
  he_SetI32(r->Daten, 0, victim->PlayerID);
  he_SetI32(r->Daten, 4, place->GebID);
  // lc_DiebeEntfuehrung reads the hideout back from 8 to allow one kidnapping at a time per
  // hideout.
  he_SetI32(r->Daten, 8, base->GebID);
  return lc_FillParticipants(r, 8);
}
void lc_DiebeLoesegeldRequest(const GebaeudeInst* base, const PlayerRecord* captive, const PlayerRecord* me,
                              int32_t ransom, HandlungRequest* r) {
  // The captive is the owner of the ransom job; the player who demands it stands in the data at 4.
  // No thieves take part, so no participants are filled in.
  lc_Request(r, HE_LOESEGELD, captive->PlayerID, base->GebID, 9);
  he_SetI32(r->Daten, 0, captive->PlayerID);
  he_SetI32(r->Daten, 4, me->PlayerID);
  he_SetI32(r->Daten, 8, ransom);
}

// ------------------------------------------------------------ burglary

void lc_DiebeEinbruchZiel(GebaeudeInst* b) {
  GebaeudeInst* base = s_base;
  PlayerRecord* me = lc_Me();
  if (!base || !b || !me) return;
  // When the Schutzgeld check fails, the building is off limits: the player is told whose it is
  // and no question follows.
  if (!he_CheckNoSchutzgeld(b)) {
    holder_message(5800, b);
    return;
  }
  if (!gm_CheckLevelForClass(base, b)) {
    sv_MessageBox(5629, 1);
    return;
  }
  if (!ask_about("locations\\diebesorvek\\diebesorvek_einbruch", 5628, b)) return;
  HandlungRequest r;
  // The count returned here is not needed, because post_job fills the participants again and
  // reports an empty selection.
  lc_DiebeEinbruchRequest(base, b, me, &r);
  post_job(&r, 8, TXT_NOBODY);
}

void lc_DiebeEinbruch(GebaeudeInst* g) {
  PersonFilter f{};
  f.Conditions = 1024;
  f.OccupantMode = 7;
  f.TypeMask = 7619508;
  // Has to be set before the chooser opens, as its callback learns the hideout from here alone,
  // and is cleared once the chooser returns.
  s_base = g;
  ob_ChooseOnLandkarte(1, &f, 5626, lc_DiebeEinbruchZiel, 0);
  s_base = nullptr;
}

// ------------------------------------------------------------ spying

void lc_DiebeSpionageZiel(GebaeudeInst* b) {
  GebaeudeInst* base = s_base;
  PlayerRecord* me = lc_Me();
  // A building without a holder is passed over silently; list_reports would not show a report on
  // it either.
  if (!base || !b || !me || b->Occupant == GM_NO_SLOT) return;
  if (!he_CheckNoSchutzgeld(b)) {
    holder_message(5800, b);
    return;
  }
  // The limit depends on the hideout's level and is tested before the question, so a full hideout
  // is not asked to confirm a job it cannot start.
  int reports = 0, running = 0;
  lc_CountSpying(base, me, &reports, &running);
  if (!lc_SpionageFrei(reports, running, level_of(base))) {
    lc_Message(5650, reports + running, b);
    return;
  }
  if (!ask_about("locations\\diebesorvek\\diebesorvek_spionage", 5647, b)) return;
  HandlungRequest r;
  lc_DiebeSpionageRequest(base, b, me, &r);
  post_job(&r, 8, TXT_NOBODY_SPY);
}

void lc_DiebeSpionage(GebaeudeInst* g) {
  PersonFilter f{};
  f.Conditions = 1024;
  f.OccupantMode = 7;
  // A guard building gets the same mask that lc_DiebeAngriff uses; a null building takes the other
  // one.
  f.TypeMask = g && gm_GebTyp(g) == TYPE_GUARD ? 589840 : 134038452;
  s_base = g;
  ob_ChooseOnLandkarte(1, &f, 5646, lc_DiebeSpionageZiel, 0);
  s_base = nullptr;
}

// ------------------------------------------------------------ information

namespace {
void info_loop() {}

// The reports listed: up to eight whose building stands and has a holder.
int list_reports(GebaeudeInst* g, ObjektInst** out, int form) {
  // Kept between calls: the list may be built again while a removal is still on its way, and the
  // remembered ids stop it from being requested twice.
  static int32_t s_removed[64];
  static int s_removed_count;
  int n = 0;
  d2_SetForm(form, 2);
  io_Text("$C");
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o)) {
    if (o->ObjProt != PROT_REPORT) continue;
    GebaeudeInst* b = gm_GetGebaeudeById(lc_SpyReportBuilding(o));
    if (!b) {
      // A report on a vanished building goes, asked for once.
      bool asked = false;
      for (int i = 0; i < s_removed_count && !asked; ++i) asked = s_removed[i] == o->ObjID;
      if (!asked) {
        if (s_removed_count < 64) s_removed[s_removed_count++] = o->ObjID;
        cm_RequestRemoveListEntry(g->GebID, -1, o->ObjID);
      }
      continue;
    }
    // Goes on past the eighth report instead of stopping, so that reports on vanished buildings
    // further down are still removed. One on a building without a holder stays in the hideout but
    // is not listed.
    if (b->Occupant == GM_NO_SLOT || n >= 8) continue;
    int32_t loot[2] = {0, 0};
    gm_GetEinbruchBeute(b, loot);
    char name[40];
    snprintf(name, sizeof name, "%.31s", b->Name);
    // The array entry and the text line must be added together: lc_DiebeInformationen takes the
    // index of a line in window 2 as the index in this array.
    out[n++] = o;
    io_Text(5652, 1010 + gm_GebTyp(b), holder_slot(b), b, name, loot[0], loot[1], lc_SpyReportQuality(o),
            lc_SpyReportByte(o));
  }
  return n;
}
}  // namespace

void lc_DiebeInformationen(GebaeudeInst* g) {
  if (!g) return;
  const int form = lc_OpenForm("locations\\diebesorvek\\diebesorvek_informationen", "lc_DiebeInformationen");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5651);
  d2_SetForm(form, 3);
  const int del_first = io_Text(6076);
  // Stays -1 when the delete text could not be made; the list then still works, without removal.
  const int del = del_first >= 0 ? d2_GetWindowObject(form, 3, del_first) : -1;
  ObjektInst* listed[8] = {};
  int n = list_reports(g, listed, form);
  // The first report is chosen from the start, so the delete button works without a click on a
  // line.
  int chosen = n > 0 ? 0 : -1;
  while (MASTER(info_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      // Leaving is only asked for here; the loop ends when MASTER is called again.
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1) continue;
    // A line of the list chooses its report; the delete button removes it.
    for (int i = 0; i < n; ++i)
      if (d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, 2, i)) chosen = i;
    // The delete button is not a line of the list, so a click on it leaves `chosen` as it was.
    // Testing against n matters because a rebuilt, shorter list leaves old pointers behind in the
    // entries from n on.
    if (del >= 0 && d2_HoverObject == del && chosen >= 0 && chosen < n && listed[chosen]) {
      const int slot = cm_RequestRemoveListEntry(g->GebID, -1, listed[chosen]->ObjID);
      // The list is built again once the removal is settled, or at once
      // when it could not be asked for.
      if (slot >= 0)
        while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_ROUND_LOOP)) {
        }
      n = list_reports(g, listed, form);
      chosen = n > 0 ? 0 : -1;
    }
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
}

// ------------------------------------------------------------ attack

void lc_DiebeAngriffZiel(GebaeudeInst* b) {
  GebaeudeInst* base = s_base;
  if (!base || !b) return;
  // Asked before the search for a running attack, so reinforcing one needs the same confirmation
  // as starting one.
  if (!ask_about("locations\\diebesorvek\\taschendiebstahl", 5638, b)) return;
  PlayerRecord* holder = holder_of(base);
  // A running attack of the hideout on that building takes the men in.
  for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, HE_ANGRIFF, HE_KEY_TARGET, base->GebID); h; h = he_fn_Handlung()) {
    // Without a holder no attack matches, and a new one is created with owner -1.
    if (!holder || h->OwnerSlot != holder->Slot || he_GetI32(h->Data, 0) != b->GebID) continue;
    int32_t ids[8];
    const int n = lc_SelectedPersons(ids, 8);
    if (n == 0) {
      sv_MessageBox(TXT_NOBODY_ATTACK, 1);
      return;
    }
    // The id is kept instead of h, so that the attack is looked up afresh for each person who
    // joins.
    const int32_t id = h->Id;
    for (int i = 0; i < n && i < 8; ++i)
      if (PlayerRecord* p = gm_GetPlayerById(ids[i])) sv_ChangePlayerHE(nullptr, nullptr, p->Slot, he_FindById(id));
    snd_WorkerCommandComment();
    // The men have joined the running attack; going on would create a second one on the same
    // building.
    return;
  }
  HandlungRequest r;
  lc_DiebeAngriffRequest(base, b, &r);
  post_job(&r, 8, TXT_NOBODY_ATTACK);
}

void lc_DiebeAngriff(GebaeudeInst* g) {
  PersonFilter f{};
  f.Conditions = 1024;
  f.OccupantMode = 7;
  f.TypeMask = 589840;
  s_base = g;
  ob_ChooseOnLandkarte(1, &f, 5637, lc_DiebeAngriffZiel, 0);
  s_base = nullptr;
}

// ------------------------------------------------------------ pickpocketing

namespace {
void pickpocket_loop() {}
}  // namespace

void lc_DiebeTaschendiebstahl(GebaeudeInst* g) {
  if (!g || sv_CheckGebBlocked(g)) return;
  const int form = lc_OpenForm("locations\\diebesorvek\\taschendiebstahl", "lc_DiebeTaschendiebstahl");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5640);
  sv_ShowPlayerBar(g, 0);
  // Becomes true on the OK button alone, so a loop that ends in any other way sends no job.
  bool confirmed = false;
  while (MASTER(pickpocket_loop, MF_SET_PANEL)) {
    sv_UpdatePlayerBar(g->GebID);
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == D2_ID_OK) {
      confirmed = true;
      sv_MasterLeave = 1;
    }
  }
  d2_CloseForm(form);
  if (!confirmed) return;
  HandlungRequest r;
  lc_DiebeTaschendiebRequest(g, &r);
  post_job(&r, 6, TXT_NOBODY);
}

// ------------------------------------------------------------ kidnapping

namespace {
// Checks the chosen person and starts the kidnapping; 1 when it was sent, 0 when it was refused or
// called off. The tests that need no answer come before the form, and nothing is requested until
// the participants are known.
int kidnap_target(PlayerRecord* victim, GebaeudeInst*) {
  GebaeudeInst* base = s_base;
  PlayerRecord* me = lc_Me();
  if (!base || !victim || !me) return 0;
  if (!sv_CheckActionPoints(me, KIDNAP_POINTS)) return 0;
  // Nobody is taken from a building he holds himself.
  GebaeudeInst* work = gm_GetWorkplace(victim);
  if (work && work->Occupant == victim->Slot) return 0;
  if (victim->Kerker) {
    lc_Message(5586, int(victim->Slot));
    return 0;
  }
  // The victim is taken at his home; without one a building is searched for him, and if that fails
  // too there is no kidnapping.
  GebaeudeInst* place = gm_GetResidence(victim);
  if (!place) {
    int32_t found = -1;
    if (amt_FindBuildingTarget(victim, 0, 4227232u, 0.0f, 100.0f, &found)) place = gm_GetGebaeudeById(found);
  }
  if (!place) return 0;
  const int form = lc_OpenForm("locations\\diebesorvek\\diebesorvek_entfuehrung", "lc_DiebeEntfuehrung");
  if (form < 0) return 0;
  d2_SetForm(form, 1);
  const int first = io_Text(5585, int(victim->Slot), KIDNAP_POINTS, int(victim->Slot));
  if (lc_AskForm(form, dialog_loop, 1, first, 2) != 1) return 0;
  HandlungRequest r;
  // The count is checked here and not by post_job, which would send the job alone, outside the
  // group that also holds its points and its crime.
  if (lc_DiebeEntfuehrungRequest(base, victim, place, me, &r) == 0) {
    sv_MessageBox(TXT_NOBODY, 1);
    return 0;
  }
  lc_DiebeEntfuehrungPosten(&r, me, victim);
  snd_WorkerCommandComment();
  sv_MasterLeave = 3;
  return 1;
}
}  // namespace

int lc_DiebeEntfuehrungPosten(HandlungRequest* r, const PlayerRecord* me, const PlayerRecord* victim) {
  if (!r || !me || !victim) return -1;
  // The kidnapping, its points and its crime are one decision.
  cm_RequestGroupBegin("entfuehrung");
  const int slot = cm_RequestCreateHE(r);
  // The amount is negative because points are added: three are taken from the kidnapper.
  cm_RequestAddActionPoints(me->PlayerID, -KIDNAP_POINTS);
  gs_CommitStraftat(LAW_KIDNAPPING, 1, me->PlayerID, victim->PlayerID, -1);
  cm_RequestGroupEnd("entfuehrung");
  return slot;
}

void lc_DiebeEntfuehrungZiel(PlayerRecord* victim) { kidnap_target(victim, nullptr); }

void lc_DiebeEntfuehrung(GebaeudeInst* g) {
  if (!g || sv_CheckGebBlocked(g)) return;
  // First refusal: a kidnapping for this hideout is still under way.
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_ENTFUEHREN); h; h = he_fn_Handlung())
    if (he_GetI32(h->Data, 8) == g->GebID) {
      sv_MessageBox(5587, 1);
      return;
    }
  int32_t ended[16];
  int n_ended = 0;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_SPIELER_ENTFUEHRT); h; h = he_fn_Handlung()) {
    if (he_GetI32(h->Data, 4) != g->GebID) continue;
    PlayerRecord* captive = gm_GetPlayerById(h->Target);
    // Second refusal: the captive of this hideout still has jail time. An entry whose captive is
    // gone or has served his time no longer blocks the cell and is marked to be ended.
    if (captive && captive->Kerker) {
      sv_MessageBox(5587, 1);
      return;
    }
    if (n_ended < 16) ended[n_ended++] = h->Id;
  }
  // Ended after the walk: the filter is one state and must not nest.
  for (int i = 0; i < n_ended; ++i) cm_RequestSetHE(255, ended[i]);
  PersonFilter f{};
  f.ShowAll = 0;
  f.Conditions = 1024;
  f.OccupantMode = 6;
  f.TypeMask = 0x7fdfbb6;
  s_base = g;
  ob_ChoosePerson(&f, 5584, 0, kidnap_target);
  s_base = nullptr;
}

// ------------------------------------------------------------ ransom

void lc_DiebeLoesegeld(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || sv_CheckGebBlocked(g)) return;
  // The first value of Daten is the id of the captive; a release or an escape writes -1 there.
  PlayerRecord* captive = gm_GetPlayerById(gm_GetI32(g->Daten, 0));
  if (!captive) {
    sv_MessageBox(5600, 1);
    return;
  }
  // One demand per captive: while a ransom job for him exists, no second one is offered.
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_LOESEGELD); h; h = he_fn_Handlung())
    if (he_GetI32(h->Data, 0) == captive->PlayerID) {
      lc_Message(5601, int(captive->Slot));
      return;
    }
  // The captive must be held by an abduction; its entry also supplies the text quoted in the
  // question below.
  Handlung* held = nullptr;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_SPIELER_ENTFUEHRT); h && !held; h = he_fn_Handlung())
    if (h->Target == captive->PlayerID) held = h;
  if (!held) {
    sv_MessageBox(5602, 1);
    return;
  }
  // The draws are this machine's own generator's: the sum travels in the request.
  const double r1 = LocalRandomInt(10001) / 10000.0, r2 = LocalRandomInt(10001) / 10000.0;
  // Fixed before the question, so the sum the player sees is the one put into the request.
  const int32_t ransom = lc_Loesegeld(gm_GetPlayerWealth(captive->Slot), captive->Kerker, r1, r2);
  const int form = lc_OpenForm("locations\\diebesorvek\\diebesorvek_loesegeld", "lc_DiebeLoesegeld");
  if (form < 0) return;
  d2_SetForm(form, 1);
  const char* held_text = he_GetText(held);
  const int first = io_Text(5596, int(captive->Slot), held_text ? held_text : "", 2, ransom, int(captive->Slot),
                            int(captive->Slot));
  // Answer 1 demands the ransom, 2 lets the captive go free, 3 changes nothing and just shows a
  // message.
  switch (lc_AskForm(form, dialog_loop, 1, first, 3)) {
    case 1: {
      HandlungRequest r;
      lc_DiebeLoesegeldRequest(g, captive, me, ransom, &r);
      cm_RequestCreateHE(&r);
      lc_Message(5597, ransom, int(captive->Slot));
      break;
    }
    case 2:
      cm_RequestGroupBegin("freilassen");
      // The cell is emptied and the jail time taken away in one group, so that the building does
      // not name a captive who is already free.
      if (cm_BeginFieldPatch(g, g->GebID)) {
        const int32_t none = -1;
        cm_AddFieldSet(4, 1, offsetof(GebaeudeInst, Daten), &none);
        cm_RequestSetFields();
      }
      // Subtracts as much time as he has left, which brings it to zero. His abduction entry is not
      // ended here; if it is still there, the next lc_DiebeEntfuehrung in this hideout ends it.
      cm_RequestAddJailTime(captive->PlayerID, -int32_t(captive->Kerker), 1);
      cm_RequestGroupEnd("freilassen");
      lc_Message(5598, int(captive->Slot));
      break;
    case 3: lc_Message(5599, int(captive->Slot)); break;
    default: break;
  }
}

// ------------------------------------------------------------ breaking out

double lc_AusbruchChance(const PlayerRecord* p) {
  // Starts at 15 percent and gains 20 for each point of the three talents together: a sum of 2
  // gives 0.55. From 4.25 on the value is at least 1 and the escape succeeds for certain.
  return 0.15 + 0.2 * (gm_GetPlayerTalent(p, 2) + gm_GetPlayerTalent(p, 3) + gm_GetPlayerTalent(p, 4));
}

void lc_DiebeAusbrechen(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me || !me->Kerker) return;
  // The price grows with the time left: 3 units of jail cost 6 points.
  const int points = 2 * me->Kerker;
  char question[512];
  io_TextToBuffer(question, 9856, points);
  if (!sv_QuestionBox(io_Literal(question), 17)) return;
  if (!sv_CheckActionPoints(me, points)) return;
  // The draw is below 1 and compared strictly, so a chance of 0.15 wins with draws from 0 to
  // 0.1499.
  const bool free = LocalRandomInt(10000) / 10000.0 < lc_AusbruchChance(me);
  PlayerRecord* holder = holder_of(g);
  // The draw is this machine's; what it decided goes as one group.
  cm_RequestGroupBegin("ausbrechen");
  // Stands before the test of `free`, so a failed attempt costs the points as well.
  cm_RequestAddActionPoints(me->PlayerID, -points);
  if (free) {
    if (cm_BeginFieldPatch(g, g->GebID)) {
      const int32_t none = -1;
      cm_AddFieldSet(4, 1, offsetof(GebaeudeInst, Daten), &none);
      cm_RequestSetFields();
    }
    cm_RequestAddJailTime(me->PlayerID, -int32_t(me->Kerker), 1);
    int32_t geb = -1, room = -1;
    // He is sent out of the cell only if a place to walk to was found; the release itself does not
    // depend on it.
    if (he_FindWalkTarget(me, &geb, &room, nullptr)) cm_RequestChrGotoBuilding(me->PlayerID, geb, room, nullptr, 0, "Lösegeld");
    int32_t ids[8];
    int n = 0;
    // The ids are gathered first and ended after the walk, because the search keeps a single state
    // that a request in between could disturb.
    for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, HE_SPIELER_ENTFUEHRT, HE_KEY_TARGET, me->PlayerID); h && n < 8;
         h = he_fn_Handlung())
      if (he_GetI32(h->Data, 4) == g->GebID) ids[n++] = h->Id;
    for (int i = 0; i < n; ++i) cm_RequestSetHE(255, ids[i]);
  }
  cm_RequestGroupEnd("ausbrechen");
  char text[512];
  io_TextToBuffer(text, free ? 9857 : 9858);
  he_MessageBox(me->PlayerID, -1, text, 0, he_MessageIcon, nullptr);
  // The captive is told in either case, the holder only if the hideout has one.
  if (holder) {
    io_TextToBuffer(text, free ? 9859 : 9860, int(me->Slot));
    he_MessageBox(holder->PlayerID, -1, text, 0, he_MessageIcon, nullptr);
  }
  sv_RestoreCamera();
}

// ------------------------------------------------------------ rooms

namespace {
// The attack is offered from level 2 on.
bool level2_work(GebaeudeInst* g) { return work() && level_of(g) > 1; }
// Open to the captive of this very hideout without any right from lc_Access, since a prisoner need
// not work here.
bool held_here(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  return me && gm_GetI32(g->Daten, 0) == me->PlayerID && me->Kerker != 0;
}
bool yes(GebaeudeInst*) { return work(); }
bool books(GebaeudeInst*) { return manage(); }

// These wrappers give the panels the signature of a contact's action and drop the room object,
// which the panels do not take.
void open_book(GebaeudeInst* g, ObjektInst*) { buch_Personalbuch(g, "ob_PERSONALBUCH"); }
void open_certificate(GebaeudeInst* g, ObjektInst*) { ob_Meisterbrief(g); }
void open_equipment(GebaeudeInst* g, ObjektInst*) { ob_ThiefEquipment(g); }
void open_training(GebaeudeInst* g, ObjektInst*) { ob_Training(g); }
void open_storage(GebaeudeInst* g, ObjektInst*) { ob_LagerOptionen(g); }
void open_trade(GebaeudeInst* g, ObjektInst*) { ob_HandelEinkauf(g); }

// The handlers below pass the number of rows by hand, so a row added or removed here needs a new
// count in lc_HandleDiebeHauptraum; the same holds for the other three tables.
const lc_RoomContact kMain[] = {
    {"contact_EINBRUCH", 5625, 23, yes, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeEinbruch(g); }},
    {"contact_GEBAEUDE_AUSSPIONIEREN", 5645, 23, yes, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeSpionage(g); }},
    {"contact_ANGRIFF", 7006, 23, level2_work, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeAngriff(g); }},
    {"contact_TASCHENDIEBSTAHL", 7034, 23, yes, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeTaschendiebstahl(g); }},
    {"ob_INFORMATIONSPERGAMENT", 2333, 22, yes, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeInformationen(g); }},
    {"ob_PERSONALBUCH", 2251, 12, books, open_book},
    {"ob_MEISTERBRIEF", 2369, 22, books, open_certificate},
};
const lc_RoomContact kEquipment[] = {
    {"contact_AUSRUESTEN", 7010, 13, yes, open_equipment},
    {"contact_REGENERATION", 7030, 23, yes, open_training},
    {"contact_LAGER", 7000, 14, books, open_storage},
    {"contact_TRANSPORT", 7004, 21, books, open_trade},
};
const lc_RoomContact kTraining[] = {
    {"ob_ZIELSCHEIBE", 5721, 12, yes, open_training},
    {"contact_NACHT", 5722, 12, yes, open_training},
};
// The first two contacts serve those who work here, the third the prisoner himself.
const lc_RoomContact kPrison[] = {
    {"contact_ENTFUEHREN", 5583, 22, yes, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeEntfuehrung(g); }},
    {"contact_LOESEGELD", 5595, 22, yes, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeLoesegeld(g); }},
    {"contact_AUSBRECHEN", 9861, 22, held_here, [](GebaeudeInst* g, ObjektInst*) { lc_DiebeAusbrechen(g); }},
};

// The great sword of the main room hangs there from level 2 on.
void show_sword(GebaeudeInst* g) {
  // Hidden meshes are searched too: below level 2 the sword is hidden, and it must still be found
  // when the building has risen.
  if (d3_Object* o = d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, nullptr, "ub_GROSSSCHWERT"))
    d3_ShowObjectTree(o, level_of(g) > 1);
}

// A captive without a figure who plays no machine of his own is shown in
// his cell.
void show_captive(GebaeudeInst* g, ObjektInst* room) {
  PlayerRecord* captive = gm_GetPlayerById(gm_GetI32(g->Daten, 0));
  // A captive who already has a figure is skipped, so entering the room again does not create a
  // second one.
  if (!captive || captive->Figur || captive->Kind == 6 || captive->Kind == 7 || !room) return;
  // The move to the cell is requested only when a figure was really made.
  if (sim_SpawnFigureAtGebaeude(captive, g, room->ObjID))
    cm_RequestChrMoveToUniverse(captive->PlayerID, g->GebID, room->ObjID, "dummy_EINGANG_ZELLE");
}
}  // namespace

void lc_HandleDiebeHauptraum(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  // Done on entry, before the room runs, so the sword matches the current level.
  show_sword(g);
  lc_RunRoom(g, room, lc_HandleDiebeHauptraum, kMain, 7);
}
void lc_HandleDiebeLeer(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // A room without contacts: a null table with a count of 0.
  lc_RunRoom(g, room, lc_HandleDiebeLeer, nullptr, 0);
}
void lc_HandleDiebeAusruestung(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleDiebeAusruestung, kEquipment, 4);
}
void lc_HandleDiebeTraining(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleDiebeTraining, kTraining, 2);
}
void lc_HandleDiebeKerker(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // The captive is placed before the room starts, so that he is already in the cell when it is
  // shown.
  show_captive(g, room);
  lc_RunRoom(g, room, lc_HandleDiebeKerker, kPrison, 3);
}
