// Rounds without anybody at the town: in place of the town phase the clock
// runs from the round's morning to 23:00 in steps of ORVEK_ROUND_STEP game
// minutes (30 when unset, 1 for the pace of a played day), each step a
// clock command that is awaited, so that everything a clock step drives
// (actions, desires, the computer masters) runs as in a played day, with
// the town's scene and figures built. Round end and transition follow as
// always. After ORVEK_ROUNDS rounds the session ends. Every round adds one
// line per computer master to the file ORVEK_ROUNDS_CSV ("rounds.csv" when
// unset), after lines of round 0 with how they stood before the first day;
// "arrived" and "delivered" count the trips of a master's carts that reached
// their goal and the units they sold at their stops; "office" and "zunft"
// are the holder's council and Zunft offices; "rate_law" is the law of the
// lenders' rate. ORVEK_NO_AI=1 runs the same rounds with main_update_ai off.
// After every round the file ORVEK_METHODS_CSV ("methods.csv" when unset)
// holds how often each computer players' method was chosen, carried out
// and failed since the first day. ORVEK_HASH_LOG names a file that gets,
// after every clock step, the model's hash and the shared generator's state,
// so that two runs of one seed can be compared hour by hour.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai_meister.h"
#include "amt.h"
#include "am_deeds.h"
#include "ch.h"
#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_queue.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_hash.h"
#include "gm_market.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "he_transport.h"
#include "lc.h"
#include "lc_netstart.h"
#include "lc_town.h"
#include "main.h"
#include "main_later.h"
#include "main_menu.h"
#include "main_rounds.h"
#include "main_session.h"
#include "nt.h"
#include "os.h"
#include "pw.h"
#include "sv_master.h"
#include "tb.h"

namespace {

enum { CMD_SET_TIME = 30 };

struct Driver {
  bool read;
  int rounds;  // 0: the town phase as played
  int step;
  int done;
  char csv[160];
  char methods[160];
  char hashes[160];  // empty: no hash log
  int phases;        // town phases of a network game begun
  int desync_step;   // 0: none; else the hash line before which this machine's model is changed
  int lines;         // hash lines written
  int first_round;   // of a network game: the game round of its first clock line
};
Driver s_driver;

// Per master, on this machine: clock steps in which some worker of its
// building stood in a production action, in working hours and outside them.
int32_t s_busy_work[GM_PLAYERS], s_busy_off[GM_PLAYERS];

int env_int(const char* name, int fallback, int lo, int hi) {
  const char* v = getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  errno = 0;
  long n = strtol(v, &end, 10);
  if (errno || *end || n < lo || n > hi) {
    err_Messagef("main_DriveRounds(): %s=%s is no number from %i to %i; %i taken", name, v, lo, hi, fallback);
    return fallback;
  }
  return static_cast<int>(n);
}

void read_env() {
  Driver& d = s_driver;
  if (d.read) return;
  d.read = true;
  d.rounds = env_int("ORVEK_ROUNDS", 0, 0, MAIN_MAX_ROUNDS - 1);
  d.step = env_int("ORVEK_ROUND_STEP", 30, 1, 60);
  const char* csv = getenv("ORVEK_ROUNDS_CSV");
  snprintf(d.csv, sizeof d.csv, "%s", csv && *csv ? csv : "rounds.csv");
  const char* methods = getenv("ORVEK_METHODS_CSV");
  snprintf(d.methods, sizeof d.methods, "%s", methods && *methods ? methods : "methods.csv");
  const char* hashes = getenv("ORVEK_HASH_LOG");
  snprintf(d.hashes, sizeof d.hashes, "%s", hashes ? hashes : "");
  // A test's planted fault: one machine's model parts from the others'.
  d.first_round = -1;
  d.desync_step = env_int("ORVEK_DESYNC_STEP", 0, 0, 1 << 30);
  if (d.rounds > 0 && getenv("ORVEK_NO_AI") && strcmp(getenv("ORVEK_NO_AI"), "1") == 0) main_update_ai = 0;
}

bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }

GebaeudeInst* workplace(const PlayerRecord& p) {
  return p.Arbeitsplatz ? gm_GebFromHandle(p.Arbeitsplatz) : nullptr;
}

// A computer master: an employed person with a profession whose building
// has an occupant.
bool is_master(const PlayerRecord& p) {
  if (!used(p) || (p.Kind != 1 && p.Kind != 2) || !p.Beruf) return false;
  GebaeudeInst* g = workplace(p);
  return g && g->Prot && g->Occupant != GM_NO_SLOT;
}

// Making, mining, harvesting, gathering herbs, catching game.
bool production_type(int t) { return t == HE_PRODUKTION || t == HE_ABBAU || t == 40 || t == 20 || t == 21; }

void sample_work() {
  const bool working = lc_IsArbeitszeit(gm_GetSeason(&gm_Now), gm_Now.hour) != 0;
  for (const PlayerRecord& m : gm_Players) {
    if (!is_master(m)) continue;
    const gm_Handle home = m.Arbeitsplatz;
    bool busy = false;
    for (const PlayerRecord& w : gm_Players) {
      if (busy) break;
      if (!used(w) || !w.ArbeiterKlasse || w.Arbeitsplatz != home || !w.Handlung) continue;
      const Handlung* h = he_FindById(w.Handlung);
      busy = h && production_type(h->Typ);
    }
    if (busy) ++(working ? s_busy_work : s_busy_off)[m.Slot];
  }
}

int count_workers(const GebaeudeInst* g) {
  int n = 0;
  for (const PlayerRecord& p : gm_Players)
    n += used(p) && p.ArbeiterKlasse && p.Arbeitsplatz == gm_GebHandle(g);
  return n;
}

int count_carts(const GebaeudeInst* g) {
  int n = 0;
  for (int i = 0; i < GM_OBJ_INST; ++i) {
    const ObjektInst& o = lpObjekteINST[i];
    n += o.ObjProt && gm_ObjKind(o.ObjProt) == KIND_CART && gm_GetI32(o.Werte, 0) == g->GebID;
  }
  return n;
}

int count_buildings(int slot) {
  int n = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) n += lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].Owner == slot;
  return n;
}

// The units in the building's store, and those plus the room left for the
// goods it holds (an empty store shows 0 of 0).
void store_fill(GebaeudeInst* g, int* units, int* room) {
  *units = *room = 0;
  ObjektInst* s = ai_FindIn(g, OBJ_STOCK);
  if (!s) s = ai_FindIn(g, OBJ_GENERAL_STORE);
  if (!s) return;
  for (ObjektInst* o = gm_FirstChild(s); o; o = gm_NextObjekt(o)) {
    const int have = gm_GetUsableAmount(s, o);
    *units += have;
    *room += have + gm_GetFreeStorage(s, o->ObjProt, 100000);
  }
}

// The holder's residence prototype (0 none) and running credits.
int home_of(const PlayerRecord* p) {
  const GebaeudeInst* h = gm_GetResidence(p);
  return h && h->Prot ? h->Prot : 0;
}
int credits_of(const PlayerRecord* p) {
  int n = 0;
  for (const Handlung& h : Handlungen) {
    if (h.Typ != HE_KREDIT) continue;
    int32_t borrower;
    memcpy(&borrower, h.Data + 4, 4);
    n += borrower == p->PlayerID;
  }
  return n;
}
// Laws whose value differs from the one before the first day.
int32_t s_first_laws[GS_GESETZE];
int laws_changed(int round) {
  int n = 0;
  for (int i = 0; i < GS_GESETZE; ++i) {
    if (round == 0) s_first_laws[i] = gs_Gesetze[i].value;
    n += gs_Gesetze[i].value != s_first_laws[i];
  }
  return n;
}

// The method histogram, written whole: a file cut short is reported.
bool write_methods(int round) {
  if (round == 0) am_ResetHistogram();
  static char text[8192];
  const int n = am_HistogramCsv(text, sizeof text);
  FILE* f = n < 0 ? nullptr : fopen(s_driver.methods, "w");
  if (!f) {
    err_Messagef("main_DriveRounds(): %s cannot be written", s_driver.methods);
    return false;
  }
  const bool ok = fwrite(text, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) && fflush(f) == 0;
  if (fclose(f) != 0 || !ok) {
    err_Messagef("main_DriveRounds(): %s was not written completely", s_driver.methods);
    return false;
  }
  return true;
}

bool write_rows(int round) {
  FILE* f = fopen(s_driver.csv, round == 0 ? "w" : "a");
  if (!f) {
    err_Messagef("main_DriveRounds(): %s cannot be written: %s", s_driver.csv, strerror(errno));
    return false;
  }
  if (round == 0)
    fprintf(f,
            "round,master,type,holder,cash,wealth,buildings,workers,carts,stock,room,trips,bought,sold,jobs,"
            "busy_work,busy_off,rate,home,credits,office,zunft,laws,rate_law,arrived,delivered\n");
  const int laws = laws_changed(round);
  // The law of the money lenders' rate, which the bank masters steer to.
  const int rate_law = he_GetGesetz(13);
  for (PlayerRecord& m : gm_Players) {
    if (!is_master(m)) continue;
    GebaeudeInst* g = workplace(m);
    PlayerRecord* holder = gm_GetPlayerBySlot(g->Occupant);
    if (!holder) continue;
    const ai_MeisterTally& t = ai_Tally(&m);
    int units, room;
    store_fill(g, &units, &room);
    const he_TripCount trips = he_TripsOfHome(g->GebID);
    fprintf(f, "%d,%u,%d,%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", round, m.Slot, gm_GebTyp(g),
            holder->Slot, gm_GetPlayerCash(holder), gm_GetPlayerWealth(holder->Slot), count_buildings(holder->Slot),
            count_workers(g), count_carts(g), units, room, t.trips, t.bought, t.sold, t.jobs, s_busy_work[m.Slot],
            s_busy_off[m.Slot], gm_GebTyp(g) == 5 ? gm_GetI32(g, 101) : 0, home_of(holder), credits_of(holder),
            holder->Amt, holder->Zunft, laws, rate_law, trips.arrived, trips.delivered);
  }
  const bool ok = fflush(f) == 0 && !ferror(f);
  if (fclose(f) != 0 || !ok) {
    err_Messagef("main_DriveRounds(): %s was not written completely", s_driver.csv);
    return false;
  }
  ai_ClearTallies();
  he_ClearTripCounts();
  if (!write_methods(round)) return false;
  memset(s_busy_work, 0, sizeof s_busy_work);
  memset(s_busy_off, 0, sizeof s_busy_off);
  return true;
}

// No frame is drawn, so the figures and the scripts take their step with
// every network step: a walk ends at its goal at once, the way a shown walk
// ends on arrival, and a script's pause ends at once (the builders clearing
// a site, say), so the trips, errands and constructions that wait for them
// go on.
void headless_step() {
  ch_UpdateHeadless();
  evt_UpdateHeadless();
}
int wait_slot(int slot) {
  if (slot < 0) return CM_FAILED;
  while (cm_GetRequestState(slot) == CM_PENDING) {
    if (main_QuitProgram || nt_Failed) return CM_FAILED;
    if (main_Steps.network_step() < 0) return CM_FAILED;
    headless_step();
  }
  headless_step();
  return cm_GetRequestState(slot);
}

// The office seats field by field: the record's padding bytes are nobody's.
uint64_t hash_offices() {
  gm_Hasher m;
  for (const OfficeSlot& s : amt_Slots) {
    const int32_t f[6] = {s.index, s.holder, s.type, s.applicants, s.state, s.accuser};
    m.add(f, sizeof f);
  }
  return m.h;
}

uint64_t hash_cutscenes() {
  gm_Hasher m;
  m.add(cut_Queue, sizeof cut_Queue);
  m.add(&cut_NextId, sizeof cut_NextId);
  return m.h;
}

// The planted fault of a test: the first person in use gains one unit of
// wealth on this machine only, without a command.
void plant_desync() {
  for (PlayerRecord& p : gm_Players)
    if (used(p)) {
      p.Wealth += 1;
      return;
    }
}

// The records of one step, for finding the record and the byte where two
// machines part: ORVEK_HASH_RECORDS names the file, ORVEK_HASH_RECORDS_AT
// the hash line (1 when unset). One line per record in use: table, index,
// id and the bytes as the hash takes them, in hex.
void dump_record(FILE* f, const char* table, int index, int32_t id, const void* data, size_t n) {
  fprintf(f, "%s,%d,%d,", table, index, id);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) fprintf(f, "%02x", p[i]);
  fputc('\n', f);
}

void dump_records(const char* path) {
  FILE* f = fopen(path, "w");
  if (!f) {
    err_Messagef("main_DriveRounds(): %s cannot be written: %s", path, strerror(errno));
    return;
  }
  for (int i = 0; i < GM_PLAYERS; ++i) {
    PlayerRecord c = gm_Players[i];
    if (!used(c)) continue;
    gm_HashedPerson(&c);
    dump_record(f, "persons", i, c.PlayerID, &c, sizeof c);
  }
  for (int i = 0; i < GM_DYNASTIES; ++i) {
    Dynastie d = gm_Dynastien[i];
    gm_HashedFamily(&d);
    dump_record(f, "dynasties", i, i, &d, sizeof d);
  }
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst g = lpGebaeudeINST[i];
    if (!g.Prot) continue;
    gm_HashedBuilding(&g);
    dump_record(f, "buildings", i, g.GebID, &g, sizeof g);
  }
  for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
    if (!lpObjekteINST[i].ObjProt) continue;
    ObjektInst o = lpObjekteINST[i];
    gm_HashedObject(&o);
    dump_record(f, "objects", i, o.ObjID, &o, sizeof o);
  }
  for (int i = 0; i < HE_POOL; ++i) {
    Handlung h;
    if (he_HashedEntry(i, &h)) dump_record(f, "actions", i, h.Id, &h, sizeof h);
  }
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
    dump_record(f, "markets", t * 100, t, &gm_Markt[t], 16);
    for (int g = 0; g < GM_MARKET_GOODS; ++g)
      if (gm_Markt[t].Goods[g].ObjProt)
        dump_record(f, "markets", t * 100 + 1 + g, gm_Markt[t].Goods[g].ObjProt, &gm_Markt[t].Goods[g], sizeof(MarktWare));
  }
  for (int i = 0; i < AMT_SEATS; ++i) {
    const OfficeSlot& o = amt_Slots[i];
    const int32_t v[6] = {o.index, o.holder, o.type, o.applicants, o.state, o.accuser};
    dump_record(f, "offices", i, o.holder, v, sizeof v);
  }
  for (int i = 0; i < CUT_QUEUE; ++i)
    if (cut_Queue[i].id != -1) dump_record(f, "cutscenes", i, cut_Queue[i].id, &cut_Queue[i], sizeof cut_Queue[i]);
  fclose(f);
}

// One line per clock step: driven round, game round, time, model hash,
// shared generator, then the hashes of the persons, buildings, objects,
// actions, markets, office seats and cutscenes, and the counts of persons,
// objects and actions this machine holds.
bool log_hash(int round, bool first) {
  Driver& d = s_driver;
  if (!d.hashes[0]) return true;
  FILE* f = fopen(d.hashes, first ? "w" : "a");
  if (!f) {
    err_Messagef("main_DriveRounds(): %s cannot be written: %s", d.hashes, strerror(errno));
    return false;
  }
  if (first) d.lines = 0;
  if (d.desync_step > 0 && d.lines + 1 == d.desync_step) plant_desync();
  ++d.lines;
  if (const char* records = getenv("ORVEK_HASH_RECORDS"); records && *records &&
      d.lines == env_int("ORVEK_HASH_RECORDS_AT", 1, 1, 1 << 30))
    dump_records(records);
  fprintf(f, "%d,%d,%02d:%02d,%016llx,%08x", round, gm_Now.round, gm_Now.hour, gm_Now.minute,
          static_cast<unsigned long long>(gm_HashModel()), RandomGetSeed());
  const uint64_t tables[] = {gm_HashPersons(), gm_HashBuildings(), gm_HashObjects(), he_HashPool(),
                             gm_HashMarkets(), hash_offices(),     hash_cutscenes()};
  for (uint64_t t : tables) fprintf(f, ",%016llx", static_cast<unsigned long long>(t));
  // What this machine holds, for a long run's plot (not compared: each
  // machine keeps personal actions of its own).
  int actions = 0;
  for (const Handlung& h : Handlungen) actions += h.Typ != 0;
  fprintf(f, ",%d,%d,%d", gm_LivePlayers, gm_LiveObjekte, actions);
  fputc('\n', f);
  const bool ok = fflush(f) == 0 && !ferror(f);
  if (fclose(f) != 0 || !ok) {
    err_Messagef("main_DriveRounds(): %s was not written completely", d.hashes);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ network rounds
// In a network game the server keeps the day's clock: every machine plays
// the town phase as always, and the hash line is written right behind each
// clock command that moved the time, at the same place of the command order
// on every machine.
cm_ExecFn s_clock_exec;
bool s_net_failed_log;

int logged_clock(cm_Command* c, cm_RequestState* st) {
  const GameTime before = gm_Now;
  const int r = s_clock_exec ? s_clock_exec(c, st) : 1;
  Driver& d = s_driver;
  if (gm_CompareTime(&gm_Now, &before) > 0 && !s_net_failed_log) {
    if (d.first_round < 0) d.first_round = gm_Now.round;
    if (!log_hash(gm_Now.round - d.first_round + 1, d.lines == 0)) s_net_failed_log = true;
  }
  return r;
}

void hook_clock() {
  if (cm_ExecTable[CMD_SET_TIME] == logged_clock) return;
  s_clock_exec = cm_ExecTable[CMD_SET_TIME];
  cm_SetExecutor(CMD_SET_TIME, logged_clock);
}

}  // namespace

// Only a game on this machine alone: in a network game the server keeps the
// day's clock.
int main_RoundDriverOn() {
  read_env();
  return s_driver.rounds > 0 && !main_Steps.network_game();
}

int main_DriveRound() {
  read_env();
  Driver& d = s_driver;
  if (d.done >= d.rounds) {
    snprintf(main_StopReason, sizeof main_StopReason, "main_DriveRounds(): %d rounds played, written to %s",
             d.done, d.csv);
    main_EndSession = 1;
    main_QuitProgram = 1;
    return 1;
  }
  // Round 0: how the masters' businesses stood before the first day.
  if (d.done == 0 && !write_rows(0)) return 0;
  if (!log_hash(d.done + 1, d.done == 0)) return 0;
  GameTime t = gm_Now;
  while (t.hour < 23 && !main_QuitProgram && !main_EndSession) {
    gm_AddTime(&t, 0, d.step, 0);
    if (wait_slot(cm_RequestSetTime(&t)) != CM_DONE) {
      err_Messagef("main_DriveRounds(): the clock did not reach %i:%02i", t.hour, t.minute);
      return 0;
    }
    sample_work();
    if (!log_hash(d.done + 1, false)) return 0;
  }
  ++d.done;
  return write_rows(d.done) ? 1 : 0;
}

int main_NetRoundDriverOn() {
  read_env();
  return s_driver.rounds > 0 && pw_IsHeadless() && main_Steps.network_game();
}

// The player of a driven network game: the identity the settings file
// keeps (each machine's own), the profession BERUF= names.
void main_ScriptedNetPlayer(init_NetPlayer* rec) {
  hook_clock();
  const char* ini = main_SettingsPath;
  int wappen = os_GetProfileInt("Network", "Wappen", 0, ini);
  if (wappen < 0 || wappen >= MAIN_WAPPEN_COUNT) wappen = 0;
  rec->wappen = MAIN_WAPPEN_FIRST + wappen;
  rec->sex = os_GetProfileInt("Network", "Geschlecht", 0, ini) ? 1 : 0;
  rec->faith = os_GetProfileInt("Network", "Glauben", 0, ini) ? 1 : 0;
  rec->beruf = main_ChooseProfession(main_Beruf);
}

int main_DriveNetRound() {
  read_env();
  hook_clock();
  Driver& d = s_driver;
  // The masters' lines as in the rounds on one machine: how they stood
  // before the first day, then after each round.
  if (!write_rows(d.phases)) return 0;
  if (d.phases >= d.rounds) {
    snprintf(main_StopReason, sizeof main_StopReason, "main_DriveRounds(): %d network rounds played", d.phases);
    main_EndSession = 1;
    main_QuitProgram = 1;
    return 1;
  }
  ++d.phases;
  // Nobody gives input: the town phase runs until the server's clock ends
  // the day.
  main_TownIdleMs = 0;
  lc_HandleStadt();
  if (s_net_failed_log) return 0;
  return 1;
}
