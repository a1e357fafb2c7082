// The runtime of the two-client runs (see duo.h).
#include "duo.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "mem.h"
#include "os.h"
#include "tb.h"
#include "gm_hash.h"
#include "gs.h"
#include "he_pool.h"
#include "sim.h"

namespace {

// Runs one registered scenario as a game client and prints the hash of the model it leaves behind.
// duo_RunClient sets the common start state, connects, hooks mark_exec into the system message and
// calls the scenario, whose waits and barriers advance the game through duo_Step. Those steps make
// mark_exec fill s_marks, which duo_Barrier polls. A timeout is only remembered in s_timed_out and
// is judged after the last barrier, so the scenario itself runs on.
enum { MAX_SCENARIOS = 256, MAX_MARKS = 4096, MARK_SUBTYPE = 11, WAIT_MS = 30000, BARRIER_MS = 60000 };
constexpr int32_t kMarkMagic = 0x214F5544;  // "DUO!"

// Filled by the static initializers that DUO_SCENARIO creates in other files; these plain arrays
// and counters are zeroed before any of those run.
duo_Scenario s_scenarios[MAX_SCENARIOS];
int s_count;

int s_players = 1;
// Markers are matched by this number alone, so every client has to pass the same barriers in the
// same order.
int s_next_mark;
// Set when a wait or a barrier ran out of time: the lines printed after it
// would compare a machine that is behind with one that is not, so the run
// fails as a timeout instead of as a disagreement.
bool s_timed_out;
// One counter per barrier, because a faster client's marker may run here before this client has
// reached that barrier.
int s_marks[MAX_MARKS];
cm_ExecFn s_sysmsg;
// Milliseconds this client waits before each receive ($DUO_SLOW_MS).
int s_slow_ms;

// Counts the markers, then runs the system message as always (subtype 11
// does nothing in the game).
int mark_exec(cm_Command* c, cm_RequestState* st) {
  // Reads back the two values duo_Barrier posted: the magic right after the subtype byte, the
  // number four bytes on. The magic keeps other messages of this subtype out of the count.
  if (c->Body[0] == MARK_SUBTYPE && cm_GetI32(c, 17) == kMarkMagic) {
    int32_t n = cm_GetI32(c, 21);
    // The number arrives in a command, so it is checked before it indexes the array.
    if (n >= 0 && n < MAX_MARKS) s_marks[n]++;
  }
  return s_sysmsg ? s_sysmsg(c, st) : 0;
}

void vline(const char* tag, const char* fmt, va_list ap) {
  char text[512];
  vsnprintf(text, sizeof text, fmt, ap);
  printf("%s %s\n", tag, text);
  // Into a pipe stdout is buffered in blocks; flushing each line keeps it when the process is
  // killed at its time limit, and in order with stderr.
  fflush(stdout);
}

}  // namespace

// Keeps the name pointer without copying the text, so it must outlive the table; a string literal
// does. Returns the index, or -1 when the table is full.
int duo_Register(const char* name, duo_ScenarioFn run) {
  if (s_count >= MAX_SCENARIOS) return -1;
  s_scenarios[s_count] = {name, run};
  return s_count++;
}

const duo_Scenario* duo_Find(const char* name) {
  for (int i = 0; i < s_count; ++i)
    if (!strcmp(s_scenarios[i].name, name)) return &s_scenarios[i];
  return nullptr;
}

void duo_Step() {
  cm_FlushOutgoing();
  // A slow machine: what the others posted meanwhile arrives in one batch.
  if (s_slow_ms > 0) os_Sleep(static_cast<uint32_t>(s_slow_ms));
  cm_ReceiveCommands();
  cm_ExecCommand();
}

// Steps at least once before looking at the state. The state is read before nt_Failed, so a
// request that ended in the same step as the connection failed still reports its own result.
int duo_Wait(int slot) {
  if (slot < 0) return CM_FAILED;
  uint32_t t0 = os_TimeMs();
  for (;;) {
    duo_Step();
    int st = cm_GetRequestState(slot);
    if (st != CM_PENDING) return st;
    if (nt_Failed) return CM_FAILED;
    if (os_TimeMs() - t0 > WAIT_MS) {
      fprintf(stderr, "duo: request slot %d did not end in %d ms\n", slot, (int)WAIT_MS);
      s_timed_out = true;
      return CM_FAILED;
    }
    os_Sleep(1);
  }
}

bool duo_Barrier() {
  // The number is used up even if the post fails, so later barriers still match those of the other
  // clients.
  int n = s_next_mark++;
  if (n >= MAX_MARKS) return false;
  uint8_t values[8];
  nt_SetI32(values, kMarkMagic);
  nt_SetI32(values + 4, n);
  if (cm_RequestSysMessage(MARK_SUBTYPE, values, sizeof values) < 0) return false;
  uint32_t t0 = os_TimeMs();
  // This client's own marker counts too: with two players, barrier 3 ends once s_marks[3] is 2.
  while (s_marks[n] < s_players) {
    if (nt_Failed) return false;
    if (os_TimeMs() - t0 > BARRIER_MS) {
      fprintf(stderr, "duo: barrier %d did not complete in %d ms\n", n, (int)BARRIER_MS);
      s_timed_out = true;
      return false;
    }
    duo_Step();
    os_Sleep(1);
  }
  return true;
}

PlayerRecord* duo_PlayerByName(const char* first) {
  if (!first) return nullptr;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && !strcmp(p.FirstName, first)) return &p;
  return nullptr;
}

void duo_Out(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vline("out", fmt, ap);
  va_end(ap);
}
void duo_Note(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vline("note", fmt, ap);
  va_end(ap);
}

int duo_StartModel() {
  if (!m_IsOpen()) m_Open(48000);
  gm_Opt = {};
  gm_CurrentTown = 0;
  gm_ResetPlayers();
  const char* data = getenv("ORVEK_DATA");
  char folder[512];
  snprintf(folder, sizeof folder, "%s/data/", data ? data : ".");
  if (gm_LoadTables(folder) != 0) {
    fprintf(stderr, "duo: no tables in %s: %s\n", folder, err_LastMessage());
    return 1;
  }
  // Set after the tables are loaded, so nothing the loading does to the clock, the ids or the
  // generator can remain.
  gm_Now = {2, 8, 0, 0};
  gm_NextId = 1000;
  gm_LastCreated = {-1, -1, -1};
  RandomSeed(4711);
  return 0;
}

// Each failure has its own exit code: 2 unknown scenario, 3 start state, 4 connection or command
// layer, 5 missing players, 6 last barrier, 7 timeout inside the scenario.
int duo_RunClient(const char* scenario, int port, int players, int index) {
  const duo_Scenario* sc = duo_Find(scenario);
  if (!sc) {
    fprintf(stderr, "duo: no scenario \"%s\"\n", scenario);
    return 2;
  }
  if (duo_StartModel()) return 3;
  s_players = players;
  s_next_mark = 0;
  s_timed_out = false;
  const char* slow = getenv("DUO_SLOW_MS");
  s_slow_ms = slow ? atoi(slow) : 0;
  // A value out of range turns the delay off instead of being clamped: 1500 gives 0.
  if (s_slow_ms < 0 || s_slow_ms > 1000) s_slow_ms = 0;
  memset(s_marks, 0, sizeof s_marks);
  if (port > 0) {
    if (nt_Connect("127.0.0.1", port) < 0) {
      fprintf(stderr, "duo: no connection to port %d\n", port);
      return 4;
    }
  } else {
    nt_Connect(nullptr, 0);
  }
  if (cm_Init() != 1) {
    fprintf(stderr, "duo: the command layer did not start\n");
    return 4;
  }
  // The hook goes in before the first duo_Step, so no marker run by a step is missed.
  s_sysmsg = cm_ExecTable[CM_SYSMSG];
  cm_SetExecutor(CM_SYSMSG, mark_exec);
  if (port > 0) {
    uint32_t t0 = os_TimeMs();
    while (!(cm_NetGameFlags & 4)) {
      if (nt_Failed || os_TimeMs() - t0 > BARRIER_MS) {
        fprintf(stderr, "duo: the other players did not come\n");
        return 5;
      }
      duo_Step();
      os_Sleep(1);
    }
  }
  duo_Context ctx{index, players, port > 0};
  sc->run(ctx);
  // Brings in whatever the other clients posted before their last marker; hashing earlier could
  // compare models at different points.
  if (!duo_Barrier()) {
    fprintf(stderr, "duo: the last barrier did not complete\n");
    return 6;
  }
  // Needed although the last barrier passed: duo_Wait reports a timeout as CM_FAILED, just like a
  // refused request, and a scenario may ignore it.
  if (s_timed_out) {
    fprintf(stderr, "duo: a wait or barrier of the scenario timed out\n");
    return 7;
  }
  if (const char* dump = getenv("DUO_DUMP")) {
    char name[600];
    snprintf(name, sizeof name, "%s.%d", dump, index);
    if (FILE* f = fopen(name, "wb")) {
      for (const PlayerRecord& p : gm_Players) {
        // Works on a copy, so the dump leaves the model as it is for the hash below. Handlung is
        // cleared and kind 7 written as 6, so neither shows up as a difference between two dumps.
        PlayerRecord c = p;
        c.Handlung = 0;
        if (c.Kind == 7) c.Kind = 6;
        fwrite(&c, sizeof c, 1, f);
      }
      fwrite(lpGebaeudeINST, sizeof(GebaeudeInst), GM_GEB_INST, f);
      fwrite(lpObjekteINST, sizeof(ObjektInst), GM_OBJ_INST, f);
      printf("dumpsizes %zu %d %zu %d %zu %d\n", sizeof(PlayerRecord), GM_PLAYERS, sizeof(GebaeudeInst), GM_GEB_INST, sizeof(ObjektInst), GM_OBJ_INST);
      fwrite(gm_Markt, sizeof gm_Markt, 1, f);
      fclose(f);
    }
    snprintf(name, sizeof name, "%s.%d.txt", dump, index);
    if (FILE* f = fopen(name, "w")) {
      // A fresh hasher for each table, so a differing value points to that one table.
      auto h = [](const void* d, size_t n) { gm_Hasher m; m.add(d, n); return (unsigned long long)m.h; };
      fprintf(f, "scalars live %d next %d players %d fam %d dyn %d seed %u lastp %d lastg %d lasto %d\n", gm_LiveObjekte,
              gm_NextId, gm_LivePlayers, gm_FamilyCounter, gm_DynastyCount, RandomGetSeed(), gm_LastCreated.person,
              gm_LastCreated.building, gm_LastCreated.object);
      fprintf(f, "dyn %llx op %llx opm %llx town %llx tb %llx ob %llx\n", h(gm_Dynastien, sizeof gm_Dynastien),
              h(gm_Opinion, sizeof gm_Opinion), h(gm_OpinionMemory, sizeof gm_OpinionMemory),
              h(gm_TownInfo, sizeof gm_TownInfo), h(gm_GruppenBetrieb, sizeof gm_GruppenBetrieb),
              h(gm_ObjektBetrieb, sizeof gm_ObjektBetrieb));
      fprintf(f, "sim %llx hist %llx tax %llx crimes %llx ev %llx pool %llx\n", h(&sim_Stats, sizeof sim_Stats),
              h(sim_History, sizeof sim_History), h(sim_TaxStatistics, sizeof sim_TaxStatistics),
              h(gs_Straftaten, sizeof gs_Straftaten), h(gs_Beweise, sizeof gs_Beweise), (unsigned long long)he_HashPool());
      for (const Handlung& a : Handlungen) {
        if (!a.Typ) continue;
        Handlung c = a;
        // Local and replica marks, the display fields and the pending request are neutralised in
        // the copy, so the hex bytes can be compared between clients. The readable flags in the
        // line come from the original and may still differ.
        c.Flags &= static_cast<uint8_t>(~(HE_FLAG_LOCAL | HE_FLAG_REPLICA));
        c.Param[HE_PARAM_FLAGS] &= static_cast<uint8_t>(~(HE_FLAG_LOCAL | HE_FLAG_REPLICA));
        c.BarSlot = c.GfxInfo = c.Text = 0;
        c.PendingRequest = -1;
        fprintf(f, "he id %d typ %d flags %d personal %d :", a.Id, a.Typ, a.Flags, a.Flags & HE_FLAG_PERSONAL);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&c);
        for (size_t k = 0; k < sizeof c; ++k) fprintf(f, "%02x", b[k]);
        fprintf(f, "\n");
      }
      fclose(f);
    }
  }
  // Reached only when no step above failed, so a failed run prints no hash line.
  printf("hash %016llx\n", static_cast<unsigned long long>(gm_HashModel()));
  fflush(stdout);
  cm_SetExecutor(CM_SYSMSG, s_sysmsg);
  nt_Disconnect();
  return 0;
}
