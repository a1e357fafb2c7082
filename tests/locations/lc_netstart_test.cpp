// A new network game started on two machines through the server on
// loopback: the builder sends the world and populates it, both name the
// buildings, and both end with the same model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "srv.h"
#include "test_util.h"

TEST(NetworkStart, TwoMachinesEndWithTheSameTown) {
  srv_Options opt{};
  opt.port = -1;
  opt.players = 2;
  opt.loopback_only = 1;
  ASSERT_EQ(srv_StartThread(&opt), 1);
  int port = srv_Port();
  TempDir a, b;
  std::string cmd[2] = {
      // The reports go to a file: a pipe nobody reads yet would stop the
      // machine that writes them.
      std::string(LC_NETPEER) + " " + std::to_string(port) + " " + a.path + " 0 2>" + a.path + "/log.txt",
      std::string(LC_NETPEER) + " " + std::to_string(port) + " " + b.path + " 1 2>" + b.path + "/log.txt",
  };
  FILE* p[2];
  for (int i = 0; i < 2; ++i) p[i] = popen(cmd[i].c_str(), "r");
  std::string out[2], hash[2];
  int rc[2];
  for (int i = 0; i < 2; ++i) {
    char line[512];
    while (p[i] && fgets(line, sizeof line, p[i])) {
      out[i] += line;
      if (!strncmp(line, "hash ", 5)) hash[i] = line;
    }
    rc[i] = p[i] ? pclose(p[i]) : -1;
  }
  srv_StopThread();
  auto tail = [](const std::string& log) { return log.size() > 2000 ? log.substr(log.size() - 2000) : log; };
  EXPECT_EQ(rc[0], 0) << out[0] << tail(ReadFile(a / "log.txt"));
  EXPECT_EQ(rc[1], 0) << out[1] << tail(ReadFile(b / "log.txt"));
  ASSERT_FALSE(hash[0].empty()) << out[0];
  EXPECT_EQ(hash[0], hash[1]);
  // Two humans of four places: two computer masters; the two judges; the
  // buildings named alike on both machines.
  EXPECT_NE(hash[0].find("masters 2 judges 2"), std::string::npos) << hash[0];
  EXPECT_EQ(hash[0].find("named 0 "), std::string::npos) << hash[0];
}
