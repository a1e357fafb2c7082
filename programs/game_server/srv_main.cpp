// The stand-alone server for a dedicated host:
//   game_server [--port N] [--players N] [--loopback] [--no-announce] [--city NAME]
//               [--clock-ms N] [--clock-seconds N] [--exit-when-empty]
//               [--resume-ids E,H,C,S,P --resume-time ROUND:HH:MM:SS]
// The resume options continue a saved network game: the server gives no id
// of the save again and starts its clock at the saved time.
// It prints "port N" once it listens (so scripts and tests can connect) and
// runs until it is killed or every client has left after the game started.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nt.h"
#include "srv.h"

int main(int argc, char** argv) {
  srv_Options opt{};
  opt.announce = 1;
  nt_SetU16(opt.start_record, 1);
  nt_SetU16(opt.start_record + 2, 1);
  nt_SetU16(opt.start_record + 4, SRV_START_RECORD);
  opt.start_record[38] = 2;
  nt_SetU16(opt.start_record + 40, 5000);
  int exit_when_empty = 0;
  const char* resume_ids = nullptr;
  const char* resume_time = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    bool has_value = i + 1 < argc;
    if (!strcmp(a, "--port") && has_value) {
      opt.port = atoi(argv[++i]);
    } else if (!strcmp(a, "--players") && has_value) {
      opt.players = atoi(argv[++i]);
    } else if (!strcmp(a, "--city") && has_value) {
      snprintf(reinterpret_cast<char*>(opt.start_record + 6), 32, "%s", argv[++i]);
    } else if (!strcmp(a, "--clock-ms") && has_value) {
      opt.clock_ms = atoi(argv[++i]);
    } else if (!strcmp(a, "--clock-seconds") && has_value) {
      opt.clock_seconds = atoi(argv[++i]);
    } else if (!strcmp(a, "--resume-ids") && has_value) {
      resume_ids = argv[++i];
    } else if (!strcmp(a, "--resume-time") && has_value) {
      resume_time = argv[++i];
    } else if (!strcmp(a, "--loopback")) {
      opt.loopback_only = 1;
    } else if (!strcmp(a, "--no-announce")) {
      opt.announce = 0;
    } else if (!strcmp(a, "--exit-when-empty")) {
      exit_when_empty = 1;
    } else {
      fprintf(stderr, "usage: game_server [--port N] [--players N] [--loopback] [--no-announce] "
                      "[--city NAME] [--clock-ms N] [--clock-seconds N] [--exit-when-empty]\n"
                      "                   [--resume-ids E,H,C,S,P --resume-time ROUND:HH:MM:SS]\n");
      return 2;
    }
  }
  opt.resume_round = -1;
  if (resume_ids || resume_time) {
    char why[200];
    if (!srv_ParseResume(resume_ids, resume_time, &opt, why, sizeof why)) {
      fprintf(stderr, "game_server: %s\n", why);
      return 2;
    }
  }
  if (!srv_Open(&opt)) {
    fprintf(stderr, "game_server: cannot listen on port %d\n", opt.port);
    return 1;
  }
  printf("port %d\n", srv_Port());
  fflush(stdout);
  bool had_clients = false;
  for (;;) {
    int n = srv_Step(50);
    had_clients |= n > 0;
    if (exit_when_empty && had_clients && n == 0) break;
  }
  srv_Close();
  return 0;
}
