// A game client for the loopback tests: connects to the server, waits until
// every player is present, posts a fixed mix of commands (tagged commands,
// a payload, a group that builds and patches through a placeholder), waits
// until every player's last command has run, and prints the hash of the
// executed order and of the game model. With "day" it then plays a town
// phase: it announces the round, posts its barrier, follows the server's
// clock until the server ends the day, and prints the time and its flags.
//   net_client <port> <players> <tag base> <commands> [day]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "mem.h"
#include "os.h"

static uint64_t s_order = 1469598103934665603ull;
static int s_executed, s_markers;

static void mix(uint64_t* h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) *h = (*h ^ b[i]) * 1099511628211ull;
}

static int record(cm_Command* c, cm_RequestState* st) {
  mix(&s_order, &c->Sender, 1);
  mix(&s_order, c->Body, 4);
  mix(&s_order, cm_RecvBuffer, static_cast<size_t>(cm_RecvLength));
  s_executed++;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}
static int marker(cm_Command* c, cm_RequestState* st) {
  s_markers++;
  return record(c, st);
}

static int post(int id, int32_t tag) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = static_cast<uint8_t>(id);
  cm_SetI32(&c, 16, tag);
  return cm_PostCommand(&c);
}

static bool step_until(bool (*done)(), uint32_t ms) {
  uint32_t t0 = os_TimeMs();
  while (!done()) {
    if (nt_Failed || os_TimeMs() - t0 > ms) return false;
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
    os_Sleep(1);
  }
  return true;
}

static int s_players;

// Stands in for the clock step, whose work lives in later modules: the time
// moves on when a command brings a later one.
static int s_clocks;
static int clock_step(cm_Command* c, cm_RequestState* st) {
  GameTime t;
  memcpy(&t, c->Body, sizeof t);
  if (gm_CompareTime(&t, &gm_Now) > 0) gm_Now = t;
  s_clocks++;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 5 && !(argc == 6 && !strcmp(argv[5], "day"))) return 2;
  int port = atoi(argv[1]);
  s_players = atoi(argv[2]);
  int base = atoi(argv[3]), n = atoi(argv[4]);
  m_Open(48000);
  const char* data = getenv("ORVEK_DATA");
  char folder[512];
  snprintf(folder, sizeof folder, "%s/data/", data ? data : ".");
  if (gm_LoadTables(folder) != 0) {
    fprintf(stderr, "net_client: no tables: %s\n", err_LastMessage());
    return 3;
  }
  gm_Now = {2, 8, 0, 0};
  gm_NextId = 1000;
  gm_LastCreated = {-1, -1, -1};
  if (nt_Connect("127.0.0.1", port) < 0) {
    fprintf(stderr, "net_client: no connection\n");
    return 4;
  }
  cm_Init();
  cm_SetExecutor(95, record);
  cm_SetExecutor(94, marker);
  if (!step_until([] { return (cm_NetGameFlags & 4) != 0; }, 20000)) {
    fprintf(stderr, "net_client: the other players did not come\n");
    return 5;
  }
  uint8_t payload[300];
  for (int i = 0; i < 300; ++i) payload[i] = static_cast<uint8_t>(base + i);
  for (int i = 0; i < n; ++i) {
    if (i == n / 2) cm_SetRequestBuffer(sizeof payload, payload);
    post(95, base + i);
  }
  cm_RequestGroupBegin("build");
  int build = cm_RequestCreateGebaeude(10, -1, nullptr, 2);
  cm_RequestSetFieldBits(GM_LAST_BUILDING, offsetof(GebaeudeInst, Flags), 2, 0x10 << (base % 3), 0);
  cm_RequestMoveWare(GM_LAST_BUILDING, -1, 0, 100 + base);
  cm_RequestGroupEnd("build");
  post(94, -1);
  if (!step_until([] { return s_markers >= s_players; }, 20000)) {
    fprintf(stderr, "net_client: not every marker arrived (%d)\n", s_markers);
    return 6;
  }
  uint64_t model = 1469598103934665603ull;
  mix(&model, lpGebaeudeINST, sizeof(GebaeudeInst) * GM_GEB_INST);
  mix(&model, lpObjekteINST, sizeof(ObjektInst) * GM_OBJ_INST);
  mix(&model, gm_Players, sizeof gm_Players);
  mix(&model, &gm_NextId, sizeof gm_NextId);
  printf("order %016llx model %016llx executed %d build %d\n", (unsigned long long)s_order,
         (unsigned long long)model, s_executed, cm_GetRequestState(build));
  if (argc == 6) {
    cm_SetExecutor(30, clock_step);
    uint8_t key[4];
    nt_SetI32(key, 9);
    cm_RequestSysMessage(0, key, sizeof key);
    cm_RequestSysMessage(1, nullptr, 0);
    if (!step_until([] { return cm_RoundOver != 0; }, 20000)) {
      fprintf(stderr, "net_client: the day did not end\n");
      return 7;
    }
    printf("day round %d %02d:%02d clocks %d\n", gm_Now.round, gm_Now.hour, gm_Now.minute, s_clocks);
    printf("flags %u\n", cm_NetGameFlags & 24);
  }
  nt_Disconnect();
  return 0;
}
