// The office seats, the personalities in use and the computer players'
// clock record survive a savegame and its load; a clock record out of range
// fails the load and leaves the running game.
#include <gtest/gtest.h>

#include <string>

#include "ai.h"
#include "ai_fio.h"
#include "amt.h"
#include "av.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "ls.h"
#include "ls_world.h"
#include "model_fixture.h"
#include "test_util.h"
#include "vfs.h"

namespace {

// Fixture that runs the real office and avatar sections inside a full savegame; the seats, avatars
// and clock are globals, so SetUp resets them before each test.
class AiSaveTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
    cm_Reset();
    ls_ResetSections();
    lsw::InstallStandIns();
    // Assigned after InstallStandIns so that these two sections use the real save, load and commit
    // functions.
    ls_Owned[LS_SEC_OFFICES] = {"offices", amt_fio_SaveAemter, amt_fio_LoadAemter, amt_fio_CommitAemter};
    ls_Owned[LS_SEC_AVATARS] = {"avatars", av_SaveAvatars, av_LoadAvatars, av_CommitAvatars};
    ls_Session = {GM_NO_SLOT, 1, 0, {}, 0};
    world = lsw::BuildWorld();
    amt_InitAemter();
    av_ResetAvatars();
    ai_ResetClock();
  }
  void TearDown() override {
    vfs_Close(0);
    ls_ResetSections();
    cm_Reset();
    ModelTest::TearDown();
  }
  // Saves the running game uncompressed, so a test can find and patch raw bytes. Each call reuses
  // ai.sav; an empty string means the file could not be opened.
  std::string Stream() {
    t_vfs_file* f = vfs_Tfopen("ai.sav", "wbn", vfs_root);
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    EXPECT_EQ(ls_WriteGame(f, LS_FLAG_FULL), 1) << err_LastMessage();
    vfs_fclose(f);
    return ReadFile(root / "ai.sav");
  }
  // Takes the bytes by value because the memory file needs a writable buffer that outlives it.
  // Returns -1 if that file cannot be opened, otherwise the result of ls_ReadGame.
  int Load(std::string bytes) {
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb");
    if (!f) return -1;
    int ok = ls_ReadGame(f, 0);
    vfs_fclose(f);
    return ok;
  }
  TempDir root;
  lsw::World world;
};

TEST_F(AiSaveTest, SeatsPersonalitiesAndTheClockRecordSurvive) {
  amt_Slots[4].holder = world.owner_id;
  amt_Slots[4].state = AMT_HELD;
  amt_Slots[9].applicants = 3;
  amt_Slots[9].state = AMT_OPEN;
  amt_Slots[33].holder = world.owner_id;
  amt_Slots[33].state = AMT_HELD;
  for (int k = 0; k < AV_COUNT; ++k) av_Avatars[k].in_use = k % 5 == 1;
  ai_ClockRecord.NextPlayer = 411;
  ai_ClockRecord.Last = {3, 15, 42, 0};
  ai_ClockRecord.Fraction = 0.6f;
  OfficeSlot seats[AMT_SEATS];
  memcpy(seats, amt_Slots, sizeof seats);
  std::string s = Stream();
  ASSERT_FALSE(s.empty());

  // Clears the live state, so the values checked below can only come from the load.
  amt_InitAemter();
  av_ResetAvatars();
  ai_ResetClock();
  ASSERT_EQ(Load(s), 1) << err_LastMessage();
  EXPECT_EQ(memcmp(seats, amt_Slots, sizeof seats), 0);
  for (int k = 0; k < AV_COUNT; ++k) EXPECT_EQ(av_Avatars[k].in_use, k % 5 == 1) << k;
  EXPECT_EQ(+ai_ClockRecord.NextPlayer, 411);
  EXPECT_EQ(+ai_ClockRecord.Last.hour, 15);
  EXPECT_EQ(+ai_ClockRecord.Last.minute, 42);
  EXPECT_FLOAT_EQ(+ai_ClockRecord.Fraction, 0.6f);
  // Comparing whole streams also covers fields not checked one by one.
  EXPECT_EQ(Stream(), s) << "saved again, the same stream";
}

TEST_F(AiSaveTest, AClockRecordOutOfRangeFailsTheLoad) {
  ai_ClockRecord.NextPlayer = 673;
  ai_ClockRecord.Last = {77, 13, 17, 0};
  ai_ClockRecord.Fraction = 0.3f;
  std::string s = Stream();
  ASSERT_FALSE(s.empty());
  // The record lies somewhere in the global blocks: find it by its bytes.
  uint8_t rec[24];
  ai_StoreClock(rec);
  size_t at = s.find(std::string(reinterpret_cast<char*>(rec), 24));
  ASSERT_NE(at, std::string::npos);
  // Overwrites only the record's first four bytes, turning the stored 673 into 768; the rest of
  // the stream stays as saved.
  int32_t bad = 768;
  memcpy(s.data() + at, &bad, 4);
  // Both values are set after the save and differ from the stream: a load that committed before
  // failing would put 673 in place of 5.
  ai_ClockRecord.NextPlayer = 5;
  amt_Slots[2].holder = world.owner_id;
  EXPECT_EQ(Load(s), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("clock"), std::string::npos) << err_LastMessage();
  EXPECT_EQ(+ai_ClockRecord.NextPlayer, 5) << "the running record stays";
  EXPECT_EQ(+amt_Slots[2].holder, world.owner_id) << "and so do the seats";
}

}  // namespace
