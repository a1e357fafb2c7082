// The leak check at exit with thread-local blocks anywhere in memory: a
// passing program ends with its exit code, whatever place earlier
// allocations gave its libraries' thread-local blocks, and a real leak is
// still reported.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "tls_probe_paths.h"

namespace {

struct ProbeRun {
  int status = -1;
  std::string out;
};

ProbeRun Probe(int blocks, bool leak) {
  std::string cmd = std::string(TLS_PROBE) + " " + TLS_PROBE_LIB + " " + std::to_string(blocks) +
                    (leak ? " leak" : "") + " 2>&1";
  ProbeRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

TEST(TlsLeakCheck, EveryPlaceOfAThreadLocalBlockEndsCleanly) {
  // One page of the block's size class holds 128 blocks: stepping the
  // earlier allocations through 160 places puts the thread-local block at
  // every offset of its class within a page, 16 bytes in among them (the
  // place that made the check crash).
  bool saw_sixteen = false;
  for (int blocks = 0; blocks < 160; blocks++) {
    ProbeRun r = Probe(blocks, false);
    ASSERT_EQ(r.status, 0) << "blocks " << blocks << ":\n" << r.out;
    EXPECT_EQ(r.out.find("LeakSanitizer"), std::string::npos) << r.out;
    if (r.out.find("page offset 16\n") != std::string::npos) saw_sixteen = true;
  }
  EXPECT_TRUE(saw_sixteen) << "no run placed the block 16 bytes into a page";
}

TEST(TlsLeakCheck, ALeakIsStillReportedAndWhatOnlyTheBlockHoldsIsNot) {
  ProbeRun r = Probe(0, true);
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Direct leak of 55 byte"), std::string::npos) << r.out;
  // The 77 bytes held only through the thread-local block stay reachable.
  EXPECT_EQ(r.out.find("77 byte"), std::string::npos) << r.out;
}

}  // namespace
