// Set-up of the tests that play cutscenes: the demo tables, a local game
// whose commands loop back, and frames that step the command layer and the
// tick counter instead of drawing anything.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cm_fixture.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d2_ui.h"
#include "d3.h"
#include "main_later.h"
#include "tb.h"

// Every command the executors run while it is on, as its id and wire bytes
// (without the header's slot and counter), for comparing two runs of one
// cutscene: shown on this machine and computed hidden.
class CommandLog {
 public:
  void Start() {
    list.clear();
    s_log = this;
    for (int id = 0; id < CM_EXEC_TABLE; ++id) {
      s_original[id] = cm_ExecTable[id];
      cm_ExecTable[id] = Record;
    }
  }
  void Stop() {
    if (s_log != this) return;
    for (int id = 0; id < CM_EXEC_TABLE; ++id) cm_ExecTable[id] = s_original[id];
    s_log = nullptr;
  }
  ~CommandLog() { Stop(); }
  std::vector<std::string> list;

 private:
  static int Record(cm_Command* cmd, cm_RequestState* state) {
    if (s_log) {
      s_log->list.emplace_back(reinterpret_cast<const char*>(cmd->Body), cmd->Length > 16 ? cmd->Length - 16 : 0);
      s_log->list.back().insert(0, 1, static_cast<char>(cmd->Id));
    }
    cm_ExecFn original = s_original[cmd->Id];
    return original ? original(cmd, state) : 0;
  }
  static inline CommandLog* s_log = nullptr;
  static inline cm_ExecFn s_original[CM_EXEC_TABLE] = {};
};

class CutPlayTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_EQ(cut_InitTypes(), 1);
    memcpy(saved_types_, cut_TypeTable, sizeof saved_types_);
    cut_Current = nullptr;
    cut_NextId = 100;
    frames = 0;
    tb_Ticks = 1000;
    cut_Loops = {Frame, NetStep, Sync};
    me_slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(me_slot, GM_NO_SLOT);
    gm_Players[me_slot].v520 = -1;
    me = gm_Players[me_slot].PlayerID;
    main_CurPlayer = me_slot;
  }
  void TearDown() override {
    cut_Current = nullptr;
    cut_NoDisplay = 0;
    main_CurPlayer = -1;
    memcpy(cut_TypeTable, saved_types_, sizeof saved_types_);
    cut_ResetLoopHooks();
    d2_FreeAllFades();
    CommandTest::TearDown();
  }
  // A frame draws nothing here; the fades it would draw end at once.
  static int Frame(uint32_t) {
    for (d2_FadeInfo* f : d2_Fades)
      if (f) f->flags |= D2_FADE_DONE;
    ++frames;
    tb_Ticks = tb_Ticks + 1;
    Step();
    return frames < kMaxFrames;
  }
  static int NetStep() {
    Step();
    return 1;
  }
  static void Sync(intptr_t) {}

  static CutsceneEntry Entry(int type, std::initializer_list<int32_t> people, uint8_t flags = 0) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = static_cast<uint8_t>(type);
    e.master = -1;
    e.target = -1;
    e.flags = flags;
    for (int32_t& p : e.participants) p = -1;
    for (int32_t p : people) e.participants[e.count++] = p;
    return e;
  }
  static void StartAt(CutsceneEntry* e, int round, int hour, int minute) {
    GameTime t = {round, static_cast<uint16_t>(hour), minute, 0};
    memcpy(e->start, &t, sizeof t);
  }
  static GameTime StartOf(const CutsceneEntry* e) {
    GameTime t;
    memcpy(&t, e->start, sizeof t);
    return t;
  }
  static CutsceneEntry* Alloc(const CutsceneEntry& e) {
    CutsceneEntry* q = cut_AllocCutscene(&e);
    if (q) ++cut_NextId;
    return q;
  }
  static int32_t Person(int kind) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    gm_Players[s].v520 = -1;
    return gm_Players[s].PlayerID;
  }
  static PlayerRecord* P(int32_t id) { return gm_GetPlayerById(id); }

  static constexpr int kMaxFrames = 100000;
  static inline int frames;
  uint16_t me_slot = GM_NO_SLOT;
  int32_t me = -1;

 private:
  CutsceneTypeOps saved_types_[CUT_TYPES];
};
