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
//
// A save and a reload in the middle of a run: ORVEK_SAVE_AT=<round>:<hh:mm>
// saves the game right after the hash line of that driven round and time,
// as the player saves it (the quicksave; in a network game the round master
// asks every machine for the network quicksave), writes the values a server
// needs to continue it to ORVEK_RESUME_FILE (when set: game_server's
// arguments --resume-ids and --resume-time) and ends the program.
// ORVEK_LOAD=<name> starts from that savegame ("Gamedata\Saves\<name>.SAV";
// in a network game the saved network game <name>) in place of a new game.
// ORVEK_FIRST_ROUND (the game round of driven round 1) and
// ORVEK_RESUME_LINE (the number of the hash line at the save) let the
// loaded run count rounds and lines on from where the saved one stood: its
// first hash line, written right after the load before any clock step,
// repeats the saved line and its number, and the hash log is appended to.
// Before a save on one machine the commands that wait are carried out
// first (ORVEK_SAVE_DRY=1 does the same at that step without saving: the
// uninterrupted reference); ORVEK_STATE_LOG (see write_state) keeps the
// game as the savegame holds it at the save and right after the load.
//
// ORVEK_CMD_LOG names a file that gets every command the game runs, in the
// order it runs them; ORVEK_CMD_REPLAY plays the same game from such a file
// instead of making the commands (the computer players think for nobody),
// with a mark at every hash line where the replay must stand as well.
// ORVEK_ROUND_TIMES names a file that gets the wall and processor
// milliseconds of each round, from its first clock step to the start of the
// next round.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <ctime>

#include "ai_meister.h"
#include "amt.h"
#include "am_deeds.h"
#include "ch.h"
#include "cm.h"
#include "cm_queue.h"
#include "cm_replay.h"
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
#include "main_script.h"
#include "main_session.h"
#include "menu.h"
#include "ls.h"
#include "nt.h"
#include "os.h"
#include "pw.h"
#include "sv_master.h"
#include "tb.h"
#include "vfs.h"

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
  // The driven save: its round (0 none) and minute of the day; asked for
  // (network) and done.
  int save_round, save_minute;
  bool save_asked, saved;
  // A run that began from a driven save, its game round of driven round 1
  // and the number of its first hash line; began: its first round started.
  bool resumed, began;
  int resume_first_round, resume_line;
  int marks;         // places of hash lines in the command log
  char times[160];   // empty: no round times
  uint32_t round_began;
  double cpu_began;  // processor seconds of the program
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
  const char* times = getenv("ORVEK_ROUND_TIMES");
  snprintf(d.times, sizeof d.times, "%s", times ? times : "");
  // A test's planted fault: one machine's model parts from the others'.
  d.first_round = -1;
  d.desync_step = env_int("ORVEK_DESYNC_STEP", 0, 0, 1 << 30);
  if (d.rounds > 0 && getenv("ORVEK_NO_AI") && strcmp(getenv("ORVEK_NO_AI"), "1") == 0) main_update_ai = 0;
  if (const char* at = getenv("ORVEK_SAVE_AT"); at && *at) {
    int round = 0, hour = -1, minute = -1, used = 0;
    if (sscanf(at, "%d:%d:%d%n", &round, &hour, &minute, &used) == 3 && !at[used] && round >= 1 &&
        round < MAIN_MAX_ROUNDS && hour >= 0 && hour < 24 && minute >= 0 && minute < 60) {
      d.save_round = round;
      d.save_minute = hour * 60 + minute;
    } else {
      err_Messagef("main_DriveRounds(): ORVEK_SAVE_AT=%s is no <round>:<hh:mm>; no save is made", at);
    }
  }
  d.resume_first_round = env_int("ORVEK_FIRST_ROUND", 0, 0, 1 << 20);
  d.resume_line = env_int("ORVEK_RESUME_LINE", 1, 1, 1 << 30);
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
// One network step while the scripted player's request is awaited.
int script_step() {
  if (main_QuitProgram || nt_Failed) return -1;
  if (main_Steps.network_step() < 0) return -1;
  headless_step();
  return 0;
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
  static const PlayerRecord kBlank{};
  for (int i = 0; i < GM_PLAYERS; ++i) {
    PlayerRecord c = gm_Players[i];
    // A free place is hashed too: one that still holds bytes is dumped.
    if (!used(c) && !memcmp(&c, &kBlank, sizeof c)) continue;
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
  if (d.resumed) first = false;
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

// ------------------------------------------------------------ save and reload
bool save_due(int round) {
  const Driver& d = s_driver;
  return d.save_round == round && !d.saved && !d.save_asked && gm_Now.hour * 60 + gm_Now.minute == d.save_minute;
}

// What a server needs to continue the game just saved, as game_server's
// arguments; the live counters equal the saved ones right after the save.
bool write_resume_file() {
  const char* path = getenv("ORVEK_RESUME_FILE");
  if (!path || !*path) return true;
  ls_ResumeValues rv;
  ls_GetResumeValues(&rv);
  FILE* f = fopen(path, "w");
  if (!f) {
    err_Messagef("main_DriveRounds(): %s cannot be written: %s", path, strerror(errno));
    return false;
  }
  fprintf(f, "--resume-ids %d,%d,%d,%d,%d --resume-time %d:%02d:%02d:%02d\n", rv.next_ids[0], rv.next_ids[1],
          rv.next_ids[2], rv.next_ids[3], rv.next_ids[4], rv.time.round, rv.time.hour, rv.time.minute,
          rv.time.second);
  const bool ok = fflush(f) == 0 && !ferror(f);
  if (fclose(f) != 0 || !ok) {
    err_Messagef("main_DriveRounds(): %s was not written completely", path);
    return false;
  }
  return true;
}

// The place of a hash line in the command log: a recording writes it; a
// replay runs its log up to it and takes it there, or is out of step.
bool command_log_mark() {
  Driver& d = s_driver;
  ++d.marks;
  if (cm_CmdLogOn()) {
    cm_CmdLogMark(d.marks);
    return cm_CmdLogOk() != 0;
  }
  if (!cm_ReplayActive()) return true;
  while (!cm_ReplayAtMark() && !nt_Failed && !main_QuitProgram) {
    if (main_Steps.network_step() < 0) break;
    headless_step();
  }
  return cm_ReplayTakeMark(d.marks) != 0;
}

// The wall time of the round that ended, from its first clock step to the
// start of the next one (its end and the change of round included).
double cpu_seconds() {
  timespec t{};
  return clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) == 0 ? static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9 : 0.0;
}

bool log_round_time() {
  Driver& d = s_driver;
  const uint32_t now = os_TimeMs();
  const uint32_t began = d.round_began;
  const double cpu = cpu_seconds(), cpu_began = d.cpu_began;
  d.round_began = now;
  d.cpu_began = cpu;
  if (!d.times[0] || d.done == 0) return true;
  FILE* f = fopen(d.times, d.done == 1 ? "w" : "a");
  if (!f) {
    err_Messagef("main_DriveRounds(): %s cannot be written: %s", d.times, strerror(errno));
    return false;
  }
  if (d.done == 1) fputs("round,ms,cpu_ms\n", f);
  fprintf(f, "%d,%u,%.0f\n", d.done, now - began, (cpu - cpu_began) * 1000.0);
  const bool ok = fflush(f) == 0 && !ferror(f);
  if (fclose(f) != 0 || !ok) {
    err_Messagef("main_DriveRounds(): %s was not written completely", d.times);
    return false;
  }
  return true;
}

void end_after_save(int round) {
  s_driver.saved = true;
  snprintf(main_StopReason, sizeof main_StopReason, "main_DriveRounds(): saved at round %d, %02d:%02d", round,
           gm_Now.hour, gm_Now.minute);
  main_EndSession = 1;
  main_QuitProgram = 1;
}

// Before the save the commands that wait are carried out, as the frame
// before the player's save carries them out, so that the file holds the
// game as its hash line shows it. ORVEK_SAVE_DRY=1 settles the same way at
// the save's step without saving: the reference of a reloaded run.
bool settle() {
  for (int i = 0; i < 10000; ++i) {
    if (cm_IncomingCount() == 0 && cm_OutgoingCount() == 0) return true;
    if (main_QuitProgram || main_Steps.network_step() < 0) return false;
  }
  err_Message("main_DriveRounds(): the commands did not settle before the save");
  return false;
}

bool save_dry() {
  const char* v = getenv("ORVEK_SAVE_DRY");
  return v && !strcmp(v, "1");
}

// ORVEK_STATE_LOG=<path>: the game as the savegame holds it, cut into its
// sections, one line per section (name, bytes, hash of its bytes), into
// <path>.save at the save and into <path>.load right after the load, so
// that the two can be compared section by section.
struct SectionMarks {
  const char* name[40];
  long at[40];
  int n;
};
SectionMarks s_marks;

void mark_section(const char* name, t_vfs_file* f) {
  if (s_marks.n < 40) s_marks.name[s_marks.n] = name, s_marks.at[s_marks.n++] = vfs_ftell(f);
}

bool write_state(const char* suffix) {
  const char* base = getenv("ORVEK_STATE_LOG");
  if (!base || !*base) return true;
  std::vector<uint8_t> bytes(LS_MAX_BYTES);
  t_vfs_file* f = vfs_OpenMemory(bytes.data(), LS_MAX_BYTES, "wbn");
  s_marks.n = 0;
  ls_OnSection = mark_section;
  const bool written = f && ls_WriteGame(f, LS_FLAG_FULL) == 1;
  ls_OnSection = nullptr;
  const long end = f ? vfs_ftell(f) : 0;
  if (f) vfs_fclose(f);
  char path[200];
  snprintf(path, sizeof path, "%s.%s", base, suffix);
  FILE* out = written ? fopen(path, "w") : nullptr;
  if (!out) {
    err_Messagef("main_DriveRounds(): the game's sections cannot be written to %s", path);
    return false;
  }
  for (int i = 0; i < s_marks.n; ++i) {
    const long from = s_marks.at[i], to = i + 1 < s_marks.n ? s_marks.at[i + 1] : end;
    gm_Hasher h;
    if (from >= 0 && to >= from && to <= end) h.add(bytes.data() + from, static_cast<size_t>(to - from));
    fprintf(out, "%s,%ld,%016llx\n", s_marks.name[i], to - from, static_cast<unsigned long long>(h.h));
  }
  const bool ok = fflush(out) == 0 && !ferror(out);
  if (fclose(out) != 0 || !ok) {
    err_Messagef("main_DriveRounds(): %s was not written completely", path);
    return false;
  }
  return true;
}

// A game on this machine alone: the player's quicksave, then the end. The
// file is written as the game stands at its hash line, without the frame
// the quick-save key shows first (which would run the commands that wait).
bool save_single(int round) {
  if (save_dry()) {
    s_driver.save_round = 0;
    return true;
  }
  if (!write_state("save")) return false;
  if (!menu_WriteQuickSave()) {
    err_Messagef("main_DriveRounds(): the save at round %d, %02d:%02d failed", round, gm_Now.hour, gm_Now.minute);
    return false;
  }
  if (!write_resume_file()) return false;
  end_after_save(round);
  return true;
}

// Once a driven run that began from a save starts its first round: the
// rounds and hash lines count on from the save, and the first line
// follows at once.
void take_up_save() {
  Driver& d = s_driver;
  d.resumed = true;
  d.lines = d.resume_line - 1;
  d.first_round = d.resume_first_round;
}

// The end of a driven game's command log: the recording's file complete,
// the replay's log run to its end.
bool close_command_log() {
  if (cm_CmdLogOn()) {
    if (!cm_CmdLogClose()) return false;
    return true;
  }
  if (!cm_ReplayActive()) return true;
  const cm_ReplayStats st = cm_GetReplayStats();
  const size_t n = strlen(main_StopReason);
  snprintf(main_StopReason + n, sizeof main_StopReason - n,
           "; %lld of %lld logged commands replayed, %lld requests answered by a guess, %lld not answered",
           static_cast<long long>(st.replayed), static_cast<long long>(st.commands),
           static_cast<long long>(st.guessed), static_cast<long long>(st.unanswered));
  if (!cm_ReplayAtEnd()) {
    err_Messagef("main_DriveRounds(): the replay ended before its log: %lld of %lld commands ran",
                 static_cast<long long>(st.replayed), static_cast<long long>(st.commands));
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
    const int round = gm_Now.round - d.first_round + 1;
    if (!log_hash(round, d.lines == 0)) s_net_failed_log = true;
    // The round master asks; every machine saves at the same place of the
    // command order, when the request comes back.
    if (save_due(round) && main_Steps.round_master()) d.save_asked = menu_PostNetworkQuickSave() >= 0;
  }
  return r;
}

// The network save as the frame makes it, followed by the end of the
// program once the driven save is written.
void (*s_frame_save)(const char* key, const char* name);
void driven_net_save(const char* key, const char* name) {
  if (s_frame_save) s_frame_save(key, name);
  Driver& d = s_driver;
  if (!d.save_round || d.saved || strcmp(key, "QUICKSAVE") != 0) return;
  char path[96];
  snprintf(path, sizeof path, "Gamedata\\network\\%s.SAV", key);
  if (!vfs_FileExists(path) || !write_state("save") || !write_resume_file()) {
    err_Messagef("main_DriveRounds(): the network save %s was not made", path);
    s_net_failed_log = true;
  }
  end_after_save(gm_Now.round - d.first_round + 1);
  // Every loop down to the town phase ends, and the town phase with them.
  sv_UnwindTo(lc_HandleStadt);
  sv_MasterLeave++;
}

void hook_clock() {
  if (cm_ExecTable[CMD_SET_TIME] == logged_clock) return;
  s_clock_exec = cm_ExecTable[CMD_SET_TIME];
  cm_SetExecutor(CMD_SET_TIME, logged_clock);
  if (s_driver.save_round && sv_Duties.save != driven_net_save) {
    s_frame_save = sv_Duties.save;
    sv_Duties.save = driven_net_save;
  }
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
  if (!log_round_time()) return 0;
  if (d.done >= d.rounds) {
    snprintf(main_StopReason, sizeof main_StopReason, "main_DriveRounds(): %d rounds played, written to %s",
             d.done, d.csv);
    main_EndSession = 1;
    main_QuitProgram = 1;
    return close_command_log() ? 1 : 0;
  }
  if (!d.began) {
    d.began = true;
    if (GameModeFlags & MAIN_MODE_LOAD) {
      take_up_save();
      d.done = gm_Now.round > d.first_round ? gm_Now.round - d.first_round : 0;
    }
  }
  // Round 0: how the masters' businesses stood before the first day.
  if (d.done == 0 && !d.resumed && !write_rows(0)) return 0;
  if (d.resumed && d.lines == d.resume_line - 1 && !write_state("load")) return 0;
  main_ScriptRun(d.done + 1, script_step);
  if (save_due(d.done + 1) && !settle()) return 0;
  if (!command_log_mark() || !log_hash(d.done + 1, d.done == 0)) return 0;
  if (save_due(d.done + 1) && !save_single(d.done + 1)) return 0;
  if (d.saved) return 1;
  GameTime t = gm_Now;
  while (t.hour < 23 && !main_QuitProgram && !main_EndSession) {
    gm_AddTime(&t, 0, d.step, 0);
    if (wait_slot(cm_RequestSetTime(&t)) != CM_DONE) {
      err_Messagef("main_DriveRounds(): the clock did not reach %i:%02i", t.hour, t.minute);
      return 0;
    }
    sample_work();
    main_ScriptRun(d.done + 1, script_step);
    if (save_due(d.done + 1) && !settle()) return 0;
    if (!command_log_mark() || !log_hash(d.done + 1, false)) return 0;
    if (save_due(d.done + 1) && !save_single(d.done + 1)) return 0;
    if (d.saved) return 1;
  }
  ++d.done;
  return write_rows(d.done) ? 1 : 0;
}

int main_OpenCommandLog() {
  const char* log = getenv("ORVEK_CMD_LOG");
  const char* replay = getenv("ORVEK_CMD_REPLAY");
  const bool recording = log && *log, replaying = replay && *replay;
  if (recording && replaying) {
    err_Message("main_OpenCommandLog(): ORVEK_CMD_LOG and ORVEK_CMD_REPLAY name files at once; a run records or replays");
    return 0;
  }
  if (recording) return cm_CmdLogOpen(log);
  if (!replaying) return 1;
  if (env_int("ORVEK_ROUNDS", 0, 0, MAIN_MAX_ROUNDS - 1) <= 0) {
    err_Message("main_OpenCommandLog(): a command log is replayed in driven rounds (ORVEK_ROUNDS)");
    return 0;
  }
  return cm_ReplayOpen(replay);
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
  if (cm_ReplayActive()) {
    err_Message("main_DriveNetRound(): a command log is replayed on one machine alone");
    return 0;
  }
  hook_clock();
  Driver& d = s_driver;
  const bool load_line = d.resumed && !d.began;
  d.began = true;
  // The masters' lines as in the rounds on one machine: how they stood
  // before the first day, then after each round (a loaded round's line
  // stands in the file already).
  if (!load_line && !write_rows(d.phases)) return 0;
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

// The scripted player of a network game acts from the town phase's frame,
// as a player at the panels would; the lines of a round wait for the
// server's clock to reach them.
void main_ScriptNetFrame() {
  static bool running;
  if (running || !main_ScriptActive() || !main_NetRoundDriverOn() || s_driver.first_round < 0) return;
  running = true;
  main_ScriptRun(gm_Now.round - s_driver.first_round + 1, script_step);
  running = false;
}

uint32_t main_DrivenStartMode(uint32_t mode) {
  const char* name = getenv("ORVEK_LOAD");
  if (!name || !*name) return mode;
  if (!main_IsPlainFileName(name, 32)) {
    snprintf(main_StopReason, sizeof main_StopReason, "main_DrivenStartMode(): ORVEK_LOAD=%s is no savegame name",
             name);
    err_Message(main_StopReason);
    return 0;
  }
  if (mode & MAIN_MODE_NETWORK) {
    snprintf(main_NetSaveName, sizeof main_NetSaveName, "%s", name);
    snprintf(main_SaveName, sizeof main_SaveName, "%s", name);
    // As the menu's continuation of a saved network game: no new game.
    return (mode & ~static_cast<uint32_t>(MAIN_MODE_NEW)) | MAIN_MODE_NET_SAVED;
  }
  snprintf(main_LoadPath, sizeof main_LoadPath, "Gamedata\\Saves\\%s.SAV", name);
  return MAIN_MODE_LOAD | MAIN_MODE_SINGLE;
}

int main_DrivenNetLoaded() {
  read_env();
  if (s_driver.rounds <= 0 || !pw_IsHeadless() || !(GameModeFlags & MAIN_MODE_NET_SAVED)) return 1;
  Driver& d = s_driver;
  hook_clock();
  take_up_save();
  d.phases = gm_Now.round > d.first_round ? gm_Now.round - d.first_round : 0;
  return write_state("load") && log_hash(d.phases + 1, false);
}
