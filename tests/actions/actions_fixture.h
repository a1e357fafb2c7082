// Set-up of the action tests: a local game on the demo tables with the
// registry of the action types and empty tables.
#pragma once

#include <vector>

#include "cm_fixture.h"
#include "gs.h"
#include "he.h"
#include "he_apevent.h"
#include "he_bar.h"
#include "he_pool.h"
#include "msg.h"
#include "tb.h"

class ActionTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    he_ResetServices();
    he_FreeAll();
    ASSERT_EQ(he_Init(), 0);
    // Action ids start past 1: a crime's state 1 means open, 2 and up the
    // id of its trial.
    he_NextId = 100;
    gs_Init();
  }
  void TearDown() override {
    he_FreeAll();
    he_Init();
    he_ResetServices();
    CommandTest::TearDown();
  }
  static HandlungRequest Request(int typ, int32_t owner = -1, uint8_t flags = HE_FLAG_LOCAL) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = static_cast<uint8_t>(typ);
    r.Owner = owner;
    r.Flags = flags;
    return r;
  }
  // Posts command 28 and runs it; the request slot.
  int Create(HandlungRequest r) {
    int s = cm_RequestCreateHE(&r);
    Step();
    return s;
  }
  // The action command 28 made (null when it failed or is gone).
  static Handlung* Made(int slot) {
    if (cm_GetRequestState(slot) != CM_DONE) return nullptr;
    return he_FindById(cm_GetRequestResult(slot));
  }
  PlayerRecord& Person(int kind) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    return gm_Players[s];
  }
};
