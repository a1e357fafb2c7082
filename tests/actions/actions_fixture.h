// Set-up of the action tests: a local game on the demo tables with the
// registry of the action types and empty tables.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cm_fixture.h"
#include "gm_market.h"
#include "gs.h"
#include "he.h"
#include "he_apevent.h"
#include "he_bar.h"
#include "he_pool.h"
#include "io.h"
#include "msg.h"
#include "sim.h"
#include "tb.h"
#include "txt.h"
#include "vfs.h"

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
  // A building of the first prototype of the type, owned and occupied by
  // the person in the slot.
  static GebaeudeInst* Building(int type, uint16_t occupant) {
    int prots[GM_GEB_PROTS];
    if (gm_GetGebaeudeProtsOfType(type, prots) <= 0) return nullptr;
    GebaeudeInst* g = gm_CreateGebaeude(prots[0], occupant);
    if (g) gm_SetGebaeudeOwner(g, occupant, occupant);
    return g;
  }
  static GebaeudeInst* Building(int type, const PlayerRecord& owner) { return Building(type, owner.Slot); }
  // The actions of the type in the pool.
  static int Count(int type) {
    int n = 0;
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, type); h; h = he_fn_Handlung()) n++;
    return n;
  }
};

// The action tests that run at noon of day 9; the clock goes back after.
class NoonActionTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    gm_Now = {9, 12, 0, 0};
  }
  void TearDown() override {
    gm_Now = {};
    ActionTest::TearDown();
  }
};

// The action tests on the demo tree's files (ORVEK_DATA, else the working
// folder) in town 0, with its texts loaded by LoadTexts.
class DemoTreeActionTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    const char* d = getenv("ORVEK_DATA");
    root_ = std::string(d ? d : ".") + "/";
    ASSERT_EQ(vfs_init(root_.c_str(), 1), 1);
    gm_CurrentTown = 0;
    gm_ConnectFormatter();
  }
  void TearDown() override {
    txt_CloseText();
    vfs_Close(0);
    io_Game = {};
    ActionTest::TearDown();
  }
  void LoadTexts(const char* language) {
    txt_CloseText();
    io_SetLanguage(language);
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", language);
    ASSERT_EQ(txt_LoadDefinition((root_ + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  }
  std::string root_;
};

// The action tests that record the opinion changes (command 27) they post,
// on day 3 at ten, with the driving machine's generator seeded.
struct RecordedOpinion {
  int32_t of, about, delta;
};
inline std::vector<RecordedOpinion> recorded_opinions;
class OpinionActionTest : public ActionTest {
 protected:
  explicit OpinionActionTest(uint32_t seed) : seed_(seed) {}
  void SetUp() override {
    ActionTest::SetUp();
    gm_Now = {3, 10, 0, 0};
    recorded_opinions.clear();
    cm_ExecTable[kChangeOpinionCommand] = [](cm_Command* c, cm_RequestState* st) {
      recorded_opinions.push_back({cm_GetI32(c, 16), cm_GetI32(c, 20), cm_GetI32(c, 24)});
      cm_Done(st, CM_RESULT_NONE, 0);
      return 0;
    };
    sim_SeedDriverRandom(seed_);
  }
  void TearDown() override {
    gm_Now = {};
    ActionTest::TearDown();
  }
  static constexpr int kChangeOpinionCommand = 27;
  uint32_t seed_;
};

// The demo tree's action tests that move money: English texts, town 0 and
// the coins' prices held still.
class MoneyActionTest : public DemoTreeActionTest {
 protected:
  void SetUp() override {
    DemoTreeActionTest::SetUp();
    if (HasFatalFailure()) return;
    LoadTexts("english");
    if (HasFatalFailure()) return;
    gm_CurrentTown = 0;
    gm_Opt.static_prices = 1;
    gm_EvalCoinPrices();
  }
  void TearDown() override {
    gm_Opt.static_prices = 0;
    DemoTreeActionTest::TearDown();
  }
  // Runs the commands still in flight.
  void Drain() {
    for (int i = 0; i < 8; ++i) Step();
  }
};
