// The director on the demo data tree: its rain and nature banks, comment
// banks and tracks exist under the names its tables use.
#include "snd_fixture.h"

namespace {

// Starts the sample and music layers on the real demo folders, while the scene's answers still
// come from the fakes. It then takes the director through rain, a tavern's comment banks and the
// music of four seasons, checking that each name it asks for leads to a voice, bank or track.
// Without the data tree or its built banks the test is skipped, and this is decided before
// anything is opened, so a skip has nothing to close.
TEST(SndDemo, DemoTreeServesTheDirector) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  std::string sfx = std::string(data) + "/sfx", msx = std::string(data) + "/msx/";
  if (access((sfx + "/natur/regen.sbf").c_str(), R_OK) != 0) GTEST_SKIP() << "demo banks not built";
  fs() = FakeScene{};
  ASSERT_EQ(m_Open(4096), 1);
  pa_SetDriver("manual");
  ASSERT_EQ(sfx_Startup(), 0);
  tb_Ticks = 1000;
  ASSERT_EQ(sb_Init(10000000, 48, 2, 16, 44100), 0);
  sb_SetDirectory(sfx.c_str());
  sb_Bank* rain = sb_LoadSampleBank("natur\\regen.sbf", 0);
  sb_Bank* nature = sb_LoadSampleBank("natur\\tiere.sbf", 0);
  ASSERT_TRUE(rain && nature);
  ASSERT_EQ(music_Open(2, 16, 44100), 0);
  music_SetDirectory(msx.c_str());
  InstallFakes();
  snd_Reset();
  snd_SetLanguage("german");
  snd_AmbienceOn = snd_MusicOn = 1;
  snd_MusicAmount = 0.5f;

  fs().rain = 600;
  snd_UpdateWeather();
  snd_UpdateWeather();
  for (int w : {SND_W_MEDIUM_NEAR, SND_W_MEDIUM_FAR, SND_W_STRONG_NEAR, SND_W_STRONG_FAR, SND_W_DROPS}) {
    ASSERT_NE(snd_WeatherVoice(w), nullptr) << w;
    EXPECT_EQ(sb_SamplePlaying(snd_WeatherVoice(w)), -1) << w;
  }
  // 4410 frames are a tenth of a second at 44100, enough to show that the voices reach the mix and
  // are not just marked as playing.
  EXPECT_GT(su_Rms(su_Mix(4410), 2, -1), 50.0) << "the rain is heard";

  // A tavern's comment banks come from the language folder.
  GebaeudeProt prots[GM_GEB_PROTS] = {};
  GebaeudeInst tavern{};
  prots[1].Typ = 22;
  // The prototype table is a local array, so the global pointer has to be put back before the test
  // returns. The tavern is found through it: Prot 1 leads to prots[1], whose Typ is 22.
  GebaeudeProt* saved = lpGebaeudePROT;
  lpGebaeudePROT = prots;
  tavern.Prot = 1;
  snd_LoadCommentBanks(&tavern);
  EXPECT_NE(snd_CommentBank(SND_BANK_COMMAND), nullptr);
  EXPECT_NE(snd_CommentBank(SND_BANK_CLICK), nullptr);
  EXPECT_NE(snd_CommentBank(SND_BANK_NOISE), nullptr);
  ASSERT_NE(snd_CommentBank(SND_BANK_GREETING), nullptr);
  sb_Voice* hello = snd_PlayVoice(SND_SPK_W1, snd_CommentBank(SND_BANK_GREETING), "_GUTE_GUNST", 3);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(sb_SamplePlaying(hello), -1);
  snd_FreeCommentBanks();
  lpGebaeudePROT = saved;

  // The town's music of each season is there.
  for (int season = 0; season < 4; ++season) {
    fs().season = season;
    // A single scripted draw of 1 decides the pick, which is why the expected name below is
    // outdoor track 1 of the season; further draws would get the default 0.
    fs().draws = {1};
    snd_Reset();
    music_StopTrack(music_FindCurrentTrack(), 0);
    snd_UpdateMusic();
    ASSERT_NE(snd_CurrentTrack(), nullptr) << season;
    EXPECT_STREQ(snd_CurrentTrack()->name, snd_OutdoorTrack(season, 1));
  }

  // Closes in the reverse order of the start: the director lets go of its voices and tracks before
  // the layers that own them, and the memory layer goes last.
  snd_Reset();
  snd_ResetServices();
  music_Close();
  sb_Close();
  sfx_Shutdown();
  m_Close();
}

}  // namespace
