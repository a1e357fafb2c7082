// Set-up of the command tests: the demo model tables and a local game, so
// that every posted command loops back and runs through the same path.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cm.h"
#include "gm.h"
#include "model_fixture.h"

class CommandTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    gm_LastCreated = {-1, -1, -1};
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    // Tests may put their own executors and checks on any id; the game's
    // come back afterwards.
    memcpy(saved_table_, cm_ExecTable, sizeof saved_table_);
  }
  void TearDown() override {
    cm_Reset();
    memcpy(cm_ExecTable, saved_table_, sizeof saved_table_);
    cm_OnNetworkFailure = nullptr;
    nt_Failed = 0;
    ModelTest::TearDown();
  }
  // One network step: loop back, execute.
  static void Step() {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  static cm_Command Blank(int id) {
    cm_Command c;
    memset(&c, 0, sizeof c);
    c.Id = static_cast<uint8_t>(id);
    return c;
  }
  // Posts a command of the recording id 95 that carries a tag.
  static int PostTagged(int32_t tag, int id = 95) {
    cm_Command c = Blank(id);
    cm_SetI32(&c, 16, tag);
    return cm_PostCommand(&c);
  }

 private:
  cm_ExecFn saved_table_[CM_EXEC_TABLE];
};

// What the recording executors saw.
struct Seen {
  std::vector<int32_t> tags;
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<bool> had_state;
};
inline Seen g_seen;
inline int RecordingExec(cm_Command* c, cm_RequestState* st) {
  g_seen.tags.push_back(cm_GetI32(c, 16));
  g_seen.payloads.emplace_back(cm_RecvBuffer, cm_RecvBuffer + cm_RecvLength);
  g_seen.had_state.push_back(st != nullptr);
  cm_Done(st, CM_RESULT_NONE, cm_GetI32(c, 16) * 2);
  return 0;
}
inline int RefusingExec(cm_Command* c, cm_RequestState*) {
  g_seen.tags.push_back(-cm_GetI32(c, 16));
  return 1;
}
inline int RefusingCheck(cm_Command*, cm_RequestState*) { return 1; }
