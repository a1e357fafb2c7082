// Savegames of older versions, written here field by field with the fields
// each version had, read with the defaults of the fields they lack.
#include <gtest/gtest.h>

#include <string>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "gs.h"
#include "he_pool.h"
#include "lc_stadt.h"
#include "ls.h"
#include "ls_world.h"
#include "model_fixture.h"
#include "test_util.h"
#include "vfs.h"

namespace {

// Builds the file image in memory by appending raw values in the machine's byte order, with no
// padding between them. The order and width of the calls are therefore the file format itself: one
// field too many or too few shifts everything after it.
struct Out {
  std::string s;
  void put(const void* p, size_t n) { s.append(static_cast<const char*>(p), n); }
  void zeros(size_t n) { s.append(n, '\0'); }
  void i32(int32_t v) { put(&v, 4); }
  void u16(int v) {
    uint16_t w = static_cast<uint16_t>(v);
    put(&w, 2);
  }
  void u8(int v) { s.push_back(static_cast<char>(v)); }
  void f32(float v) { put(&v, 4); }
  // A text field always takes n bytes and ends in at least one zero: "Altstadt" in 32 bytes is 8
  // letters and 24 zeros. Longer text is cut to n - 1 characters.
  void text(const char* t, size_t n) {
    std::string b(n, '\0');
    memcpy(b.data(), t, std::min(strlen(t), n - 1));
    s += b;
  }
  // The same word that load_marker checks. As each section has its own word, a reader that is out
  // of step or takes sections in the wrong order fails here.
  void marker(int sec) { i32(0x5EC70000 + sec); }
};

// Opinions of 256 persons up to 0x10039, 512 above it, 768 from 0x10042.
int Persons(uint32_t v) { return v >= 0x10042 ? 768 : v > 0x10039 ? 512 : 256; }

// All three lie below 9000, the next EntityId written to the file.
enum { OWNER_ID = 5000, SHOP_ID = 6000, CHEST_ID = 7000 };

// A game of one person with a shop holding a chest, as a file of version v.
std::string OldGame(uint32_t v) {
  Out o;
  // Header.
  o.i32(static_cast<int32_t>(v));
  o.u8(1);
  o.text("Altstadt", 32);
  o.i32(11);
  o.i32(22);
  o.u8(3);
  // The tests mix >= and >, and the difference counts: version 0x10033 has this byte, but not the
  // eight numbers further down, which start one version later.
  if (v >= 0x10033) o.u8(1);
  GameTime t = {4, 10, 15, 0};
  if (v > 0x10027) {
    o.put(&t, 14);
    o.text("Ulrich", 16);
    o.u8(51), o.u8(0), o.u8(2);
    o.i32(1234);
    o.u8(0), o.u8(1);
  }
  if (v >= 0x1002B) o.i32(SHOP_ID), o.i32(-1);
  if (v > 0x10033)
    for (int i = 0; i < 8; ++i) o.i32(i);
  if (v > 0x10027) o.zeros(LS_THUMB_BYTES);
  if (v >= 0x10038) o.i32(4);
  if (v >= 0x10039) o.text("Alter Stand", 96);
  // Globals.
  o.i32(9000);  // next EntityId
  o.i32(300);   // next HandlungId
  o.put(&t, 14);
  o.u8(0);
  o.i32(OWNER_ID);
  o.i32(3), o.i32(1), o.i32(1);
  o.i32(0);
  o.zeros(24);
  if (v > 0x1002F) o.i32(40);
  if (v >= 0x1003D) o.i32(1000077);
  // Objects: a chest in the shop.
  o.i32(1);
  // The chest names the shop as its container before the shop's own record appears in the file, so
  // the link can be followed only after the buildings are read.
  o.u16(42), o.i32(CHEST_ID), o.i32(SHOP_ID), o.i32(OWNER_ID), o.i32(1), o.u8(70), o.u8(0);
  o.zeros(31);
  // Buildings: one smithy whose work pace is 7.
  o.i32(1);
  o.u8(41), o.i32(SHOP_ID), o.text("Alte Schmiede", 32), o.u16(0), o.u16(0), o.u16(18);
  o.i32(0), o.u8(0), o.u8(0), o.i32(0), o.i32(500), o.i32(2), o.i32(7), o.i32(1);
  if (v > 0x10027) o.f32(1.5f);
  // A reader that failed to skip this word would take its low half, 0xF00D, as the flags instead
  // of 0x40.
  if (v < 0x10032) o.i32(0x0BADF00D);  // read and dropped
  o.u16(0x40), o.u8(90);
  o.zeros(48);
  if (v >= 0x10043) o.zeros(16);
  o.i32(0);  // building-plot sizes
  // Families: the first one named, the others free.
  for (int d = 0; d < GM_DYNASTIES; ++d) {
    o.u16(d == 0 ? 1 : 0xFFFF);
    o.text(d == 0 ? "Hauser" : "", 16);
    // The twenty numbers run from 100 to 119, and files before 0x1002C leave out the second, so
    // 102 follows 100 directly. File order is not memory order: 101 ends up at offset 40, while
    // 100 and 102 go to offsets 20 and 28.
    for (int w = 0; w < 20; ++w)
      if (w != 1 || v >= 0x1002C) o.i32(d == 0 ? 100 + w : 0);
    o.zeros(14 + 4 + 16 + 12 + 4 + 4);
  }
  // Persons.
  o.u16(0);  // local slot
  o.i32(1);
  o.i32(-1), o.i32(-1);
  for (int i = 0; i < 8; ++i) o.i32(-1);
  o.u16(0);
  if (v >= 0x1003E) o.i32(77);
  o.u8(6), o.i32(OWNER_ID), o.u8(100), o.u8(0), o.u16(30), o.u8(1), o.u8(2);
  o.zeros(24);
  if (v >= 0x1003B) o.u16(0), o.i32(0);
  o.text("Ulrich", 16);
  if (v >= 0x10031) o.text("Hauser", 16);
  o.u16(1), o.i32(5), o.u8(1);
  for (int i = 0; i < 8; ++i) o.i32(-1);
  o.f32(0);
  o.zeros(5 + 168);
  o.u8(51), o.u8(0), o.u8(0), o.zeros(3);
  // The shop is the workplace and 12 the Dienstzeit, both checked after loading.
  o.i32(SHOP_ID), o.i32(-1), o.i32(12), o.i32(-1), o.u8(0), o.i32(0);
  o.i32(9);  // action points granted: older files get 4 whatever they hold
  o.zeros(28 + 2 + 16 + 8 + 16);
  o.zeros(v >= 0x1002A ? 16 : 12);
  o.u8(0);
  o.i32(-1);
  o.text("", 24);
  if (v >= 0x10036) o.i32(-1), o.zeros(5);
  // Markets and towns.
  for (int m = 0; m < 9; ++m) {
    o.i32(1000 + m), o.i32(1000), o.i32(10), o.i32(1000);
    for (int e = 0; e < 62; ++e) {
      o.u16(e == 0 ? 468 : 0);
      // The numbers differ from field to field, so that the price of 8.5 is found only if the
      // seven fields before it were read at their right widths.
      o.i32(1), o.f32(2.0f), o.i32(3), o.f32(4.0f), o.f32(5.0f), o.i32(6), o.i32(7), o.f32(8.5f);
      o.u16(146), o.f32(9.0f);
    }
  }
  for (int s = 0; s < 9; ++s) {
    o.text(s == 0 ? "Altstadt" : "", 32);
    o.zeros(8 + 1 + 4 + 4);
    o.u16(s == 0 ? 468 : 0);
    o.zeros(8 + 1 + 1 + 80 + 80 + 2 + 16 + 16 + 4 + 11 + 12 + 144 + 8 + 208);
    // "KartenOffset": only files above 0x10036 hold it.
    if (v > 0x10036) o.i32(33), o.i32(44);
  }
  // The offices come before the scene from 0x10045 on and after it in earlier files.
  if (v >= 0x10045) o.marker(LS_SEC_OFFICES);
  o.marker(LS_SEC_SCENE);
  if (v < 0x10045) o.marker(LS_SEC_OFFICES);
  o.marker(LS_SEC_CRIMES);
  const int n = Persons(v);
  // The matrix is stored row by row for n persons only, 65536 bytes for 256 of them. The single 9
  // in row 1, column 2 shows up a reader that swaps rows and columns.
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) o.u8(a == 1 && b == 2 ? 9 : 1);
  if (v >= 0x10036)
    for (int a = 0; a < n * n; ++a) o.u8(2);
  o.marker(LS_SEC_SIMULATION);
  if (v >= 0x1002A) o.marker(LS_SEC_AVATARS);
  o.marker(LS_SEC_ACTIONS);
  o.marker(LS_SEC_CUTSCENES);
  o.marker(LS_SEC_CHRONICLE);
  // Command layer: empty queues, every record free.
  const int n_out = v >= 0x1003C ? 32768 : 8192;
  // Each record is followed by two links. The second chains the free records, 0 to 1, 1 to 2 and
  // so on, and -1 ends the chain.
  for (int i = 0; i < CM_POOL; ++i) {
    o.zeros(145);
    o.i32(-1);
    o.i32(i + 1 < CM_POOL ? i + 1 : -1);
  }
  o.i32(-1), o.i32(0);
  for (int i = 0; i < n_out; ++i) o.zeros(145), o.i32(-1), o.i32(-1);
  o.i32(-1);
  o.i32(3);
  for (int i = 0; i < n_out; ++i) {
    cm_RequestState st{CM_DONE, CM_RESULT_NONE, -1, 0};
    o.put(&st, 10);
  }
  o.i32(0), o.i32(0);
  o.i32(-1), o.i32(-1), o.i32(-1);
  if (v >= 0x1002E) o.marker(LS_SEC_WEATHER);
  o.marker(LS_SEC_FIGURES);
  o.marker(LS_SEC_MISSIONS);
  if (v >= 0x10029) o.marker(LS_SEC_HOTKEYS);
  return o.s;
}

// Runs the same test once for each file version. SetUp fills the live state with values the file
// does not hold, such as 5 and 6 in the opinion tables, so the checks can tell a loaded value, a
// default and an untouched one apart.
class VersionTest : public ModelTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    cm_Reset();
    lsw::InstallStandIns();
    ls_Held = {};
    he_NextId = 1;
    gs_StraftatCounter = 0;
    gm_Opt.difficulty = 0;
    memset(gm_Opinion, 5, sizeof gm_Opinion);
    memset(gm_OpinionMemory, 6, sizeof gm_OpinionMemory);
    memset(init_StadtRecords, 0, sizeof init_StadtRecords);
    // Stands for a value already in memory, which files without this field must leave alone.
    init_StadtRecords[0].KartenOffset[0] = -1;
  }
  void TearDown() override {
    vfs_Close(0);
    ls_ResetSections();
    cm_Reset();
    ModelTest::TearDown();
  }
  TempDir root;
};

TEST_P(VersionTest, OlderFilesGetTheDefaultsOfTheFieldsTheyLack) {
  const uint32_t v = GetParam();
  WriteFile(root / "old.sav", OldGame(v));
  ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
  ASSERT_EQ(ls_LoadGame("old.sav", 1), 1) << err_LastMessage();
  EXPECT_EQ(ls_Header.version, v);

  EXPECT_EQ(ls_Header.difficulty, v >= 0x10038 ? 4 : 2);
  EXPECT_EQ(gm_Opt.difficulty, v >= 0x10038 ? 4 : 2);
  EXPECT_STREQ(ls_Description, v >= 0x10039 ? "Alter Stand" : "Savegame");
  EXPECT_EQ(ls_Header.gebaeude, v >= 0x1002B ? SHOP_ID : -1);
  EXPECT_EQ(ls_Header.raum, -1);
  EXPECT_STREQ(ls_Header.name, v > 0x10027 ? "Ulrich" : "");
  EXPECT_EQ(gs_StraftatCounter, v >= 0x1003D ? 1000077 : 1000000) << "the live crime counter";
  EXPECT_EQ(he_NextId, 300) << "the live action counter";

  GebaeudeInst* g = gm_GetGebaeudeById(SHOP_ID);
  ASSERT_NE(g, nullptr);
  // The file holds 7, which is out of range, so loading replaces it with 2 in every version.
  EXPECT_EQ(+g->Arbeitstempo, 2) << "a work pace above 4";
  EXPECT_EQ(+g->Preisfaktor, v > 0x10027 ? 1.5f : 0.0f);
  EXPECT_EQ(+g->Flags, 0x40) << "the dropped word of older files is skipped";
  EXPECT_EQ(+g->Zustand, 90);
  if (v < 0x10043) {
    EXPECT_EQ(+g->Meister[0], 1u);
    EXPECT_EQ(+g->Meister[1], 0u);
    EXPECT_EQ(+g->Meister[3], 0xFFFFFFFFu);
  }
  ObjektInst* chest = gm_GetObjektById(CHEST_ID);
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(gm_GetObjektGebaeude(chest), g);

  PlayerRecord* p = gm_GetPlayerById(OWNER_ID);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(+p->APGranted, v >= 0x1003E ? 9 : 4);
  EXPECT_EQ(+p->v520, v >= 0x1003E ? 77 : -1);
  EXPECT_STREQ(p->FamilyName, v >= 0x10031 ? "Hauser" : "");
  // The person was written with 5, and the loaded value is 1342 + 5, on the same base that
  // BuildWorld uses.
  EXPECT_EQ(+p->Wappen, 1347);
  EXPECT_EQ(+p->Dienstzeit, 12);
  EXPECT_EQ(gm_GetWorkplace(p), g);
  EXPECT_EQ(gm_GetI32(&gm_Dynastien[0], 40), v >= 0x1002C ? 101 : 0);
  EXPECT_EQ(gm_GetI32(&gm_Dynastien[0], 20), 100);
  EXPECT_EQ(gm_GetI32(&gm_Dynastien[0], 28), 102);

  const int n = Persons(v);
  EXPECT_EQ(gm_Opinion[1][2], 9);
  EXPECT_EQ(gm_Opinion[n - 1][n - 1], 1);
  // With 768 persons stored there may be no row n left to look at, so the check is made only for
  // smaller files.
  if (n < GM_PLAYERS) {
    EXPECT_EQ(gm_Opinion[n][0], 5) << "outside the stored persons";
  }
  // Unlike the fields that get a fixed default, a missing memory table keeps what was there, the 6
  // from SetUp.
  EXPECT_EQ(gm_OpinionMemory[0][0], v >= 0x10036 ? 2 : 6);
  EXPECT_EQ(init_StadtRecords[0].KartenOffset[0], v > 0x10036 ? 33 : -1) << "kept in older files";
  EXPECT_EQ(gm_Markt[0].Goods[0].Price, 8.5f);
  EXPECT_EQ(cm_RequCount, 3);
}

// The versions fall on both sides of many of the limits in OldGame. 0x10026 lacks every optional
// field and 0x10046 has them all, while 0x10036 and 0x10037 differ only in KartenOffset. The
// person counts of 256, 512 and 768 all occur.
INSTANTIATE_TEST_SUITE_P(Versions, VersionTest,
                         ::testing::Values(0x10026u, 0x10030u, 0x10033u, 0x10036u, 0x10037u, 0x1003Au,
                                           0x10040u, 0x10046u));

}  // namespace
