// The battle: the computer's tactics, the fighters' orders and the way a
// combat ends, fought on a flat field without display.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmb_cut.h"
#include "cmb_field_fixture.h"
#include "cmb_control.h"
#include "cmb_screen.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "io.h"
#include "mem.h"
#include "sim.h"
#include "sv_panel.h"
#include "sv_view.h"
#include "txt.h"
#include "vfs.h"

namespace {

class CmbTactics : public CmbField {};
class CmbOrders : public CmbField {};
class CmbScenario : public CmbField {};
class CmbScreen : public CmbField {
 protected:
  void TearDown() override {
    memset(di_Frame.buttons, 0, sizeof di_Frame.buttons);
    sv_EndSelectionRect();
    CmbField::TearDown();
  }
};

TEST_F(CmbTactics, TheStrengthRatioGivesTheClass) {
  struct Case {
    float own, enemy;
    int cls;
  } cases[] = {{2.0f, 1.0f, 4}, {1.75f, 1.0f, 4}, {1.25f, 1.0f, 3}, {0.75f, 1.0f, 2},
               {0.5f, 1.0f, 1}, {0.4f, 1.0f, 0}, {1.0f, 0.0f, 4}, {0.0f, 0.0f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own / (c.enemy > 0 ? c.enemy : 1));
    EXPECT_EQ(cmb_StrengthClass(c.own, c.enemy), c.cls);
  }
}

TEST_F(CmbTactics, AClassTwoBuildingAttackerOnlyAttacksOrTakesFlags) {
  const float* row = cmb_Tuning[2][2];
  int counts[CMB_BEHAVIOURS] = {};
  for (int i = 0; i < 1000; ++i) ++counts[cmb_DrawBehaviour(row, (i + 0.5f) / 1000.0f, 0)];
  EXPECT_EQ(counts[CMB_B_ATTACK], 800);
  EXPECT_EQ(counts[CMB_B_CONQUER], 200);
  // A share of 0 is never drawn, not even by a draw of exactly its sum.
  EXPECT_EQ(cmb_Tuning[2][2][CMB_B_CARRY], 0.0f);
  EXPECT_EQ(cmb_DrawBehaviour(row, 0.7999f, 3), CMB_B_ATTACK);
  EXPECT_EQ(cmb_DrawBehaviour(row, 1.5f, 3), 3) << "past every sum the last behaviour stays";
}

TEST_F(CmbTactics, ADefenderWhoseFlagsAreAllTakenPlansWithClassZero) {
  Start(CMB_K_BUILDING);
  CombatFigure* a = Fighter(true, 100, 100, 340, 20);
  for (int i = 0; i < 3; ++i) Fighter(false, 300, 300 + 10 * i, 344, 250);
  EXPECT_EQ(cmb_GetTacticRow(cmb_Defender), cmb_Tuning[3][4]) << "three strong defenders against one weak";
  const float pos[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    char name[16];
    snprintf(name, sizeof name, "sp_CONQUER_%i", i);
    cmb_AddFlag(name, pos, 1, nullptr);
  }
  cmb_Flags[0].holder = a->rec.PlayerID;
  EXPECT_EQ(cmb_GetTacticRow(cmb_Defender), cmb_Tuning[3][1]) << "one flag lost";
  cmb_Flags[1].holder = cmb_Flags[2].holder = a->rec.PlayerID;
  EXPECT_EQ(cmb_GetTacticRow(cmb_Defender), cmb_Tuning[3][0]);
  EXPECT_EQ(cmb_GetTacticRow(cmb_Attacker), cmb_Tuning[2][0]) << "the attacker's row keeps its strength class";
}

TEST_F(CmbTactics, TheTargetIsTheNearestWeightedByHealth) {
  Start(CMB_K_CARTS);
  CombatFigure* a = Fighter(true, 100, 100);
  CombatFigure* full = Fighter(false, 200, 100);
  CombatFigure* half = Fighter(false, 100, 250);
  Hurt(half, 0.5f);
  EXPECT_NEAR(sim_GetVitalityRatio(&half->rec), 0.5f, 1e-4);
  EXPECT_EQ(cmb_ChooseTarget(a), half) << "150 x 0.5 = 75 beats 100 x 1.0";
  half->rec.Alive = CMB_STATE_OUT;
  EXPECT_EQ(cmb_ChooseTarget(a), full) << "a fighter that is out is no target";
  Fighter(true, 110, 100);
  EXPECT_EQ(cmb_ChooseTarget(a), full) << "friends are never targets";
}

TEST_F(CmbTactics, AThrowerWithoutACellWorthFiveGetsNoOrder) {
  Start(CMB_K_CARTS);
  CombatFigure* pot = Fighter(true, 100, 100, 374);
  // One enemy far off: 70 / d stays below 5 on every cell in reach.
  CombatFigure* far = Fighter(false, 500, 500);
  ASSERT_EQ(cmb_ActOnBehaviour(InfoOf(cmb_Attacker), pot), -1);
  EXPECT_EQ(cmb_FindUnit(pot), nullptr);
  // Enemies standing together make their cell worth a throw.
  far->pos[0] = 300;
  far->pos[2] = 100;
  Fighter(false, 305, 100);
  Fighter(false, 300, 105);
  const int r = cmb_ActOnBehaviour(InfoOf(cmb_Attacker), pot);
  ASSERT_GE(r, 0);
  Settle();
  CombatSlot* s = cmb_FindUnit(pot);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->order, CMB_ORDER_ATTACK);
  EXPECT_EQ(gm_GetI32(s, CMB_S_TARGET), 0) << "a thrown weapon aims at a cell";
  EXPECT_NEAR(gm_GetI32(s, CMB_S_AX), 30, 1);
  EXPECT_NEAR(gm_GetI32(s, CMB_S_AY), 10, 1);
}

TEST_F(CmbTactics, TheSafeCellLiesAwayFromTheEnemyAndNearFriends) {
  Start(CMB_K_CARTS);
  CombatFigure* me_f = Fighter(true, 200, 200);
  Fighter(false, 260, 200);
  Fighter(true, 150, 200);
  int x = -1, y = -1;
  ASSERT_EQ(cmb_FindSafeCell(me_f, 20, 20, 8, &x, &y), 1);
  EXPECT_LT(x, 20) << "towards the friend on the left";
  // Blocked and border cells are never chosen.
  for (int yy = 0; yy < kSize; ++yy)
    for (int xx = 0; xx < kSize; ++xx) cells_[yy * kSize + xx].Type = D3SM_BORDER;
  EXPECT_EQ(cmb_FindSafeCell(me_f, 20, 20, 8, &x, &y), 0);
}

TEST_F(CmbTactics, APlanGivesEveryFighterAnOrderOfItsBehaviour) {
  Start(CMB_K_BUILDING);
  for (int i = 0; i < 4; ++i) Fighter(false, 300 + 10 * i, 300, 342, 200);
  Fighter(true, 100, 100, 342, 60);
  LocalRandomSeed(5);
  const int ordered = cmb_PlanSide(cmb_Defender);
  Settle();
  int attacking = 0;
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT || f.side != cmb_Defender) continue;
    // Class 4 defenders without flags on the field: attack (70) or a flag
    // order that finds none.
    EXPECT_TRUE(f.behaviour == CMB_B_ATTACK || f.behaviour == CMB_B_CONQUER);
    const CombatSlot* s = cmb_FindUnit(&f);
    if (f.behaviour == CMB_B_ATTACK) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->order, CMB_ORDER_ATTACK);
      ++attacking;
    }
  }
  EXPECT_GT(attacking, 0);
  EXPECT_EQ(ordered, attacking) << "a flag order finds no flag on this field";
}

// ------------------------------------------------------------- orders

TEST_F(CmbOrders, OrdersEndOrWaitAsTheFieldChanges) {
  struct Case {
    const char* what;
    int weapon;
    float distance;
  };
  Start(CMB_K_CARTS);
  CutInfo* mine = InfoOf(cmb_Attacker);
  {
    SCOPED_TRACE("an escaped target ends the attack");
    CombatFigure* a = Fighter(true, 100, 100);
    CombatFigure* t = Fighter(false, 400, 400);
    ASSERT_GE(cmb_OrderAttack(mine, a, t, 0, 0), 0);
    Settle();
    ASSERT_NE(cmb_FindUnit(a), nullptr);
    t->escaped = 1;
    Run(2);
    EXPECT_EQ(cmb_FindUnit(a), nullptr);
  }
  {
    SCOPED_TRACE("a friend holding the flag keeps the order waiting");
    CombatFigure* a = Fighter(true, 100, 300);
    CombatFigure* friend_f = Fighter(true, 400, 300);
    const float pos[3] = {400, 0, 300};
    cmb_AddFlag("sp_CONQUER_0", pos, 1, nullptr);
    cmb_Flags[0].holder = friend_f->rec.PlayerID;
    ASSERT_EQ(cmb_OrderConquer(mine, a, &cmb_Flags[0]), 1);
    Settle();
    Run(3);
    ASSERT_NE(cmb_FindUnit(a), nullptr);
    EXPECT_EQ(cmb_FindUnit(a)->order, CMB_ORDER_CONQUER);
    EXPECT_FLOAT_EQ(a->pos[0], 100) << "it stays where it is";
    friend_f->rec.Alive = CMB_STATE_OUT;
    Run(2);
    EXPECT_EQ(cmb_FindUnit(a), nullptr) << "once the friend is out the order ends";
  }
  {
    SCOPED_TRACE("a carrier gets no carry order");
    CombatFigure* a = Fighter(true, 100, 500);
    const float pos[3] = {120, 0, 500};
    ASSERT_GE(cmb_AddWare("WARE_01", -1, pos, nullptr), 0);
    a->carried = 0;
    EXPECT_EQ(cmb_OrderCarryWare(mine, a, &cmb_Wares[0]), -1);
    a->carried = -1;
    EXPECT_GE(cmb_OrderCarryWare(mine, a, &cmb_Wares[0]), 0);
  }
}

TEST_F(CmbOrders, APotThrowerTooCloseStepsBackThenThrowsFromAnyDistance) {
  Start(CMB_K_CARTS);
  CutInfo* mine = InfoOf(cmb_Attacker);
  CombatFigure* a = Fighter(true, 300, 300, 374);
  CombatFigure* t = Fighter(false, 310, 300);
  ASSERT_GE(cmb_OrderAttack(mine, a, t, 0, 0), 0);
  Settle();
  Run(1);
  const CombatSlot* s = cmb_FindUnit(a);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->data[CMB_S_IN_RANGE - 16], 0) << "10 is less than a tenth of the range 200";
  const float dx = a->pos[0] - t->pos[0], dz = a->pos[2] - t->pos[2];
  EXPECT_GT(std::sqrt(dx * dx + dz * dz), 20.0f) << "it stepped back";
  EXPECT_EQ(s->started, 1);
  // Started, it throws even from close by.
  a->pos[0] = 305;
  a->pos[2] = 300;
  Run(1);
  EXPECT_EQ(cmb_FindUnit(a), nullptr) << "the pot flew and the order ended";
}

// A thrower who hit withdraws to the safest cell near him: a bomb's layer
// within eight rings of where he laid it (he watches the fuse), a pot
// thrower within twelve.
TEST_F(CmbOrders, AThrowerWhoHitWithdrawsEightRingsWithABombAndTwelveWithAPot) {
  struct Case {
    int weapon;
    int rings;
  };
  for (const Case& c : {Case{372, 8}, Case{374, 12}}) {
    SCOPED_TRACE(c.weapon);
    cmb_ResetBattle();
    Start(CMB_K_CARTS);
    CutInfo* mine = InfoOf(cmb_Attacker);
    CombatFigure* a = Fighter(true, 300, 300, c.weapon);
    CombatFigure* t = Fighter(false, 300, 340);
    int tx, ty;
    ASSERT_TRUE(cmb_CellOf(t->pos, &tx, &ty));
    ASSERT_GE(cmb_OrderAttack(mine, a, nullptr, tx, ty), 0);
    Settle();
    float thrown_at[3] = {0, 0, 0};
    for (int k = 0; k < 6 && cmb_FindUnit(a); ++k) {
      cmb_FigurePos(a, thrown_at);
      Run(1);
    }
    ASSERT_EQ(cmb_FindUnit(a), nullptr) << "the throw ended the order";
    Settle();
    int x0, y0, x1, y1;
    ASSERT_TRUE(cmb_CellOf(thrown_at, &x0, &y0));
    ASSERT_TRUE(cmb_CellOf(a->pos, &x1, &y1));
    const int moved = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    EXPECT_LE(moved, c.rings);
    // The enemy's threat falls with distance: the search's outer ring wins,
    // so the pot thrower runs farther than a bomb's layer may.
    EXPECT_GT(moved, c.rings == 12 ? 8 : 0);
  }
}

TEST_F(CmbOrders, AMoveEndsWithinThirtyOfItsCell) {
  Start(CMB_K_CARTS);
  CombatFigure* a = Fighter(true, 100, 100);
  ASSERT_GE(cmb_OrderGo(InfoOf(cmb_Attacker), a, 30, 30), 0);
  Settle();
  ASSERT_NE(cmb_FindUnit(a), nullptr);
  Run(3);
  EXPECT_NEAR(a->pos[0], 300, 1);
  EXPECT_EQ(cmb_FindUnit(a), nullptr);
}

TEST_F(CmbOrders, MeleeBlowsAreStruckBackAndKnockOut) {
  Start(CMB_K_CARTS);
  CombatFigure* a = Fighter(true, 100, 100, 344, 252);
  CombatFigure* t = Fighter(false, 150, 100, 342, 252);
  ASSERT_GE(cmb_OrderAttack(InfoOf(cmb_Attacker), a, t, 0, 0), 0);
  Settle();
  LocalRandomSeed(3);
  Run(1);
  const CombatSlot* answer = cmb_FindUnit(t);
  ASSERT_NE(answer, nullptr) << "the struck fighter answers";
  EXPECT_EQ(answer->order, CMB_ORDER_ATTACK);
  EXPECT_EQ(gm_GetI32(answer, CMB_S_TARGET), a->rec.PlayerID);
  Run(200);
  EXPECT_TRUE(a->rec.Alive == CMB_STATE_OUT || t->rec.Alive == CMB_STATE_OUT) << "someone went out";
  EXPECT_TRUE(a->rec.VitMod < 0 && t->rec.VitMod < 0) << "both struck";
  EXPECT_TRUE(P(a->rec.PlayerID)->Flags456 & CMB_HAS_FOUGHT);
}

// ----------------------------------------------------------- outcome

TEST_F(CmbScenario, NoAttackerUpOrAllFlagsTakenDecides) {
  Start(CMB_K_BUILDING);
  CombatFigure* a = Fighter(true, 100, 100);
  Fighter(false, 300, 300);
  EXPECT_EQ(cmb_CheckVictory(), 0);
  a->rec.Alive = CMB_STATE_POISONED;
  ASSERT_EQ(cmb_CheckVictory(), 1) << "a stunned attacker is not up";
  Settle();
  Run(2);
  EXPECT_EQ(cmb_Loser, cmb_Attacker);
  EXPECT_EQ(cmb_Winner(), cmb_Defender);

  cmb_Loser = nullptr;
  cut_ResetCutInfos(cmb_Cutscene);
  a->rec.Alive = CMB_STATE_UP;
  const float pos[3] = {0, 0, 0};
  cmb_AddFlag("sp_CONQUER_0", pos, 1, nullptr);
  cmb_AddFlag("sp_ESCAPE", pos, 0, nullptr);
  EXPECT_EQ(cmb_CheckVictory(), 0);
  cmb_Flags[0].holder = a->rec.PlayerID;
  ASSERT_EQ(cmb_CheckVictory(), 1) << "defenders still up, yet every conquer flag is lost";
  Settle();
  Run(2);
  EXPECT_EQ(cmb_Loser, cmb_Defender);
}

TEST_F(CmbScenario, TimeOutGoesByCountAndTiesToTheDefender) {
  Start(CMB_K_CARTS);
  Fighter(true, 100, 100);
  CombatFigure* d = Fighter(false, 300, 300);
  EXPECT_EQ(cmb_Winner(), cmb_Defender) << "one each";
  ASSERT_EQ(cmb_TimeOut(), 1);
  Settle();
  Run(2);
  EXPECT_EQ(cmb_Loser, cmb_Attacker);
  cmb_Loser = nullptr;
  cut_ResetCutInfos(cmb_Cutscene);
  d->escaped = 1;
  EXPECT_EQ(cmb_Winner(), cmb_Attacker) << "an escaped fighter is not up";
  ASSERT_EQ(cmb_TimeOut(), 1);
  Settle();
  Run(2);
  EXPECT_EQ(cmb_Loser, cmb_Defender);
}

TEST_F(CmbScenario, TheComputedTieAndTheRansomOdds) {
  EXPECT_EQ(cmb_ComputedOutcome(3, 3, 10, 10), 0) << "a tie goes to the defender";
  EXPECT_EQ(cmb_ComputedOutcome(3, 3, 11, 10), 1);
  EXPECT_EQ(cmb_ComputedOutcome(0, 40, 29, 0), 0);
  struct Case {
    int share, taken;
  } cases[] = {{10, 1}, {50, 41}, {90, 81}};
  for (const Case& c : cases) {
    int n = 0;
    for (int draw = 0; draw < 90; ++draw) n += cmb_RansomTaken(c.share, draw);
    EXPECT_EQ(n, c.taken) << c.share;
  }
}

}  // namespace

namespace {

// A whole combat through the cutscene's main callback: set up from the
// entry, the start screen, the rounds, the battle and the end screen, with
// the player's choices and orders given by a script.
class CmbScenarioRun : public CmbField {
 protected:
  void SetUp() override {
    CmbField::SetUp();
    base = gm_CreateGebaeude(11, me_slot);
    target = gm_CreateGebaeude(44, gm_GetPlayerById(defender_master)->Slot);
    ASSERT_TRUE(base && target);
    target->Occupant = gm_GetPlayerById(defender_master)->Slot;
    s_answers = 0;
  }
  CutsceneEntry* Combat(int kind, int32_t attacker = -1) {
    CutsceneEntry* e = Start(kind, attacker);
    gm_SetI32(e, CMB_BASE, base->GebID);
    e->target = kind & CMB_K_BUILDING ? target->GebID : -1;
    cmb_Cutscene = nullptr;
    return e;
  }
  // A person listed as a fighter of a side, with its weapon.
  int32_t Listed(CutsceneEntry* e, bool attacker, int weapon, int talent) {
    const int32_t id = Person(4);
    PlayerRecord* p = P(id);
    p->VitMax = 100.0f;
    p->VitCrossAge = 0;
    p->Talente[CMB_TALENT_FIGHT] = static_cast<uint8_t>(talent);
    EXPECT_NE(gm_CreateObjekt(id, weapon, 1), nullptr);
    const int off = attacker ? CMB_ATTACKERS : CMB_DEFENDERS;
    for (int i = 0; i < 16; ++i) {
      if (gm_GetI32(e, off + 4 * i) != -1) continue;
      gm_SetI32(e, off + 4 * i, id);
      break;
    }
    return id;
  }
  // The player fights, pages on and plunders.
  static int Answer(int screen) {
    ++s_answers;
    return screen == 3 ? 2 : 0;
  }
  // Every own fighter without an order attacks the nearest enemy.
  static void Orders(CutInfo* info) {
    for (CombatFigure& f : cmb_Figures) {
      if (f.rec.Slot == GM_NO_SLOT || f.side != cmb_Attacker || !cmb_IsUp(&f) || cmb_FindUnit(&f)) continue;
      if (CombatFigure* t = cmb_ChooseTarget(&f)) cmb_OrderAttack(info, &f, t, 0, 0);
    }
  }
  GebaeudeInst* base = nullptr;
  GebaeudeInst* target = nullptr;
  static inline int s_answers;
  static inline int s_answer;
};

TEST_F(CmbScenarioRun, ABuildingAttackFoughtWithScriptedOrdersEndsAndPaysTheWinner) {
  CutsceneEntry* e = Combat(CMB_K_BUILDING);
  std::vector<int32_t> attackers, defenders;
  for (int i = 0; i < 3; ++i) attackers.push_back(Listed(e, true, 344, 252));
  defenders.push_back(Listed(e, false, 340, 20));
  ASSERT_NE(gm_AddObjekt(defender_master, gm_GetTownCoin(gm_CurrentTown), 10000), nullptr);
  cmb_ScreenDriver = Answer;
  cmb_BattleDriver = Orders;
  const int32_t cash = gm_GetPlayerCash(P(me));
  LocalRandomSeed(11);
  ASSERT_EQ(cut_ExecCutscene(e), 1);
  Settle();
  EXPECT_EQ(cmb_Loser, cmb_Defender) << "three strong against one weak";
  EXPECT_GT(s_answers, 0) << "the screens asked";
  const int32_t gained = gm_GetPlayerCash(P(me)) - cash;
  EXPECT_GE(gained, 700) << "plunder: 7 to 12 % of 10000";
  EXPECT_LE(gained, 1190);
  // The fight's wounds are the persons' own afterwards: the beaten
  // defender is wounded or dead.
  EXPECT_TRUE(P(defenders[0])->VitMod < 0 || !P(defenders[0])->Alive);
  // Each attacker struck, kept his weapon this time and counts the fight.
  int counted = 0;
  for (int32_t id : attackers) counted += reinterpret_cast<const uint8_t*>(P(id))[CMB_FIGHTS_WITHOUT_LOSS];
  EXPECT_GT(counted, 0);
}

TEST_F(CmbScenarioRun, AnAttackCalledOffOnTheStartScreenIsNotFought) {
  CutsceneEntry* e = Combat(CMB_K_BUILDING);
  const int32_t a = Listed(e, true, 344, 252);
  const int32_t d = Listed(e, false, 340, 20);
  cmb_ScreenDriver = [](int screen) { return screen == 0 ? 1 : 0; };
  ASSERT_EQ(cut_ExecCutscene(e), 1);
  Settle();
  EXPECT_EQ(cmb_Settled, 1);
  EXPECT_EQ(cmb_Loser, nullptr);
  EXPECT_EQ(P(a)->VitMod, 0);
  EXPECT_EQ(P(d)->VitMod, 0);
}

TEST_F(CmbScenarioRun, NobodyWatchingTheCombatIsComputedOnce) {
  const int32_t raider = Person(5);
  CutsceneEntry* e = Combat(CMB_K_BUILDING, raider);
  Listed(e, true, 344, 252);
  Listed(e, true, 344, 252);
  const int32_t d = Listed(e, false, 340, 0);
  ASSERT_NE(gm_AddObjekt(defender_master, gm_GetTownCoin(gm_CurrentTown), 10000), nullptr);
  LocalRandomSeed(2);
  ASSERT_EQ(cut_ExecCutscene(e), 1);
  Settle();
  const int32_t gained = gm_GetPlayerCash(P(raider));
  // Factors below 1 add nothing to a truncated sum: the draws decide.
  // Won, the plunder is paid once; lost, nothing.
  EXPECT_TRUE(gained == 0 || (gained >= 700 && gm_GetPlayerCash(P(defender_master)) == 10000 - gained)) << gained;
  EXPECT_LE(gained, 1190) << "computed on this machine only, once";
  EXPECT_LE(P(d)->VitMod, 0);
}

// A won building attack: the attacker's answer decides what becomes of the
// building. A box answer counts its lines from the take-over, which a
// building of prototype 30 to 32 does not offer: there the first line
// plunders.
TEST_F(CmbScenarioRun, TheWinnersAnswerTakesOverOrPlundersTheBuilding) {
  struct Case {
    int prot, answer;
    bool taken, plundered;
  } cases[] = {{44, 1, true, false}, {44, 2, false, true}, {30, 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prot << " answer " << c.answer);
    GebaeudeInst* g = gm_CreateGebaeude(c.prot, gm_GetPlayerById(defender_master)->Slot);
    ASSERT_NE(g, nullptr);
    g->Occupant = g->Owner;
    CutsceneEntry* e = Combat(CMB_K_BUILDING);
    e->target = g->GebID;
    for (int i = 0; i < 3; ++i) Listed(e, true, 344, 252);
    Listed(e, false, 340, 20);
    ASSERT_NE(gm_AddObjekt(defender_master, gm_GetTownCoin(gm_CurrentTown), 10000), nullptr);
    s_answer = c.answer;
    cmb_ScreenDriver = [](int screen) { return screen == 3 ? s_answer : 0; };
    cmb_BattleDriver = Orders;
    const int32_t cash = gm_GetPlayerCash(P(me));
    LocalRandomSeed(11);
    ASSERT_EQ(cut_ExecCutscene(e), 1);
    Settle();
    ASSERT_EQ(cmb_Loser, cmb_Defender);
    EXPECT_EQ(g->Owner == me_slot, c.taken);
    EXPECT_EQ(g->Occupant == me_slot, c.taken);
    EXPECT_EQ(gm_GetPlayerCash(P(me)) > cash, c.plundered);
  }
}

// A computer master who wins a building of his own trade keeps it: the
// take-over is posted (command 56) and the human defender is told.
TEST_F(CmbScenarioRun, AComputerAttackerOfTheBuildingsTradeTakesItOver) {
  const int32_t raider = Person(5);
  P(raider)->Beruf = static_cast<uint8_t>(gm_GetRankCode(gm_GetTypeGroup(19), 1));
  ASSERT_NE(gm_GetPlayerCodeInGroup(P(raider)->Slot, gm_GetTypeGroup(gm_GebTyp(target))), 0);
  target->Owner = target->Occupant = me_slot;
  CutsceneEntry* e = Combat(CMB_K_BUILDING, raider);
  e->participants[1] = me;
  cut_ResetCutInfos(e);
  for (int i = 0; i < 3; ++i) Listed(e, true, 344, 252);
  Listed(e, false, 340, 20);
  // Nobody is asked what becomes of the building.
  cmb_ScreenDriver = [](int screen) {
    s_answers += screen == 3;
    return 0;
  };
  cmb_BattleDriver = Orders;
  LocalRandomSeed(11);
  ASSERT_EQ(cut_ExecCutscene(e), 1);
  Settle();
  ASSERT_EQ(cmb_Loser, cmb_Defender);
  EXPECT_EQ(cmb_Defender, P(me));
  EXPECT_EQ(target->Owner, P(raider)->Slot);
  EXPECT_EQ(target->Occupant, P(raider)->Slot);
  EXPECT_EQ(s_answers, 0);
}

// A raid on a defender's cart, fought by the watching player with scripted
// orders and, with a computer raider nobody watches, computed: a beaten
// defender loses cargo into the raiders' loot store, a kept cart keeps it.
TEST_F(CmbScenarioRun, ACartRaidFoughtOrComputedTakesTheCargoOfABeatenDefender) {
  ObjektInst* loot = gm_CreateObjekt(base->GebID, OBJ_GENERAL_STORE, 1);
  ASSERT_NE(loot, nullptr);
  loot->Werte[0] = 4;
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "fought" : "computed");
    ObjektInst* cart = gm_CreateObjekt(defender_master, OBJ_CART_SMALL, 1);
    ASSERT_NE(cart, nullptr);
    ObjektInst* cargo = gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, OBJ_CARGO);
    ASSERT_NE(cargo, nullptr);
    ASSERT_NE(gm_CreateObjekt(cargo->ObjID, 344, 6), nullptr);
    const int32_t raider = watched ? me : Person(5);
    CutsceneEntry* e = Combat(CMB_K_CARTS, raider);
    gm_SetI32(e, CMB_CARTS, cart->ObjID);
    for (int i = 0; i < 3; ++i) Listed(e, true, 344, 252);
    const int32_t d = Listed(e, false, 340, 20);
    cmb_ScreenDriver = Answer;
    cmb_BattleDriver = Orders;
    s_answers = 0;
    auto looted = [loot] {
      int n = 0;
      for (ObjektInst* o = gm_FirstChild(loot); o; o = gm_NextObjekt(o))
        if (o->ObjProt == 344) n += gm_GetUsableAmount(loot, o);
      return n;
    };
    const int before = looted();
    LocalRandomSeed(watched ? 11 : 2);
    ASSERT_EQ(cut_ExecCutscene(e), 1);
    Settle();
    EXPECT_EQ(s_answers > 0, watched) << "only a watching player is asked";
    int carried = 0;
    for (ObjektInst* o = gm_FirstChild(cargo); o; o = gm_NextObjekt(o))
      if (o->ObjProt == 344) carried += o->Menge;
    if (watched) {
      ASSERT_EQ(cmb_Loser, cmb_Defender) << "three strong against one weak";
    }
    if (cmb_Loser == cmb_Defender) {
      EXPECT_LT(carried, 6) << "the raiders took cargo";
      EXPECT_EQ(looted() - before, 6 - carried) << "into their loot store";
      EXPECT_LE(P(d)->VitMod, 0);
    } else {
      EXPECT_EQ(carried, 6);
    }
  }
}

TEST_F(CmbScenarioRun, ACombatWithoutAttackersOrBaseEndsAtOnce) {
  CutsceneEntry* e = Combat(CMB_K_BUILDING);
  Listed(e, false, 340, 20);
  cmb_ScreenDriver = Answer;
  EXPECT_EQ(cmb_CutMain(e), 0);
  EXPECT_EQ(s_answers, 0);
  Listed(e, true, 344, 252);
  gm_SetI32(e, CMB_BASE, -1);
  EXPECT_EQ(cmb_CutMain(e), 0);
}

// The rubber band of a battle: a left drag over free ground drops the
// selection and opens the rectangle; the rectangle chooses fighters, not
// workers; letting go closes it and that frame's release orders nobody; a
// right click closes it and drops the selection.
TEST_F(CmbScreen, ADragOpensTheRectangleAndLettingGoGivesNoOrder) {
  Start(CMB_K_CARTS);
  CutInfo* mine = InfoOf(cmb_Attacker);
  CombatFigure* a = Fighter(true, 100, 100);
  CombatFigure* b = Fighter(true, 300, 100);
  a->selected = 1;
  d2_PointerWindow = -1;
  d2_HoverObject = -1;
  auto frame = [&](int drag, int held, int click, int right) {
    memset(di_Frame.buttons, 0, sizeof di_Frame.buttons);
    di_Frame.buttons[DI_LDRAG] = drag;
    di_Frame.buttons[DI_LHELD] = held;
    di_Frame.buttons[DI_LCLICK] = click;
    di_Frame.buttons[DI_RCLICK] = right;
    cmb_HandleSelection(mine);
  };
  frame(1, 1, 0, 0);
  EXPECT_EQ(sv_SelectionRectOpen, 1);
  EXPECT_EQ(a->selected, 0) << "a new rectangle starts a new choice";
  // What the rectangle's update marks lands on the fighters.
  const int before = sv_CharacterSelection[b->rec.Slot];
  cmb_MarkSelected(&b->rec, 1);
  EXPECT_EQ(b->selected, 1);
  EXPECT_EQ(sv_CharacterSelection[b->rec.Slot], before);
  frame(1, 1, 0, 0);
  EXPECT_EQ(b->selected, 1) << "an open rectangle is not begun again";
  frame(0, 0, 1, 0);
  EXPECT_EQ(sv_SelectionRectOpen, 0);
  EXPECT_EQ(b->selected, 1) << "the release is no click: no order, still chosen";
  Settle();
  EXPECT_EQ(cmb_FindUnit(b), nullptr);
  // Over a panel no rectangle opens.
  d2_PointerWindow = 3;
  frame(1, 1, 0, 0);
  EXPECT_EQ(sv_SelectionRectOpen, 0);
  EXPECT_EQ(b->selected, 1);
  d2_PointerWindow = -1;
  frame(1, 1, 0, 0);
  ASSERT_EQ(sv_SelectionRectOpen, 1);
  cmb_MarkSelected(&b->rec, 1);
  frame(1, 1, 0, 1);
  EXPECT_EQ(sv_SelectionRectOpen, 0);
  EXPECT_EQ(b->selected, 0);
  cmb_MarkSelected(nullptr, 1);  // nobody's: nothing happens
}

// The test-combat key E of a battle: a weapon the person got after the
// battle began is the fighter's at once; without the test-combat switch the
// key does nothing.
TEST_F(CmbScreen, TheTestKeyHandsTheFightersTheirPersonsNewGear) {
  CutsceneEntry* e = Start(CMB_K_CARTS);
  CombatFigure* a = Fighter(true, 100, 100, 0);
  ASSERT_EQ(cmb_GetCarriedWeapon(&a->rec)->prototype, 0);
  ASSERT_NE(gm_CreateObjekt(a->rec.PlayerID, 342, 1), nullptr);
  ASSERT_EQ(cmb_GetCarriedWeapon(&a->rec)->prototype, 0) << "the fighter's record is its own copy";
  (void)e;
  cmb_TestCombat = 0;
  di_Key = 18;
  cmb_FrameStep(InfoOf(cmb_Attacker));
  EXPECT_EQ(cmb_GetCarriedWeapon(&a->rec)->prototype, 0) << "no switch, no handing out";
  cmb_TestCombat = 1;
  di_Key = 0;
  cmb_FrameStep(InfoOf(cmb_Attacker));
  EXPECT_EQ(cmb_GetCarriedWeapon(&a->rec)->prototype, 0) << "only with the key";
  di_Key = 18;
  cmb_FrameStep(InfoOf(cmb_Attacker));
  EXPECT_EQ(cmb_GetCarriedWeapon(&a->rec)->prototype, 342);
  di_Key = 0;
  cmb_TestCombat = 0;
}

}  // namespace

namespace {

// The texts of the combat's screens on the demo data, with the arguments
// the screens give them, and the box of a won building: the question and a
// line to choose for each answer.
// The end screen's side panels: the places keep the list's gaps, six to a
// row 100 high, spread over the window by the count up to six; no name runs
// into the next plate's, also for a full side of sixteen.
TEST(CmbScreenPlaces, PlatesSpreadOverTheWindowAndNamesStayApart) {
  const int width = 752;  // 704 to share
  struct Case {
    int listed, index, x, y, name;
  } cases[] = {{1, 0, 352, 100, 120}, {2, 0, 234, 100, 120}, {2, 1, 468, 100, 120},
               {6, 5, 600, 100, 100},  {16, 6, 100, 200, 100}, {16, 15, 400, 300, 100}};
  for (const Case& c : cases) {
    const CmbPlate p = cmb_SidePanelPlace(c.listed, c.index, width, 0, 100);
    EXPECT_EQ(p.x, c.x) << c.listed << "/" << c.index;
    EXPECT_EQ(p.y, c.y) << c.listed << "/" << c.index;
    EXPECT_EQ(p.name_width, c.name) << c.listed << "/" << c.index;
  }
  for (int listed = 1; listed <= 16; ++listed)
    for (int i = 0; i + 1 < listed; ++i) {
      if (i % 6 == 5) continue;
      const CmbPlate a = cmb_SidePanelPlace(listed, i, width, 0, 0), b = cmb_SidePanelPlace(listed, i + 1, width, 0, 0);
      EXPECT_LE(a.x - 36 + a.name_width, b.x - 36) << listed << " listed, place " << i;
    }
}

TEST(CmbScreenTexts, TheScreensTextsAndTheBuildingsBoxOnTheDemoData) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  const bool mem_was_open = m_IsOpen();
  if (!mem_was_open) {
    ASSERT_EQ(m_Open(4096), 1);
  }
  ASSERT_EQ(vfs_init(data, 1), 1);
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "english");
  ASSERT_EQ(txt_LoadDefinition((std::string(data) + "/orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  struct Case {
    int text;
    const char* expected;
  } cases[] = {
      {3476, "The escort is strong."},
      {3477, "Your fighters:"},
      {3478, "Will you attack? She will defend the carts."},
      {3479, "The carts have an escort."},
      {3480, "The carts travel without an escort."},
      {3489, "Your escort is strong."},
      {3568, "The goods will not reach their destination."},
  };
  char line[1024];
  for (const Case& c : cases) {
    io_TextToBuffer(line, c.text, c.text == 3478 ? "She" : "strong");
    EXPECT_STREQ(line, c.expected) << c.text;
  }
  io_TextToBuffer(line, 3488, 2, "the Salt House", "Ulrich", 5);
  EXPECT_STREQ(line, "2 carts on the way to the Salt House are raided by Ulrich with 5 men.");
  io_TextToBuffer(line, 3467 + 4);
  EXPECT_STREQ(line, "overwhelming") << "the last level text";

  GebaeudeInst guard{}, shed{};
  guard.Prot = 44;
  shed.Prot = 30;
  snprintf(guard.Name, sizeof guard.Name, "Watch House");
  snprintf(shed.Name, sizeof shed.Name, "Shed");
  cmb_Attacker = nullptr;
  char box[2048];
  EXPECT_EQ(cmb_BuildingChoiceText(&guard, box, sizeof box), 4);
  EXPECT_NE(strstr(box, "Watch House is in the hands of"), nullptr) << box;
  EXPECT_NE(strstr(box, "$N%ia[Take over ("), nullptr) << box;
  EXPECT_NE(strstr(box, "$N%ia[Plunder]$N%ia[Lay waste]$N%ia[Withdraw]"), nullptr) << box;
  EXPECT_EQ(cmb_BuildingChoiceText(&shed, box, sizeof box), 3) << "no take-over for prototype 30";
  EXPECT_EQ(strstr(box, "Take over"), nullptr) << box;
  EXPECT_NE(strstr(box, "%ia[Plunder]"), nullptr) << box;
  EXPECT_EQ(cmb_BuildingChoiceText(&guard, box, 64), 0) << "a buffer too small takes no half line";
  EXPECT_LT(strlen(box), 64u);
  txt_CloseText();
  vfs_Close(0);
  if (!mem_was_open) m_Close();
}

}  // namespace
