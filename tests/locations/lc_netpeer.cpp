// One machine of a new network game for the start test: connects to the
// server on loopback, writes the city world of a small town (every machine
// does, only the builder sends it), runs the network start and prints the
// hash of the whole model.
//   lc_netpeer <port> <data folder> <index>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amt.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "lc_netstart.h"
#include "lc_population.h"
#include "lc_session.h"
#include "lc_stadt.h"
#include "ls.h"
#include "ls_world.h"
#include "mem.h"
#include "os.h"
#include "vfs.h"

static int s_index;

static void make_town() {
  memset(init_StadtRecords, 0, sizeof init_StadtRecords);
  snprintf(init_StadtRecords[0].Name, 32, "Testburg");
  init_StadtRecords[0].MaxPlayer = 4;
  init_StadtRecords[0].Waehrung = 468;
  uint16_t ts = gm_CreatePlayer(10, -1, -1, 40, nullptr, 0, 0, 0);
  gm_StadtHerr = gm_Players[ts].PlayerID;
  for (int p : {9, 8, 23, 23, 41, 41, 33, 47, 50, 53, 20, 11, 14, 26, 44, 30, 31, 32, 39})
    gm_CreateGebaeude(p, GM_NO_SLOT);
  for (int i = 0; i < 10; ++i) gm_CreateGebaeude(4, GM_NO_SLOT);
  for (int i = 0; i < 6; ++i) gm_CreateGebaeude(5, GM_NO_SLOT);
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  int port = atoi(argv[1]);
  s_index = atoi(argv[3]);
  m_Open(48000);
  const char* data = getenv("ORVEK_DATA");
  char folder[512];
  snprintf(folder, sizeof folder, "%s/data/", data ? data : ".");
  if (gm_LoadTables(folder) != 0 || !vfs_init(argv[2], 0)) {
    fprintf(stderr, "lc_netpeer: no tables or data folder: %s\n", err_LastMessage());
    return 3;
  }
  gm_Now = {0, 6, 0, 0};
  gm_NextId = 1000;
  lsw::InstallStandIns();
  amt_InitAemter();
  he_Svc.game_mode = [] { return 1u | 4u; };
  init_Net.players = [] { return 2; };
  init_Net.choose_player = [](init_NetPlayer* rec) {
    rec->beruf = s_index == 0 ? 24 : 6;
    rec->sex = s_index;
    rec->wappen = 1342 + s_index;
    snprintf(rec->first_name, sizeof rec->first_name, "%s", s_index == 0 ? "Anna" : "Bert");
    return 1;
  };
  // Three name candidates per prototype: both machines must draw alike.
  gm_GebNameSource = [](int prot, int variant) -> const char* {
    static char buf[13][32];
    if (variant < 1 || variant > 3) return nullptr;
    snprintf(buf[variant], sizeof buf[0], "Haus %d-%d", prot, variant);
    return buf[variant];
  };
  make_town();
  const char* city = "gamedata/cities/Testburg/TESTBURG.NET";
  if (!ls_SaveGame(city, "city", LS_FLAG_WORLD)) {
    fprintf(stderr, "lc_netpeer: no world file: %s\n", err_LastMessage());
    return 4;
  }
  if (nt_Connect("127.0.0.1", port) < 0 || cm_Init() != 1) {
    fprintf(stderr, "lc_netpeer: no connection\n");
    return 5;
  }
  if (!init_NetworkGame(city)) {
    fprintf(stderr, "lc_netpeer: the start failed: %s\n", err_LastMessage());
    return 6;
  }
  int masters = 0, judges = 0, named = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    masters += p.Kind == 5;
    judges += p.Kind == 12;
  }
  for (int i = 0; i < GM_GEB_INST; ++i) named += lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].Name[0];
  printf("hash %016llx masters %d judges %d named %d persons %d\n",
         static_cast<unsigned long long>(gm_HashModel()), masters, judges, named, gm_LivePlayers);
  fflush(stdout);
  // The other machine may still be meeting the last barrier.
  for (uint32_t t1 = os_TimeMs(); os_TimeMs() - t1 < 300;) {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
    os_Sleep(1);
  }
  nt_Disconnect();
  return 0;
}
