// Sample banks and voices over the mixer driven by hand: time is moved by
// setting the tick counter and mixing the same span of audio.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "err.h"
#include "mem.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "sound_util.h"
#include "tb.h"

namespace {

// The division drops 0.3 of a frame, so the mixed audio runs very slightly behind the 13 ms clock.
// The tick counts below leave room for that.
constexpr int kFramesPerTick = 44100 * 13 / 1000;  // 573: one tick of audio

// Kind 1 is an entry with one image. The chime in SetUp has kind 2, which holds several images as
// variations.
sbf_Item Dc(const char* name, int16_t value, int frames) {
  return sbf_Item{name, 1, {sbf_Image{SBF_WAVE, su_DcWav(value, frames)}}};
}

// Every test starts with the memory manager, the device layer, the sample system and two bank
// files in a fresh directory. TearDown closes them in the opposite order and checks for leaks in
// between. Tests work with real files, so loading, sharing and eviction run through the same path
// as in the program.
class Sb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Open(4096), 1);
    pa_SetDriver("manual");
    ASSERT_EQ(sfx_Startup(), 0);
    dir = su_TempDir();
    std::vector<sbf_Item> items;
    items.push_back(sbf_Item{"Tone", 1, {su_ToneImage(440, 200)}});
    items.push_back(Dc("dc", 10000, 4410));
    // Each variation has its own constant level, so the value found in the mix tells which one was
    // played.
    items.push_back(sbf_Item{"chime", 2,
                             {sbf_Image{SBF_WAVE, su_DcWav(3000, 1000)},
                              sbf_Image{SBF_WAVE, su_DcWav(6000, 1000)},
                              sbf_Image{SBF_WAVE, su_DcWav(9000, 1000)}}});
    items.push_back(Dc("big1", 1000, 1000));
    items.push_back(Dc("big2", 2000, 1000));
    items.push_back(Dc("big3", 3000, 1000));
    Write("test.sbf", "TestBank", items);
    // Both banks hold an entry named dc, so a search through all banks has to choose by load
    // order. The entry only_here exists in this bank alone.
    Write("other.sbf", "Other", {Dc("dc", 20000, 100), Dc("only_here", 500, 100)});
    // The tick counter is global and keeps its value between tests, so it is set to a fixed start.
    // It is not zero, which lets a test use 0 for a start time not yet seen.
    tb_Ticks = 1000;
    Open(10000000);
  }
  void TearDown() override {
    // The sample system goes first because its voices use the device layer below it. The block
    // count is read once both are down and before the memory manager closes.
    sb_Close();
    sfx_Shutdown();
    m_Stats t;
    m_GetTotals(&t);
    EXPECT_EQ(t.cur_blocks, 0) << "every bank, entry and voice table is freed";
    m_Close();
    for (const auto& f : files) unlink(f.c_str());
    // rmdir removes only an empty directory, so every file a test writes must be recorded in files
    // and deleted first.
    rmdir(dir.c_str());
  }
  // Kept apart from SetUp so that a test can close the system and open it again with a smaller
  // budget. The other arguments are 48 voices, stereo, 16 bits and 44100 Hz.
  void Open(int budget) {
    ASSERT_EQ(sb_Init(budget, 48, 2, 16, 44100), 0);
    sb_SetDirectory(dir.c_str());
  }
  void Write(const std::string& name, const char* bank, const std::vector<sbf_Item>& items) {
    ASSERT_EQ(sbf_Write(dir + "/" + name, bank, items), 0);
    files.push_back(dir + "/" + name);
  }
  // Writes the bytes as they are, without going through the bank builder, so that damaged banks
  // can be put on disk.
  void WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files.push_back(dir + "/" + name);
  }
  // One tick of time: the audio of the tick is mixed, then the frame update runs.
  std::vector<int16_t> Tick() {
    std::vector<int16_t> m = su_Mix(kFramesPerTick);
    // The clock moves after the mix and before the update, so sb_Update sees the new time together
    // with any sample that ran out during this tick.
    tb_Ticks = tb_Ticks + 1;
    sb_Update();
    return m;
  }
  std::vector<int16_t> Ticks(int n) {
    std::vector<int16_t> all;
    for (int i = 0; i < n; ++i) {
      auto m = Tick();
      all.insert(all.end(), m.begin(), m.end());
    }
    return all;
  }

  std::string dir;
  std::vector<std::string> files;
};

TEST_F(Sb, BankIsSharedByReferenceCount) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "TestBank");
  EXPECT_EQ(a->count, 6);
  // With 0 as the second argument no sound data is read at load time, so only the bank header and
  // its six table entries count as used memory.
  EXPECT_EQ(sb_MemoryUsed(), SB_FILE_HEAD + SB_FILE_ENTRY * 6);
  EXPECT_EQ(sb_LoadSampleBank("test.sbf", 0), a);
  EXPECT_EQ(sb_LoadSampleBank("st.sbf", 0), a) << "any part of the stored path finds it";
  EXPECT_EQ(a->refs, 3);
  EXPECT_EQ(sb_FindSampleBank("testbank"), a);
  // A count of 0 plays endlessly, so the voice is certain to be playing when the last reference to
  // its bank goes.
  sb_Voice* v = sb_PlaySample(a, "dc", 0, 63, 127, 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(sb_UnloadSampleBank(a), 0);
  EXPECT_EQ(sb_UnloadSampleBank(a), 0);
  EXPECT_EQ(sb_FindSampleBank("TESTBANK"), a) << "one reference is left";
  // While one reference is left the voice goes on. -1 means playing and 0 not playing; the dummy
  // voice used when sound is off answers 1.
  EXPECT_EQ(sb_SamplePlaying(v), -1);
  EXPECT_EQ(sb_UnloadSampleBank(a), 0);
  EXPECT_EQ(sb_FindSampleBank("TestBank"), nullptr);
  EXPECT_EQ(sb_MemoryUsed(), 0);
  // The voice can still be read after the unload because it belongs to the sample system and not
  // to the bank. Its link to the entry must be cleared, as the entry is freed with the bank.
  EXPECT_EQ(v->entry, nullptr) << "its voice is detached";
  EXPECT_EQ(sb_SamplePlaying(v), 0) << "and stopped at once";
  EXPECT_EQ(sb_UnloadSampleBank(nullptr), -1);
}

TEST_F(Sb, EntriesAreFoundWithoutRegardToCaseAndInLoadOrder) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  sb_Bank* b = sb_LoadSampleBank("other.sbf", 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(sb_FindEntry(a, "TONE"), &a->entries[0]);
  // A null bank means a search through all loaded banks in load order. With a bank given only that
  // one is searched, which is why only_here is not found in the first bank below.
  EXPECT_EQ(sb_FindEntry(nullptr, "DC"), &a->entries[1]) << "the first loaded bank wins";
  EXPECT_EQ(sb_FindEntry(b, "dc"), &b->entries[0]);
  EXPECT_EQ(sb_FindEntry(nullptr, "Only_Here"), &b->entries[1]);
  EXPECT_EQ(sb_FindEntry(a, "only_here"), nullptr);
  EXPECT_EQ(sb_IsVariationEntry(nullptr, "Chime"), 1);
  EXPECT_EQ(sb_IsVariationEntry(nullptr, "tone"), 0);
  EXPECT_EQ(sb_PlaySample(nullptr, "nothing", 1, 63, 127, 0, 0), nullptr);
}

TEST_F(Sb, PlayedToneReachesTheMixAndStopSilencesIt) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  sb_Voice* v = sb_PlaySample(a, "tone", 1, 63, 127, 0, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->entry->data, nullptr) << "loaded on first use";
  EXPECT_EQ(sb_SamplePlaying(v), -1);
  auto m = Ticks(5);
  // The tone has a peak of half the range, so its RMS is 0.5 * 32767 / 1.414, about 11585. Pan 63
  // is close enough to the centre to leave the left side almost at full level.
  EXPECT_NEAR(su_Rms(m, 2, 0), 0.5 * 32767 / std::sqrt(2.0), 400);
  sb_StopSample(v, 0);
  EXPECT_EQ(sb_SamplePlaying(v), 0);
  EXPECT_TRUE(v->flags & SB_STOPPED);
  EXPECT_EQ(su_Rms(Ticks(3), 2, -1), 0.0);
  sb_ResumeSample(v);
  EXPECT_GT(su_Rms(Ticks(2), 2, -1), 1000.0) << "resume goes on where it stopped";
  // 200 ms in all: it ends by itself.
  Ticks(20);
  // Five ticks before the stop and two after the resume played 91 ms; the three stopped ticks used
  // up nothing. The 20 ticks just run are 260 ms and cover the remaining 109 ms.
  EXPECT_EQ(sb_SamplePlaying(v), 0);
}

TEST_F(Sb, LoopCountVolumeAndPan) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  // dc lasts 100 ms, less than 8 ticks.
  sb_Voice* once = sb_PlaySample(a, "dc", 1, 0, 127, 0, 0);
  Ticks(10);
  EXPECT_EQ(sb_SamplePlaying(once), 0);
  sb_Voice* twice = sb_PlaySample(a, "dc", 2, 0, 127, 0, 0);
  Ticks(10);
  // Two plays of 4410 frames take 8820 / 573 = 15.4 ticks, so the voice is still playing after 10
  // ticks and has ended after 20.
  EXPECT_EQ(sb_SamplePlaying(twice), -1);
  Ticks(10);
  EXPECT_EQ(sb_SamplePlaying(twice), 0);
  sb_Voice* endless = sb_PlaySample(a, "dc", 0, 0, 127, 0, 0);
  Ticks(100);
  EXPECT_EQ(sb_SamplePlaying(endless), -1);
  auto m = Tick();
  EXPECT_NEAR(m[0], 10000, 100);
  EXPECT_EQ(m[1], 0) << "pan 0 is the left side only";
  // Values outside 0 to 127 are dropped, not clamped: clamping -1 would have left the volume at 0.
  sb_SetVolume(endless, 200);  // ignored
  sb_SetVolume(endless, -1);   // ignored
  EXPECT_EQ(endless->volume, 127);
  sb_SetVolume(endless, 32);
  sb_SetPan(endless, 127);
  m = Tick();
  EXPECT_EQ(m[0], 0);
  // A volume of 32 scales the level to 10000 * 32 / 127, about 2520. The new volume and pan are
  // heard in the very next mix, before sb_Update has run again.
  EXPECT_NEAR(m[1], 10000 * 32 / 127.0, 60);
  sb_SetMasterVolume(0);
  EXPECT_EQ(su_Rms(Tick(), 2, -1), 0.0);
}

TEST_F(Sb, FortyEightVoicesAtMost) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  std::vector<sb_Voice*> vs;
  for (int i = 0; i < 47; ++i) {
    // Each voice gets its own start time, so that which one started earliest is well defined at
    // the end of the test.
    tb_Ticks = tb_Ticks + 1;
    vs.push_back(sb_PlaySample(a, "dc", 0, 63, 60, 0, 0));
    ASSERT_NE(vs.back(), nullptr) << i;
  }
  sb_Voice* last = sb_OpenSample(a, "dc");  // taken, not started
  ASSERT_NE(last, nullptr);
  // An opened voice that is not playing could be taken by the next caller. The lock keeps it out
  // of the search, so all 48 voices are unavailable and the play returns null.
  sb_SetSampleLocked(last, 1);
  EXPECT_EQ(sb_PlaySample(a, "tone", 1, 63, 127, 0, 0), nullptr) << "47 playing and one locked";
  std::set<sb_Voice*> distinct(vs.begin(), vs.end());
  distinct.insert(last);
  EXPECT_EQ(distinct.size(), 48u);
  sb_SetSampleLocked(last, 0);
  // Once unlocked it is the only voice not playing, so the play must return exactly this one.
  EXPECT_EQ(sb_PlaySample(a, "tone", 1, 63, 127, 0, 0), last);
  // The voices are stopped in the opposite order of their start, at ticks 1011 and 1004, so
  // choosing by the time of the stop would give the wrong voice.
  sb_StopSample(vs[10], 0);
  sb_StopSample(vs[3], 0);
  EXPECT_EQ(sb_OpenSample(a, "tone"), vs[3]) << "the free voice started earliest";
}

TEST_F(Sb, LeastRecentlyUsedEntryIsEvictedWithinTheBudget) {
  sb_Close();
  // Room for the bank table and two of the three big entries.
  int32_t entry = SB_DATA_HEAD + (int32_t)su_DcWav(0, 1000).size();
  // The half entry of slack means two entries fit and a third goes over the budget, without the
  // test depending on the last byte.
  Open(SB_FILE_HEAD + SB_FILE_ENTRY * 6 + 2 * entry + entry / 2);
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  sb_Entry* e1 = sb_FindEntry(a, "big1");
  sb_Entry* e2 = sb_FindEntry(a, "big2");
  sb_Entry* e3 = sb_FindEntry(a, "big3");
  sb_Voice* v1 = sb_PlaySample(a, "big1", 1, 63, 127, 0, 0);
  // 1000 frames last 1.75 ticks, so three ticks end the sound. They also move the clock, which
  // makes big1 older than big2 when something has to be evicted.
  Ticks(3);  // ended
  sb_PlaySample(a, "big2", 1, 63, 127, 0, 0);
  Ticks(3);
  ASSERT_TRUE(e1->data && e2->data);
  // Played endlessly, so that this entry is in use and cannot be the one evicted by the next load.
  sb_Voice* v3 = sb_PlaySample(a, "big3", 0, 63, 127, 0, 0);
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(e1->data, nullptr) << "the oldest goes";
  // The entry's data is gone, so a voice that kept its link could later resume over freed memory.
  EXPECT_EQ(v1->entry, nullptr) << "and its ended voice lets go of it";
  EXPECT_NE(e2->data, nullptr);
  EXPECT_NE(e3->data, nullptr);
  EXPECT_LE(sb_MemoryUsed(), sb_MemoryBudget());
  // big2 is now the oldest and has ended: loading big1 again evicts it.
  sb_Voice* v2 = sb_PlaySample(a, "big1", 0, 63, 127, 0, 0);
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(e2->data, nullptr);
  // Both loaded entries play endlessly now: the oldest cannot go, so the
  // next load goes above the budget.
  Ticks(2);
  // The budget gives way and the sound still plays. Data that a voice is playing is never thrown
  // out to make room here.
  EXPECT_NE(sb_PlaySample(a, "big2", 1, 63, 127, 0, 0), nullptr);
  EXPECT_NE(e1->data, nullptr);
  EXPECT_NE(e2->data, nullptr);
  EXPECT_NE(e3->data, nullptr);
  EXPECT_GT(sb_MemoryUsed(), sb_MemoryBudget());
}

TEST_F(Sb, FadeOutLastsThreeSecondsThenEnds) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  sb_Voice* v = sb_PlaySample(a, "dc", 0, 0, 100, 0, 0);
  Tick();
  sb_StopSample(v, 1);
  uint32_t start = tb_Ticks * 13;
  // Larger than any 16-bit value, so the first comparison always holds.
  int last_level = 1 << 30;
  // The last round of this loop ends at 230 ticks, or 2990 ms, just short of the 3000 ms fade, so
  // the voice must still be playing in every round.
  while (tb_Ticks * 13 - start < 2990) {
    auto m = Tick();
    // The left value of the last frame in the tick. Pan 0 puts the whole signal on that side, so
    // the level follows the volume directly.
    int level = m[2 * (kFramesPerTick - 1)];
    EXPECT_LE(level, last_level);
    last_level = level;
    uint32_t el = tb_Ticks * 13 - start;
    // The window is one tick wide and is hit once, at 115 ticks or 1495 ms. There the volume is
    // 100 * (1 - 1495 / 3000), about 50.
    if (el >= 1495 && el < 1508) {
      EXPECT_NEAR(pa_SampleVolume(v->handle), 50, 1);
    }
    ASSERT_EQ(sb_SamplePlaying(v), -1) << "still playing after " << el << " ms";
  }
  Ticks(2);
  EXPECT_EQ(sb_SamplePlaying(v), 0);
  EXPECT_EQ(v->flags & (SB_FADE_IN | SB_FADE_OUT), 0u);
  EXPECT_TRUE(v->flags & SB_STOPPED);
}

// A stop with fade asked for again while the voice is falling does not lift
// it back up: it goes on falling and ends when the first fade would.
TEST_F(Sb, RepeatedStopWithFadeKeepsFalling) {
  struct Case {
    int fade_in;
    int ticks_before_first;   // of play before the first stop
    int ticks_before_second;  // of fading out before the second stop
  } cases[] = {{0, 1, 58}, {0, 1, 150}, {1, 116, 30}, {1, 231, 100}};
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  for (const Case& c : cases) {
    sb_Voice* v = sb_PlaySample(a, "dc", 0, 0, 120, c.fade_in, 0);
    ASSERT_NE(v, nullptr);
    Ticks(c.ticks_before_first);
    sb_StopSample(v, 1);
    Ticks(c.ticks_before_second);
    // This asks the mixer for the volume in effect during the fade. It must not rise from here on,
    // neither at the second stop nor afterwards.
    int level = pa_SampleVolume(v->handle);
    ASSERT_EQ(sb_SamplePlaying(v), -1) << c.ticks_before_second;
    sb_StopSample(v, 1);
    int ticks = 0;
    // The limit of 400 ticks is well above the 231 of a whole fade and keeps the test from hanging
    // if the voice never ends.
    while (sb_SamplePlaying(v) && ticks < 400) {
      Tick();
      ticks++;
      // The tick may have ended the voice, so its state is asked again before the volume is
      // compared.
      if (sb_SamplePlaying(v)) {
        EXPECT_LE(pa_SampleVolume(v->handle), level) << c.fade_in << " " << ticks;
        level = pa_SampleVolume(v->handle);
      }
    }
    // 3000 ms of fade from full volume is 231 ticks; the first stop began it.
    int full = c.fade_in ? c.ticks_before_first : 231;
    EXPECT_NEAR(c.ticks_before_second + ticks, full, 2) << c.fade_in << " " << c.ticks_before_second;
  }
}

TEST_F(Sb, FadeInRisesToTheVolume) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  sb_Voice* v = sb_PlaySample(a, "dc", 0, 0, 120, 1, 0);
  EXPECT_EQ(pa_SampleVolume(v->handle), 0);
  Ticks(116);  // 1508 ms
  // 1508 of 3000 ms at a volume of 120 give 60.3.
  EXPECT_NEAR(pa_SampleVolume(v->handle), 60, 2);
  // A fade-out asked for during the fade-in falls from the level reached.
  sb_StopSample(v, 1);
  // The update runs without any time having passed, so it shows that changing from rising to
  // falling does not make the level jump.
  sb_Update();
  EXPECT_NEAR(pa_SampleVolume(v->handle), 60, 2);
  Ticks(58);  // half of the way down
  // The fall from 60 takes the 1508 ms that the rise took. 58 ticks are 754 ms, half of that,
  // which leaves 30. Another 60 ticks go past the end.
  EXPECT_NEAR(pa_SampleVolume(v->handle), 30, 2);
  EXPECT_EQ(sb_SamplePlaying(v), -1);
  Ticks(60);
  EXPECT_EQ(sb_SamplePlaying(v), 0);
}

TEST_F(Sb, RetriggerPlaysCountTimesWithRandomVariations) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  // The fixed seed makes the choice of variations repeatable. The second generator gets a known
  // seed only so that the last check can tell whether anything drew from it.
  LocalRandomSeed(12345);
  RandomSeed(777);
  const int plays = 12;
  sb_Voice* v = sb_PlaySample(a, "chime", plays, 0, 127, 0, 1000);
  ASSERT_NE(v, nullptr);
  std::vector<uint32_t> starts, ends;
  std::set<int> levels;
  bool was = false;
  uint32_t last_start = 0;
  // One play of about 2 ticks and a pause of 1000 ms, about 77 ticks, take some 80 ticks. 120 per
  // play leaves enough room for all twelve.
  for (int t = 0; t < plays * 120; ++t) {
    // A new start time is the sign of a new play. It is read before the tick, so a start made by
    // the previous update is noted before its audio is mixed.
    if (v->start_time != last_start) {
      starts.push_back(v->start_time);
      last_start = v->start_time;
    }
    auto m = Tick();
    for (size_t i = 0; i < m.size(); i += 2)
      if (m[i]) levels.insert(m[i]);
    bool now = sb_SamplePlaying(v) != 0;
    // An end is the change from playing to not playing. The voice reports 0 during the pause
    // between two plays, so every play gives one end.
    if (was && !now) ends.push_back(tb_Ticks * 13);
    was = now;
  }
  // Both counts must be right before the loop below pairs each start with the end before it; a
  // missing end would make it read past the vector.
  ASSERT_EQ(starts.size(), (size_t)plays);
  ASSERT_EQ(ends.size(), (size_t)plays);
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i] - ends[i - 1], 1000u) << "pause before play " << i;
  EXPECT_GE(levels.size(), 2u) << "more than one variation was chosen";
  for (int l : levels) EXPECT_TRUE(l == 3000 || l == 6000 || l == 9000) << l;
  EXPECT_EQ(v->loop_count, 1);
  EXPECT_EQ(RandomGetSeed(), 777u) << "variations never draw from the lockstep generator";
}

TEST_F(Sb, FixedVariationPlaysThatVariation) {
  sb_Bank* a = sb_LoadSampleBank("test.sbf", 0);
  // The chime has three variations numbered from 0, so 3 is the first number out of range. Number
  // 2 below is the last one, with level 9000.
  EXPECT_EQ(sb_OpenVariation(a, "chime", 3), nullptr);
  EXPECT_EQ(sb_OpenVariation(a, "tone", 0), nullptr) << "not a variation entry";
  sb_Voice* v = sb_OpenVariation(a, "chime", 2);
  ASSERT_NE(v, nullptr);
  sb_SetPan(v, 0);
  ASSERT_EQ(sb_StartSample(v, 0, 0), 0);
  EXPECT_EQ(Tick()[10], 9000);
}

TEST_F(Sb, BrokenBanksAreReportedAndTheRestPlays) {
  std::vector<uint8_t> good = sbf_Build("Broken", {Dc("a", 5000, 500), Dc("b", 5000, 500)});
  ASSERT_FALSE(good.empty());
  // Writes a 32-bit value low byte first, the order of the bank file, whatever the byte order of
  // the machine.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
  };
  struct BankCase {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<BankCase> banks;
  banks.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 200)});
  auto b = good;
  put32(b, 308, 0x7FFFFFFF);
  banks.push_back({"huge entry count", b});
  b = good;
  put32(b, 308, 0xFFFFFFFF);
  banks.push_back({"negative entry count", b});
  // The table starts at 324 and takes 64 bytes per entry, so this keeps the first entry whole and
  // 10 bytes of the second.
  banks.push_back({"table cut short", std::vector<uint8_t>(good.begin(), good.begin() + 324 + 64 + 10)});
  for (size_t i = 0; i < banks.size(); ++i) {
    std::string name = "broken" + std::to_string(i) + ".sbf";
    WriteRaw(name, banks[i].bytes);
    EXPECT_EQ(sb_LoadSampleBank(name.c_str(), 1), nullptr) << banks[i].what;
    EXPECT_EQ(strncmp(err_LastMessage(), "sb_LoadSampleBank", 17), 0) << err_LastMessage();
  }
  EXPECT_EQ(sb_LoadSampleBank("missing.sbf", 0), nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "missing.sbf"), nullptr) << err_LastMessage();

  // Entries whose data cannot be used: the bank loads, those voices stay silent.
  struct EntryCase {
    const char* what;
    size_t at;
    uint32_t value;
  } entries[] = {
      {"offset past the end", 324, (uint32_t)good.size() + 100},
      {"negative offset", 324, 0xFFFFFFF0u},
      {"size past the end", 324 + 128 + 4, 0x00FFFFFF},
      {"negative size", 324 + 128 + 4, 0xFFFFFFFF},
      {"kind 7", 324 + 54, 7},
      {"not a wave image", 324 + 128 + 12, 0x58585858},
      {"unknown format", 324 + 128, 9},
  };
  for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); ++i) {
    b = good;
    // The kind and the format are changed as a single byte, so that the bytes next to them stay as
    // they were.
    if (entries[i].at == 324 + 54) b[entries[i].at] = (uint8_t)entries[i].value;
    else if (entries[i].at == 324 + 128) b[entries[i].at] = (uint8_t)entries[i].value;
    else put32(b, entries[i].at, entries[i].value);
    std::string name = "entry" + std::to_string(i) + ".sbf";
    WriteRaw(name, b);
    // Loaded without reading the sound data, so the damage is first met when the voice starts. The
    // bank itself and the opening of the voice must still succeed.
    sb_Bank* bank = sb_LoadSampleBank(name.c_str(), 0);
    ASSERT_NE(bank, nullptr) << entries[i].what;
    sb_Voice* v = sb_OpenSample(bank, "a");
    ASSERT_NE(v, nullptr) << entries[i].what;
    EXPECT_EQ(sb_StartSample(v, 0, 0), -1) << entries[i].what;
    EXPECT_EQ(sb_SamplePlaying(v), 0) << entries[i].what;
    sb_Voice* ok = sb_PlaySample(bank, "b", 1, 0, 127, 0, 0);
    ASSERT_NE(ok, nullptr);
    // Index 10 is the left value of frame 5. At pan 0 and full volume it is exactly the level
    // stored for entry b.
    EXPECT_EQ(Tick()[10], 5000) << entries[i].what << ": the other entry plays";
    sb_StopSample(ok, 0);
    EXPECT_EQ(sb_UnloadSampleBank(bank), 0);
  }

  // Variations that claim more than their entry holds.
  std::vector<uint8_t> var = sbf_Build(
      "Var", {sbf_Item{"v", 2, {sbf_Image{SBF_WAVE, su_DcWav(1, 10)}, sbf_Image{SBF_WAVE, su_DcWav(1, 10)}}}});
  // The images hold 10 frames each, so a length of 100000 reaches far past the end of the entry.
  put32(var, 324 + 64 + 12 + 12 + 4, 100000);
  WriteRaw("var.sbf", var);
  sb_Bank* vb = sb_LoadSampleBank("var.sbf", 0);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(sb_OpenVariation(vb, "v", 0), nullptr);
  EXPECT_EQ(strncmp(err_LastMessage(), "sb_LoadEntry", 12), 0) << err_LastMessage();
}

// A data size near the int32 limit in a (sparse) file that really is that
// long: refused before any arithmetic on it can overflow or a block is asked for.
TEST_F(Sb, DataSizeNearTheIntLimitIsRefused) {
  // All three sizes are positive as int32, so a test for negative values does not stop them.
  // 0x7FFFFFF4 is the smallest that overflows once the 12-byte data head is added: the sum is
  // 0x80000000.
  struct Case {
    uint32_t size;
  } cases[] = {{0x7FFFFFFFu}, {0x7FFFFFF4u}, {0x7FFFFFFAu}};
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    std::vector<uint8_t> b = sbf_Build("Huge", {Dc("huge", 100, 10)});
    ASSERT_FALSE(b.empty());
    size_t head = 324 + 64;
    for (int k = 0; k < 4; ++k) b[head + 4 + k] = (uint8_t)(cases[i].size >> (8 * k));
    b.resize(head + 12);
    std::string name = "huge" + std::to_string(i) + ".sbf";
    WriteRaw(name, b);
    // truncate extends the file to the claimed length without writing the data. A comparison with
    // the file size therefore passes, and the refusal has to come from the size itself.
    ASSERT_EQ(truncate((dir + "/" + name).c_str(), (off_t)(head + 12) + (off_t)cases[i].size), 0);
    sb_Bank* bank = sb_LoadSampleBank(name.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    int32_t used = sb_MemoryUsed();
    sb_Voice* v = sb_OpenSample(bank, "huge");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(sb_StartSample(v, 0, 0), -1) << cases[i].size;
    EXPECT_EQ(strncmp(err_LastMessage(), "sb_LoadEntry", 12), 0) << err_LastMessage();
    EXPECT_EQ(bank->entries[0].data, nullptr);
    // A refused load must not leave its size in the memory count, or the budget would shrink with
    // every failure.
    EXPECT_EQ(sb_MemoryUsed(), used);
    EXPECT_EQ(sb_UnloadSampleBank(bank), 0);
  }
}

// This runs without the fixture, so the sample system is closed. Callers then get dummy objects
// instead of null and need no check of their own for whether sound is on.
TEST(SbOff, DummiesWhenSoundIsOff) {
  ASSERT_EQ(sb_IsOpen(), 0);
  sb_Voice* v = sb_PlaySample(nullptr, "tone", 1, 63, 127, 0, 0);
  EXPECT_EQ(v, sb_DummyVoice());
  EXPECT_EQ(sb_OpenSample(nullptr, "x"), sb_DummyVoice());
  // The dummy voice reports 1, neither the -1 of a playing voice nor the 0 of an ended one.
  EXPECT_EQ(sb_SamplePlaying(v), 1);
  EXPECT_EQ(sb_StartSample(v, 0, 0), 0);
  EXPECT_EQ(sb_LoadSampleBank("system.sbf", 1), sb_DummyBank());
  EXPECT_EQ(sb_FindEntry(nullptr, "x"), sb_DummyEntry());
  EXPECT_EQ(sb_UnloadSampleBank(sb_DummyBank()), 1);
  EXPECT_EQ(sb_IsVariationEntry(nullptr, "x"), 1);
  sb_Update();
}

// There is no fixture here, so the test opens the layers itself and closes them in the opposite
// order. It needs banks built beforehand and is skipped without them.
TEST(SbDemo, DemoBanksLoadAndPlay) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  std::string sfx = std::string(data) + "/sfx";
  if (access((sfx + "/system.sbf").c_str(), R_OK) != 0) GTEST_SKIP() << "demo banks not built";
  ASSERT_EQ(m_Open(4096), 1);
  pa_SetDriver("manual");
  ASSERT_EQ(sfx_Startup(), 0);
  ASSERT_EQ(sb_Init(10000000, 48, 2, 16, 44100), 0);
  sb_SetDirectory(sfx.c_str());
  sb_Bank* sys = sb_LoadSampleBank("system.sbf", 1);
  sb_Bank* ui = sb_LoadSampleBank("interface.sbf", 0);
  ASSERT_TRUE(sys && ui);
  // The bank was loaded with 1 as the second argument, which reads the data of all entries at
  // once. The interface bank gets 0 and loads on first use.
  for (int k = 0; k < sys->count; ++k) EXPECT_NE(sys->entries[k].data, nullptr) << "preloaded";
  for (const char* name : {"click", "beep", "noise", "chord_major", "chime", "button_ok", "wind", "NeuesGebaeude_s",
                           "Karrenrumpeln_r", "_NACHRICHTEN_HS_04", "_NACHRICHTEN_HS_49", "_NACHRICHTEN_HS_82"}) {
    sb_Voice* v = sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(sb_SamplePlaying(v), -1) << name;
    EXPECT_GT(su_Rms(su_Mix(441), 2, -1), 100.0) << name;
    // The voice is stopped before the next name, so each level is measured on one sound alone.
    sb_StopSample(v, 0);
  }
  sb_Close();
  sfx_Shutdown();
  m_Close();
}

}  // namespace
