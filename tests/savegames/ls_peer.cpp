// One machine of a network game for the transfer test: connects to the
// server on loopback, waits for the other player, then either builds the
// test world, saves it as a world file and sends it (and loads the copy the
// server sends back, like every machine), or waits for the world and loads
// it. Prints the hash of the loaded model. Which of the two sends is the
// server's choice; the role given is what the caller expects.
//   ls_peer <port> send|recv <data folder> [flags]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "ls.h"
#include "ls_world.h"
#include "mem.h"
#include "os.h"
#include "vfs.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  int port = atoi(argv[1]);
  bool send = !strcmp(argv[2], "send");
  int flags = argc > 4 ? atoi(argv[4]) : LS_FLAG_WORLD;
  m_Open(48000);
  const char* data = getenv("ORVEK_DATA");
  char folder[512];
  snprintf(folder, sizeof folder, "%s/data/", data ? data : ".");
  if (gm_LoadTables(folder) != 0 || !vfs_init(argv[3], 0)) {
    fprintf(stderr, "ls_peer: no tables or data folder: %s\n", err_LastMessage());
    return 3;
  }
  gm_Now = {0, 6, 0, 0};
  gm_NextId = 1000;
  lsw::InstallStandIns();
  if (nt_Connect("127.0.0.1", port) < 0) {
    fprintf(stderr, "ls_peer: no connection\n");
    return 4;
  }
  cm_Init();
  uint32_t t0 = os_TimeMs();
  while (!(cm_NetGameFlags & 4)) {
    if (nt_Failed || os_TimeMs() - t0 > 20000) {
      fprintf(stderr, "ls_peer: the other player did not come\n");
      return 5;
    }
    ls_Step();
    os_Sleep(1);
  }
  // The server names the machine that sends the world (flag 1) and takes
  // the transfer from no other: its word decides, as in the game.
  send = (cm_NetGameFlags & 1) != 0;
  if (send) {
    lsw::BuildWorld();
    if (!ls_SaveGame("gamedata/cities/Testburg/TESTBURG.NET", "city", flags) ||
        !ls_SendGame("gamedata/cities/Testburg/TESTBURG.NET")) {
      fprintf(stderr, "ls_peer: not sent: %s\n", err_LastMessage());
      return 6;
    }
  }
  if (!ls_ReceiveGame(20000)) {
    fprintf(stderr, "ls_peer: not received: %s\n", err_LastMessage());
    return 7;
  }
  printf("model %016llx persons %d objects %d\n", (unsigned long long)lsw::ModelHash(false),
         gm_LivePlayers, gm_LiveObjekte);
  fflush(stdout);
  // The other machine may still be taking its blocks.
  for (uint32_t t1 = os_TimeMs(); os_TimeMs() - t1 < 300;) {
    ls_Step();
    os_Sleep(1);
  }
  nt_Disconnect();
  return 0;
}
