// A battle on a flat field without display: a 64 x 64 grid of free cells
// ten units apart, two masters with their fighters standing where a test
// puts them, and a running combat whose records take the orders.
#pragma once

#include <memory>
#include <vector>

#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_frame.h"
#include "cmb_screen.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut_play_fixture.h"
#include "d3sm.h"

class CmbField : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    cmb_InitTuning();
    cmb_ResetBattle();
    cmb_ClearDamageNumbers();
    cells_.assign(kSize * kSize, d3_SupermapCell{D3SM_DEFAULT, {}});
    heights_.assign(kSize * kSize, 0);
    map_ = d3_Supermap{{0, 0, 0}, 10.0f, 1.0f, 10.0f, kSize, cells_.data(), heights_.data(), 0};
    cmb_Map = &map_;
    defender_master = Person(5);
  }
  void TearDown() override {
    cmb_Map = nullptr;
    cmb_Cutscene = nullptr;
    cmb_Attacker = cmb_Defender = nullptr;
    cmb_ScreenDriver = nullptr;
    cmb_BattleDriver = nullptr;
    cmb_ResetBattle();
    CutPlayTest::TearDown();
  }
  // The combat of kind bits with the attacker (this machine's player unless
  // given) and the defender, running, with both sides' lists empty.
  CutsceneEntry* Start(int kind, int32_t attacker = -1) {
    if (attacker == -1) attacker = me;
    CutsceneEntry e = Entry(3, {attacker, defender_master}, 0xA2);
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    b[CMB_KIND_BITS] = static_cast<uint8_t>(kind);
    for (int i = 0; i < 16; ++i) gm_SetI32(b, CMB_DEFENDERS + 4 * i, -1), gm_SetI32(b, CMB_ATTACKERS + 4 * i, -1);
    for (int i = 0; i < 3; ++i) gm_SetI32(b, CMB_CARTS + 4 * i, -1);
    gm_SetI32(b, CMB_BASE, -1);
    e.master = me;
    e.seed = 1234;
    CutsceneEntry* q = Alloc(e);
    EXPECT_NE(q, nullptr);
    cut_Current = q;
    cut_ResetCutInfos(q);
    gm_Players[me_slot].v520 = q->id;
    cmb_Cutscene = q;
    cmb_MasterId = me;
    cmb_Attacker = P(attacker);
    cmb_Defender = P(defender_master);
    return q;
  }
  // A fighter of a side at a place of the field.
  CombatFigure* Fighter(bool attacker, float x, float z, int weapon = 342, int talent = 168) {
    const int32_t id = Person(4);
    PlayerRecord* p = P(id);
    p->VitMax = 100.0f;
    p->VitCrossAge = 0;
    p->VitMod = 0;
    p->Talente[CMB_TALENT_FIGHT] = static_cast<uint8_t>(talent);
    if (weapon) {
      EXPECT_NE(gm_CreateObjekt(id, weapon, 1), nullptr);
    }
    uint8_t* b = reinterpret_cast<uint8_t*>(cmb_Cutscene);
    const int off = attacker ? CMB_ATTACKERS : CMB_DEFENDERS;
    for (int i = 0; i < 16; ++i) {
      if (gm_GetI32(b, off + 4 * i) != -1) continue;
      gm_SetI32(b, off + 4 * i, id);
      break;
    }
    CombatFigure* f = cmb_CreateFigure(id, nullptr);
    EXPECT_NE(f, nullptr);
    f->side = attacker ? cmb_Attacker : cmb_Defender;
    f->pos[0] = x;
    f->pos[2] = z;
    return f;
  }
  static void Hurt(CombatFigure* f, float ratio) { f->rec.VitMod = static_cast<int32_t>(-(1.0f - ratio) * f->rec.VitMax); }
  CutInfo* InfoOf(const PlayerRecord* p) { return cmb_InfoOf(p); }
  static void Settle(int n = 6) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Runs the orders of every record and lets the commands arrive, n times.
  static void Run(int n) {
    for (int k = 0; k < n && !cmb_Loser; ++k) {
      for (CutInfo& c : cut_Infos)
        if (c.participant != -1 && c.participant != 0) cmb_UpdateUnitAi(&c);
      Settle(3);
    }
  }

  static constexpr int kSize = 64;
  int32_t defender_master = -1;
  std::vector<d3_SupermapCell> cells_;
  std::vector<uint8_t> heights_;
  d3_Supermap map_{};
};
