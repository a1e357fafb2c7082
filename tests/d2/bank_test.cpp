// The graphics bank index and its cache.
#include "d2_test_util.h"

namespace {

class BankTest : public MemFixture {
 protected:
  void SetUp() override {
    MemFixture::SetUp();
    tb_Ticks = 100;
    d2_ResIndex = 0;
    d2_Budget = D2_BANK_BUDGET;
  }
  int Open(const std::vector<gfxw_Entry>& e) {
    std::filesystem::create_directories(dir / "gfx");
    if (!gfxw_WriteBank((dir / "gfx/b.gfx").c_str(), e)) return 0;
    return d2_OpenBankIndex((dir.path + "/").c_str(), "b.gfx");
  }
  TempDir dir;
};

TEST_F(BankTest, IndexLoadsAndEntriesLoadOnDemand) {
  ASSERT_EQ(Open({RawEntry("_A", 10), RawEntry("_B", 20, 0, 7), RawEntry("", 5), RawEntry("_b", 3)}), 1);
  EXPECT_EQ(d2_FileObjCount, 4);
  EXPECT_EQ(d2_FindBank("_B"), 1);
  EXPECT_EQ(d2_FindBank("_b"), 3);   // case counts
  EXPECT_EQ(d2_FindBank(""), -1);    // unused slots are skipped
  EXPECT_EQ(d2_FindBank("_C"), -1);
  EXPECT_EQ(d2_EntryData(1), nullptr);
  EXPECT_EQ(d2_BytesLoaded, 0);
  uint8_t* b = (uint8_t*)d2_GetBank(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[19], 7);
  EXPECT_EQ(d2_BytesLoaded, 20);
  EXPECT_EQ(d2_GetBank(1), b);   // loaded once
  EXPECT_EQ(d2_BytesLoaded, 20);
  // The caller's own copy does not touch the cache.
  uint8_t* copy = (uint8_t*)d2_LoadObj(0, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[9], 0x5A);
  m_free(copy);
  EXPECT_EQ(d2_EntryData(0), nullptr);
  // A second open while one is open fails.
  EXPECT_EQ(d2_OpenBankIndex((dir.path + "/").c_str(), "b.gfx"), 0);
}

TEST_F(BankTest, IndexCountLimitAndMissingFile) {
  std::vector<gfxw_Entry> e(2048, RawEntry("_X", 1));
  ASSERT_EQ(Open(e), 1);
  EXPECT_EQ(d2_FileObjCount, 2048);
  d2_CloseBankIndex();
  // 2049 entries: the count alone is refused.
  std::string f = ReadFile(dir / "gfx/b.gfx");
  int32_t n = 2049;
  memcpy(&f[0], &n, 4);
  WriteFile(dir / "gfx/big.gfx", f);
  EXPECT_EQ(d2_OpenBankIndex((dir.path + "/").c_str(), "big.gfx"), 0);
  EXPECT_STREQ(err_LastMessage(), "d2_Open:Too many Objects in GFX-File...");
  EXPECT_EQ(d2_OpenBankIndex((dir.path + "/").c_str(), "none.gfx"), 0);
  EXPECT_NE(strstr(err_LastMessage(), "Could not open graphicfile:"), nullptr);
  // An index cut short.
  WriteFile(dir / "gfx/cut.gfx", f.substr(0, 4 + 84 * 3));
  n = 4;
  std::string g = f.substr(0, 4 + 84 * 3);
  memcpy(&g[0], &n, 4);
  WriteFile(dir / "gfx/cut.gfx", g);
  EXPECT_EQ(d2_OpenBankIndex((dir.path + "/").c_str(), "cut.gfx"), 0);
  EXPECT_EQ(d2_FileObjs, nullptr);
}

TEST_F(BankTest, EntriesPastTheirFileAreRejected) {
  ASSERT_EQ(Open({RawEntry("_A", 16), RawEntry("_B", 16), RawEntry("_C", 16), RawEntry("_D", 16)}), 1);
  std::string path = dir / "gfx/b.gfx";
  long file = (long)std::filesystem::file_size(path);
  struct Case {
    int entry;
    int32_t offset, size;
  } cases[] = {{0, (int32_t)file - 8, 16}, {1, (int32_t)file + 100, 4}, {2, 4, -5}, {3, -40, 16}};
  for (auto& c : cases) {
    d2_FileObjs[c.entry].offset = c.offset;
    d2_FileObjs[c.entry].size = c.size;
  }
  // A size near the largest int must not wrap the check either.
  d2_FileObjs[0].size = 0x7FFFFFF0;
  for (auto& c : cases) {
    err_Message("");
    EXPECT_EQ(d2_GetBank(c.entry), nullptr) << c.entry;
    EXPECT_EQ(d2_LoadObj(c.entry, nullptr), nullptr) << c.entry;
    if (c.size > 0) {
      EXPECT_NE(strstr(err_LastMessage(), "lies past the end"), nullptr) << err_LastMessage();
    }
  }
  EXPECT_EQ(d2_BytesLoaded, 0);
}

TEST_F(BankTest, BudgetUnloadsLeastRecentUnreferencedEntries) {
  enum { MB3 = 3000000 };
  // 0 never unloads, 1 is pinned, 2 referenced, 3 and 4 plain.
  ASSERT_EQ(Open({RawEntry("_0", MB3), RawEntry("_P", 10, D2_ENTRY_PINNED), RawEntry("_R", MB3),
                  RawEntry("_X", MB3), RawEntry("_Y", MB3), RawEntry("_Z", MB3)}),
            1);
  ASSERT_NE(d2_GetBank(0), nullptr);
  ASSERT_NE(d2_GetBank(1), nullptr);
  tb_Ticks = 101;
  ASSERT_NE(d2_GetBank(2), nullptr);
  d2_AddRefcount(2);
  ASSERT_NE(d2_GetBank(3), nullptr);
  tb_Ticks = 102;
  d2_AddRefcount(3);
  d2_SubRefcount(3);   // last used at 102, no reference
  EXPECT_EQ(d2_BytesLoaded, 3 * MB3 + 10);
  // Loading _Y passes the budget: _X (unreferenced, tick 102 < 103) goes.
  tb_Ticks = 103;
  ASSERT_NE(d2_GetBank(4), nullptr);
  EXPECT_EQ(d2_EntryData(3), nullptr);
  EXPECT_NE(d2_EntryData(0), nullptr);
  EXPECT_NE(d2_EntryData(1), nullptr);
  EXPECT_NE(d2_EntryData(2), nullptr);
  EXPECT_EQ(d2_BytesLoaded, 3 * MB3 + 10);
  // _Y was loaded but never referenced (tick 0): it goes before _Z loads;
  // then nothing more can go, and the load passes the budget.
  ASSERT_NE(d2_GetBank(5), nullptr);
  EXPECT_EQ(d2_EntryData(4), nullptr);
  d2_AddRefcount(5);
  ASSERT_NE(d2_GetBank(3), nullptr);
  EXPECT_GT(d2_BytesLoaded, D2_BANK_BUDGET);
  EXPECT_NE(d2_EntryData(0), nullptr);
  EXPECT_NE(d2_EntryData(1), nullptr);
  EXPECT_NE(d2_EntryData(2), nullptr);
  EXPECT_NE(d2_EntryData(5), nullptr);
  // Reloaded on the next request after an unload.
  d2_SubRefcount(5);
  tb_Ticks = 200;
  EXPECT_EQ(d2_UnloadLeastRecent(), 1);
  EXPECT_EQ(d2_EntryData(3), nullptr);
  EXPECT_NE(d2_GetBank(3), nullptr);
}

TEST_F(BankTest, UnloadOrderAndTicks) {
  ASSERT_EQ(Open({RawEntry("_0", 4), RawEntry("_A", 4), RawEntry("_B", 4), RawEntry("_C", 4)}), 1);
  for (int i = 0; i < 4; i++) ASSERT_NE(d2_GetBank(i), nullptr);
  tb_Ticks = 50;
  for (int i : {3, 2}) {
    d2_AddRefcount(i);
    d2_SubRefcount(i);
  }
  tb_Ticks = 60;
  d2_AddRefcount(1);
  d2_SubRefcount(1);
  // Taken in this very tick: not below the current tick, so not unloaded.
  EXPECT_EQ(d2_UnloadLeastRecent(), 1);
  EXPECT_EQ(d2_EntryData(2), nullptr);   // equal ticks: the lower index first
  EXPECT_EQ(d2_UnloadLeastRecent(), 1);
  EXPECT_EQ(d2_EntryData(3), nullptr);
  EXPECT_EQ(d2_UnloadLeastRecent(), 0);  // entry 1 was used in this tick, entry 0 never goes
  EXPECT_NE(d2_EntryData(1), nullptr);
  tb_Ticks = 61;
  EXPECT_EQ(d2_UnloadLeastRecent(), 1);
  EXPECT_EQ(d2_EntryData(1), nullptr);
  EXPECT_EQ(d2_UnloadLeastRecent(), 0);
  EXPECT_NE(d2_EntryData(0), nullptr);
  EXPECT_EQ(d2_BytesLoaded, 4);
}

TEST_F(BankTest, RefcountsAndSubEntries) {
  gfxw_Entry sub;
  sub.name = "_ICON_2";
  sub.type = D2_TYPE_CLICK_ICONS;
  sub.parent = 1;
  gfxw_Entry bad = sub;
  bad.name = "_ORPHAN";
  bad.parent = 7;
  gfxw_Entry icons = RawEntry("_ICONS", 8);
  icons.type = D2_TYPE_RAW_SIZED;
  ASSERT_EQ(Open({RawEntry("_0", 4), icons, sub, sub, bad}), 1);
  // Type 17 parent is fine for the lookup; the sub-entries stand for shapes 1 and 2.
  void* d = nullptr;
  int used = -1;
  EXPECT_EQ(d2_GetBankEx(3, &d, &used), 1);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(d, d2_EntryData(1));
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(d2_CurrentShape, 2);
  EXPECT_EQ(d2_GetBank(2), d);
  EXPECT_EQ(d2_CurrentShape, 1);
  EXPECT_EQ(d2_BytesLoaded, 8);   // the parent, once
  d2_GetBank(0);
  EXPECT_EQ(d2_CurrentShape, 0);
  d2_AddRefcount(2);
  d2_AddRefcount(3);
  EXPECT_EQ(d2_FileObjs[1].refcount, 2);
  EXPECT_EQ(d2_FileObjs[2].refcount, 0);
  d2_SubRefcount(2);
  d2_SubRefcount(3);
  EXPECT_EQ(d2_FileObjs[1].refcount, 0);
  err_Message("");
  d2_SubRefcount(1);
  EXPECT_STREQ(err_LastMessage(), "d2_SubRefcount: invalid refcount!");
  EXPECT_EQ(d2_FileObjs[1].refcount, 0);
  // A sub-entry whose parent lies outside the index gives nothing.
  EXPECT_EQ(d2_GetBank(4), nullptr);
}

TEST_F(BankTest, ResolutionVariants) {
  std::vector<gfxw_Entry> e = {RawEntry("_0", 4), RawEntry("_BG", 4, D2_ENTRY_VARIANTS, 1),
                               RawEntry("_BG1", 4, 0, 2), RawEntry("_BG2", 4, 0, 3)};
  ASSERT_EQ(Open(e), 1);
  for (int res : {0, 1, 2}) {
    d2_ResIndex = res;
    int used = -1;
    void* d = nullptr;
    d2_GetBankEx(1, &d, &used);
    EXPECT_EQ(used, 1 + res);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(((uint8_t*)d)[0], 1 + res);
  }
  // A reference on the entry also holds the variant that is drawn.
  d2_ResIndex = 1;
  tb_Ticks = 5;
  d2_AddRefcount(1);
  tb_Ticks = 6;
  for (int i = 0; i < 4; i++) d2_UnloadLeastRecent();
  EXPECT_NE(d2_EntryData(2), nullptr);
  d2_SubRefcount(1);
  EXPECT_EQ(d2_UnloadLeastRecent(), 1);
  EXPECT_EQ(d2_UnloadLeastRecent(), 1);
  EXPECT_EQ(d2_EntryData(2), nullptr);
}

}  // namespace
