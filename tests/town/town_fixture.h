// Set-up of the town tests: the demo tables, a local game whose commands
// loop back, a law table of the test's own, buildings placed on a small
// supermap, and recorders for the messages and the actions requested.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <array>

#include "cm_fixture.h"
#include "gm_estate.h"
#include "gm_sim_later.h"
#include "sim.h"

struct TownWorld {
  static inline sim_Law laws[SIM_LAWS];
  static inline std::map<uint32_t, std::array<float, 3>> positions;
  static inline std::vector<std::pair<int32_t, std::string>> messages;
  static inline std::vector<HandlungRequest> actions;
  static inline int office_pay = 10, office_level = 3;
};

class TownTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    sim_ResetServices();
    gm_ResetServices();
    for (auto& l : TownWorld::laws) l = sim_Law{0, 100, 10, 4, 0};
    TownWorld::positions.clear();
    TownWorld::messages.clear();
    TownWorld::actions.clear();
    sim_Svc.law = [](int i, sim_Law* out) {
      if (i < 0 || i >= SIM_LAWS) return false;
      *out = TownWorld::laws[i];
      return true;
    };
    sim_Svc.has_zunfthaus = [](int) { return false; };
    sim_Svc.office = [](int code, int* pay, int* level) {
      if (!code) return false;
      *pay = TownWorld::office_pay;
      *level = TownWorld::office_level;
      return true;
    };
    sim_Svc.message = [](int32_t id, const char* text, int, const char*) {
      TownWorld::messages.emplace_back(id, text ? text : "");
      return 0;
    };
    sim_Svc.network_step = [] { Step(); };
    // A supermap of 64 x 64 cells, one world unit per cell.
    sim_Svc.supermap_size = [] { return 64; };
    sim_Svc.supermap_cell = [](const float pos[3], int* x, int* y) {
      if (pos[0] < 0 || pos[2] < 0 || pos[0] >= 64 || pos[2] >= 64) return false;
      *x = static_cast<int>(pos[0]);
      *y = static_cast<int>(pos[2]);
      return true;
    };
    gm_Svc.scene_pos = [](uint32_t obj, float out[3]) {
      auto it = TownWorld::positions.find(obj);
      if (it == TownWorld::positions.end()) return false;
      for (int k = 0; k < 3; ++k) out[k] = it->second[k];
      return true;
    };
    gm_Svc.first_action = [](int, he_ActionView*) { return false; };
    cm_ExecTable[28] = [](cm_Command*, cm_RequestState* st) {
      HandlungRequest r;
      memcpy(&r, cm_RecvBuffer, sizeof r);
      TownWorld::actions.push_back(r);
      cm_Done(st, CM_RESULT_HANDLUNG, static_cast<int32_t>(TownWorld::actions.size()));
      return 0;
    };
    sim_Reset();
    gm_TextSource = nullptr;
    gm_StadtHerr = -1;
  }
  void TearDown() override {
    sim_ResetServices();
    gm_ResetServices();
    CommandTest::TearDown();
  }
  static void Flush() {
    for (int i = 0; i < 8; ++i) Step();
  }
  // A person of a kind and age, past its crossover age unless asked.
  static PlayerRecord* Person(int kind, int age, int sex = 0) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, age, nullptr, 0, 0, sex);
    EXPECT_NE(s, GM_NO_SLOT) << err_LastMessage();
    PlayerRecord* p = &gm_Players[s];
    p->VitInit = 300;
    p->VitMax = 900;
    p->VitMaxCross = 1000;
    p->VitCrossAge = 12;
    p->VitLoss = 30;
    p->VitMod = 0;
    p->Krankheiten = 0;
    return p;
  }
  // A building of a prototype for a person, placed in the town at (x, z)
  // when x is not negative.
  static GebaeudeInst* Building(int prot, const PlayerRecord* owner, float x = -1, float z = 0) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, owner ? owner->Slot : (uint16_t)GM_NO_SLOT);
    EXPECT_NE(g, nullptr) << err_LastMessage();
    if (g && x >= 0) {
      static uint32_t next = 100;
      g->SceneObj = ++next;
      const uint32_t obj = g->SceneObj;
      TownWorld::positions[obj] = {x, 0, z};
    }
    return g;
  }
  static void Give(const PlayerRecord* p, int32_t amount) {
    ASSERT_EQ(gm_ExecMoveMoney(p->PlayerID, -1, 0, amount, false), 0) << err_LastMessage();
  }
  static int32_t Cash(PlayerRecord* p) { return gm_GetPlayerCash(p); }
  static GebaeudeInst* TownHall() { return Building(36, nullptr, 30, 30); }
};
