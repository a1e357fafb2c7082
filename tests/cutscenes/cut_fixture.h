// Set-up of the cutscene tests: an empty queue, no running cutscene, a
// few persons of the model to take part.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "cut.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "model_fixture.h"

class CutTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(cut_InitTypes(), 1);
    cut_Current = nullptr;
    cut_NextId = 100;
  }
  void TearDown() override {
    cut_Current = nullptr;
    ModelTest::TearDown();
  }
  // A prepared entry as an action fills it before posting it.
  static CutsceneEntry Entry(int type, std::initializer_list<int32_t> people, uint8_t flags = 0, int32_t target = -1) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = static_cast<uint8_t>(type);
    e.master = -1;
    e.target = target;
    e.flags = flags;
    for (int32_t p : people) e.participants[e.count++] = p;
    return e;
  }
  // Allocates as the allocating command does: the entry, then the counter.
  static CutsceneEntry* Alloc(const CutsceneEntry& e) {
    CutsceneEntry* q = cut_AllocCutscene(&e);
    if (q) ++cut_NextId;
    return q;
  }
  static int32_t Person(int kind = 4) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    gm_Players[s].v520 = -1;
    return gm_Players[s].PlayerID;
  }
};
