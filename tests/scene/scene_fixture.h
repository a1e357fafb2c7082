// Figures of persons and carts on a data tree with figure and cart models,
// the game model's demo tables and the figure module open.
#pragma once

#include <cstring>

#include "ch_fixture.h"
#include "gm.h"
#include "lc_universe.h"
#include "model_fixture.h"

class SceneFigures : public ChTest {
 protected:
  void SetUp() override {
    ChTest::SetUp();
    for (const char* model : {"arbeiter_KARREN", "holzfaeller_KARREN", "handwerker_KARREN", "ob_KARREN_klein",
                              "ob_KARREN_mittel", "ob_KARREN_GROSS", "frau_FRAU"})
      Write(std::string("objects/") + model + ".bgf", asw_BGF(BoxModel({"X"}, true)));
    // The tree was mounted before these were written; mounted again it
    // finds them.
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    ASSERT_EQ(gm_LoadTables(DemoFolder().c_str()), 0) << err_LastMessage();
    gm_ResetPlayers();
    memcpy(saved_tab, init_UniverseTab, sizeof saved_tab);
  }
  void TearDown() override {
    memcpy(init_UniverseTab, saved_tab, sizeof saved_tab);
    ch_KillAll();
    gm_FreeTables();
    gm_ResetPlayers();
    ChTest::TearDown();
  }
  PlayerRecord* Person(int slot, int32_t id) {
    PlayerRecord& p = gm_Players[slot];
    p.Slot = static_cast<uint16_t>(slot);
    p.PlayerID = id;
    p.Kind = 5;
    p.Alive = 2;
    return &p;
  }
  UniverseTabelle saved_tab;
};
