// The world transfer: blocks of 128 bytes through the command layer, looped
// back alone and relayed by the server to two machines on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "ls.h"
#include "ls_world.h"
#include "model_fixture.h"
#include "os.h"
#include "srv.h"
#include "test_util.h"
#include "vfs.h"

namespace {

// Each test starts with the demo tables, a file system rooted in its own temporary directory, a
// reset command layer and marker words in place of the owned sections, so a section travels as
// four bytes that its reader checks.
class TransferTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
    cm_Reset();
    ls_ResetSections();
    lsw::InstallStandIns();
  }
  // The file system is closed here because root is destroyed only after TearDown has run.
  void TearDown() override {
    vfs_Close(0);
    ls_ResetSections();
    cm_Reset();
    ModelTest::TearDown();
  }
  TempDir root;
};

TEST_F(TransferTest, AFileIsSentInWholeBlocksWithOneMoreThanItNeeds) {
  // 256 bytes: two blocks of data and a third of zeros.
  std::string bytes(256, '\0');
  // The values run from 1 to 255 and end with 0 at index 255, so no two bytes are alike and a
  // block put in the wrong place fails the comparison.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i + 1);
  WriteFile(root / "w256.dat", bytes);
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
  ASSERT_EQ(ls_SendGame("w256.dat"), 1) << err_LastMessage();
  // Ten steps bound the wait, so a stalled transfer fails the checks below instead of hanging the
  // test.
  for (int i = 0; i < 10 && cm_LoadBufPos < cm_LoadBufSize; ++i) ls_Step();
  ASSERT_NE(cm_LoadBuf, nullptr);
  // 256 / 128 gives 2 full blocks, and the extra one makes 3 * 128 = 384.
  EXPECT_EQ(cm_LoadBufSize, 384);
  EXPECT_EQ(cm_LoadBufPos, 384);
  EXPECT_EQ(memcmp(cm_LoadBuf, bytes.data(), 256), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cm_LoadBuf) + 256, 128), std::string(128, '\0'));
  // Not a world: refused, and the buffer is gone either way.
  EXPECT_EQ(ls_ReceiveGame(1000), 0);
  EXPECT_EQ(cm_LoadBuf, nullptr);
}

TEST_F(TransferTest, AWorldLoopedBackLoadsWithoutItsSceneWhenTheFlagsSaySo) {
  lsw::World w = lsw::BuildWorld();
  ASSERT_EQ(ls_SaveGame("gamedata/network/Spiel.SRV", "Spiel", 6), 1) << err_LastMessage();
  // The scene's reader must not be asked: it would fail.
  ls_Owned[LS_SEC_SCENE].load = [](t_vfs_file*) { return 0; };
  gm_Players[w.owner_slot].Kind = 6;
  uint64_t sent_persons = 0;
  for (auto& p : gm_Players) sent_persons += p.Slot != GM_NO_SLOT;
  ASSERT_EQ(ls_SendGame("gamedata/network/Spiel.SRV"), 1);
  // The clock moves after the save, so the round 3 expected below can come only from the received
  // file.
  gm_Now.round = 30;
  ASSERT_EQ(ls_ReceiveGame(5000), 1) << err_LastMessage();
  EXPECT_EQ(cm_LoadBuf, nullptr);
  // Unary plus makes a temporary value, so the macro binds its reference to that and not to the
  // record's field.
  EXPECT_EQ(+gm_Now.round, 3);
  EXPECT_EQ(static_cast<uint64_t>(gm_LivePlayers), sent_persons);
  EXPECT_EQ(+gm_Players[w.owner_slot].Kind, 5) << "the sender's player is another machine's here";
  // A full savegame is no world file.
  ASSERT_EQ(ls_SaveGame("full.sav", "x", 1), 1);
  ASSERT_EQ(ls_SendGame("full.sav"), 1);
  EXPECT_EQ(ls_ReceiveGame(5000), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("no world file"), std::string::npos);
}

TEST_F(TransferTest, AWorldSentOverTheServerLoadsIntoTheSameModelOnBothMachines) {
  srv_Options opt{};
  opt.port = -1;
  opt.players = 2;
  opt.loopback_only = 1;
  ASSERT_EQ(srv_StartThread(&opt), 1);
  int port = srv_Port();
  TempDir a, b;
  std::string cmd[2] = {
      std::string(LS_PEER) + " " + std::to_string(port) + " send " + a.path,
      std::string(LS_PEER) + " " + std::to_string(port) + " recv " + b.path,
  };
  FILE* p[2];
  // Both peers are started before any output is read. Reading the first to its end before starting
  // the second would leave the server, set up for two players, one short.
  for (int i = 0; i < 2; ++i) p[i] = popen(cmd[i].c_str(), "r");
  std::string out[2];
  int rc[2];
  for (int i = 0; i < 2; ++i) {
    char line[256];
    while (p[i] && fgets(line, sizeof line, p[i])) out[i] += line;
    // pclose waits for the peer to exit and gives its status; a peer that could not be started
    // counts as -1.
    rc[i] = p[i] ? pclose(p[i]) : -1;
  }
  srv_StopThread();
  EXPECT_EQ(rc[0], 0) << out[0];
  EXPECT_EQ(rc[1], 0) << out[1];
  ASSERT_NE(out[0].find("model "), std::string::npos) << out[0];
  EXPECT_EQ(out[0], out[1]);
  // Equal outputs alone would also be met by two empty models, so a count of zero persons is ruled
  // out.
  EXPECT_EQ(out[0].find("persons 0 "), std::string::npos);
}

TEST_F(TransferTest, AContinuedGameGivesNoIdOfTheSaveAgain) {
  lsw::World w = lsw::BuildWorld();
  // Set after BuildWorld, whose own objects have already drawn their ids from this counter.
  gm_NextId = 0x00300000;  // ids the server gave in the saved game
  ASSERT_EQ(ls_SaveGame("gamedata/network/Spiel.SAV", "Spiel", 5), 1) << err_LastMessage();
  ASSERT_EQ(ls_LoadGame("gamedata/network/Spiel.SAV", 1), 1) << err_LastMessage();
  ls_ResumeValues rv;
  ls_GetResumeValues(&rv);
  EXPECT_EQ(rv.next_ids[0], 0x00300000);
  EXPECT_EQ(rv.next_ids[4], 78) << "after the garden's plot 77";

  srv_Options opt{};
  opt.port = -1;
  opt.players = 1;
  opt.loopback_only = 1;
  memcpy(opt.resume_ids, rv.next_ids, sizeof opt.resume_ids);
  opt.resume_round = rv.time.round;
  // The time of day becomes seconds since midnight: 9:30:12 gives 32400 + 1800 + 12 = 34212.
  opt.resume_second = rv.time.hour * 3600 + rv.time.minute * 60 + rv.time.second;
  ASSERT_EQ(srv_StartThread(&opt), 1);
  ASSERT_GE(nt_Connect("127.0.0.1", srv_Port()), 0);
  cm_Init();
  int slot = cm_RequestCreateGebaeude(41, w.owner_id, nullptr, 0);
  ASSERT_GE(slot, 0);
  // The request is answered through the server, so stepping goes on until its state leaves
  // CM_PENDING or ten seconds have passed.
  for (uint32_t t0 = os_TimeMs(); cm_GetRequestState(slot) == CM_PENDING && os_TimeMs() - t0 < 10000;) {
    ls_Step();
    os_Sleep(1);
  }
  // The connection and the server thread end before the result is asserted, because a failed
  // ASSERT returns from the test at once.
  nt_Disconnect();
  srv_StopThread();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  EXPECT_GE(cm_GetRequestResult(slot), 0x00300000) << "a new id above every id of the save";
}

}  // namespace
