// The preload list beside the program: which lines load which banks, where
// speech banks come from, and what ends the reading early.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "os.h"
#include "pa.h"
#include "sb.h"
#include "sbf_write.h"
#include "sfx.h"
#include "snd.h"
#include "sound_util.h"

namespace {

// Holds the text of the last message box. Box stores it and answers 1 at once, so a test can check
// what would have been shown.
std::string s_box;
int Box(const char* text, const char*, int) {
  s_box = text;
  return 1;
}

// Each test gets its own temporary folder with four small banks. The name inside a bank differs
// from its file name, so a slot's name proves which file was really read.
class Preload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Open(4096), 1);
    pa_SetDriver("manual");
    ASSERT_EQ(sfx_Startup(), 0);
    ASSERT_EQ(sb_Init(10000000, 8, 2, 16, 44100), 0);
    dir = su_TempDir();
    mkdir((dir + "/natur").c_str(), 0755);
    mkdir((dir + "/sprache_german").c_str(), 0755);
    mkdir((dir + "/sprache").c_str(), 0755);
    Bank("interface.sbf", "Interface");
    Bank("natur/regen.sbf", "Regen");
    // This bank exists only in the German folder and the next one only in the common folder. A
    // list line naming "sprache" can therefore find the first only through the language and the
    // second only through the fallback.
    Bank("sprache_german/gruss.sbf", "GrussDeutsch");
    Bank("sprache/nur_allgemein.sbf", "Allgemein");
    sb_SetDirectory((dir + "/").c_str());
    snd_SetLanguage("german");
    os_SetMessageBoxHandler(Box);
    s_box.clear();
  }
  // Runs against the order of SetUp: the preloaded banks are released while the sound bank system
  // is still open, and the memory goes last.
  void TearDown() override {
    main_UnloadSound();
    os_SetMessageBoxHandler(nullptr);
    sb_Close();
    sfx_Shutdown();
    m_Close();
    std::string rm = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(rm.c_str()), 0);
  }
  void Bank(const std::string& file, const char* name) {
    std::vector<sbf_Item> items{sbf_Item{"beep", 1, {sbf_Image{SBF_WAVE, su_DcWav(1000, 100)}}}};
    ASSERT_EQ(sbf_Write(dir + "/" + file, name, items), 0);
  }
  // Every call overwrites the same file, so a test has one list at a time.
  std::string List(const std::string& text) {
    std::string p = dir + "/include_sfx.ini";
    FILE* f = fopen(p.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return p;
  }
  // An empty slot becomes "(null)", so it compares as text like the others.
  static std::string NameAt(int i) {
    sb_Bank* b = main_PreloadedBanks[i];
    return b ? b->name : "(null)";
  }
  std::string dir;
};

TEST_F(Preload, LinesLoadTheirBanksInOrder) {
  // The fourth line must load nothing: Regen comes once, from the indented line, and slot 2 is
  // already GrussDeutsch. The missing bank takes no slot and leaves the result at 1.
  std::string list = List(
      "// \"commented.sbf\" is not loaded\n"
      "#include \"interface.sbf\"   trailing words\n"
      "plain text line\n"
      "#include \"natur\\regen.sbf\" // a comment on the line skips it\n"
      "  #include \"natur\\regen.sbf\"\n"
      "#include \"SPRACHE\\gruss.sbf\"\n"
      "#include \"sprache\\nur_allgemein.sbf\"\n"
      "#include \"missing.sbf\"\n");
  EXPECT_EQ(main_PreloadSound(list.c_str()), 1);
  const char* want[] = {"Interface", "Regen", "GrussDeutsch", "Allgemein", "(null)"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(NameAt(i), want[i]) << "slot " << i;
  EXPECT_EQ(main_PreloadedBanks[5], nullptr);
  EXPECT_EQ(s_box.find("main_PreloadSound()"), std::string::npos) << s_box;
}

TEST_F(Preload, BrokenLinesEndTheReadingAndKeepWhatWasLoaded) {
  struct Case {
    const char* what;
    std::string text;
    int loaded;
  } cases[] = {
      {"no opening quote", "#include \"interface.sbf\"\n#include interface.sbf\n#include \"natur\\regen.sbf\"\n", 1},
      {"no closing quote", "#include \"interface.sbf\"\n#include \"natur\\regen.sbf\n", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(main_PreloadSound(List(c.text).c_str()), 0) << c.what;
    // Counts up to the first empty slot; the bound is tested first, so a full table is not read
    // past its end.
    int n = 0;
    while (n < MAIN_PRELOADED_BANKS && main_PreloadedBanks[n]) ++n;
    EXPECT_EQ(n, c.loaded) << c.what;
    // Empties the slots, or the next case would count this one's banks too.
    main_UnloadSound();
  }
}

TEST_F(Preload, NinetySixBanksAtMost) {
  std::string text;
  // One bank named 97 times fills all 96 slots, each with its own reference; a single one not
  // released would keep the bank findable below.
  for (int i = 0; i < MAIN_PRELOADED_BANKS + 1; ++i) text += "#include \"interface.sbf\"\n";
  EXPECT_EQ(main_PreloadSound(List(text).c_str()), 0) << "the 97th line ends the reading";
  for (int i = 0; i < MAIN_PRELOADED_BANKS; ++i) ASSERT_EQ(NameAt(i), "Interface") << i;
  main_UnloadSound();
  EXPECT_EQ(sb_FindSampleBank("Interface"), nullptr) << "each slot released its reference once";
}

TEST_F(Preload, MissingListShowsTheBox) {
  EXPECT_EQ(main_PreloadSound((dir + "/nothing.ini").c_str()), 0);
  EXPECT_EQ(s_box, "main_PreloadSound(): Could not open sound-definition!");
  for (sb_Bank* b : main_PreloadedBanks) EXPECT_EQ(b, nullptr);
}

TEST_F(Preload, FileTests) {
  snprintf(main_GamePath, sizeof main_GamePath, "%s/", dir.c_str());
  mkdir((dir + "/gfx").c_str(), 0755);
  mkdir((dir + "/sfx").c_str(), 0755);
  FILE* f = fopen((dir + "/gfx/orvek.gfx").c_str(), "wb");
  fclose(f);
  EXPECT_EQ(main_GfxFileExists("ORVEK.GFX"), 1) << "through the resolver";
  EXPECT_EQ(main_GfxFileExists("other.gfx"), 0);
  EXPECT_EQ(main_FileExists((dir + "/gfx/orvek.gfx").c_str()), 1);
  EXPECT_EQ(main_FileExists((dir + "/gfx").c_str()), 0) << "a folder does not open as a file";
  // The results fit a choice made by absetzung.sbf: with it the German folder counts, without it
  // the common one. The tutorial bank must lie in the chosen folder, so the fourth case gives 0
  // although Sprache has it.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int result;
  } cases[] = {
      {"nothing", {}, 0},
      {"language folder with its test file", {"Sprache_german/absetzung.sbf", "Sprache_german/TUTORIAL_CHAPTER_1.sbf"}, 1},
      {"language folder without its test file", {"Sprache_german/TUTORIAL_CHAPTER_1.sbf"}, 0},
      {"the common folder", {"Sprache_german/absetzung.sbf", "Sprache/TUTORIAL_CHAPTER_1.sbf"}, 0},
      {"the common folder as fallback", {"Sprache/TUTORIAL_CHAPTER_1.sbf"}, 1},
  };
  snprintf(main_Language, sizeof main_Language, "german");
  for (const Case& c : cases) {
    // The quote closes before the star so that the shell still expands it.
    std::string rm = "rm -rf '" + dir + "/sfx'/*";
    ASSERT_EQ(system(rm.c_str()), 0);
    // The files change behind the resolver's back, so paths remembered from the previous case must
    // go.
    os_ResolveCacheClear();
    for (const std::string& p : c.files) {
      mkdir((dir + "/sfx/" + p.substr(0, p.find('/'))).c_str(), 0755);
      FILE* g = fopen((dir + "/sfx/" + p).c_str(), "wb");
      ASSERT_NE(g, nullptr) << p;
      fclose(g);
    }
    EXPECT_EQ(main_HasTutorialSprache(), c.result) << c.what;
  }
}

}  // namespace
