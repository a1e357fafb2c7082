// Runs the body of the script fuzz target over a table of broken and
// hostile sources, so that every build checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Hands script text straight to the fuzz entry point, which loads it, runs up to eight frames and
// traps if the number of allocated blocks has changed. Only the first test has an expectation of
// its own, read from the counter the entry point raises for each script that starts; for the
// others, returning from the call is the check. Inputs come from fixed tables or a fixed seed, so
// a failing input comes up again on the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_evt_started;

namespace {

void RunBody(const std::string& s) { LLVMFuzzerTestOneInput((const uint8_t*)s.data(), s.size()); }

// ByteSmashes damages entry 0, and the first test expects exactly as many starts as there are
// entries.
const char* const kValid[] = {
    "int i; void main() { i = 0; while (i < 3) i++; if (i == 3) { Print(\"ok\"); } else { PrintInt(i); } }",
    "void f(int n) { if (n > 0) { f(n - 1); } } void main() { f(30); }",
    "string s; int a[4]; void main() { #multistep s = \"x\"; a[3] = rnd(9); Sleep(20); } void exit() { Sleep(-1); }",
    "void main() { #singlestep Sleep(14); RunScript(\"f.esc\"); KillLocalScripts(); }",
};

TEST(FuzzEvtCorpus, ValidScriptsRunAndFreeEverything) {
  // The entry point never resets the counter, so the difference is compared.
  int before = fuzz_evt_started;
  for (const char* src : kValid) RunBody(src);
  EXPECT_EQ(fuzz_evt_started - before, 4);
}

TEST(FuzzEvtCorpus, EveryTruncationOfTheValidScripts) {
  for (const char* src : kValid) {
    std::string s = src;
    // Cuts at 0, 7, 14 and so on: the empty source is included, the whole script is not.
    for (size_t len = 0; len < s.size(); len += 7) RunBody(s.substr(0, len));
  }
}

TEST(FuzzEvtCorpus, HostileSources) {
  const std::vector<std::string> inputs = {
      "",
      std::string(1, '\0'),
      "void main() { while (1) i = 1; }",
      "int i; void main() { #multistep while (1) i = i + 1; }",
      "void main() { while (1) { } }",
      "void main() { if (1) if (1) if (1) if (1) if (1) if (1) if (1) if (1) if (1) Print(\"x\"); }",
      "#include \"f.esc\" void main() { }",
      "void main() { Print(\"" + std::string(500, 'a') + "\"); }",
      "int a[16384]; int b[16384]; byte c[16384]; void main() { a[16383] = 1; }",
      "void main() { int " + std::string(300, 'x') + "; }",
      "void main() { StopScript(1); StopScript(65537); CallUserFunction(4096, 1); }",
      "void main() { rnd(0 - 1); Sleep(0 - 5); GetTime(); }",
      "void f() { f(); } void main() { f(); }",
      "void exit() { exit(); } void main() { }",
      std::string(70000, '{'),
      std::string(3000, '\n') + "void main() { }",
      "/* /* */ */ void main() { } /*",
      "void main( \"",
      "void main() { (((((((((((( }",
      "void main() { Print(((1))) }",
      "void main() { a.b.c; } ",
  };
  for (const auto& in : inputs) RunBody(in);
}

TEST(FuzzEvtCorpus, ByteSmashes) {
  std::string src = kValid[0];
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 214013u + 2531011u; };
  const char alphabet[] = "{}();,=+-*/<>&|\"[]. #ifwhileelsereturnint0123456789";
  for (int i = 0; i < 60; i++) {
    std::string bad = src;
    // The shift drops the generator's low bits, which repeat after short periods, and the - 1
    // keeps the literal's closing zero byte out of the choice. The length stays the same.
    for (int k = 0; k < 3; k++) bad[(next() >> 16) % bad.size()] = alphabet[(next() >> 16) % (sizeof(alphabet) - 1)];
    RunBody(bad);
  }
}
}  // namespace
