// The population of a new game. Every change is a command; the poster
// waits for each batch before the next reads its results, so the ids come
// out in the same order on every machine.
#include "lc_population.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "amt.h"
#include "auf_need_pop.h"
#include "cm.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "he_need_pop.h"
#include "he_score.h"
#include "he_pool.h"
#include "lc_netstart.h"
#include "lc_session.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "os.h"
#include "sim.h"
#include "tb.h"

// Fills a new game with people, owners, staff, office holders and stock by sending command
// requests and pumping them until they end. init_NeuesSpiel makes the townspeople, then the
// computer masters, then runs init_VerteileBetriebe, which hands out the buildings and fills the
// offices on its way. init_GebaeudeNamen and init_SetMarktBestand are further entry points, for
// names and market stalls. The code reads gm_Players and lpGebaeudeINST between requests, so a
// step that builds on an earlier change must first wait for it with init_WaitRequest or
// init_WaitBatch.
init_SetupEnv init_Env = {0, 0, 1, 0, 0, nullptr, nullptr, nullptr};
void init_ResetSetupEnv() { init_Env = {0, 0, 1, 0, 0, nullptr, nullptr, nullptr}; }

// Indexed by the judge's Faith, 0 or 1. init_GebaeudeNamen clears and refills both entries, so
// null after it means that no judge of that faith was found.
PlayerRecord* init_Richter[2];
PlayerRecord* init_Eskorte[INIT_ESCORTS];
int init_EskorteCount;
// Tally of handed-out buildings by type, cleared by init_VerteileBetriebe. computer_businesses
// reads it to stop at two of a type, so a step that runs before it must count what it gives away.
int init_TypeCount[256];

namespace {

// Several number spaces share this enum: kinds of persons, byte offsets into person and building
// records, kinds of objects and mode bits. Equal values such as KIND_MASTER and KIND_STORE, both
// 5, are therefore no conflict. The OFS_ values must follow the record layouts, because the field
// patches address raw bytes.
enum {
  KIND_WORKER = 0, KIND_SKILLED = 1, KIND_NPC = 3, KIND_BUSINESS = 4, KIND_MASTER = 5,
  KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_CHILD = 8, KIND_ESCORT = 11, KIND_JUDGE = 12,
  KIND_PERSONALITY = 16,
  OFS_FAITH = 12, OFS_STAND = 13, OFS_SPOUSE = 92, OFS_TALENT = 132, OFS_CAREER = 359,
  OFS_CASH = 428, OFS_GEB_VALUE = 101, OFS_GEB_VALUE2 = 105, OFS_GEB_BUDGET = 57,
  OBJ_WEAPON = 340, KIND_RAW = 37, KIND_STORE = 5, MODE_TUTORIAL = 128, MODE_NET_SAVED = 64,
  HEADS = 8, REMEMBERED = 16, SEATS = 30,
};

const int kMasterList[HEADS] = {24, 39, 51, 63, 69, 75, 18, 6};
// Read as a ring from a random start in init_BesetzeAemter, which then lowers the entry by half
// the level of the office.
const int kOfficeList[16] = {24, 39, 51, 63, 69, 75, 18, 57, 63, 6, 12, 45, 51, 30, 69, 75};

int town() { return gm_CurrentTown; }
int32_t coins(int32_t amount) { return gm_ToTownCurrency(amount, town()); }

// One turn of the command pump, run by both wait functions. A step hook replaces the pumping
// completely, so it has to move the requests forward itself or the waits run into their time
// limit.
void step() {
  if (init_Env.step) {
    init_Env.step();
    return;
  }
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

void progress(int percent) {
  if (init_Env.progress) init_Env.progress(percent);
}

uint32_t mode_flags() { return he_Svc.game_mode ? he_Svc.game_mode() : 0; }

bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }

PlayerRecord* slot_person(uint16_t slot) { return slot == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(slot); }
PlayerRecord* first_of_kind(int kind) {
  for (PlayerRecord& p : gm_Players)
    if (used(p) && p.Alive && p.Kind == kind) return &p;
  return nullptr;
}

// The person a done request made or changed, null otherwise.
PlayerRecord* result_person(int slot) {
  // A refused request has a negative slot, which init_WaitRequest reports as failed. A cm_Request
  // call can therefore be nested directly in this one, and the result id is read only after the
  // request is done.
  if (init_WaitRequest(slot) != CM_DONE) return nullptr;
  return gm_GetPlayerById(cm_GetRequestResult(slot));
}

// Patches one byte of the record with this id. A patch that cannot be begun or filled gives -1,
// which the wait functions' callers can pass on like any refused slot.
int set_byte(int32_t id, int offset, uint8_t v) {
  if (!cm_BeginFieldPatch(nullptr, id) || cm_AddFieldSet(1, 1, offset, &v)) return -1;
  return cm_RequestSetFields();
}
int set_i32(int32_t id, int offset, int32_t v) {
  if (!cm_BeginFieldPatch(nullptr, id) || cm_AddFieldSet(4, 1, offset, &v)) return -1;
  return cm_RequestSetFields();
}

int give_object(int32_t holder, int prot, int32_t amount) {
  return cm_RequestSellObjekt(holder, -1, prot, amount, town(), 0);
}
int give_money(int32_t person, int32_t amount) { return cm_RequestMoveWare(person, -1, town(), amount); }

// Workers that carry a profession count as employed masters (kind 1), the
// others as plain workers (kind 0).
int employ(GebaeudeInst* g, int klasse, int beruf) {
  return cm_RequestEmployChr(g->GebID, beruf ? KIND_SKILLED : KIND_WORKER, klasse, beruf);
}
int set_owner(GebaeudeInst* g, int32_t person) { return cm_RequestSetGebOwner(g->GebID, person, person); }

// Both helpers give 0 for a missing prototype, and employ() treats profession 0 as a plain worker.
int first_beruf(const GebaeudeProt* gp) { return gp ? gp->Berufe[0] : 0; }
int last_beruf(const GebaeudeProt* gp) {
  int b = 0;
  for (int i = 0; gp && i < 6; ++i)
    if (gp->Berufe[i]) b = gp->Berufe[i];
  return b;
}
// Profession 0 matches nothing. Otherwise a person without a profession would fit each prototype
// that has an unused entry among its six.
bool allows(const GebaeudeProt* gp, int beruf) {
  for (int i = 0; gp && beruf && i < 6; ++i)
    if (gp->Berufe[i] == beruf) return true;
  return false;
}

void count_type(const GebaeudeInst* g) {
  int t = gm_GebTyp(g);
  if (t >= 0 && t < 256) ++init_TypeCount[t];
}

bool special_type(int t) { return t == 11 || t == 12 || t == 13 || t == 16 || t == 28; }

GebaeudeInst* first_free(int prot) {
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot == prot && g->Occupant == GM_NO_SLOT) return g;
  }
  return nullptr;
}
GebaeudeInst* first_free_of_type(int type) {
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && gm_GebTyp(g) == type && g->Occupant == GM_NO_SLOT) return g;
  }
  return nullptr;
}

// The building a person runs, outside sites and camps not counted.
GebaeudeInst* own_building(const PlayerRecord* p) {
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && g->Occupant == p->Slot && !special_type(gm_GebTyp(g))) return g;
  }
  return nullptr;
}

// A home of the prototype near the building; a building the scene has not
// placed has no neighbours, and then the first free one is taken.
GebaeudeInst* home_of_prot(GebaeudeInst* own, int prot) {
  if (own)
    if (GebaeudeInst* h = gm_FindNearestFreeGebaeude(own, prot)) return h;
  return first_free(prot);
}

// Computer heads prefer the larger house, humans the smaller one.
GebaeudeInst* find_home(const PlayerRecord* p) {
  // The search starts from the building the person occupies, so workshops have to be handed out
  // before homes. A null result means that no house of prototype 4 or 5 is free anywhere, since
  // home_of_prot falls back to the whole table.
  GebaeudeInst* own = own_building(p);
  bool computer = p->Kind == KIND_MASTER || p->Kind == KIND_BUSINESS;
  int a = computer ? 5 : 4, b = computer ? 4 : 5;
  GebaeudeInst* h = home_of_prot(own, a);
  return h ? h : home_of_prot(own, b);
}

// Two requests in sequence: the ownership of the house changes only after the person has been
// accepted as its resident.
bool move_in(PlayerRecord* p, GebaeudeInst* home) {
  if (init_WaitRequest(cm_RequestSetWohnung(p->PlayerID, home->GebID)) != CM_DONE) return false;
  return init_WaitRequest(set_owner(home, p->PlayerID)) == CM_DONE;
}

// Workers of a business as its master's computer run it.
void staff(GebaeudeInst* g, const GebaeudeProt* gp) {
  int t = gm_GebTyp(g);
  if (t == 9 || t == 5) return;
  employ(g, gp->ArbeiterKlasse[0], 0);
  if (t == 4 || t == 16 || t == 19) employ(g, gp->ArbeiterKlasse[1], 0);
}

// -------------------------------------------------------- distribution

void workshops_for_heads(PlayerRecord* const* heads, int n) {
  // Each head takes the first free building whose prototype allows his profession, and a new one
  // is built on a site only when there is none. The wait for the owner change comes before the
  // next search, which would otherwise still see the building as free.
  for (int h = 0; h < n; ++h) {
    PlayerRecord* p = heads[h];
    GebaeudeInst* found = nullptr;
    for (int i = 0; i < GM_GEB_INST && !found; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (g->Prot && g->Occupant == GM_NO_SLOT && allows(gm_GebProt(g->Prot), p->Beruf)) found = g;
    }
    if (found) {
      if (init_WaitRequest(set_owner(found, p->PlayerID)) != CM_DONE) continue;
      init_GebaeudeGrundausstattung(found);
      count_type(found);
      continue;
    }
    // A profession without a workshop prototype gets no site: prototype 0
    // would match the unused rows of the site table.
    int prot = gm_GetBetriebProtOfBeruf(p->Beruf);
    char kind[LC_BK_NAME];
    if (!prot || !lc_GetBKName(prot, kind)) continue;
    static lc_SiteList sites;
    int count = lc_CollectBauplaetze(kind, &sites);
    d3_Object* site = nullptr;
    // The count may exceed the array, so the scan is bounded by LC_MAX_SITES as well, and it
    // passes over null entries.
    for (int i = 0; i < count && i < LC_MAX_SITES && !site; ++i) site = sites.Sites[i];
    if (!site) continue;
    float pos[3], rot[3];
    d3_GetWorldPosition(site, site->Position, pos);
    lc_GetGebaeudeGroesse(rot, site);
    int slot = cm_RequestCreateGeb(p->PlayerID, prot, pos, rot);
    if (init_WaitRequest(slot) != CM_DONE) continue;
    // The new building is known only through the id in the request's result, and it may be absent,
    // so the basics are given only when the lookup succeeds.
    if (GebaeudeInst* g = gm_GetGebaeudeById(cm_GetRequestResult(slot))) init_GebaeudeGrundausstattung(g);
  }
}

void homes_for_heads(PlayerRecord* const* heads, int n) {
  for (int h = 0; h < n; ++h) {
    GebaeudeInst* home = find_home(heads[h]);
    // Stopping here is right for the remaining heads too: find_home has already tried both house
    // prototypes over the whole table.
    if (!home) break;
    move_in(heads[h], home);
  }
}

// Takes one free building for each of the types 11, 12 and 13, gives it to the town person if
// there is one, and staffs it with one professional and two plain workers.
void resource_sites(PlayerRecord* town_person) {
  for (int t = 11; t <= 13; ++t) {
    GebaeudeInst* g = first_free_of_type(t);
    if (!g) continue;
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    int32_t value = gm_GetGebaeudeValue(g, 100);
    cm_BeginBatch();
    if (cm_BeginFieldPatch(nullptr, g->GebID) && !cm_AddFieldSet(4, 1, OFS_GEB_VALUE, &value)) {
      // The second value field holds double the first: a value of 5000 is stored as 5000 and
      // 10000.
      int32_t twice = 2 * value;
      cm_AddFieldSet(4, 1, OFS_GEB_VALUE2, &twice);
      cm_RequestSetFields();
    }
    if (town_person) set_owner(g, town_person->PlayerID);
    employ(g, gp->ArbeiterKlasse[1], first_beruf(gp));
    employ(g, gp->ArbeiterKlasse[0], 0);
    employ(g, gp->ArbeiterKlasse[0], 0);
    give_object(g->GebID, OBJ_CART_MIDDLE, 1);
    cm_EndBatch();
    init_WaitBatch();
    count_type(g);
  }
}

void robbers_camp() {
  GebaeudeInst* g = first_free_of_type(16);
  if (!g) return;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  // The head of the camp is made and awaited before the batch opens, because set_owner needs his
  // finished id.
  PlayerRecord* m = result_person(cm_RequestEmployChr(g->GebID, KIND_BUSINESS, gp->ArbeiterKlasse[1], 45));
  if (!m) return;
  cm_BeginBatch();
  set_owner(g, m->PlayerID);
  employ(g, gp->ArbeiterKlasse[0], 0);
  employ(g, gp->ArbeiterKlasse[1], 0);
  give_object(g->GebID, OBJ_CART_MIDDLE, 1);
  cm_EndBatch();
  init_WaitBatch();
  count_type(g);
}

// Puts a computer master into each free class 1 building until its type has been counted twice.
// Buildings the heads received count as well: with one of a type already taken, a single further
// master is made for that type.
void computer_businesses() {
  PlayerRecord* remembered[REMEMBERED];
  int n = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    int t = gm_GebTyp(g);
    // The class test stands before the tally lookup and lets through only known type numbers, so
    // the index into init_TypeCount stays in range.
    if (!g->Prot || g->Occupant != GM_NO_SLOT || init_BetriebsKlasse(t) != 1 || init_TypeCount[t] >= 2) continue;
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    cm_BeginBatch();
    PlayerRecord* m = result_person(cm_RequestEmployChr(g->GebID, KIND_BUSINESS, gp->ArbeiterKlasse[1], last_beruf(gp)));
    if (!m) {
      // The batch was opened before the master was requested, so this early way out has to close
      // it too.
      cm_EndBatch();
      continue;
    }
    set_owner(g, m->PlayerID);
    give_money(m->PlayerID, coins(3000));
    // The first REMEMBERED masters are kept for the housing loop below; the bound protects the
    // array.
    if (n < REMEMBERED) remembered[n++] = m;
    staff(g, gp);
    // A trading post's first cart is the long-distance cart its basics
    // give a post: without one it could never reach a neighbour's post
    // (its master buys carts only while none stands idle).
    give_object(g->GebID, t == 9 ? OBJ_CART_BIG : OBJ_CART_MIDDLE, 1);
    // Comes on top of the 3000 above, so a master of type 5 starts with 3000 and 6000, each
    // converted to the town's coin.
    if (t == 5) give_money(m->PlayerID, coins(6000));
    init_Betrieb(g);
    cm_EndBatch();
    count_type(g);
  }
  // Housing begins after this wait because find_home looks for the building each master occupies,
  // and that depends on the owner changes having been carried out.
  init_WaitBatch();
  for (int k = 0; k < n; ++k) {
    GebaeudeInst* home = find_home(remembered[k]);
    if (home) {
      move_in(remembered[k], home);
      continue;
    }
    // No house is left: the rest get the price of a small one instead.
    for (int r = k; r < n; ++r) give_money(remembered[r]->PlayerID, gm_GetGebaeudeBaseValue(4));
    // The inner loop has already paid everyone from k on. With ten masters and the houses gone at
    // k = 7, masters 7, 8 and 9 get money and the housing ends.
    break;
  }
}

// Gives computer-run businesses, sites and camps a further round of staff, a cart and raw
// materials, on top of what earlier steps gave. Unoccupied buildings of class 0 go to the town
// person in the same pass.
void staff_and_hand_out(PlayerRecord* town_person) {
  cm_BeginBatch();
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot) continue;
    int cls = init_BetriebsKlasse(gm_GebTyp(g));
    PlayerRecord* occ = slot_person(g->Occupant);
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    if (occ && (cls == 1 || cls == 2) && (occ->Kind == KIND_MASTER || occ->Kind == KIND_BUSINESS) &&
        init_Env.include_ai) {
      staff(g, gp);
      employ(g, gp->ArbeiterKlasse[1], first_beruf(gp));
      give_object(g->GebID, OBJ_CART_MIDDLE, 1);
      init_Betrieb(g);
    } else if (cls == 0 && !occ && town_person) {
      set_owner(g, town_person->PlayerID);
    }
  }
  cm_EndBatch();
  init_WaitBatch();
}

void buildings_for_sale(PlayerRecord* town_person) {
  if (!town_person) return;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    // Runs after all other handing out, so what has no owner by now is left over. Prototypes 68 to
    // 70 are kept out of the sale.
    if (!g->Prot || g->Owner != GM_NO_SLOT || (g->Prot >= 68 && g->Prot <= 70)) continue;
    HandlungRequest req;
    memset(&req, 0, sizeof req);
    req.Typ = HE_GEB_VERKAUFEN;
    req.Owner = town_person->PlayerID;
    req.Target = -1;
    req.Flags = HE_FLAG_LOCAL;
    int32_t price = gm_GetGebaeudeValue(g, gm_GetGebaeudeCondition(g));
    // The event carries its arguments as raw bytes: the building id in bytes 0 to 3 and the price
    // in bytes 4 to 7. The memset above leaves the rest zero.
    memcpy(req.Daten, &g->GebID, 4);
    memcpy(req.Daten + 4, &price, 4);
    cm_RequestCreateHE(&req);
    init_WaitRequest(set_owner(g, town_person->PlayerID));
  }
}

// Visits each pair of persons of kinds 2 to 7 once and sets both directions separately, each with
// a draw from -32 to 31. The number of requests grows with the square of the people: 20 persons
// make 190 pairs and 380 requests.
void first_opinions() {
  int pairs = 0, last = -1;
  for (int a = 0; a < GM_PLAYERS; ++a) {
    const PlayerRecord& p = gm_Players[a];
    if (!used(p) || p.Kind < 2 || p.Kind > 7) continue;
    for (int b = a + 1; b < GM_PLAYERS; ++b) {
      const PlayerRecord& q = gm_Players[b];
      if (!used(q) || q.Kind < 2 || q.Kind > 7) continue;
      int d1 = RandomInt(64) - 32;
      cm_RequestChangeOpinion(p.PlayerID, q.PlayerID, d1, 0);
      int d2 = RandomInt(64) - 32;
      last = cm_RequestChangeOpinion(q.PlayerID, p.PlayerID, d2, 0);
      // Waiting after every fifth pair keeps about ten requests open at a time instead of letting
      // hundreds pile up.
      if (++pairs % 5 == 0) init_WaitRequest(last);
    }
  }
  if (last >= 0) init_WaitRequest(last);
}

int count_humans() {
  int n = 0;
  for (const PlayerRecord& p : gm_Players)
    if (used(p) && p.Alive && human(&p)) ++n;
  return n;
}

// One person of the town's people made and awaited; null when it failed.
PlayerRecord* create(int kind, int32_t father, int32_t mother, int age, int beruf, int klasse, int sex) {
  return result_person(cm_RequestCreateChr(kind, father, mother, age, -1, beruf, klasse, sex));
}

}  // namespace

// ------------------------------------------------------------ waiting

int init_WaitRequest(int slot) {
  if (slot < 0) return CM_FAILED;
  uint32_t t0 = os_TimeMs();
  for (;;) {
    int st = cm_GetRequestState(slot);
    if (st != CM_PENDING) return st;
    if (nt_Failed) return CM_FAILED;
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32.
    if (os_TimeMs() - t0 > INIT_WAIT_MS) {
      err_Messagef("init_WaitRequest(): request %d did not end within %d ms", slot, INIT_WAIT_MS);
      return CM_FAILED;
    }
    step();
    // Sleeps only if the step did not finish the request, so a chain of quick requests does not
    // lose a millisecond on each.
    if (cm_GetRequestState(slot) == CM_PENDING) os_Sleep(1);
  }
}

// Returns 1 when the batch ended well, -1 when it ended with a failure and 0 when it did not end.
// Callers rely on the difference: the townspeople accept -1, while init_ErzeugeMeister wants 1.
int init_WaitBatch() {
  uint32_t t0 = os_TimeMs();
  for (;;) {
    int r = cm_CheckBatch();
    if (r != 0) return r > 0 ? 1 : -1;
    if (nt_Failed) return 0;
    if (os_TimeMs() - t0 > INIT_WAIT_MS) {
      err_Messagef("init_WaitBatch(): the batch did not end within %d ms", INIT_WAIT_MS);
      return 0;
    }
    step();
    if (cm_CheckBatch() == 0) os_Sleep(1);
  }
}

// Class 1 is what computer masters may run, class 2 the sites and camps with steps of their own,
// and class 0 what falls to the town when unoccupied. Class 3 and unknown types are passed over by
// the distribution.
int init_BetriebsKlasse(int type) {
  switch (type) {
    case 4: case 5: case 7: case 8: case 9: case 14: case 17: case 18: case 19: case 20: case 21: case 22:
      return 1;
    case 11: case 12: case 13: case 16: return 2;
    case 2: case 27: case 28: return 3;
    case 0: case 1: case 3: case 6: case 10: case 15: case 23: case 24: case 25: case 26: return 0;
    default: return -1;
  }
}

// ------------------------------------------------------------ town people

int init_ErzeugeStadtvolk() {
  for (PlayerRecord& p : gm_Players) {
    // Persons of kind 5 and above, the masters, humans and judges among them, get no pocket money
    // here. The others have 10 to 299 added to their cash, before conversion.
    if (!used(p) || p.Kind >= 5) continue;
    int32_t cash = coins(10 + RandomInt(290));
    if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldIncrement(4, 1, OFS_CASH, &cash)) cm_RequestAddFields();
  }
  cm_BeginBatch();
  int j0 = cm_RequestCreateChr(KIND_JUDGE, -1, -1, 18, -1, 0, 0, 2);
  int j1 = cm_RequestCreateChr(KIND_JUDGE, -1, -1, 18, -1, 0, 0, 2);
  cm_EndBatch();
  init_WaitBatch();
  // A second batch is needed because the judges' ids exist only once the first has ended. The
  // index becomes the faith, so there is one judge for each entry of init_Richter.
  cm_BeginBatch();
  const int judges[2] = {j0, j1};
  for (int k = 0; k < 2; ++k)
    if (cm_GetRequestState(judges[k]) == CM_DONE) set_byte(cm_GetRequestResult(judges[k]), OFS_FAITH, k);
  cm_EndBatch();
  if (!init_WaitBatch()) return 0;

  cm_BeginBatch();
  for (int i = 0; i < 8; ++i) {
    int age = 16 + RandomInt(8);
    int beruf = 4 + RandomInt(3);
    cm_RequestCreateChr(KIND_WORKER, -1, -1, age, -1, beruf, 0, 2);
  }
  cm_EndBatch();
  init_WaitBatch();

  cm_BeginBatch();
  for (int i = 0; i < 8; ++i) {
    // The weapon is addressed to GM_LAST_PERSON, as the escort's id is not known inside the batch.
    // It is therefore sent only if the creation was accepted; otherwise it would not be meant for
    // this escort.
    int age = 16 + RandomInt(8);
    if (cm_RequestCreateChr(KIND_ESCORT, -1, -1, age, -1, 0, 19, 2) >= 0)
      cm_RequestSellObjekt(GM_LAST_PERSON, -1, OBJ_WEAPON, 1, town(), 0);
  }
  cm_EndBatch();
  // A request that failed leaves its person or item missing; only a batch
  // that never ended stops the population.
  return init_WaitBatch() != 0;
}

// Picks professions by walking the list as a ring and zeroing what it takes, so the caller's list
// is used up. A stride of 3 reaches all entries only if the size is not a multiple of 3: with 8
// entries from 6 the order is 6, 1, 4, 7, 2, 5, 0, 3.
int init_ErzeugeMeister(int count, int list_size, int* list) {
  if (count <= 0 || list_size <= 0) return 1;
  int cur = RandomInt(list_size);
  int stride = RandomInt(2) == 1 ? 1 : 3;
  // Declared outside the loop on purpose of its value: once the list is used up, later masters
  // repeat the last profession picked. In the tutorial, with one entry in the list, all masters
  // share it.
  int beruf = -1;
  cm_BeginBatch();
  for (int m = 0; m < count; ++m) {
    for (int k = 0; k < list_size; ++k) {
      int idx = (cur + k * stride) % list_size;
      if (list[idx]) {
        beruf = list[idx];
        list[idx] = 0;
        cur = idx;
        break;
      }
    }
    // An empty list at the first pick: the master takes the entry the
    // search began at, as if no human had taken it.
    if (beruf < 0) beruf = kMasterList[cur % HEADS];
    // The gifts below go to GM_LAST_PERSON, so a refused master must skip them.
    if (cm_RequestCreateChr(KIND_MASTER, -1, -1, 16, -1, beruf, 0, 2) < 0) continue;
    give_money(GM_LAST_PERSON, coins(750));
    if (init_Env.debug_ai) give_money(GM_LAST_PERSON, 5000 + RandomInt(5000));
  }
  cm_EndBatch();
  return init_WaitBatch() == 1;
}

// ------------------------------------------------------------ workshops

int init_BetriebBatches(int cost, int type) {
  // The budget divided by the cost of one batch, rounded down but at least 1. A cost of 300 gives
  // 53 batches, or 80 for type 21; a cost of 20000 still gives 1.
  if (cost <= 0) return 0;
  int b = (type == 21 ? 24000 : 16000) / cost;
  return b < 1 ? 1 : b;
}

// Stocks the building's store with raw materials for its first real product. It prices one batch,
// derives the number of batches from a fixed budget and gives each material in proportion. Returns
// 0 without giving anything when the category, product, cost or store does not fit.
int init_Betrieb(GebaeudeInst* g) {
  int type = gm_GebTyp(g);
  int cat = gm_GetGebaeudeCategory(type);
  if (cat != 1 && cat != 4) return 0;
  ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GOODS, GM_OK_DEEP);
  const ObjektProt* product = nullptr;
  // Every workshop's start goods begin with its town's coin, which is made
  // of nothing: stocking for it would stock no workshop at all, so the
  // product is the first good that is neither a raw material nor money.
  for (ObjektInst* o = box ? gm_FirstChild(box) : nullptr; o && !product; o = gm_NextObjekt(o)) {
    const int kind = gm_ObjKind(o->ObjProt);
    if (kind != KIND_RAW && kind != KIND_MONEY) product = gm_ObjProt(o->ObjProt);
  }
  if (!product) return 0;
  float cost_f = 0;
  for (int i = 0; i < 4; ++i) {
    int raw = product->Roh[i];
    // In the list of materials 0 marks the end and 0xFFFF an entry to pass over. The giving loop
    // below must read the list in the same way, or the cost and the stock would not match.
    if (raw == 0) break;
    if (raw == 0xFFFF) continue;
    cost_f += eval_ObjektPreis2Credits(raw, 100) * product->RohMenge[i];
  }
  // The fraction is cut off, so a batch worth less than one credit counts as zero and nothing is
  // stocked.
  int cost = static_cast<int>(cost_f);
  if (cost <= 0) {
    err_Message("init_Betrieb(): costs are zero");
    return 0;
  }
  int batches = init_BetriebBatches(cost, type);
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_KIND, KIND_STORE, GM_OK_DEEP);
  if (!store) return 0;
  int cap = gm_GetCapacity(store);
  for (int i = 0; i < 4; ++i) {
    int raw = product->Roh[i];
    if (raw == 0) break;
    if (raw == 0xFFFF) continue;
    // Multiplied in 64 bits and capped before it is narrowed. The cap holds for each material by
    // itself: 53 batches of 2 are 106, and a capacity of 40 leaves 40.
    int64_t amount = static_cast<int64_t>(batches) * product->RohMenge[i];
    if (amount > cap) amount = cap;
    if (amount > 0) give_object(store->ObjID, raw, static_cast<int32_t>(amount));
  }
  return 1;
}

int init_GebaeudeGrundausstattung(GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0;
  int t = gm_GebTyp(g);
  // Read from the building, so the owner change must have been awaited before this call. Otherwise
  // a human's workshop would be equipped like a computer's.
  PlayerRecord* owner = slot_person(g->Owner);
  bool small = t == 4 || t == 16 || t == 19;
  if (t == 9) {
    give_object(g->GebID, OBJ_CART_BIG, 1);
    if (owner) give_money(owner->PlayerID, coins(500));
  } else if (!small) {
    give_object(g->GebID, OBJ_CART_SMALL, 1);
  }
  if (small) {
    // A building without an owner is treated like a computer's, since human() is false for null.
    if (!human(owner)) employ(g, gp->ArbeiterKlasse[1], 0);
    return 1;
  }
  // Type 9 ends here without workers; success is reported whatever init_Betrieb returns.
  if (t == 9) return init_Betrieb(g), 1;
  // Stays -1 for the outdoor types and for a building without a main object, and is passed on like
  // that when the worker is moved in.
  int32_t room = -1;
  if (!(t == 11 || t == 12 || t == 13 || t == 16 || t == 28))
    if (ObjektInst* main = gm_GetGebaeudeMainObjekt(g)) room = main->ObjID;
  // A human's workshop starts with a worker of each class: a pair the
  // player can put on his first product, listed in the player bar.
  const int hands = human(owner) ? 2 : 1;
  for (int k = 0; k < hands; ++k) {
    PlayerRecord* w = result_person(employ(g, gp->ArbeiterKlasse[k == 0 ? 1 : 0], 0));
    if (w) cm_RequestChrMoveToUniverse(w->PlayerID, g->GebID, room, "dummy_EINGANG");
  }
  init_Betrieb(g);
  return 1;
}

// The order decides who gets what. The heads choose first, homes follow because they are sought
// near the workshops, then come the sites and the camp, and computer businesses take from what is
// left. The town receives the remainder, and whatever is still unowned after that goes on sale.
int init_VerteileBetriebe() {
  memset(init_TypeCount, 0, sizeof init_TypeCount);
  PlayerRecord* heads[HEADS];
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (n < HEADS && used(p) && (p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE || p.Kind == KIND_MASTER))
      heads[n++] = &p;
  workshops_for_heads(heads, n);
  progress(85);
  homes_for_heads(heads, n);
  progress(90);
  PlayerRecord* town_person = gm_GetPlayerById(gm_StadtHerr);
  resource_sites(town_person);
  progress(95);
  robbers_camp();
  if (init_Env.include_ai) computer_businesses();
  staff_and_hand_out(town_person);
  init_BesetzeAemter();
  sim_Update();
  buildings_for_sale(town_person);
  int mode = auf_GetModus();
  if (mode == 5)
    if (PlayerRecord* p = first_of_kind(KIND_LOCAL)) {
      HandlungRequest req;
      memset(&req, 0, sizeof req);
      req.Typ = HE_MISSION_SUPERVISOR;
      req.Owner = p->PlayerID;
      req.Target = p->PlayerID;
      req.Start = gm_Now;
      req.Flags = HE_FLAG_PERSONAL;
      cm_RequestCreateHE(&req);
    }
  he_SpawnSimEinwanderung();
  he_SpawnBarde();
  he_SpawnSimPolitiker();
  he_SpawnGewinnpunkte();
  he_SpawnGottesdienste();
  first_opinions();
  return 1;
}

// ------------------------------------------------------------ offices

int init_BesetzeAemter() {
  // Three rounds of four, two of six and one of six fill exactly the 30 seats. Each group is
  // shuffled within itself, so the rising age bands stay tied to the seat numbers.
  static const int kGroupA[4] = {16, 18, 20, 24};
  static const int kGroupB[6] = {22, 24, 25, 27, 29, 29};
  static const int kGroupC[6] = {25, 27, 29, 32, 34, 37};
  int32_t ages[SEATS];
  int at = 0;
  auto group = [&](const int* g, int n) {
    int32_t* first = ages + at;
    for (int i = 0; i < n; ++i) ages[at++] = g[i];
    gm_ShuffleArray(n, first);
  };
  for (int k = 0; k < 3; ++k) group(kGroupA, 4);
  for (int k = 0; k < 2; ++k) group(kGroupB, 6);
  group(kGroupC, 6);
  for (int32_t& a : ages) a += RandomInt(3);

  PlayerRecord* cand[SEATS];
  int nc = 0;
  for (PlayerRecord& p : gm_Players)
    if (nc < SEATS && used(p) && p.Alive && p.Kind >= 2 && p.Kind <= 4) cand[nc++] = &p;

  int32_t seats[SEATS];
  // Shuffling the first twelve seats does not disturb the ages, because all twelve draw on the
  // same youngest group.
  gm_ShuffleIndices(12, seats);
  for (int i = 12; i < SEATS; ++i) seats[i] = i;
  int s = RandomInt(16);
  int level[SEATS], beruf[SEATS];
  for (int i = 0; i < SEATS; ++i) {
    OfficeSlot slot{};
    amt_OfficeType type{};
    level[i] = amt_GetSlot(seats[i], &slot) && amt_GetOfficeTypeInfo(slot.type, &type) ? type.level : 0;
    // For example, s = 5 and i = 2 pick entry 7, which is 57; an office of level 6 takes off 3 and
    // leaves 54.
    beruf[i] = kOfficeList[(s + i) % 16] - level[i] / 2;
  }

  int personalities = 0;
  // Existing candidates keep the first places and new people fill up to 30. From index 13 on, each
  // draw has a one in four chance of a personality, up to three of them. Failed creations are not
  // stored, so cand has no null entries.
  for (int i = nc; i < SEATS; ++i) {
    PlayerRecord* p = nullptr;
    if (i >= 13 && personalities < 3 && RandomInt(4) == 0) {
      ++personalities;
      p = create(KIND_PERSONALITY, -1, -1, 16, 0, 0, 2);
    } else {
      p = create(KIND_NPC, -1, -1, 16, beruf[i], 0, 2);
    }
    if (p) cand[nc++] = p;
  }

  for (int i = 0; i < nc; ++i) {
    PlayerRecord* p = cand[i];
    int L = level[i];
    // The draw widens with the level: level 0 gives 2, level 7 gives 3 to 5. The next line keeps
    // the result within 2 to 6.
    int stand = RandomInt((L - 1) / 3 + 1) + L / 4 + 2;
    stand = stand < 2 ? 2 : stand > 6 ? 6 : stand;
    // At level 2 this is 2536 to 4069 before conversion. Only persons of kind KIND_NPC receive it.
    int32_t money = coins((RandomInt(512) + 512) * (L + 1) + 1000);
    if (p->Kind == KIND_NPC) give_money(p->PlayerID, money);
    if (cm_BeginFieldPatch(p, p->PlayerID)) {
      uint8_t st = static_cast<uint8_t>(stand);
      cm_AddFieldSet(1, 1, OFS_STAND, &st);
      if (p->Kind == KIND_NPC) {
        uint8_t talent = static_cast<uint8_t>(RandomInt(21) + 21 * (L / 3 + 1));
        cm_AddFieldSet(1, 1, OFS_TALENT, &talent);
        if (RandomInt(2) == 0) {
          float r = gm_RandFloat();
          // A share of the money above: with r at 0.5 and a draw of 3 it is 1.5 times 4, or 6
          // percent.
          int32_t cash = static_cast<int32_t>((r + 1) * (RandomInt(8) + 1) * money * 0.01f);
          cm_AddFieldSet(4, 1, OFS_CASH, &cash);
        }
      }
      cm_RequestSetFields();
    }
    sim_SetPlayerAge(p, ages[i]);
    init_WaitRequest(amt_RequestOfficeChange(seats[i], p, 255));
  }

  // Marriages among the candidates, with a grown child when the wife is old
  // enough for one.
  for (;;) {
    PlayerRecord *man = nullptr, *wife = nullptr;
    for (int i = 0; i < nc; ++i) {
      PlayerRecord* p = cand[i];
      // Marrying sets Spouse, so a couple drops out of the next search and the outer loop runs
      // until one side is missing.
      if (p->Age < 23 || p->Spouse != -1) continue;
      if (p->Sex == 0 && !man) man = p;
      if (p->Sex == 1 && !wife) wife = p;
    }
    if (!man || !wife) break;
    set_i32(man->PlayerID, OFS_SPOUSE, wife->PlayerID);
    // Both records are checked after the wait because the loop depends on them. If a spouse field
    // had not changed, the same pair would be found again without end.
    if (init_WaitRequest(set_i32(wife->PlayerID, OFS_SPOUSE, man->PlayerID)) != CM_DONE ||
        man->Spouse != wife->PlayerID || wife->Spouse != man->PlayerID)
      break;
    if (wife->Age > 23) {
      int parent = RandomInt(2) == 0 ? man->Beruf : wife->Beruf;
      int b = gm_GetRankCode(gm_GetProfessionGroup(parent), 1);
      // The child is 18 years younger than the wife, so a wife of 24 has one of 6 and a wife of 38
      // one of 20. Its profession is the first rank of one parent's group.
      PlayerRecord* child = create(KIND_CHILD, man->PlayerID, wife->PlayerID, wife->Age - 18, b, 0, 2);
      if (child) {
        give_money(child->PlayerID, coins((RandomInt(1024) + 512) * 32));
        set_byte(child->PlayerID, OFS_STAND, 2);
      }
    }
    cm_RequestChangeOpinion(man->PlayerID, wife->PlayerID, 96 + RandomInt(32), 0);
    init_WaitRequest(cm_RequestChangeOpinion(wife->PlayerID, man->PlayerID, 96 + RandomInt(32), 0));
  }

  // Young people of the town, in pairs that share their career byte.
  for (int k = 0; k < 8; ++k) {
    uint8_t career = static_cast<uint8_t>(RandomInt(9) + 1);
    for (int sex = 0; sex < 2; ++sex) {
      // Sex 0 draws an age of 15 to 18 and sex 1 one of 14 to 17. These people are made after the
      // marriage loop and are not in cand, so they stay single here.
      int age = (sex ? 14 : 15) + RandomInt(4);
      int g = RandomInt(12) + 1;
      int b = gm_GetRankCode(g, RandomInt(2) + 1);
      PlayerRecord* p = create(KIND_NPC, -1, -1, age, b, 0, sex);
      if (!p) continue;
      give_money(p->PlayerID, coins((RandomInt(1024) + 512) * 32));
      if (cm_BeginFieldPatch(p, p->PlayerID)) {
        uint8_t st = 2;
        cm_AddFieldSet(1, 1, OFS_STAND, &st);
        cm_AddFieldSet(1, 1, OFS_CAREER, &career);
        init_WaitRequest(cm_RequestSetFields());
      }
    }
  }
  return 1;
}

// ------------------------------------------------------------ the whole game

int init_NeuesSpiel() {
  if (!lpGebaeudeINST || !lpGebaeudePROT) {
    err_Message("init_NeuesSpiel(): the model tables are not loaded");
    return 0;
  }
  // Alone the draws may differ from game to game; in a network game only
  // the builder runs this, and the others see its commands.
  if (!nt_HasServerSocket()) gm_SeedRandomFromTime();
  // The townspeople come first because the offices later seek their candidates among the persons
  // already there.
  if (!init_ErzeugeStadtvolk()) {
    err_Message("init_NeuesSpiel(): the town's people could not be created");
    return 0;
  }
  if (init_Env.cheats && init_Env.cheat_setup)
    if (PlayerRecord* p = first_of_kind(KIND_LOCAL)) init_Env.cheat_setup(p->Slot);
  if (init_Env.test_combat)
    if (PlayerRecord* p = first_of_kind(KIND_LOCAL)) init_TestKampf(p->Slot);

  int town_index = gm_CurrentTown >= 0 && gm_CurrentTown < LC_TOWNS ? gm_CurrentTown : 0;
  int max_player = init_StadtRecords[town_index].MaxPlayer;
  int humans = count_humans();
  // Computer masters fill the places the humans leave: with a MaxPlayer of 6 and two humans, four
  // are made.
  if (humans < max_player) {
    int list[HEADS];
    memcpy(list, kMasterList, sizeof list);
    if (mode_flags() & MODE_TUTORIAL) {
      for (int& v : list) v = 0;
      list[0] = 18;
    } else {
      for (const PlayerRecord& p : gm_Players) {
        // Strikes each human's profession from the local copy, so the masters prefer other trades.
        // A profession that is not in the list strikes nothing.
        if (!used(p) || !human(&p)) continue;
        for (int& v : list)
          if (v && v == p.Beruf) {
            v = 0;
            break;
          }
      }
    }
    init_ErzeugeMeister(max_player - humans, HEADS, list);
  }
  init_VerteileBetriebe();


  if (ObjektInst* treasury = gm_GetTreasury(1))
    init_WaitRequest(cm_RequestForceMoveWare(treasury->ObjID, -1, town(), coins(480000)));
  return 1;
}

// ------------------------------------------------------------ names, market

int init_BenenneGebaeude() {
  // All names are cleared before the first is given, so the search for duplicates sees no
  // leftovers. Type 28 keeps its name, which still counts as taken.
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.Prot && gm_GebTyp(&g) != 28) g.Name[0] = 0;
  }
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || gm_GebTyp(&g) == 28) continue;
    const char* cand[12];
    int n = 0;
    for (int v = 1; v <= 12 && gm_GebNameSource; ++v) {
      const char* s = gm_GebNameSource(g.Prot, v);
      // A name that does not fit with its terminator is passed over rather than cut, since a cut
      // name would escape the comparison below.
      if (!s || !s[0] || strlen(s) >= sizeof g.Name) continue;
      bool taken = false;
      for (int k = 0; k < GM_GEB_INST && !taken; ++k)
        taken = lpGebaeudeINST[k].Prot && strncmp(lpGebaeudeINST[k].Name, s, sizeof g.Name) == 0;
      if (!taken) cand[n++] = s;
    }
    // The candidates are kept as pointers until here, so the name source must return strings that
    // outlast its later calls. Without a free candidate the name stays empty.
    if (n > 0) snprintf(g.Name, sizeof g.Name, "%s", cand[RandomInt(n)]);
  }
  return 1;
}

int init_GebaeudeNamen() {
  if (!lpGebaeudeINST) {
    err_Message("init_GebaeudeNamen(): the model tables are not loaded");
    return 0;
  }
  if (d3_CurrentUniverse() != 0) d3_SelectUniverse(0);
  // A continued network game keeps its town values, market goods and building names. The judge and
  // escort pointers are rebuilt either way, since they point into gm_Players.
  bool continued = (mode_flags() & MODE_NET_SAVED) != 0;
  if (!continued) {
    gm_UpdateAllTownValues();
    for (int t = 0; t < LC_TOWNS && t < GM_MARKET_TOWNS; ++t)
      if (init_StadtRecords[t].Name[0]) gm_InitMarketGoods(t);
  }
  init_Richter[0] = init_Richter[1] = nullptr;
  init_EskorteCount = 0;
  for (PlayerRecord& p : gm_Players) {
    if (!used(p)) continue;
    if (p.Kind == KIND_JUDGE && p.Faith < 2 && !init_Richter[p.Faith]) init_Richter[p.Faith] = &p;
    if (p.Kind == KIND_ESCORT && init_EskorteCount < INIT_ESCORTS) init_Eskorte[init_EskorteCount++] = &p;
  }
  if (!continued) init_BenenneGebaeude();
  gm_ResetPflanzen();
  return 1;
}

// Stocks the stands of the first marketplace found in the current town's building table. A town
// without a marketplace counts as success; goods without a stand are passed over.
int init_SetMarktBestand() {
  int t = gm_CurrentTown;
  if (t < 0 || t >= GM_MARKET_TOWNS || !lpGebaeudeINST) {
    err_Messagef("init_SetMarktBestand(): town %d is not one of the game", t);
    return 0;
  }
  GebaeudeInst* mp = nullptr;
  for (int i = 0; i < GM_GEB_INST && !mp; ++i)
    if (lpGebaeudeINST[i].Prot && gm_IsMarktplatz(gm_GebTyp(&lpGebaeudeINST[i]))) mp = &lpGebaeudeINST[i];
  if (!mp) return 1;
  int last = -1;
  for (const MarktWare& w : gm_Markt[t].Goods) {
    if (!w.ObjProt || !w.Stand) continue;
    ObjektInst* stand = gm_FindFirstObjekt(gm_ListOf(mp), 2, GM_OK_PROT, w.Stand, GM_OK_DEEP);
    if (!stand) continue;
    // The stand's goods lie in its store.
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(stand), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
    int kind = gm_ObjKind(w.ObjProt);
    // The offset sets the least share of the demand that is delivered. With a demand of 100 and a
    // draw of 0.5, kind 23 and raw materials get about 100, other goods about 70.
    float b = (kind == 23 || kind == KIND_RAW) ? 0.5f : 0.2f;
    int32_t amount = static_cast<int32_t>(w.Demand * (gm_RandFloat() + b));
    if (amount > 0) last = give_object(store ? store->ObjID : stand->ObjID, w.ObjProt, amount);
  }
  if (last >= 0) init_WaitRequest(last);
  return 1;
}

int init_DebugBetriebeFuerSpieler() {
  PlayerRecord* p = first_of_kind(KIND_LOCAL);
  if (!p || !lpGebaeudeINST) {
    err_Message("init_DebugBetriebeFuerSpieler(): there is no local player");
    return 0;
  }
  cm_BeginBatch();
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot) continue;
    int t = gm_GebTyp(g);
    int cat = gm_GetGebaeudeCategory(t);
    bool pick = cat == 1 || cat == 4 || cat == 2 || t == 4 || t == 5 || t == 9 || t == 16 || t == 19;
    // Type 11 is left out even when its category would pick it.
    if (!pick || t == 11) continue;
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    set_i32(g->GebID, OFS_GEB_BUDGET, 64000);
    // Done without looking at the present owner, so buildings that already belong to someone
    // change hands too.
    set_owner(g, p->PlayerID);
    employ(g, 0, first_beruf(gp));
    give_object(g->GebID, OBJ_CART_MIDDLE, 1);
  }
  cm_EndBatch();
  return init_WaitBatch() == 1;
}
