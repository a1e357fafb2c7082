// Spoken lines: voices by speaker, the speech queue, voice banks and the
// comments of workers and shopkeepers.
#include "snd_fixture.h"

namespace {

// The bank is loaded for each test and unloaded before the base class tears down the rest. A test
// that unloads it itself has to clear the pointer, as NoSoundNoVoice does, or TearDown would
// unload the same bank again.
class SndVoice : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    voices = snd_LoadVoiceBank("voices.sbf", 0);
    ASSERT_NE(voices, nullptr);
  }
  void TearDown() override {
    sb_UnloadSampleBank(voices);
    SndTest::TearDown();
  }
  // A frame of the queue: time and audio move by one tick.
  void Frame() {
    // Time moves before the queue looks, so a line that ended within this tick is already over
    // when snd_UpdateQueue runs.
    Advance(13);
    snd_UpdateQueue();
  }
  sb_Bank* voices = nullptr;
};

TEST_F(SndVoice, SpeakerChoosesTheSuffix) {
  Person(10, 1, 1000);  // woman, even id
  Person(11, 1, 1001);  // woman, odd id
  Person(12, 0, 300);   // man, id % 3 == 0
  Person(13, 0, 301);
  Person(14, 0, 302);
  Person(15, 7, 400);   // neither sex
  // A speaker from 0 up is a person, whose third Person argument picks the voice: women by even or
  // odd, men by the rest after division by 3, so 301 leaves 1 and speaks as _M2. The codes -1 to
  // -6 stand for fixed voices; -7 and -8, like a person of neither sex, add no suffix.
  struct Case {
    int speaker;
    const char* entry;
  } cases[] = {
      {10, "Hallo_W1"}, {11, "Hallo_W2"}, {12, "Hallo_M1"}, {13, "Hallo_M2"}, {14, "Hallo_M3"},
      {15, "Hallo"},    {-1, "Hallo_W2"}, {-2, "Hallo_W1"}, {-3, "Hallo_M3"}, {-4, "Hallo_M2"},
      {-5, "Hallo_M1"}, {-6, "Hallo_HS"}, {-7, "Hallo"},    {-8, "Hallo"},
  };
  for (const Case& c : cases) {
    sb_Voice* v = snd_FindVoiceSample(c.speaker, voices, "Hallo", -1);
    ASSERT_NE(v, nullptr) << c.speaker;
    EXPECT_STREQ(v->entry->name, c.entry) << "speaker " << c.speaker;
    EXPECT_EQ(sb_SamplePlaying(v), 0) << "found, not started";
  }
}

TEST_F(SndVoice, VariationsAndNumberedEntries) {
  Person(20, 1, 42);
  // Without variations the number is appended: "Rede" + "_W1" + "03".
  sb_Voice* v = snd_FindVoiceSample(20, voices, "Rede", 3);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->entry->name, "Rede_W103");
  // With variations the variation itself is taken.
  v = snd_FindVoiceSample(20, voices, "Gruss", 2);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->entry->name, "Gruss_W1");
  EXPECT_TRUE(v->flags & SB_FIXED_VARIATION);
  EXPECT_EQ(v->variation, 2);
  // The same number 4 fails in two ways: Gruss has too few variations and Rede has no entry of
  // that name. Neither falls back to another sample, so a caller must expect null.
  EXPECT_EQ(snd_FindVoiceSample(20, voices, "Gruss", 4), nullptr) << "past the last variation";
  EXPECT_EQ(snd_FindVoiceSample(20, voices, "Rede", 4), nullptr) << "no Rede_W104";
  EXPECT_EQ(snd_FindVoiceSample(-7, voices, "Nichts", -1), nullptr);
  EXPECT_NE(strstr(snd_LastTrace(), "Nichts"), nullptr);
}

TEST_F(SndVoice, PlayVoiceUsesTheSpeechVolume) {
  snd_SpeechVolume = 0.5f;
  sb_Voice* v = snd_PlayVoice(-7, voices, "Line_a", -1);
  ASSERT_NE(v, nullptr);
  // 0.5 x 127 is 63.5 and the fraction is dropped. A playing voice reports -1, so a test for
  // playing must compare with 0 and not look for a positive value.
  EXPECT_EQ(v->volume, 63);
  EXPECT_EQ(sb_SamplePlaying(v), -1);
}

TEST_F(SndVoice, QueuedLinesFollowEachOtherWithTheirDelays) {
  ASSERT_EQ(snd_QueueVoice(-7, voices, "Line_a", -1, 0), 1);
  ASSERT_EQ(snd_QueueVoice(-7, voices, "Line_b", -1, 500), 1);
  EXPECT_EQ(snd_QueueLength(), 2);
  uint32_t a_start = 0, a_end = 0, b_start = 0;
  for (int i = 0; i < 200 && !b_start; ++i) {
    Frame();
    auto a = Playing("Line_a"), b = Playing("Line_b");
    uint32_t now = tb_Ticks * 13;
    if (!a.empty() && !a_start) {
      a_start = now;
      // Speech from outside the queue is refused while a queued line plays, so it can't talk over
      // that line. The last check of this test shows it allowed again once the queue is empty.
      EXPECT_EQ(snd_PlayVoice(-7, voices, "Hallo", -1), nullptr) << "a queued line speaks";
    }
    if (a_start && a.empty() && !a_end) a_end = now;
    if (!b.empty()) b_start = now;
  }
  ASSERT_TRUE(a_start && a_end && b_start);
  EXPECT_GE(a_end - a_start, 190u) << "the first line plays whole";
  EXPECT_GE(b_start - a_end, 500u) << "the delay counts from the end of the first";
  // The 60 ms of margin cover a few frames, since the end of one line and the start of the next
  // are only seen at whole ticks of 13 ms.
  EXPECT_LT(b_start - a_end, 560u);
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(snd_QueueLength(), 0);
  EXPECT_NE(snd_PlayVoice(-7, voices, "Hallo", -1), nullptr) << "free again";
}

// A line queued with a handle can be taken back: waiting it leaves the
// queue, speaking it falls silent and the next line follows; once it has
// ended its handle stops nothing, whoever speaks with that voice now.
TEST_F(SndVoice, AQueuedLineStopsByItsHandle) {
  int a = snd_QueueVoiceHandle(-7, voices, "Line_a", -1, 0);
  int b = snd_QueueVoiceHandle(-7, voices, "Line_b", -1, 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  snd_StopQueuedVoice(b);
  EXPECT_EQ(snd_QueueLength(), 1) << "the waiting line left the queue";
  int c = snd_QueueVoiceHandle(-7, voices, "Hallo", -1, 0);
  ASSERT_GT(c, 0);
  for (int i = 0; i < 5 && Playing("Line_a").empty(); ++i) Frame();
  ASSERT_FALSE(Playing("Line_a").empty());
  // Stopping takes effect within the call: the voice is silent and the queue one shorter before
  // another frame runs.
  snd_StopQueuedVoice(a);
  EXPECT_TRUE(Playing("Line_a").empty()) << "the speaking line fell silent";
  EXPECT_EQ(snd_QueueLength(), 1);
  bool hallo = false;
  for (int i = 0; i < 100 && !hallo; ++i) {
    Frame();
    hallo = !Playing("Hallo").empty();
  }
  EXPECT_TRUE(hallo) << "the next line follows";
  EXPECT_TRUE(Playing("Line_b").empty()) << "the taken-back line never spoke";
  for (int i = 0; i < 100 && snd_QueueLength(); ++i) Frame();
  ASSERT_EQ(snd_QueueLength(), 0);
  // Hallo speaks here outside the queue, with the same entry that handle c once stood for. If the
  // old handle were matched by voice or entry, it would cut this line off.
  sb_Voice* v = snd_PlayVoice(-7, voices, "Hallo", -1);
  ASSERT_NE(v, nullptr);
  snd_StopQueuedVoice(c);
  EXPECT_FALSE(Playing("Hallo").empty()) << "an ended line's handle stops nothing";
  snd_StopQueuedVoice(0);
  snd_StopQueuedVoice(SND_VOICE_UNTRACKED);
}

TEST_F(SndVoice, FanfareDucksTheMusicAndMausclickLinksEndsIt) {
  ASSERT_EQ(snd_QueueVoice(-7, voices, "Fanfare_Amt", -1, 0), 1);
  // This entry works as a mark in the queue and not as speech: when its turn comes the ducking
  // ends, and the queue goes on to the next line without the sample being heard.
  ASSERT_EQ(snd_QueueVoice(-7, voices, "MausclickLinks_01", 1, 0), 1);
  ASSERT_EQ(snd_QueueVoice(-7, voices, "Line_a", -1, 0), 1);
  Frame();
  ASSERT_EQ(Playing("Fanfare_Amt").size(), 1u);
  EXPECT_EQ(snd_QueueDucking(), 1);
  uint32_t start = tb_Ticks;
  // The master fade runs by the tick counter: after 1000 ms half way, after 2000 ms at 0.
  tb_Ticks = start + 77;
  music_Step();
  EXPECT_NEAR(music_Modifier(), 0.5f, 0.03f);
  tb_Ticks = start + 155;
  music_Step();
  EXPECT_FLOAT_EQ(music_Modifier(), 0.0f);
  // The clock goes back to the fanfare's first frame. The 155 ticks were only needed to see the
  // fade, and the queue has to go on as if they had not passed.
  tb_Ticks = start;
  bool mausclick_heard = false;
  for (int i = 0; i < 60 && snd_QueueLength() > 1; ++i) {
    Frame();
    if (!Playing("MausclickLinks_01").empty()) mausclick_heard = true;
  }
  EXPECT_FALSE(mausclick_heard);
  EXPECT_EQ(snd_QueueLength(), 1) << "only Line_a is left";
  EXPECT_EQ(snd_QueueDucking(), 0);
  start = tb_Ticks;
  tb_Ticks = start + 155;
  music_Step();
  EXPECT_FLOAT_EQ(music_Modifier(), 1.0f) << "the music comes back";
}

TEST_F(SndVoice, FlushEndsDuckingAndFreesTheQueue) {
  for (const char* l : {"Fanfare_Amt", "Line_a", "Line_b"}) ASSERT_EQ(snd_QueueVoice(-7, voices, l, -1, 0), 1);
  Frame();
  EXPECT_EQ(snd_QueueDucking(), 1);
  snd_FlushQueue();
  EXPECT_EQ(snd_QueueLength(), 0);
  EXPECT_EQ(snd_QueueDucking(), 0);
  EXPECT_EQ(Playing("Fanfare_Amt").size(), 1u) << "the line that speaks is let finish";
  // The line still speaking must lose its lock in the flush too, since no queue entry is left
  // afterwards that could give it back when the line ends.
  for (int i = 0; i < sb_VoiceCount(); ++i) EXPECT_FALSE(sb_GetVoice(i)->flags & SB_LOCKED) << i;
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_TRUE(Playing("Line_a").empty()) << "the waiting lines are gone";
  EXPECT_EQ(snd_AddToQueue(nullptr, 0), 0);
}

TEST_F(SndVoice, NoSoundNoVoice) {
  // The bank is unloaded and the director reset while the sound is still open. After sb_Close a
  // find or a play gives null, and queueing gives 0 and adds nothing.
  sb_UnloadSampleBank(voices);
  voices = nullptr;
  snd_Reset();
  sb_Close();
  EXPECT_EQ(snd_FindVoiceSample(-7, nullptr, "Hallo", -1), nullptr);
  EXPECT_EQ(snd_PlayVoice(-7, nullptr, "Hallo", -1), nullptr);
  EXPECT_EQ(snd_QueueVoice(-7, nullptr, "Hallo", -1, 0), 0);
  EXPECT_EQ(snd_QueueLength(), 0);
}

TEST_F(SndVoice, VoiceBanksComeFromTheLanguageFolderElseTheCommonOne) {
  sb_Bank* a = snd_LoadVoiceBank("ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(strstr(a->path, "sprache_german\\"), nullptr);
  sb_Bank* b = snd_LoadVoiceBank("BEGRUESSUNG_WIRTSHAUS.sbf", 0);
  ASSERT_NE(b, nullptr);
  // The folder is part of the match: in the language folder "sprache" goes on with an underscore,
  // so this text with its backslash is found only in a path through the common folder.
  EXPECT_NE(strstr(b->path, "sprache\\BEGRUESSUNG"), nullptr);
  EXPECT_EQ(snd_LoadVoiceBank("FEHLT.sbf", 0), nullptr);
  sb_UnloadSampleBank(a);
  sb_UnloadSampleBank(b);
}

// Types 4, 16 and 19 have worker banks of their own and no greeting; the other types listed share
// the HANDWERK pair and differ in the greeting alone. The noise bank is the same for all of them.
// EXPECT_STREQ takes two nulls as equal, so a null greeting in the table demands a null result.
TEST(SndCommentFiles, BanksByBuildingType) {
  struct Case {
    int type;
    const char *command, *click, *greeting;
  } cases[] = {
      {4, "ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf", "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf", nullptr},
      {16, "ARBEITER_KOMMENTARE_BEFEHL_RAEUBER.sbf", "ARBEITER_KOMMENTARE_KLICK_RAEUBER.sbf", nullptr},
      {19, "ARBEITER_KOMMENTARE_BEFEHL_SOELDNER.sbf", "ARBEITER_KOMMENTARE_KLICK_SOELDNER.sbf", nullptr},
      {5, "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "BEGRUESSUNG_GELDLEIHE.sbf"},
      {14, "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "BEGRUESSUNG_KRAEUTERLADEN_PARFUEMERIE.sbf"},
      {12, "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "BEGRUESSUNG_WALDSTUECK_STEINBRUCH_MINE.sbf"},
      {20, "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "BEGRUESSUNG_SCHMIEDE_STEIMETZ_TISCHLER.sbf"},
      {22, "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "BEGRUESSUNG_WIRTSHAUS.sbf"},
      {3, "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(snd_CommentBankFile(c.type, SND_BANK_COMMAND), c.command) << c.type;
    EXPECT_STREQ(snd_CommentBankFile(c.type, SND_BANK_CLICK), c.click) << c.type;
    EXPECT_STREQ(snd_CommentBankFile(c.type, SND_BANK_NOISE), "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf");
    EXPECT_STREQ(snd_CommentBankFile(c.type, SND_BANK_GREETING), c.greeting) << c.type;
  }
}

TEST_F(SndVoice, CommentBanksLiveFromEnteringToLeaving) {
  GebaeudeInst* tavern = Building(1, 22);
  snd_LoadCommentBanks(tavern);
  EXPECT_NE(snd_CommentBank(SND_BANK_COMMAND), nullptr);
  EXPECT_NE(snd_CommentBank(SND_BANK_CLICK), nullptr);
  EXPECT_EQ(snd_CommentBank(SND_BANK_NOISE), nullptr) << "no such file in the test tree";
  EXPECT_NE(snd_CommentBank(SND_BANK_GREETING), nullptr);
  snd_LoadCommentBanks(tavern);  // again: the old references are given back first
  ASSERT_NE(snd_CommentBank(SND_BANK_COMMAND), nullptr);
  // The count would be 2 if the first load's reference were kept, and a single
  // snd_FreeCommentBanks could then no longer unload the bank.
  EXPECT_EQ(snd_CommentBank(SND_BANK_COMMAND)->refs, 1);
  snd_FreeCommentBanks();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(snd_CommentBank(i), nullptr);
  EXPECT_EQ(sb_FindSampleBank("gruss"), nullptr) << "unloaded";
}

TEST_F(SndVoice, WorkerCommandCommentByFavourAndMajority) {
  fs().me = 0;
  Person(0, 0, 1);
  PlayerRecord* m1 = Person(30, 0, 300);  // _M1
  PlayerRecord* m2 = Person(31, 0, 301);  // _M2
  PlayerRecord* w1 = Person(32, 1, 400);  // _W1
  PlayerRecord* w2 = Person(33, 1, 401);  // _W2
  fs().commands[0] = m1;
  fs().commands[1] = w1;
  fs().commands[2] = m2;
  fs().commands[3] = w2;
  struct Case {
    std::vector<int> selected;
    std::vector<int> sympathies;  // of m1, w1, m2, w2
    const char* entry;
  } cases[] = {
      {{30, 32}, {40, 50, 0, 0}, "SCHLECHTE_GUNST_M1"},   // 45: bad; 1 man, 1 woman -> the man
      {{30, 31, 32}, {60, 90, 60, 0}, "MITTLERE_GUNST_M2"},  // 70; the last man
      {{32, 33, 30}, {100, 80, 0, 80}, "GUTE_GUNST_W2"},     // 86.7; women more -> last woman
      {{31}, {0, 0, 75, 0}, "GUTE_GUNST_M2"},               // 75 is good
      {{}, {0, 0, 0, 0}, "MITTLERE_GUNST_M1"},              // nobody: code -5
  };
  for (const Case& c : cases) {
    fs().selected = c.selected;
    // The favour is the mean over the selected people alone. In the third case (80 + 80 + 100) / 3
    // is 86.7 and good; counting the 0 of the man left out would give 65, which is below the 70
    // that still ranks as middling.
    fs().sympathy = {{m1, c.sympathies[0]}, {w1, c.sympathies[1]}, {m2, c.sympathies[2]}, {w2, c.sympathies[3]}};
    fs().draws = {16000};  // 0.49: a comment is said
    snd_WorkerCommandComment();
    auto heard = Playing(c.entry);
    EXPECT_EQ(heard.size(), 1u) << c.entry;
    for (sb_Voice* v : heard) sb_StopSample(v, 0);
  }
  fs().selected = {30};
  fs().draws = {20000};  // 0.61: silence
  snd_WorkerCommandComment();
  for (const char* l : {"SCHLECHTE_GUNST_M1", "MITTLERE_GUNST_M1", "GUTE_GUNST_M1"}) EXPECT_TRUE(Playing(l).empty());
  snd_FreeCommentBanks();
}

TEST_F(SndVoice, ShopkeeperGreetingByFavourAndGoods) {
  fs().me = 0;
  Person(0, 0, 1);
  GebaeudeInst* tavern = Building(3, 22);
  PlayerRecord* host = Person(40, 0, 900);   // occupant
  PlayerRecord* maid = Person(41, 1, 1000);  // greets: _W1
  // Two people keep the roles apart: the favour is the occupant's, whose sympathy each case sets,
  // while the voice is the maid's. Her workplace handle is what ties her to the tavern and so to
  // its occupant.
  tavern->Occupant = 40;
  maid->Arbeitsplatz = gm_GebHandle(tavern);
  snd_LoadCommentBanks(tavern);
  ASSERT_NE(snd_CommentBank(SND_BANK_GREETING), nullptr);
  // The favour changes at 33 and at 66, and -1 falls into the lowest band. With goods the draw is
  // the variation, 0 to 2; without goods it is variation 3 whatever the draw, so favour 100 with
  // draw 1 still gives 3.
  struct Case {
    int sympathy, goods, draw;
    const char* entry;
    int variation;
  } cases[] = {
      {10, 1, 1, "_SCHLECHTE_GUNST_W1", 1}, {32, 1, 2, "_SCHLECHTE_GUNST_W1", 2},
      {33, 1, 0, "_MITTLERE_GUNST_W1", 0},  {65, 1, 2, "_MITTLERE_GUNST_W1", 2},
      {66, 1, 1, "_GUTE_GUNST_W1", 1},      {100, 0, 1, "_GUTE_GUNST_W1", 3},
      {-1, 0, 0, "_SCHLECHTE_GUNST_W1", 3},
  };
  for (const Case& c : cases) {
    fs().sympathy = {{host, c.sympathy}};
    fs().goods = c.goods;
    fs().draws = {c.draw};
    snd_FavourComment(maid);
    auto heard = Playing(c.entry);
    ASSERT_EQ(heard.size(), 1u) << c.sympathy;
    EXPECT_EQ(heard[0]->variation, c.variation) << c.sympathy;
    // Some cases in a row expect the same entry; a greeting left running would make the next count
    // 2.
    sb_StopSample(heard[0], 0);
  }
  // His number 900 divides by 3, so _M1 is the voice he would have used, and the three entries
  // checked are the ones that could be heard.
  snd_FavourComment(host);  // works nowhere: says nothing
  for (const char* l : {"_SCHLECHTE_GUNST_M1", "_MITTLERE_GUNST_M1", "_GUTE_GUNST_M1"}) EXPECT_TRUE(Playing(l).empty());
  snd_FreeCommentBanks();
}

TEST_F(SndVoice, ClickCommentsOfTheFirstSelectedPerson) {
  snd_LoadCommentBanks(Building(2, 18));
  Person(50, 1, 7);  // _W2
  Person(51, 0, 9);  // _M1
  // Selecting 51 first is what tells the two orders apart; with 50 in front either rule would give
  // the same voice.
  fs().selected = {51, 50};
  fs().draws = {0};  // the click bank
  snd_SelectedWorkerComment();
  EXPECT_EQ(Playing("_ARBEITER_KOMMENTARE_KLICK_W2").size(), 1u) << "person order, not selection order";
  // The noise bank is not loaded here: that draw says nothing.
  fs().draws = {1};
  snd_WorkerClickComment(&gm_Players[51]);
  EXPECT_TRUE(Playing("_ARBEITER_KOMMENTARE_KLICK_M1").empty());
  snd_FreeCommentBanks();
}

}  // namespace
