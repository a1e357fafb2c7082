// Two-client lockstep runs: a scenario is a function that posts requests;
// the same scenario runs on two game clients connected to one server (or on
// one client alone, looped back), and the run ends with the hash of the
// whole game model. Two clients that ran the same commands print the same
// hash and the same "out" lines.
//
// A scenario file (duo_scenarios_<area>.cpp) defines its scenarios with
// DUO_SCENARIO(name) { ... } and needs nothing else: the client program and
// the tests pick up every such file. A scenario that sets up model state by
// hand (not by command) passes a duo_Barrier() before it posts anything:
// the other client's commands may otherwise run before its own set-up.
#pragma once

#include <cstdint>

struct duo_Context {
  int index;     // 0 or 1: which of the two clients this is (0 alone)
  int players;   // clients in the game (1 alone)
  bool network;  // through the server (false: looped back)
};
typedef void (*duo_ScenarioFn)(const duo_Context& ctx);

struct duo_Scenario {
  const char* name;
  duo_ScenarioFn run;
};
int duo_Register(const char* name, duo_ScenarioFn run);
const duo_Scenario* duo_Find(const char* name);

#define DUO_SCENARIO(name)                                                  \
  static void duo_run_##name(const duo_Context& ctx);                       \
  [[maybe_unused]] static int duo_reg_##name = duo_Register(#name, duo_run_##name); \
  static void duo_run_##name([[maybe_unused]] const duo_Context& ctx)

// One network step: send, receive, execute.
void duo_Step();
// Steps until this machine's request has ended; its state (CM_DONE or
// CM_FAILED; CM_FAILED for -1 and after 10 s).
int duo_Wait(int slot);
// Posts a marker and steps until every client's marker of the same number
// has run here: everything any client posted before it has run too.
// It is no fence the other way: commands a faster client posts right after
// the barrier may run here in the same step as the last marker. So a
// scenario prints what it compares, passes another barrier, and only then
// posts commands that change it.
// false after 60 s (the run then ends as a timeout) or when the connection
// failed.
bool duo_Barrier();
// The person in use with this first name (each client creates its own
// player, so the other's is found by name); null when there is none.
struct PlayerRecord;
PlayerRecord* duo_PlayerByName(const char* first);
// A line that every client must print alike (values of the shared model).
void duo_Out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line of this machine only (request states, which only the poster has).
void duo_Note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The common start state of every client: the demo tables from the data
// tree ($ORVEK_DATA), the clock at round 2 8:00, the id counter at 1000,
// the lockstep generator seeded alike. 0 on success.
int duo_StartModel();
// Runs a scenario start to end: connects (port 0: a local game), waits for
// every player, runs it, passes a last barrier and prints the model hash.
// $DUO_SLOW_MS makes it wait before each receive (a loaded machine);
// $DUO_DUMP=<path> writes the hashed tables to <path>.<index> and the
// smaller parts and shared actions to <path>.<index>.txt, to find what two
// clients whose hashes differ disagree on.
// Returns the process exit code (0 success).
int duo_RunClient(const char* scenario, int port, int players, int index);
