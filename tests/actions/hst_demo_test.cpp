// The demo town's chronicle as a new game and a savegame load it: the text
// from the data tree, its first entries, and the savegame section with its
// refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gm.h"
#include "he_fio.h"
#include "he_session.h"
#include "hst.h"
#include "io.h"
#include "lc_stadt.h"
#include "ls_internal.h"
#include "model_fixture.h"
#include "txt.h"
#include "vfs.h"

namespace {

class DemoChronicleTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The data tree comes from the environment; without the variable the working directory is
    // used.
    const char* d = getenv("ORVEK_DATA");
    data_ = d ? d : ".";
    ASSERT_EQ(vfs_init(data_.c_str(), 1), 1);
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((data_ + "/orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    // The town table is global. The whole record is saved, since the next lines clear it and leave
    // only a name, which is what the chronicle is looked up by.
    saved_town_ = init_StadtRecords[0];
    memset(&init_StadtRecords[0], 0, sizeof init_StadtRecords[0]);
    strcpy(init_StadtRecords[0].Name, "Augsburg");
    gm_CurrentTown = 0;
    // As when the game data are opened: every chronicle is freed, and the
    // new game loads the town's own again.
    hst_FreeAll();
    // The mode is set before loading because hst_LoadTown itself switches it off when the town has
    // no chronicle.
    hst_Mode = HST_HISTORIC;
    ASSERT_EQ(hst_LoadTown(), 1);
  }
  void TearDown() override {
    // Taken down in the reverse order of the setup: the chronicle's labels are indexes into the
    // texts, so it goes before the texts, and the texts go before the file system.
    hst_Reset();
    hst_Mode = HST_OFF;
    init_StadtRecords[0] = saved_town_;
    txt_CloseText();
    vfs_Close(0);
    ModelTest::TearDown();
  }
  std::string data_;
  StadtRecord saved_town_{};
};

TEST_F(DemoChronicleTest, TheTownsChronicleShowsItsEntriesRoundByRound) {
  ASSERT_EQ(hst_FirstLabel, txt_GetLabelIndex("_CHRONIK_AUGSBURG+0"));
  // Each entry takes three labels in a row: date, text and command line. Eight entries therefore
  // run from the first label to the first plus 23.
  EXPECT_EQ(hst_LastLabel, hst_FirstLabel + 23) << "eight entries of three labels";
  EXPECT_EQ(hst_CurLabel, hst_FirstLabel);
  for (const HistorieGruppe& g : hst_Gruppen) {
    EXPECT_EQ(g.Active, 0);
    EXPECT_EQ(g.Slots[7].Id, -1);
    EXPECT_EQ(g.Slots[7].Keyword, HST_NO_KEYWORD);
  }
  char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
  // A round is the year minus 1400, and an entry is shown in the round after its date. Round 3
  // shows 1402 and passes over 1401.
  gm_Now.round = 3;
  ASSERT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_SHOW);
  EXPECT_STREQ(text, "Der Rat laesst die Mauer am Fluss ausbessern.") << "the entry of 1401 was too old";
  EXPECT_STREQ(date, "Augsburg, 12 Maerz 1402");
  // The next entry is of 1403, which is round 3 itself, so it has to wait until round 4.
  EXPECT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_WAIT);
  gm_Now.round = 4;
  ASSERT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_SHOW);
  EXPECT_STREQ(text, "Ein Hochwasser steht drei Tage in der Unterstadt.");
  EXPECT_STREQ(date, "Augsburg, Juni 1403");
  ASSERT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_SHOW) << "two entries of the same year";
  EXPECT_STREQ(text, "Die Kaufleute halten zum ersten Mal eine Messe vor dem Rathaus.");
  EXPECT_STREQ(date, "Augsburg, September 1403");
  EXPECT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_WAIT);
}

TEST_F(DemoChronicleTest, ATownWithoutAChronicleTurnsItOff) {
  strcpy(init_StadtRecords[0].Name, "Muenchen");
  // A missing chronicle is an ordinary case: the call succeeds, and the mode and the two labels
  // tell that there is nothing to show.
  EXPECT_EQ(hst_LoadTown(), 1) << "no failure of the session";
  EXPECT_EQ(hst_Mode, HST_OFF);
  EXPECT_EQ(hst_FirstLabel, -1);
  EXPECT_EQ(hst_CurLabel, -1);
  strcpy(init_StadtRecords[0].Name, "Augsburg");
}

// The section as bytes, written field by field.
struct Section {
  std::string b;
  void u8(int v) { b.push_back((char)v); }
  // Copies the four bytes as they lie in memory, so the numbers have the byte order of the machine
  // running the test.
  void i32(int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
  // Both cursors count from the chronicle's first label, so 3 means the second entry. The two last
  // arguments go into each group, which lets one bad value spoil the section.
  static Section Make(int mode, int32_t cur, int32_t comment, int active, int keyword) {
    Section s;
    s.u8(mode);
    s.i32(cur);
    s.i32(comment);
    // The date field is 16 bytes: ten characters and six zeros. The length is given because append
    // would otherwise stop at the first zero. With the mode and the two cursors the head comes to
    // 25 bytes.
    s.b.append("12.03.1402\0\0\0\0\0\0", 16);
    for (int g = 0; g < HST_GROUPS; ++g) {
      s.i32(active);
      for (int k = 0; k < HST_SLOTS; ++k) {
        s.i32(k == 0 ? 4711 : -1);
        // A slot takes five bytes, a four-byte id and a one-byte keyword. Only the first slot of a
        // group is filled; the others hold the marks of an empty one.
        s.u8(k == 0 ? keyword : HST_NO_KEYWORD);
      }
    }
    return s;
  }
};

TEST_F(DemoChronicleTest, TheSavegameSectionRoundTripsAndRefusesWhatDoesNotFitTheText) {
  gm_Now.round = 3;
  char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
  ASSERT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_SHOW);
  hst_ResetGroup(2);
  // Group 2 gets a slot unlike any default, so that finding it again after the load proves the
  // groups were really written and read.
  hst_Gruppen[2].Slots[4] = {123, 7, {0, 0, 0}};
  const int32_t cursor = hst_CurLabel;

  char buffer[512];
  t_vfs_file* f = vfs_OpenMemory(buffer, sizeof buffer, "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(hst_SaveHistorie(f), 1);
  EXPECT_EQ(vfs_ftell(f), HST_SAVE_BYTES);
  vfs_fclose(f);
  // Checks the hand-written layout against the real size. If the two drifted apart, the refusals
  // below could come from a wrong length instead of the value under test.
  EXPECT_EQ(Section::Make(HST_HISTORIC, 3, 0, 0, 0).b.size(), (size_t)HST_SAVE_BYTES);

  // The running game goes on after the save; the load must not touch it
  // before the commit.
  hst_Reset();
  // The state is wiped between save and load, so whatever stands there after the commit must come
  // from the buffer.
  hst_Mode = HST_OFF;
  f = vfs_OpenMemory(buffer, HST_SAVE_BYTES, "rb");
  ASSERT_EQ(hst_LoadHistorie(f), 1) << err_LastMessage();
  vfs_fclose(f);
  // hst_LoadHistorie only stages what it read. The running state changes in hst_CommitHistorie, so
  // a load that fails later leaves the game as it was.
  EXPECT_EQ(hst_Mode, HST_OFF);
  EXPECT_EQ(hst_CurLabel, -1);
  hst_CommitHistorie();
  EXPECT_EQ(hst_Mode, HST_HISTORIC);
  EXPECT_EQ(hst_CurLabel, cursor);
  EXPECT_STREQ(hst_CurDate, "12.03.1402");
  EXPECT_EQ(hst_Gruppen[2].Active, 1);
  EXPECT_EQ(hst_Gruppen[2].Slots[4].Id, 123);
  EXPECT_EQ(hst_Gruppen[2].Slots[4].Keyword, 7);
  EXPECT_EQ(hst_Gruppen[0].Active, 0);
  gm_Now.round = 4;
  ASSERT_EQ(hst_NextRealEntry(date, sizeof date, text, sizeof text), HST_SHOW);
  EXPECT_STREQ(text, "Ein Hochwasser steht drei Tage in der Unterstadt.") << "the loaded game goes on where it was";

  // Apart from the short one, each section has a single bad value. An entry starts at every third
  // label: 4 falls between two entries, -3 and 300 fit the step but lie outside, and 24 is just
  // behind the last label, 23.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a mode that does not exist", Section::Make(3, 3, 0, 1, 0).b},
      {"a cursor between two entries", Section::Make(HST_HISTORIC, 4, 0, 1, 0).b},
      {"a cursor before the text", Section::Make(HST_HISTORIC, -3, 0, 1, 0).b},
      {"a cursor past the text", Section::Make(HST_HISTORIC, 300, 0, 1, 0).b},
      {"a cursor behind the last entry while running", Section::Make(HST_HISTORIC, 24, 0, 1, 0).b},
      {"a comment cursor without comments", Section::Make(HST_HISTORIC, 3, 6, 1, 0).b},
      {"a group neither open nor closed", Section::Make(HST_HISTORIC, 3, 0, 2, 0).b},
      {"a keyword that does not exist", Section::Make(HST_HISTORIC, 3, 0, 1, 15).b},
      {"a short section", Section::Make(HST_HISTORIC, 3, 0, 1, 0).b.substr(0, 200)},
  };
  const int32_t running = hst_CurLabel;
  const int running_mode = hst_Mode;
  for (const Case& c : cases) {
    // The cases are const and vfs_OpenMemory gets a writable pointer, so each one is read from its
    // own copy.
    std::string copy = c.bytes;
    f = vfs_OpenMemory(copy.data(), (uint32_t)copy.size(), "rb");
    ASSERT_NE(f, nullptr);
    // Replaces the last message, so that the match below cannot be met by the message of the case
    // before.
    err_Message("");
    EXPECT_EQ(hst_LoadHistorie(f), 0) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), "hst_LoadHistorie()"), nullptr) << c.what;
    vfs_fclose(f);
    hst_CommitHistorie();  // nothing staged: nothing changes
    EXPECT_EQ(hst_CurLabel, running) << c.what;
    EXPECT_EQ(hst_Mode, running_mode) << c.what;
  }
  // A finished chronicle may stand one entry behind its last.
  std::string done = Section::Make(HST_OFF, 24, 0, 1, 0).b;
  f = vfs_OpenMemory(done.data(), (uint32_t)done.size(), "rb");
  EXPECT_EQ(hst_LoadHistorie(f), 1) << err_LastMessage();
  vfs_fclose(f);
  hst_CommitHistorie();
  EXPECT_EQ(hst_CurLabel, hst_FirstLabel + 24);
  EXPECT_EQ(hst_Gruppen[3].Slots[0].Id, 4711);
}

// A savegame is read before its town becomes the running game's: a program
// that has just started holds no town at all. The chronicle is looked up in
// the file's own town, never in the running game's.
TEST_F(DemoChronicleTest, AGameLoadedBeforeItsTownIsOpenKeepsItsChronicle) {
  // The same bytes serve all three cases. Only the town names differ, so a different result can
  // only come from the choice of the town.
  const std::string bytes = Section::Make(HST_HISTORIC, 3, 0, 0, 0).b;
  struct Case {
    const char* what;
    const char* running;  // the running game's town
    const char* file;     // the town of the file being read
    int mode;
    int32_t cursor;  // from the first label, -1 none
  } cases[] = {
      {"a program without a town loads an Augsburg game", "", "Augsburg", HST_HISTORIC, 3},
      {"an Augsburg game loads a Muenchen game", "Augsburg", "Muenchen", HST_OFF, -1},
      {"no town named by the reader: the running game's", "Augsburg", "", HST_HISTORIC, 3},
  };
  // Taken before the loop resets the chronicle. The expected cursors are counted from it: a stored
  // 3 becomes first + 3.
  const int32_t first = hst_FirstLabel;
  ASSERT_GE(first, 0);
  for (const Case& c : cases) {
    strcpy(init_StadtRecords[0].Name, c.running);
    // The name of the file's town goes before the running game's; only when it is empty does the
    // running name count. For Muenchen the load succeeds, but the stored mode and cursor give way
    // to no chronicle.
    snprintf(ls_ReadTown, sizeof ls_ReadTown, "%s", c.file);
    hst_Reset();
    hst_Mode = HST_OFF;
    std::string copy = bytes;
    t_vfs_file* f = vfs_OpenMemory(copy.data(), (uint32_t)copy.size(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(hst_LoadHistorie(f), 1) << c.what << ": " << err_LastMessage();
    vfs_fclose(f);
    hst_CommitHistorie();
    EXPECT_EQ(hst_Mode, c.mode) << c.what;
    EXPECT_EQ(hst_CurLabel, c.cursor < 0 ? -1 : first + c.cursor) << c.what;
  }
  // TearDown does not touch this global, so it is emptied here. Otherwise later loads would look
  // for the last case's town.
  ls_ReadTown[0] = 0;
  strcpy(init_StadtRecords[0].Name, "Augsburg");
}

}  // namespace
