// A host and a client of a network game on this machine: the host fills the
// server's start record and starts our server library through the "Server"
// setting; the client finds it by the UDP search and joins it with a hello.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "err.h"
#include "main_menu.h"
#include "nt.h"
#include "pnet.h"

namespace {

int ReadMessage(int s, uint8_t* rec) {
  nt_Assembler a{rec, 0};
  auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
    int r = nt_AssembleStep(s, &a, nullptr);
    if (r == NT_ASM_COMPLETE) return a.have;
    if (r == NT_ASM_CLOSED || r == NT_ASM_ERROR) return 0;
    uint8_t ready;
    pnet_WaitReadable(&s, 1, 50, &ready);
  }
  return -1;
}

TEST(HostAndClient, TheHostStartsOurServerAndTheClientFindsItByTheSearchAndJoins) {
  snprintf(main_ServerPath, sizeof main_ServerPath, "%s", SERVER_LIB);
  main_Port = 21000 + getpid() % 20000;
  main_PlayerCount = 2;
  char city[32];
  snprintf(city, sizeof city, "Hostburg%d", (int)(getpid() % 1000));
  // What the host menu leaves for the session of a new network game.
  memset(&main_ServerStart, 0, sizeof main_ServerStart);
  main_ServerStart.one = 1;
  main_ServerStart.start_mode = 1;
  main_ServerStart.size = sizeof(ServerStartRecord);
  snprintf(main_ServerStart.city, sizeof main_ServerStart.city, "%s", city);
  main_ServerStart.humans = 2;
  main_ServerStart.port = (uint16_t)main_Port;
  ASSERT_EQ(main_StartServer(), 1) << err_LastMessage();

  // The server announces itself once a second; other servers of this
  // machine's tests may answer too, ours is known by its city.
  const main_FoundHost* found = nullptr;
  for (int tries = 0; tries < 3 && !found; tries++) {
    main_CollectHosts(0, 1500);
    for (int i = 0; i < main_FoundHostCount; i++)
      if (strcmp(main_FoundHosts[i].city, city) == 0) found = &main_FoundHosts[i];
  }
  ASSERT_NE(found, nullptr) << "no announcement of " << city;
  EXPECT_EQ(found->players, 2);
  EXPECT_EQ(found->kind, MAIN_GAME_KIND_NEW);
  // A saved-game search does not offer a new game.
  main_CollectHosts(1, 1500);
  for (int i = 0; i < main_FoundHostCount; i++) EXPECT_STRNE(main_FoundHosts[i].city, city);

  int s = pnet_TcpConnect(found->address, main_Port, 65536, 65536);
  ASSERT_GE(s, 0);
  ASSERT_EQ(pnet_WaitWritable(s, 2000), 1);
  uint8_t h[20] = {NT_CMD_HELLO, 20};
  nt_SetI32(h + 16, static_cast<int32_t>(NT_HELLO_PROBE));
  ASSERT_EQ(pnet_Send(s, h, 20), 20);
  uint8_t rec[NT_RECORD];
  ASSERT_EQ(ReadMessage(s, rec), 20);
  EXPECT_EQ(memcmp(rec, h, 20), 0);
  pnet_Close(s);
}

}  // namespace
