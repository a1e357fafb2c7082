// Set-up of the location tests: the demo prototype tables, a data tree of
// the test's own (or a copy of parts of the demo tree) mounted as the
// virtual file system, fresh universes and texture table.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cm.h"
#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_scene.h"
#include "lc_session.h"
#include "lc_universe.h"
#include "mem.h"
#include "nt.h"
#include "tb.h"
#include "vfs.h"

inline std::string DemoData() {
  const char* d = getenv("ORVEK_DATA");
  return d ? d : ".";
}

class LocationTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "test_locations", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    ASSERT_EQ(gm_LoadTables((DemoData() + "/data/").c_str()), 0) << err_LastMessage();
    char tmpl[] = "/tmp/orvek_lc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    std::filesystem::create_directories(root + "gamedata/cities");
    d3_ResetUniverses();
    d3_CreateDefaultCameras();
    init_ResetUniverses();
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
  }
  void TearDown() override {
    init_FreeUniverses();
    d3_ResetUniverses();
    d3_FreeAllStockObjects();
    d3ts_Shutdown();
    vfs_Close(0);
    gm_FreeTables();
    gm_ResetPlayers();
    std::filesystem::remove_all(root);
  }
  // Copies folders of the demo tree into the test's own tree.
  void CopyDemo(std::initializer_list<const char*> dirs) {
    for (const char* d : dirs)
      std::filesystem::copy(DemoData() + "/" + d, root + d, std::filesystem::copy_options::recursive);
  }
  void Text(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + rel).parent_path());
    std::ofstream(root + rel) << text;
  }
  void Mount() {
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    ASSERT_EQ(InitTextures(256, 1), 1);
  }
};

// A headless game without a network: the command layer, the markets and an
// empty action pool at the given time, nobody ruling the town.
namespace lcfix {

inline void StartGame(GameTime now) {
  cm_Reset();
  nt_Connect(nullptr, 0);
  cm_Init();
  gm_InitMarkets();
  he_FreeAll();
  ASSERT_EQ(he_Init(), 0);
  gm_StadtHerr = -1;
  gm_Now = now;
}

// The demo town "Augsburg" from the mounted tree (its objects, scenes,
// scripts, game data and building groups), its scripts ready to run.
inline void OpenDemoTown() {
  ASSERT_EQ(evt_Open(), 1);
  ASSERT_EQ(ecmd_ImportBase(), 1);
  snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
  ASSERT_EQ(init_CreateStadt("Augsburg"), 0) << err_LastMessage();
  d3_SelectUniverse(0);
}

inline void StopGame() {
  he_FreeAll();
  evt_Close();
  cm_Reset();
  gm_ClearObjekte();
  gm_ClearGebaeude();
}

// The folders of the demo tree the town needs.
#define LC_DEMO_TOWN_DIRS {"objects", "textures", "scenes", "scripts", "gamedata", "gebaeude"}

// One round of the commands: sent, received and executed.
inline void Step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

// Moves the game clock on, runs the due actions, the commands and the
// scripts (their clock in step).
inline void Advance(int minutes) {
  gm_AddTime(&gm_Now, 0, minutes, 0);
  he_RunDue();
  Step();
  for (int i = 0; i < 4; ++i) {
    tb_Ticks += 50;
    evt_Update();
  }
  Step();
}

// A human player of kind 6 with no family yet.
inline PlayerRecord* NewPlayer() {
  const uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  return s == GM_NO_SLOT ? nullptr : &gm_Players[s];
}

}  // namespace lcfix

// The demo town on a headless game at 08:00 of the first day, with one
// human player.
class DemoTownTest : public LocationTest {
 protected:
  PlayerRecord* me = nullptr;
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(lcfix::StartGame({1, 8, 0, 0}));
    CopyDemo(LC_DEMO_TOWN_DIRS);
    ASSERT_NO_FATAL_FAILURE(Mount());
    ASSERT_NO_FATAL_FAILURE(lcfix::OpenDemoTown());
    me = lcfix::NewPlayer();
    ASSERT_NE(me, nullptr);
  }
  void TearDown() override {
    lcfix::StopGame();
    LocationTest::TearDown();
  }
};
