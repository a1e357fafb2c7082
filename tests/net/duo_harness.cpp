// Starts the server and the client processes of the two-client runs.
#include "duo_harness.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "srv.h"

namespace {

constexpr int kClientLimitSeconds = 300;

FILE* start(const char* scenario, int port, int players, int index, int slow_ms = 0) {
  char cmd[1024];
  // A client that hangs (a lost command, a wait that never ends) is ended
  // after a generous limit, so the test fails naming it instead of stopping
  // the whole test run.
  snprintf(cmd, sizeof cmd, "DUO_SLOW_MS=%d timeout -k 10 %d '%s' '%s' %d %d %d 2>&1", slow_ms, kClientLimitSeconds,
           DUO_CLIENT, scenario, port, players, index);
  return popen(cmd, "r");
}

DuoRun finish(FILE* p) {
  DuoRun r;
  if (!p) return r;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    r.raw += line;
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    if (l.rfind("out ", 0) == 0) r.out.push_back(l.substr(4));
    else if (l.rfind("note ", 0) == 0) r.notes.push_back(l.substr(5));
    else if (l.rfind("hash ", 0) == 0) r.hash = l.substr(5);
  }
  int status = pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // timeout(1) exits with 124 (137 after the kill) when the limit passed.
  if (r.rc == 124 || r.rc == 137) r.raw += "\n(the client did not end within its time limit and was stopped)\n";
  return r;
}

}  // namespace

std::array<DuoRun, 2> RunDuoPair(const char* scenario, int slow_ms) {
  srv_Options opt{};
  opt.port = -1;
  opt.players = 2;
  opt.loopback_only = 1;
  std::array<DuoRun, 2> r;
  if (srv_StartThread(&opt) != 1) return r;
  FILE* p[2];
  for (int i = 0; i < 2; ++i) p[i] = start(scenario, srv_Port(), 2, i, i == 1 ? slow_ms : 0);
  for (int i = 0; i < 2; ++i) r[i] = finish(p[i]);
  srv_StopThread();
  return r;
}

DuoRun RunDuoAlone(const char* scenario) { return finish(start(scenario, 0, 1, 0)); }
