// The tutorial's demo data as the chain of all five chapters uses it: every
// text a step or script part shows is there in both languages, every sample
// it plays lies in the speech bank of its chapter, and the profession
// groups' names (which the change of profession shows for groups the
// player holds no code in) name the trade of each group's workshop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "err.h"
#include "ft.h"
#include "gm.h"
#include "io.h"
#include "mem.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "snd.h"
#include "txt.h"
#include "vfs.h"

namespace tutorial_data {

std::string DemoRoot() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ".") + "/";
}

std::string StepTag(uint32_t t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; i++) s[i] = (char)(t >> (24 - 8 * i));
  return s;
}

bool LoadTexts(const char* language) {
  txt_CloseText();
  io_SetLanguage(language);
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", language);
  return txt_LoadDefinition((DemoRoot() + "orvek_loc_text.def").c_str()) == 1;
}

bool HasText(int id) {
  const char* t = txt_Get(id);
  return t && *t;
}

class TutorialDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access((DemoRoot() + "orvek_loc_text.def").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo data tree";
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "tutorial data test", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    ASSERT_EQ(vfs_init(DemoRoot().c_str(), 0), 1);
    FTStateBlock = FTState{};
    FTRunning = 0;
  }
  void TearDown() override {
    FTStopTutorial();
    for (int32_t& f : FTChapterFlags) f = 1;
    txt_CloseText();
    if (sb_IsOpen()) sb_Close();
    if (audio) sfx_Shutdown();
    vfs_Close(0);
  }
  bool audio = false;
};

TEST_F(TutorialDataTest, EveryStepsTextsAreThereInBothLanguages) {
  for (int32_t& f : FTChapterFlags) f = 1;
  ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
  for (const char* language : {"german", "english"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(LoadTexts(language)) << err_LastMessage();
    int steps = 0;
    for (const TutorialStep* s = FTStateBlock.step; s; s = s->next, steps++) {
      const std::string tag = StepTag(s->tag);
      // The main form shows the main text and the one after it.
      EXPECT_TRUE(HasText(s->main_text)) << tag << " " << s->main_text;
      EXPECT_TRUE(HasText(s->main_text + 1)) << tag << " " << s->main_text + 1;
      for (int id : {s->reminder_text, s->aux_text, s->done_text})
        if (id) {
          EXPECT_TRUE(HasText(id)) << tag << " " << id;
        }
      for (uint32_t i = 0; i < s->part_count; i++) EXPECT_TRUE(HasText(s->parts[i].text)) << tag << " part " << i;
    }
    // 1 + 11 + 9 + 10 + 5 + 8 + 1: the intro, the chapters (the fifth ends
    // without an outro of its own) and the outro.
    EXPECT_EQ(steps, 45);
    // The success texts of action and script steps and the choice.
    for (int id : {7540, 7541, 7356, 7357, 7358, 7359, 7360, 7361, 7362, 7363, 7364, 125})
      EXPECT_TRUE(HasText(id)) << id;
  }
}

TEST_F(TutorialDataTest, EveryStepsSamplesLieInItsChaptersBank) {
  pa_SetDriver("manual");
  ASSERT_EQ(sfx_Startup(), 0);
  audio = true;
  ASSERT_EQ(sb_Init(10000000, 16, 2, 16, 44100), 0);
  sb_SetDirectory((DemoRoot() + "sfx").c_str());
  snd_SetLanguage("german");
  for (int32_t& f : FTChapterFlags) f = 1;
  ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
  const char* const banks[6] = {"TUTORIAL_INTRO_OUTRO.sbf", "TUTORIAL_CHAPTER_1.sbf", "TUTORIAL_CHAPTER_2.sbf",
                                "TUTORIAL_CHAPTER_3.sbf",   "TUTORIAL_CHAPTER_4.sbf", "TUTORIAL_CHAPTER_5.sbf"};
  for (const char* b : banks) ASSERT_NE(sb_FindBankByFile(b), nullptr) << b << " was not loaded";
  int samples = 0;
  for (const TutorialStep* s = FTStateBlock.step; s; s = s->next) {
    const std::string tag = StepTag(s->tag);
    sb_Bank* bank = sb_FindBankByFile(banks[s->chapter >= 1 && s->chapter <= 5 ? s->chapter : 0]);
    ASSERT_NE(bank, nullptr) << tag;
    EXPECT_NE(s->main_sample[0], 0) << tag << " speaks its main text";
    for (const char* name : {s->main_sample, s->reminder_sample, s->aux_sample, s->done_sample}) {
      if (!name[0]) continue;
      samples++;
      EXPECT_NE(sb_FindEntry(bank, name), nullptr) << tag << " " << name;
    }
    for (uint32_t i = 0; i < s->part_count; i++) {
      samples++;
      EXPECT_NE(sb_FindEntry(bank, s->parts[i].sample), nullptr) << tag << " " << s->parts[i].sample;
    }
  }
  EXPECT_GT(samples, 100);
}

// The groups by their workshop types: 18 the smithy, 20 the alchemist's,
// 21 the tailor's, 22 the tavern, 14 the stonemason's, 8 the bakery, 7 the
// church, 9 the counting house, 5 the rogues' house, 19 the guardhouse, 4
// the thieves' hideout, 16 the robbers' nest.
TEST_F(TutorialDataTest, ProfessionGroupNamesNameTheirTrades) {
  struct Case {
    int group, type;
    const char* english;
    const char* german;
  } cases[] = {
      {1, 18, "Smiths", "Schmiede"},     {2, 20, "Alchemists", "Alchemisten"}, {3, 21, "Tailors", "Schneider"},
      {4, 22, "Innkeepers", "Schankwirte"}, {5, 14, "Stonemasons", "Steinmetze"}, {6, 8, "Bakers", "Baecker"},
      {7, 7, "Clergy", "Geistliche"},    {8, 9, "Merchants", "Haendler"},      {9, 5, "Rogues", "Gauner"},
      {10, 19, "Watchmen", "Waechter"},  {11, 4, "Thieves", "Diebe"},          {12, 16, "Robbers", "Raeuber"},
  };
  for (const char* language : {"german", "english"}) {
    ASSERT_TRUE(LoadTexts(language)) << err_LastMessage();
    for (const Case& c : cases) {
      EXPECT_EQ(gm_GetBetriebTypeOfGroup(c.group), c.type) << c.group;
      EXPECT_STREQ(txt_Get(447 + c.group - 1), strcmp(language, "german") == 0 ? c.german : c.english)
          << language << " group " << c.group;
    }
  }
}

}  // namespace tutorial_data
