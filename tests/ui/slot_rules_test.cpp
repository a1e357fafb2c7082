// The slot menus' files: the listing of a folder, the slot each savegame
// takes, and thumbnail files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dd.h"
#include "mem.h"
#include "menu_slots.h"
#include "test_util.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {

// Builds an entry from a bare name, with the path spelled as for a file in the saves folder; no
// such file has to exist for the slot rules to be tested.
FileListEntry SlotEntry(const char* name) {
  FileListEntry e{};
  snprintf(e.name, sizeof e.name, "%s", name);
  snprintf(e.path, sizeof e.path, "gamedata/saves/%s.SAV", name);
  return e;
}

// Empties the whole table; text and window are set to -1 after the reset because 0 would pass for
// an index.
void FreeSlots(SaveSlot s[MENU_SLOTS]) {
  for (int i = 0; i < MENU_SLOTS; ++i) {
    s[i] = SaveSlot{};
    s[i].text = s[i].window = -1;
  }
}

TEST(SlotRules, WhichSlotASavegameTakes) {
  SaveSlot slots[MENU_SLOTS];
  FreeSlots(slots);
  struct Case {
    const char* file;
    int header_slot;
    int expected;
  } cases[] = {
      {"autosave", 7, 0},            // the name decides, whatever the header says
      {"QuickSave", 3, 1},
      {"ORVEK_SAVEGAME_3", 3, 3},
      {"mine", 3, -1},               // slot 3 is taken: the first file keeps it
      {"other", 0, -1},              // 0 and 1 belong to the two names
      {"other", 1, -1},
      {"other", -1, -1},
      {"other", 16, -1},
      {"ORVEK_SAVEGAME_15", 15, 15},
      {"AUTOSAVE", 0, -1},           // a second autosave finds slot 0 taken
  };
  // The rows share one table and run in order: "mine" is refused only because an earlier row put
  // ORVEK_SAVEGAME_3 into slot 3, so moving a row can change what is expected.
  for (const Case& c : cases) {
    FileListEntry e = SlotEntry(c.file);
    EXPECT_EQ(menu_SaveSlotIndex(slots, c.header_slot, &e), c.expected) << c.file << " " << c.header_slot;
  }
  // The entry built in the loop is gone by now, so these read the slots' own copies. They also
  // show that the refused "AUTOSAVE" and "mine" did not replace the first holders.
  EXPECT_STREQ(slots[0].file.name, "autosave");
  EXPECT_STREQ(slots[3].file.name, "ORVEK_SAVEGAME_3");
  EXPECT_EQ(slots[3].number, 3);
}

class SlotFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    // TearDown closes the file system but not the memory manager, so a later test in the same
    // process finds it open.
    if (!m_IsOpen()) m_Open(48000);
  }
  // The tests call this after writing their files, so that the mounted folder already holds them.
  void Mount() { ASSERT_EQ(vfs_init(dir.path.c_str(), 1), 1); }
  void TearDown() override { vfs_Close(0); }
};

TEST_F(SlotFilesTest, ListingMatchesTheExtensionAndStopsAt32) {
  WriteFile(dir / "gamedata/saves/notes", "x");
  WriteFile(dir / "gamedata/saves/a.sav", "x");
  WriteFile(dir / "gamedata/saves/b.SAV.txt", "x");
  WriteFile(dir / "gamedata/saves/c.d.Sav", "x");
  // Forty files, f100 to f139, are more than the array of MENU_LIST_MAX entries can take, so the
  // count returned must be the limit.
  for (int i = 0; i < 40; ++i) WriteFile(dir / ("gamedata/many/f" + std::to_string(100 + i) + ".SAV"), "x");
  Mount();
  FileListEntry e[MENU_LIST_MAX];
  int n = menu_ListFiles("gamedata/saves", ".SAV", e);
  // Only a.sav and c.d.Sav count: case is ignored, "notes" has no extension and b.SAV.txt ends in
  // another one.
  ASSERT_EQ(n, 2);
  std::string names = std::string(e[0].name) + "," + e[1].name;
  // Either order is accepted; only the last extension is cut, so c.d.Sav becomes "c.d".
  EXPECT_TRUE(names == "a,c.d" || names == "c.d,a") << names;
  EXPECT_NE(std::string(e[0].path).find("gamedata/saves/"), std::string::npos) << e[0].path;
  EXPECT_EQ(menu_ListFiles("gamedata/many", ".SAV", e), MENU_LIST_MAX);
  EXPECT_EQ(menu_ListFiles("gamedata/none", ".SAV", e), 0) << "a missing folder lists nothing";
}

TEST_F(SlotFilesTest, ThumbnailFilesArePackedIntoTheDisplayFormat) {
  std::string rgb(MENU_THUMB_FILE_BYTES, '\0');
  for (int i = 0; i < MENU_THUMB_W; ++i) {  // the first row red, then green
    // Three bytes per pixel, red first: column 5 of the second row starts at 3 * (MENU_THUMB_W +
    // 5), and its green byte is one further.
    rgb[3 * i] = static_cast<char>(0xFF);
    rgb[3 * (MENU_THUMB_W + i) + 1] = static_cast<char>(0xFF);
  }
  WriteFile(dir / "gamedata/cities/standard.scr", rgb);
  // Exactly the red first row, with nothing after it.
  WriteFile(dir / "gamedata/cities/short.scr", rgb.substr(0, 3 * MENU_THUMB_W));
  Mount();
  memset(menu_Thumbnail, 0x55, sizeof menu_Thumbnail);
  EXPECT_EQ(menu_LoadThumbnail("gamedata/cities/missing.scr"), 0);
  EXPECT_EQ(menu_Thumbnail[0][0], 0x5555) << "a missing file changes nothing";
  ASSERT_EQ(menu_LoadThumbnail("gamedata/cities/standard.scr"), 1);
  EXPECT_EQ(menu_Thumbnail[0][5], static_cast<uint16_t>(dd_MakeColor(255, 0, 0)));
  EXPECT_EQ(menu_Thumbnail[1][159], static_cast<uint16_t>(dd_MakeColor(0, 255, 0)));
  EXPECT_EQ(menu_Thumbnail[119][0], static_cast<uint16_t>(dd_MakeColor(0, 0, 0)));
  ASSERT_EQ(menu_LoadThumbnail("gamedata/cities/short.scr"), 1);
  EXPECT_EQ(menu_Thumbnail[0][1], static_cast<uint16_t>(dd_MakeColor(255, 0, 0)));
  // The full picture loaded before left this pixel green, so black shows that the short load
  // overwrote it.
  EXPECT_EQ(menu_Thumbnail[1][1], static_cast<uint16_t>(dd_MakeColor(0, 0, 0))) << "what the file lacks is black";
}

}  // namespace
