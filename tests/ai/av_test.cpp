// The predefined personalities: taking a free one, the person it makes,
// and the savegame section of the rows in use.
#include "ai_fixture.h"
#include "tb.h"

#include <set>

namespace {

// The avatar table is global, so each test resets it after the base set-up. Save and Load pass the
// section through a memory file, without touching the disk.
class AvatarTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    av_ResetAvatars();
  }
  // The 512 bytes leave room for the full section of 164. What vfs_fclose returns is taken as the
  // length written, so the file must be closed before the buffer is cut to size.
  std::string Save() {
    std::string buf(512, '\0');
    t_vfs_file* f = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), "wbn");
    EXPECT_EQ(av_SaveAvatars(f), 1);
    buf.resize(static_cast<size_t>(vfs_fclose(f)));
    return buf;
  }
  // Takes the bytes by value, so the caller's string can be loaded again. The commit runs only
  // after a successful load.
  int Load(std::string bytes) {
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rbn");
    int ok = av_LoadAvatars(f);
    vfs_fclose(f);
    if (ok) av_CommitAvatars();
    return ok;
  }
};

TEST_F(AvatarTest, TheTableKeepsItsRanges) {
  std::set<int32_t> ids;
  const float start[14] = {920, 890, 880, 903, 910, 920, 890, 915, 905, 880, 912, 900, 920, 910};
  for (const Avatar& a : av_Avatars) {
    ids.insert(a.id);
    EXPECT_GT(strlen(a.first), 0u);
    for (int t = 0; t < 5; ++t) EXPECT_LE(a.talents[t], 169);
    for (int d = 0; d < 14; ++d) {
      // The last desire (d = 13) has its own gain range, 19.8 to 22; the other 13 lie between 2
      // and 3.
      float lo = d < 13 ? 2.0f : 19.8f, hi = d < 13 ? 3.0f : 22.0f;
      EXPECT_TRUE(a.desires[d][0] >= lo && a.desires[d][0] <= hi) << a.first << " " << d;
      EXPECT_EQ(a.desires[d][2], start[d]);
    }
    EXPECT_LE(a.sex, 1);
  }
  EXPECT_EQ(ids.size(), 32u) << "every id once";
}

TEST_F(AvatarTest, AFreeRowIsFoundFromAnyStartUntilAllAreTaken) {
  // Tries rows 0, 7, 14, 21 and 28, each with eight seeds. With one row free, the seed must not
  // change which row is returned.
  for (int free_row = 0; free_row < AV_COUNT; free_row += 7) {
    for (int start = 0; start < 8; ++start) {
      for (Avatar& a : av_Avatars) a.in_use = 1;
      av_Avatars[free_row].in_use = 0;
      RandomSeed(static_cast<uint32_t>(start * 977 + 3));
      Avatar* got = av_AllocAvatar();
      ASSERT_EQ(got, &av_Avatars[free_row]) << free_row << " " << start;
      EXPECT_EQ(got->in_use, 1);
      EXPECT_FLOAT_EQ(got->desires[4][1], got->desires[4][0] * 0.001f) << "decay from the gain";
    }
  }
  // The last pass took row 28, the only free one, so the table is already full here.
  EXPECT_EQ(av_AllocAvatar(), nullptr) << "all 32 in use";
  PlayerRecord p{};
  EXPECT_EQ(ai_TakeAvatar(&p), 0);
}

TEST_F(AvatarTest, APersonCreatedAsKind16TakesAPersonality) {
  uint16_t s = gm_CreatePlayer(16, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord& p = gm_Players[s];
  EXPECT_EQ(p.Kind, 3);
  const Avatar* a = nullptr;
  // The person keeps the row's id, not its index, so the row has to be searched for.
  for (const Avatar& r : av_Avatars)
    if (r.id == p.Avatar) a = &r;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->in_use, 1);
  EXPECT_STREQ(p.FirstName, a->first);
  EXPECT_EQ(p.Beruf, a->beruf);
  EXPECT_EQ(ai_Gain(&p, AI_GELD), a->desires[AI_GELD][0]);
  EXPECT_EQ(ai_Value(&p, AI_GELD), 903.0f);
  EXPECT_EQ(strncmp(p.Model, a->model, 23), 0);
}

TEST_F(AvatarTest, TheSectionRestoresTheInUsePattern) {
  for (int k = 0; k < AV_COUNT; ++k) av_Avatars[k].in_use = (k % 3 == 0);
  std::string bytes = Save();
  // A 4-byte count, then 5 bytes for each of the 32 rows, free ones included: a 4-byte id and the
  // in-use byte.
  ASSERT_EQ(bytes.size(), 4u + 32u * 5u);
  av_ResetAvatars();
  ASSERT_EQ(Load(bytes), 1);
  for (int k = 0; k < AV_COUNT; ++k) EXPECT_EQ(av_Avatars[k].in_use, k % 3 == 0) << k;

  // A section of two records, one of them unknown: the rows it does not list
  // become free.
  for (Avatar& a : av_Avatars) a.in_use = 1;
  // The records start at offsets 4 and 9, with their in-use bytes at 8 and 13.
  std::string two(4 + 2 * 5, '\0');
  int32_t count = 2, unknown = 0x5A5A5A5A;
  memcpy(two.data(), &count, 4);
  memcpy(two.data() + 4, &av_Avatars[5].id, 4);
  two[8] = 1;
  memcpy(two.data() + 9, &unknown, 4);
  two[13] = 1;
  ASSERT_EQ(Load(two), 1);
  for (int k = 0; k < AV_COUNT; ++k) EXPECT_EQ(av_Avatars[k].in_use, k == 5) << k;

  // A count beyond the table, or a section cut short, fails and changes nothing.
  std::string big = bytes;
  count = 100000;
  memcpy(big.data(), &count, 4);
  EXPECT_EQ(Load(big), 0);
  // 50 bytes hold the count, nine whole records and one byte of the tenth, while the count still
  // promises 32.
  EXPECT_EQ(Load(bytes.substr(0, 50)), 0);
  // Row 5 alone is still in use from the load before; a partly applied section would have set row
  // 0 as well.
  for (int k = 0; k < AV_COUNT; ++k) EXPECT_EQ(av_Avatars[k].in_use, k == 5) << k;
}

}  // namespace
