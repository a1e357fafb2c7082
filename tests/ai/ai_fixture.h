// Set-up of the computer players' tests: a local game on the demo tables,
// the method file of the demo data tree, fresh seats, personalities and
// clock, and helpers that make persons with chosen desires.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ai.h"
#include "ai_fio.h"
#include "ai_open.h"
#include "am.h"
#include "amt.h"
#include "av.h"
#include "cm.h"
#include "cm_fixture.h"
#include "err.h"
#include "gm.h"
#include "vfs.h"

inline std::string DataTree() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ".") + "/";
}

class AiTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_EQ(vfs_init(DataTree().c_str(), 0), 1);
    ai_UseAiIni = 0;
    ASSERT_EQ(ai_Init(), 1) << err_LastMessage();
    cm_HumanPlayers = 0;
    cm_PlayerIndex = 0;
    ai_TurnPlayer = 0;
    gm_Opt.difficulty = 0;
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    memset(gm_OpinionMemory, 0, sizeof gm_OpinionMemory);
  }
  void TearDown() override {
    vfs_Close(0);
    g_CurRival = nullptr;
    CommandTest::TearDown();
  }
  // A person of a kind with every desire at value (gain and decay 0, so the
  // values stand still unless a test sets them).
  PlayerRecord* Make(int kind, float value = 0.0f) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    PlayerRecord* p = &gm_Players[s];
    p->Kind = static_cast<uint8_t>(kind);
    for (int d = 0; d < AI_DESIRES; ++d) {
      ai_Gain(p, d) = 0.0f;
      ai_Decay(p, d) = 0.0f;
      ai_Value(p, d) = value;
    }
    ai_MainDesire(p) = 0;
    p->v532 = 1;
    return p;
  }
  // Runs every command posted so far.
  static void Drain() {
    for (int i = 0; i < 8; ++i) Step();
  }
};
