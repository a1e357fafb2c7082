// game_ddraw as a program: the shared entry with the game's code; headless
// it opens the display, the 3D engine and the interface, presents 800 x 600
// frames of the main menu and ends there for want of input, no step before
// it failing; it needs no GL library.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string DdRun(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  *status = pclose(p);
  return out;
}

}  // namespace

TEST(DdProgram, StartsUpAndPresentsTheMainMenu) {
  // A folder of its own for the single-instance lock: the other programs'
  // tests may run the game at the same time.
  char dir[] = "/tmp/dd_program_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  int status = -1;
  std::string out = DdRun(std::string("TMPDIR=") + dir +
                              " ORVEK_HEADLESS=1 SDL_VIDEODRIVER=offscreen LSAN_OPTIONS=suppressions=" + DD_LSAN_SUPP +
                              " " + GAME_DDRAW + " DIRECTWINDOW 2>/dev/null",
                          &status);
  std::string lock = std::string(dir) + "/Die_Orvek.lock";
  remove(lock.c_str());
  remove(dir);
  EXPECT_NE(status, 0);
  // The stop reason is the first failure: the whole start-up came before
  // it, and the menu presented frames until no input came.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      out, m,
      std::regex("game_ddraw: ([0-9]+) frame\\(s\\) of 800x600 presented; main_Menue\\(\\): no input came without a display; ending\\.")))
      << out;
  EXPECT_GT(std::stoi(m[1]), 1);
  EXPECT_EQ(out.find("not built yet"), std::string::npos) << out;
}

TEST(DdProgram, NeedsNoGlLibrary) {
  int status = -1;
  std::string needed = DdRun(std::string("readelf -d ") + GAME_DDRAW + " 2>&1", &status);
  ASSERT_EQ(status, 0) << needed;
  EXPECT_NE(needed.find("libSDL2"), std::string::npos) << needed;
  for (const char* lib : {"libGL", "libEGL", "libepoxy", "libOpenGL", "libGLX"})
    EXPECT_EQ(needed.find(lib), std::string::npos) << lib << "\n" << needed;
  // Nor does any library it loads at start, down the whole chain.
  std::string loaded = DdRun(std::string("ldd ") + GAME_DDRAW + " 2>&1", &status);
  ASSERT_EQ(status, 0) << loaded;
  EXPECT_NE(loaded.find("libSDL2"), std::string::npos) << loaded;
  for (const char* lib : {"libGL.", "libGL-", "libEGL", "libepoxy", "libOpenGL", "libGLX", "libGLdispatch"})
    EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << "\n" << loaded;
}
