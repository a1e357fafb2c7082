// Savegames: the stream round trip, the replacement of the old file, the
// world-only variant, the header with its thumbnail, the version gates of
// older files, broken files, and the world transfer through the command
// layer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdlib>
#include <string>
#include <vector>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_hash.h"
#include "gm_market.h"
#include "gs.h"
#include "he_fio.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_stadt.h"
#include "ls.h"
#include "ls_world.h"
#include "mem.h"
#include "model_fixture.h"
#include "test_util.h"
#include "txt.h"
#include "sv_view.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {

class SaveTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
    cm_Reset();
    ls_ResetSections();
    lsw::InstallStandIns();
    lsw::s_commits = 0;
    ls_Session = {GM_NO_SLOT, 1, 0, {}, 0};
    ls_Held = {0, {}, 17};
    he_NextId = 5000;
    gs_StraftatCounter = 1000123;
    memset(menu_Thumbnail, 0, sizeof menu_Thumbnail);
    world = lsw::BuildWorld();
  }
  void TearDown() override {
    vfs_Close(0);
    ls_ResetSections();
    cm_Reset();
    ModelTest::TearDown();
  }
  // The uncompressed stream of the running game.
  std::string Stream(int flags) {
    std::string name = "stream" + std::to_string(n_streams++) + ".sav";
    t_vfs_file* f = vfs_Tfopen(name.c_str(), "wbn", vfs_root);
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    EXPECT_EQ(ls_WriteGame(f, flags), 1) << err_LastMessage();
    vfs_fclose(f);
    return ReadFile(root / name);
  }
  // Loads bytes (plain or gzip) from memory, as a received world is read.
  int LoadBytes(const std::string& bytes) {
    std::string copy = bytes.empty() ? std::string(1, '\0') : bytes;
    t_vfs_file* f = vfs_OpenMemory(copy.data(), static_cast<uint32_t>(bytes.empty() ? 1 : copy.size()), "rb");
    if (!f) return -1;
    int ok = ls_ReadGame(f, 0);
    vfs_fclose(f);
    return ok;
  }
  TempDir root;
  lsw::World world;
  int n_streams = 0;
};

// Offsets of the stream for the current version.
enum { HDR_VERSION = 0, HDR_FLAGS = 4, HDR_NAME = 61, HDR_GEB = 86, HDR_THUMB = 126,
       HDR_DIFF = 57726, HDR_END = 57826, G_TOWN = HDR_END + 22, OBJ_COUNT = HDR_END + 75 };

int32_t I32(const std::string& s, size_t at) {
  int32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}
void SetI32(std::string& s, size_t at, int32_t v) { memcpy(s.data() + at, &v, 4); }

TEST_F(SaveTest, SaveLoadSaveGivesTheSameStreamAndTheSameModel) {
  std::string first = Stream(LS_FLAG_FULL);
  ASSERT_GT(first.size(), static_cast<size_t>(OBJ_COUNT));
  EXPECT_EQ(I32(first, HDR_VERSION), 0x10046);
  EXPECT_EQ(I32(first, OBJ_COUNT), gm_LiveObjekte) << "the count before the objects";

  ASSERT_EQ(LoadBytes(first), 1) << err_LastMessage();
  uint64_t loaded = lsw::ModelHash();
  std::string second = Stream(LS_FLAG_FULL);
  EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size();
  ASSERT_EQ(LoadBytes(second), 1) << err_LastMessage();
  EXPECT_EQ(lsw::ModelHash(), loaded);
  EXPECT_EQ(lsw::s_commits, 2 * LS_SEC_COUNT) << "every owner's section read and taken over";
}

TEST_F(SaveTest, SavegamesCompressedByTheGzipToolLoadToo) {
  // The tool stores the file name in its header; a second case is a stream
  // cut in two and compressed as two concatenated members.
  const std::string plain = Stream(LS_FLAG_FULL);
  ASSERT_EQ(LoadBytes(plain), 1) << err_LastMessage();
  const uint64_t saved = lsw::ModelHash();
  WriteFile(root / "whole.raw", plain);
  WriteFile(root / "half1.raw", plain.substr(0, plain.size() / 2));
  WriteFile(root / "half2.raw", plain.substr(plain.size() / 2));
  std::string cmd = "cd " + root.path +
                    " && gzip -c -6 whole.raw > tool.sav && gzip -c half1.raw > two.sav"
                    " && gzip -c half2.raw >> two.sav";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no gzip tool";
  for (const char* name : {"tool.sav", "two.sav"}) {
    SCOPED_TRACE(name);
    std::string gz = ReadFile(root / name);
    ASSERT_GT(gz.size(), 10u);
    EXPECT_NE(gz[3] & 8, 0) << "the tool's header names the file";
    gm_Now.round = 50;
    gm_Opinion[2][2] = 1;
    ASSERT_EQ(LoadBytes(gz), 1) << err_LastMessage();
    EXPECT_EQ(lsw::ModelHash(), saved);
  }
}

TEST_F(SaveTest, ALoadRebuildsLinksListsAndKeepsWhatIsNotStored) {
  const PlayerRecord owner = gm_Players[world.owner_slot];
  const int32_t home_id = world.home->GebID;
  gm_Markt[2].Goods[5].Trade[1] = 99;  // trade counters are not stored
  std::string s = Stream(LS_FLAG_FULL);
  gm_Markt[2].Goods[5].Trade[1] = 55;
  gm_Markt[2].Goods[5].Price = 1.0f;
  gm_Players[world.owner_slot].Wohnung = 0;
  // The id counters moved on after the save: the load puts back the saved ones.
  he_NextId = 1;
  gs_StraftatCounter = 1;
  ASSERT_EQ(LoadBytes(s), 1) << err_LastMessage();

  const PlayerRecord& p = gm_Players[world.owner_slot];
  EXPECT_EQ(+p.PlayerID, +owner.PlayerID);
  EXPECT_STREQ(p.FirstName, "Konrad");
  EXPECT_EQ(+p.Wappen, 1349);
  ASSERT_NE(gm_GetResidence(&p), nullptr);
  EXPECT_EQ(+gm_GetResidence(&p)->GebID, home_id);
  EXPECT_EQ(+gm_GetWorkplace(&p)->Arbeitstempo, 3);
  EXPECT_EQ(+gm_GetWorkplace(&p)->Weg, 5000) << "set after reading";
  EXPECT_EQ(+gm_GetWorkplace(&p)->Rauch, -1);
  EXPECT_EQ(+gm_Markt[2].Goods[5].Trade[1], 55) << "kept from before the load";
  EXPECT_FLOAT_EQ(+gm_Markt[2].Goods[5].Price, 12.75f + 2);
  EXPECT_EQ(gm_GetTownCoin(1), 469);

  // The chest's contents in the order of the file, the chest in the home.
  ObjektInst* chest = gm_GetObjektById(world.chest_id);
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(+gm_GetObjektGebaeude(chest)->GebID, home_id);
  ObjektInst* a = gm_FirstChild(chest);
  ASSERT_NE(a, nullptr);
  ObjektInst* b = gm_NextObjekt(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(+a->ObjProt, 341);
  EXPECT_EQ(+a->Menge, 5);
  EXPECT_EQ(+b->ObjProt, 342);
  EXPECT_EQ(gm_NextObjekt(b), nullptr);
  EXPECT_EQ(+chest->Zustand, 80);
  EXPECT_EQ(gm_GetPlayerCash(&gm_Players[world.owner_slot]), 250);

  GebaeudeInst* garden = nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot == 30) garden = &lpGebaeudeINST[i];
  ASSERT_NE(garden, nullptr);
  const PlantRecord* pm = gm_GetPlantMap(garden);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(+pm[0].id, 77);
  EXPECT_EQ(+pm[0].v16, 12);
  EXPECT_EQ(+pm[0].stage, 1);
  EXPECT_EQ(+pm[1].stage, 255);

  EXPECT_EQ(gm_Opinion[700][3], -77);
  EXPECT_EQ(gm_OpinionMemory[39][0], 39);
  EXPECT_EQ(cm_IncomingCount(), 1);
  EXPECT_EQ(+cm_FirstIncoming()->Count, 11);
  EXPECT_EQ(cm_GetRequestState(4), CM_PENDING);
  EXPECT_EQ(cm_RequCount, 12);
  EXPECT_EQ(gs_StraftatCounter, 1000123);
  EXPECT_EQ(he_NextId, 5000);
  EXPECT_EQ(rd_BKSizeCount, 2);
  EXPECT_FLOAT_EQ(+rd_BKSizes[0].Max[0], 12.5f);
  EXPECT_EQ(ls_Judges[0], +gm_Players[3].PlayerID);
}

TEST_F(SaveTest, TheHeaderAndItsThumbnailReadBackAlone) {
  for (int y = 0; y < MENU_THUMB_H; ++y)
    for (int x = 0; x < MENU_THUMB_W; ++x)
      menu_Thumbnail[y][x] = static_cast<uint16_t>(x * 409 + y * 7919);
  std::vector<uint16_t> thumb(&menu_Thumbnail[0][0], &menu_Thumbnail[0][0] + 160 * 120);
  ls_Session.save_slot = 5;
  ASSERT_EQ(ls_SaveGame("Gamedata/saves/ORVEK_SAVEGAME_5.SAV", "Vor der Wahl", 1), 1)
      << err_LastMessage();
  std::string bytes = ReadFile(root / "Gamedata/saves/ORVEK_SAVEGAME_5.SAV");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x1F) << "a gzip stream";

  memset(menu_Thumbnail, 0, sizeof menu_Thumbnail);
  t_vfs_file* f = vfs_Tfopen("gamedata\\SAVES\\orvek_savegame_5.sav", "rb", vfs_root);
  ASSERT_NE(f, nullptr);
  ls_HeaderRec h;
  ASSERT_EQ(ls_ReadHeader(f, &h), 1);
  vfs_fclose(f);
  EXPECT_EQ(h.version, 0x10046u);
  EXPECT_EQ(h.flags, 1);
  EXPECT_STREQ(h.town, "Testburg");
  EXPECT_EQ(h.karten_pos[0], 310);
  EXPECT_EQ(h.max_player, 4);
  EXPECT_STREQ(h.name, "SCENARIO");
  EXPECT_EQ(h.wealth, 0);
  EXPECT_EQ(h.beruf, 0);
  EXPECT_EQ(h.slot, 5);
  EXPECT_EQ(h.gebaeude, -1) << "the town view";
  EXPECT_EQ(h.raum, -1);
  EXPECT_EQ(+h.time.round, 3);
  EXPECT_EQ(+h.time.minute, 30);
  EXPECT_STREQ(h.description, "Vor der Wahl");
  EXPECT_TRUE(std::equal(thumb.begin(), thumb.end(), &menu_Thumbnail[0][0]));
}

TEST_F(SaveTest, TheHeaderNamesTheLocalPlayer) {
  ls_Session.local_slot = world.owner_slot;
  std::string s = Stream(LS_FLAG_FULL);
  EXPECT_EQ(std::string(s.data() + HDR_NAME, 7), std::string("Konrad\0", 7));
  EXPECT_EQ(static_cast<uint8_t>(s[HDR_NAME + 16]), 51) << "profession code";
  ASSERT_EQ(LoadBytes(s), 1) << err_LastMessage();
  EXPECT_EQ(ls_Session.local_slot, world.owner_slot);
}

TEST_F(SaveTest, TheHeaderNamesTheBuildingAndRoomBeingShown) {
  const int32_t home = world.home->GebID, chest = world.chest_id;
  struct Case {
    int32_t geb, location, raum;
    int32_t want_geb, want_raum;
  } cases[] = {
      {-1, -1, -1, -1, -1},           // the town view
      {home, -1, chest, home, chest},  // an interior and its room
      {-1, chest, -1, home, -1},       // an object location inside a building
      {987654, -1, 987655, -1, -1},    // places that do not exist
  };
  for (const Case& c : cases) {
    sv_CurGebaeude = c.geb, sv_CurLocation = c.location, sv_CurRaum = c.raum;
    std::string s = Stream(LS_FLAG_WORLD);
    EXPECT_EQ(I32(s, HDR_GEB), c.want_geb);
    EXPECT_EQ(I32(s, HDR_GEB + 4), c.want_raum);
  }
  sv_CurGebaeude = sv_CurLocation = sv_CurRaum = -1;
}

TEST_F(SaveTest, AWorldFileEndsAfterTheSceneAndLoadsOnlyThat) {
  std::string full = Stream(LS_FLAG_FULL);
  std::string w = Stream(LS_FLAG_WORLD);
  EXPECT_EQ(static_cast<uint8_t>(w[HDR_FLAGS]), 2);
  // What follows the scene in a full file is missing here.
  EXPECT_LT(w.size() + 768 * 768 * 2, full.size());
  // The last word is the scene's.
  EXPECT_EQ(I32(w, w.size() - 4), 0x5EC70000 + LS_SEC_SCENE);

  gm_Opinion[1][2] = 111;
  lsw::s_commits = 0;
  ASSERT_EQ(LoadBytes(w), 1) << err_LastMessage();
  EXPECT_EQ(lsw::s_commits, 2) << "offices and scene";
  EXPECT_EQ(gm_Opinion[1][2], 111) << "no opinions in a world file";
  EXPECT_EQ(ls_Judges[0], -1);
  EXPECT_EQ(+gm_GetPlayerById(world.owner_id)->Slot, world.owner_slot);
}

TEST_F(SaveTest, AFailedSaveLeavesThePreviousSavegame) {
  const char* path = "Gamedata\\Saves\\Quicksave.SAV";
  ASSERT_EQ(ls_SaveGame(path, "Quicksave", 1), 1) << err_LastMessage();
  std::string before = ReadFile(root / "Gamedata/Saves/Quicksave.SAV");
  ASSERT_FALSE(before.empty());

  gm_Now.round = 9;
  ls_ResetSections();  // the owners' placeholders are back
  EXPECT_EQ(ls_SaveGame(path, "Quicksave", 1), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("Quicksave"), std::string::npos) << err_LastMessage();
  EXPECT_EQ(ReadFile(root / "Gamedata/Saves/Quicksave.SAV"), before);
  EXPECT_FALSE(std::filesystem::exists(root / "Gamedata/Saves/Quicksave.SAV.part"));

  // A second successful save replaces it.
  lsw::InstallStandIns();
  ASSERT_EQ(ls_SaveGame(path, "Quicksave", 1), 1);
  EXPECT_NE(ReadFile(root / "Gamedata/Saves/Quicksave.SAV"), before);
  ASSERT_EQ(ls_LoadGame(path, 1), 1) << err_LastMessage();
  EXPECT_EQ(+gm_Now.round, 9);
  EXPECT_STREQ(ls_Description, "Quicksave");
}

// Lowers this process's file-size limit for its lifetime; writes past it
// fail with EFBIG instead of raising SIGXFSZ.
struct FileSizeLimit {
  rlimit old{};
  void (*old_handler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
  }
};

TEST_F(SaveTest, ASaveWhoseFinalFlushFailsFailsAndKeepsThePreviousSavegame) {
  const char* path = "Gamedata\\Saves\\Quicksave.SAV";
  ASSERT_EQ(ls_SaveGame(path, "Quicksave", 1), 1) << err_LastMessage();
  const std::string before = ReadFile(root / "Gamedata/Saves/Quicksave.SAV");
  ASSERT_FALSE(before.empty());

  // The game moves on; its save is measured on another file first.
  gm_Now.round = 9;
  ASSERT_EQ(ls_SaveGame("Gamedata\\Saves\\Probe.SAV", "Quicksave", 1), 1) << err_LastMessage();
  const size_t full = ReadFile(root / "Gamedata/Saves/Probe.SAV").size();
  ASSERT_GT(full, 64u);
  {
    // One byte short: the compressor hands its buffers to the disk as they
    // fill, so every write before the close fits and only the close's final
    // flush (the last block and the gzip trailer) runs into the limit.
    FileSizeLimit limit(full - 1);
    EXPECT_EQ(ls_SaveGame(path, "Quicksave", 1), 0);
  }
  EXPECT_NE(std::string(err_LastMessage()).find("was not saved"), std::string::npos) << err_LastMessage();
  EXPECT_TRUE(ReadFile(root / "Gamedata/Saves/Quicksave.SAV") == before) << "byte for byte the previous save";
  EXPECT_FALSE(std::filesystem::exists(root / "Gamedata/Saves/Quicksave.SAV.part"));
  gm_Now.round = 1;
  ASSERT_EQ(ls_LoadGame(path, 1), 1) << err_LastMessage();
  EXPECT_EQ(+gm_Now.round, 3) << "the previous game";

  // Far short: a write in the middle fails the save the same way.
  gm_Now.round = 9;
  {
    FileSizeLimit limit(full / 3);
    EXPECT_EQ(ls_SaveGame(path, "Quicksave", 1), 0);
  }
  EXPECT_TRUE(ReadFile(root / "Gamedata/Saves/Quicksave.SAV") == before);
  EXPECT_FALSE(std::filesystem::exists(root / "Gamedata/Saves/Quicksave.SAV.part"));
}

TEST_F(SaveTest, WhatAKilledSaveLeftBehindGoesAtTheNextSave) {
  const char* path = "Gamedata\\Saves\\Quicksave.SAV";
  // A killed save leaves its temporary file, cut anywhere.
  WriteFile(root / "Gamedata/Saves/QUICKSAVE.SAV.part", std::string(5000, 'x'));
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
  ASSERT_EQ(ls_SaveGame(path, "Quicksave", 1), 1) << err_LastMessage();
  for (const auto& e : std::filesystem::directory_iterator(root / "Gamedata/Saves"))
    EXPECT_EQ(e.path().extension(), ".SAV") << e.path();
  ASSERT_EQ(ls_LoadGame(path, 1), 1) << err_LastMessage();
}

TEST_F(SaveTest, WhileAnOwnerIsNotBuiltNoLoadClaimsItsSection) {
  std::string s = Stream(LS_FLAG_FULL);
  uint64_t before = lsw::ModelHash();
  gm_Now.round = 40;
  before = lsw::ModelHash();
  ls_ResetSections();
  EXPECT_EQ(LoadBytes(s), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("offices"), std::string::npos) << err_LastMessage();
  EXPECT_EQ(lsw::ModelHash(), before);
}

// ------------------------------------------------------------- broken files

int g_objects = 0;  // objects in the stream of the broken-file table

struct Broken {
  const char* what;
  void (*mend)(std::string& s);
  const char* message;  // a part of the error text
};

TEST_F(SaveTest, BrokenSavegamesFailAndLeaveTheGameAsItWas) {
  // A world file: the same header and model sections, without the
  // megabytes of the command layer.
  const std::string good = Stream(LS_FLAG_WORLD);
  g_objects = gm_LiveObjekte;
  const Broken cases[] = {
      {"building owner outside the persons",
       [](std::string& s) {
         size_t owner = OBJ_COUNT + 4 + static_cast<size_t>(g_objects) * 51 + 4 + 37;
         s[owner] = '\x84', s[owner + 1] = '\x03';  // slot 900
       },
       "person slot 900"},
      {"empty", [](std::string& s) { s.clear(); }, "ends early"},
      {"cut in the header", [](std::string& s) { s.resize(HDR_THUMB + 100); }, "section header"},
      {"cut in the objects", [](std::string& s) { s.resize(OBJ_COUNT + 60); }, "section objects"},
      {"cut before the last byte", [](std::string& s) { s.pop_back(); }, "section town scene"},
      {"too old", [](std::string& s) { SetI32(s, 0, 0x10025); }, "version"},
      {"too new", [](std::string& s) { SetI32(s, 0, 0x10047); }, "version"},
      {"object count beyond the table", [](std::string& s) { SetI32(s, OBJ_COUNT, 20000); },
       "object count"},
      {"negative object count", [](std::string& s) { SetI32(s, OBJ_COUNT, -1); }, "object count"},
      {"town index", [](std::string& s) { s[G_TOWN] = 9; }, "town index"},
      {"difficulty", [](std::string& s) { SetI32(s, HDR_DIFF, 7); }, "difficulty"},
      {"object prototype outside the table",
       [](std::string& s) { s[OBJ_COUNT + 4] = '\xFF', s[OBJ_COUNT + 5] = '\x7F'; }, "prototype"},
      {"garbage", [](std::string& s) { s = std::string(5000, 'x'); }, "version"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.mend(bad);
    gm_Now.round = 7;
    uint64_t before = lsw::ModelHash();
    int commits = lsw::s_commits;
    EXPECT_EQ(LoadBytes(bad), 0);
    EXPECT_NE(std::string(err_LastMessage()).find(c.message), std::string::npos) << err_LastMessage();
    EXPECT_EQ(lsw::ModelHash(), before);
    EXPECT_EQ(lsw::s_commits, commits);
    EXPECT_EQ(vfs_open_files, 0);
  }
}

TEST_F(SaveTest, BrokenGzipFailsWithAClearError) {
  ASSERT_EQ(ls_SaveGame("a.sav", "x", 1), 1);
  std::string gz = ReadFile(root / "a.sav");
  ASSERT_GT(gz.size(), 100u);
  uint64_t before = lsw::ModelHash();
  for (size_t at : {size_t(20), gz.size() / 2, gz.size() - 6}) {
    SCOPED_TRACE(at);
    std::string bad = gz;
    for (size_t i = at; i < at + 4 && i < bad.size(); ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    EXPECT_EQ(LoadBytes(bad), 0);
    EXPECT_NE(std::string(err_LastMessage()), "");
    EXPECT_EQ(lsw::ModelHash(), before);
  }
  EXPECT_EQ(LoadBytes(gz.substr(0, gz.size() / 3)), 0);
  EXPECT_EQ(lsw::ModelHash(), before);
  // The same from a file of the data tree, which zlib's own reader decodes.
  std::string bad = gz;
  bad[gz.size() / 2] = static_cast<char>(bad[gz.size() / 2] ^ 0x5A);
  WriteFile(root / "bad.sav", bad);
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
  EXPECT_EQ(ls_LoadGame("bad.sav", 1), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("ls_LoadGame()"), std::string::npos) << err_LastMessage();
  EXPECT_EQ(lsw::ModelHash(), before);
  EXPECT_EQ(ls_LoadGame("missing.sav", 1), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("cannot open"), std::string::npos);
}

TEST_F(SaveTest, LinksThatPointNowhereAreRefused) {
  // A town owner who is no person, and objects holding each other.
  std::string s = Stream(LS_FLAG_FULL);
  uint64_t before = lsw::ModelHash();
  gm_StadtHerr = 123456;  // no such person
  std::string no_owner = Stream(LS_FLAG_FULL);
  gm_StadtHerr = world.owner_id;
  before = lsw::ModelHash();
  EXPECT_EQ(LoadBytes(no_owner), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("town owner"), std::string::npos);
  EXPECT_EQ(lsw::ModelHash(), before);

  ObjektInst* chest = gm_GetObjektById(world.chest_id);
  ObjektInst* inner = gm_FirstChild(chest);
  int32_t home = chest->HolderID;
  chest->HolderID = inner->ObjID;
  std::string cycle = Stream(LS_FLAG_FULL);
  chest->HolderID = home;
  before = lsw::ModelHash();
  EXPECT_EQ(LoadBytes(cycle), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("holds itself"), std::string::npos);
  EXPECT_EQ(lsw::ModelHash(), before);
  EXPECT_EQ(LoadBytes(s), 1) << err_LastMessage();
}

TEST_F(SaveTest, CommandChainsThatLoopOrShareARecordAreRefused) {
  // The free list and the execution queue run through the pool's Next
  // links. A free list that comes back to its own record, or an execution
  // queue that runs into the free list, is refused by the record met twice,
  // and the game stays as it was.
  const std::string orig = Stream(LS_FLAG_FULL);
  ASSERT_EQ(LoadBytes(orig), 1) << err_LastMessage();
  cm_QueueState q;
  cm_GetQueueState(&q);
  ASSERT_NE(q.free_head, 0u);
  const uint32_t first = q.free_head;  // links are index + 1
  const uint32_t second = cm_Pool[first - 1].Next;
  ASSERT_NE(second, 0u);
  struct Case {
    const char* what;
    bool loop;       // the second free record links back to the first
    uint32_t queue;  // else the execution queue starts at this record
    uint32_t twice;  // the record the message names
  };
  const Case cases[] = {{"the free list loops", true, 0, first - 1},
                        {"the execution queue runs into the free list", false, second, second - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t kept_next = cm_Pool[second - 1].Next;
    cm_QueueState changed = q;
    if (c.loop) cm_Pool[second - 1].Next = first;
    else changed.in_head = c.queue;
    cm_SetQueueState(&changed);
    const std::string bytes = Stream(LS_FLAG_FULL);
    cm_Pool[second - 1].Next = kept_next;
    cm_SetQueueState(&q);
    const uint64_t before = lsw::ModelHash();
    EXPECT_EQ(LoadBytes(bytes), 0);
    const std::string want = "meets record " + std::to_string(c.twice) + " twice";
    EXPECT_NE(std::string(err_LastMessage()).find(want), std::string::npos) << err_LastMessage();
    EXPECT_EQ(lsw::ModelHash(), before);
  }
  EXPECT_EQ(LoadBytes(orig), 1) << err_LastMessage();
}

// The command tables of the running game, with the queue's heads and counter.
uint64_t CommandHash() {
  gm_Hasher m;
  m.add(cm_Pool, sizeof cm_Pool);
  m.add(cm_OutRecords, sizeof cm_OutRecords);
  m.add(cm_RequestStates, sizeof cm_RequestStates);
  cm_QueueState q;
  cm_GetQueueState(&q);
  m.add(&q, sizeof q);
  m.add(&cm_RequCount, sizeof cm_RequCount);
  return m.h;
}

TEST_F(SaveTest, AFailedLoadLeavesTheCommandTablesAndTheNextLoadTakesItsOwn) {
  // The command tables of a file are read while the running game goes on
  // using its own; a file that fails in them or after them leaves those as
  // they were, and loads in a row each end with the tables of their file.
  cm_RequestStates[5] = cm_RequestState{CM_DONE, CM_RESULT_PLAYER, 5, 111};
  cm_OutRecords[9].Id = 44;
  cm_RequCount = 3;
  const std::string a = Stream(LS_FLAG_FULL);
  cm_RequestStates[5].Result = 222;
  cm_OutRecords[9].Id = 45;
  cm_RequCount = 4;
  const std::string b = Stream(LS_FLAG_FULL);
  cm_RequestStates[6].State = 7;
  const std::string bad_state = Stream(LS_FLAG_FULL);
  cm_RequestStates[6].State = CM_DONE;
  ASSERT_EQ(LoadBytes(a), 1) << err_LastMessage();
  EXPECT_EQ(cm_RequestStates[5].Result, 111);
  EXPECT_EQ(cm_OutRecords[9].Id, 44);
  EXPECT_EQ(cm_RequCount, 3);
  const uint64_t after_a = CommandHash();
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {{"a request state out of range", bad_state, "request state 6"},
                        {"cut after the command layer", b.substr(0, b.size() - 1), "section hotkeys"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadBytes(c.bytes), 0);
    EXPECT_NE(std::string(err_LastMessage()).find(c.message), std::string::npos) << err_LastMessage();
    EXPECT_EQ(CommandHash(), after_a);
    EXPECT_EQ(cm_RequestStates[5].Result, 111);
  }
  ASSERT_EQ(LoadBytes(b), 1) << err_LastMessage();
  EXPECT_EQ(cm_RequestStates[5].Result, 222);
  EXPECT_EQ(cm_OutRecords[9].Id, 45);
  EXPECT_EQ(cm_RequCount, 4);
  EXPECT_TRUE(Stream(LS_FLAG_FULL) == b) << "the live tables are the whole of the file's";
  ASSERT_EQ(LoadBytes(a), 1) << err_LastMessage();
  EXPECT_EQ(CommandHash(), after_a);
  EXPECT_TRUE(Stream(LS_FLAG_FULL) == a);
}

TEST_F(SaveTest, ObjectIdsFarApartOrGivenTwice) {
  // Ids as the game hands them out lie close together; a file may hold any.
  // Far-apart ids load with every holder link, an id given twice is refused
  // by its value, and a holder loop is found whatever the ids.
  struct Case {
    const char* what;
    bool spread, twice, loop;
  };
  const Case cases[] = {{"close ids given twice", false, true, false},
                        {"ids far apart", true, false, false},
                        {"ids far apart, one given twice", true, true, false},
                        {"ids far apart in a holder loop", true, false, true}};
  // Loaded once, so that the objects lie in the slots every load gives them.
  const std::string orig = Stream(LS_FLAG_FULL);
  ASSERT_EQ(LoadBytes(orig), 1) << err_LastMessage();
  ObjektInst* chest = gm_GetObjektById(world.chest_id);
  ASSERT_NE(chest, nullptr);
  ObjektInst* inner = gm_FirstChild(chest);
  ASSERT_NE(inner, nullptr);
  const int32_t inner_id = inner->ObjID;
  std::vector<ObjektInst*> live;
  for (int i = 0; i < GM_OBJ_INST; ++i)
    if (lpObjekteINST[i].ObjProt) live.push_back(&lpObjekteINST[i]);
  ASSERT_GE(live.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<int32_t, int32_t>> kept;  // ObjID, HolderID of each
    for (ObjektInst* o : live) kept.emplace_back(int32_t{o->ObjID}, int32_t{o->HolderID});
    auto spread = [&](int32_t id) {
      for (auto& k : kept)
        if (k.first == id) return c.spread ? id * 1000 + 7 : id;
      return id;  // a building or a person
    };
    for (ObjektInst* o : live) {
      ASSERT_LT(int32_t{o->ObjID}, 2000000);
      o->HolderID = spread(o->HolderID);
      o->ObjID = spread(o->ObjID);
    }
    if (c.twice) live.back()->ObjID = live.front()->ObjID;
    if (c.loop) chest->HolderID = spread(inner_id);
    const int32_t twice_id = live.front()->ObjID;
    const std::string bytes = Stream(LS_FLAG_FULL);
    for (size_t k = 0; k < live.size(); ++k) live[k]->ObjID = kept[k].first, live[k]->HolderID = kept[k].second;
    const uint64_t before = lsw::ModelHash();
    if (c.twice || c.loop) {
      EXPECT_EQ(LoadBytes(bytes), 0);
      const std::string want = c.loop ? "holds itself" : "ObjID " + std::to_string(twice_id) + " twice";
      EXPECT_NE(std::string(err_LastMessage()).find(want), std::string::npos) << err_LastMessage();
      EXPECT_EQ(lsw::ModelHash(), before);
      continue;
    }
    ASSERT_EQ(LoadBytes(bytes), 1) << err_LastMessage();
    ObjektInst* loaded = gm_GetObjektById(world.chest_id * 1000 + 7);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(gm_FirstChild(loaded), nullptr);
    EXPECT_EQ(int32_t{gm_FirstChild(loaded)->ObjID}, inner_id * 1000 + 7);
    // Every object hangs in its holder's list: as many as before.
    int listed = 0;
    for (int i = 0; i < GM_OBJ_INST; ++i)
      if (lpObjekteINST[i].ObjProt)
        for (ObjektInst* o = gm_FirstChild(&lpObjekteINST[i]); o; o = gm_ObjFromHandle(o->Next)) ++listed;
    int held_by_objects = 0;
    for (auto& k : kept)
      for (auto& h : kept) held_by_objects += k.second == h.first;
    EXPECT_EQ(listed, held_by_objects);
    // The world as it was, in the same slots, for the next case.
    ASSERT_EQ(LoadBytes(orig), 1) << err_LastMessage();
    ASSERT_EQ(gm_GetObjektById(world.chest_id), chest);
  }
}

}  // namespace

namespace {

// A text table that holds one label, as the text resources name the town
// selection's texts: the label of a text's first line ends in "+0".
struct OneText {
  int slot = TXT_MAX_TEXTS - 1;
  char label[TXT_LABEL_SIZE];
  const char* text;
  OneText(const char* l, const char* t) {
    memcpy(label, txt_Labels[slot], sizeof label);
    text = txt_Texts[slot];
    snprintf(txt_Labels[slot], TXT_LABEL_SIZE, "%s", l);
    txt_LabelsChanged();
    txt_Texts[slot] = t;
  }
  ~OneText() {
    memcpy(txt_Labels[slot], label, sizeof label);
    txt_LabelsChanged();
    txt_Texts[slot] = text;
  }
};

TEST_F(SaveTest, TheOwnTownTakesItsDisplayNameFromTheSelectionText) {
  const std::string s = Stream(LS_FLAG_FULL);
  {
    OneText t("_STADTAUSWAHL_TESTBURG_INFO+0", "Freie Reichsstadt Testburg");
    ASSERT_EQ(LoadBytes(s), 1) << err_LastMessage();
    EXPECT_STREQ(init_StadtRecords[0].DisplayName, "Freie Reichsstadt Testburg");
    char name[64];
    ASSERT_EQ(init_GetStadtName("Testburg", name, sizeof name), 1);
    EXPECT_STREQ(name, "Freie Reichsstadt Testburg") << "the city file's reader finds the same text";
  }
  // Without the text: the town's own name.
  ASSERT_EQ(LoadBytes(s), 1) << err_LastMessage();
  EXPECT_STREQ(init_StadtRecords[0].DisplayName, "Testburg");
}

}  // namespace

namespace {

// Actions of the types whose loaded records need mending, through the
// actions' own section: saved, read back and taken over.
TEST_F(SaveTest, LoadedActionsLoseWhatLivedOnlyInTheSavingSession) {
  ASSERT_EQ(he_Init(), 0);
  he_FreeAll();
  memset(Handlungen, 0, sizeof Handlungen);
  ObjektInst* cart = gm_CreateObjekt(world.home->GebID, 308, 1);
  ASSERT_NE(cart, nullptr);
  auto make = [](int i, int typ, int id) -> Handlung& {
    Handlung& h = Handlungen[i];
    memset(&h, 0, sizeof h);
    h.Typ = static_cast<uint8_t>(typ);
    h.Id = id;
    h.OwnerSlot = GM_NO_SLOT;
    h.OwnerId = -1;
    h.PendingRequest = -1;
    return h;
  };
  // A construction felling the site's trees: its builder script and the
  // builders it waits for ran in the saving session only.
  Handlung& bau = make(0, 13, 401);
  bau.State = 6;
  he_SetI32(bau.Data, 12, -77);  // no such building: nothing to rebuild
  he_SetI32(bau.Data, 16, 12);
  he_SetI32(bau.Data, 36, 3);
  Handlung& later = make(1, 13, 402);
  later.State = 7;
  he_SetI32(later.Data, 16, 13);
  he_SetI32(later.Data, 36, 2);
  Handlung& transport = make(2, 15, 403);
  transport.Target = cart->ObjID;
  Handlung& sense = make(3, 120, 404);
  he_SetI32(sense.Data, 28, 0x1234);
  he_SetI32(sense.Data, 32, 0x5678);
  he_SetI32(sense.Data, 36, 99);
  Handlung& effect = make(4, 118, 405);
  he_SetI32(effect.Data, 4, 0x4242);
  he_SetI32(effect.Data, 8, 7);
  Handlungen_LAST = 4;
  he_Count = 5;

  static uint8_t buf[1 << 20];
  t_vfs_file* w = vfs_OpenMemory(buf, sizeof buf, "wn");
  ASSERT_EQ(he_SaveHandlungen(w), 1) << err_LastMessage();
  vfs_fclose(w);
  t_vfs_file* r = vfs_OpenMemory(buf, sizeof buf, "rn");
  ls_Version = LS_VERSION;
  ASSERT_EQ(he_LoadHandlungen(r), 1) << err_LastMessage();
  vfs_fclose(r);
  he_CommitHandlungen();

  EXPECT_EQ(he_GetI32(Handlungen[0].Data, 16), -1) << "no builder script";
  EXPECT_EQ(he_GetI32(Handlungen[0].Data, 36), 0) << "no builders waited for while felling";
  EXPECT_EQ(he_GetI32(Handlungen[1].Data, 16), -1);
  EXPECT_EQ(he_GetI32(Handlungen[1].Data, 36), 2) << "only the felling stage waits for builders";
  EXPECT_EQ(gm_GetI32(cart->Werte, 8), 403) << "the cart links back to its transport";
  EXPECT_EQ(he_GetI32(Handlungen[3].Data, 28), 0);
  EXPECT_EQ(he_GetI32(Handlungen[3].Data, 32), 0);
  EXPECT_EQ(he_GetI32(Handlungen[3].Data, 36), 99) << "the rest of the type data stays";
  EXPECT_EQ(he_GetI32(Handlungen[4].Data, 4), 0) << "the effect handle names nothing here";
  EXPECT_EQ(he_GetI32(Handlungen[4].Data, 8), 7);
  he_FreeAll();
  memset(Handlungen, 0, sizeof Handlungen);
}

}  // namespace
