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

#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "lc_scene.h"
#include "lc_session.h"
#include "lc_universe.h"
#include "mem.h"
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
