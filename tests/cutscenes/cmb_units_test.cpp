// Fighters, weapons and damage: the weapon lookups on an inventory, hit
// rolls and points, knock-outs, poison wounds, blasts, weapon loss and the
// escorts of carts. Expected values come from the weapon table as the game
// describes it (prototype, accuracy, minimum, end of the span).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmb.h"
#include "cmb_field_fixture.h"
#include "cut_rnd.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut_play_fixture.h"
#include "he_pool.h"
#include "err.h"
#include "io.h"
#include "mem.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "sim.h"
#include "txt.h"
#include "vfs.h"

namespace {

class CmbUnits : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    cmb_ResetFigures();
    cmb_ClearDamageNumbers();
  }
  void TearDown() override {
    cmb_ResetFigures();
    CutPlayTest::TearDown();
  }
  // A grown person whose age curve stands at its maximum vitality.
  static int32_t Fighter(float max_vitality, int talent = 100) {
    int32_t id = Person(4);
    PlayerRecord* p = P(id);
    p->VitMax = max_vitality;
    p->VitCrossAge = 0;
    p->VitMod = 0;
    p->Talente[CMB_TALENT_FIGHT] = static_cast<uint8_t>(talent);
    return id;
  }
  static ObjektInst* Give(int32_t id, int prot, int shots) {
    ObjektInst* o = gm_CreateObjekt(id, prot, 1);
    EXPECT_NE(o, nullptr);
    if (o) gm_SetI32(o, CMB_SHOTS, shots);
    return o;
  }
};

TEST_F(CmbUnits, DamagePointsNeverReachTheEndOfTheSpan) {
  const WeaponRow* w = cmb_GetWeapon(344);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->accuracy, 80);
  // Drawn from 0 to end - minimum - 1: 20..39 points, in percent of the
  // target's maximum vitality.
  PlayerRecord hundred{}, odd{};
  hundred.VitMax = 100.0f;
  odd.VitMax = 85.5f;
  EXPECT_EQ(cmb_HitPoints(w, 0, &hundred), 20);
  EXPECT_EQ(cmb_HitPoints(w, 19, &hundred), 39);
  EXPECT_EQ(cmb_HitPoints(w, 0, &odd), 17);
  EXPECT_EQ(cmb_HitPoints(w, 19, &odd), 33);
  EXPECT_EQ(cmb_HitPoints(w, 0, nullptr), 180) << "a cell takes nine per point";
  int low = 1000, high = -1;
  for (int seed = 0; seed < 400; ++seed) {
    LocalRandomSeed(seed);
    int p = cmb_RollPoints(w, &odd);
    low = p < low ? p : low;
    high = p > high ? p : high;
  }
  EXPECT_EQ(low, 17);
  EXPECT_EQ(high, 33);
}

TEST_F(CmbUnits, TheHitRollComparesWithTheTruncatedChance) {
  const WeaponRow* sword = cmb_GetWeapon(342);
  ASSERT_NE(sword, nullptr);
  // 95 x 0.01 x 168 = 159.6, truncated 159: hits when the roll exceeds 96.
  EXPECT_EQ(cmb_HitRoll(sword, 168, 0, 97), 1);
  EXPECT_EQ(cmb_HitRoll(sword, 168, 0, 96), 0);
  EXPECT_EQ(cmb_HitRoll(sword, 168, 0, 254), 1);
  // An attack order scales the chance before the truncation.
  cmb_HitFactor = 0.5f;
  EXPECT_EQ(cmb_HitRoll(sword, 168, 1, 176), 0) << "79.8 -> 79: needs more than 176";
  EXPECT_EQ(cmb_HitRoll(sword, 168, 1, 177), 1);
  EXPECT_EQ(cmb_HitRoll(sword, 168, 0, 97), 1) << "no order, no factor";
  cmb_HitFactor = 1.0f;
  // Thrown weapons always hit; a talent of 0 never does.
  EXPECT_EQ(cmb_HitRoll(cmb_GetWeapon(372), 0, 0, 0), 1);
  EXPECT_EQ(cmb_HitRoll(sword, 0, 0, 254), 0);
}

TEST_F(CmbUnits, AShotlessPistolFirstInTheInventoryFightsWithTheFallback) {
  LoadDemo();
  int32_t id = Fighter(100);
  ObjektInst* pistol = Give(id, 350, 0);
  Give(id, 344, 0);
  ASSERT_NE(pistol, nullptr);
  ASSERT_EQ(gm_ObjFromHandle(P(id)->Child), pistol) << "the pistol comes first";
  const WeaponRow* w = cmb_GetCarriedWeapon(P(id));
  EXPECT_EQ(w, cmb_FallbackWeapon());
  EXPECT_EQ(w->accuracy, 150);
  EXPECT_EQ(w->minimum, 2);
  EXPECT_EQ(w->end, 8);
  EXPECT_EQ(cmb_GetCarriedWeaponItem(P(id)), nullptr);
  EXPECT_EQ(cmb_GetAnyWeapon(P(id))->prototype, 350) << "any weapon looks at the item only";
  gm_SetI32(pistol, CMB_SHOTS, 1);
  EXPECT_EQ(cmb_GetCarriedWeapon(P(id))->prototype, 350);
  EXPECT_EQ(cmb_GetCarriedWeaponItem(P(id)), pistol);
  EXPECT_EQ(cmb_IsWeapon(350), 1);
  EXPECT_EQ(cmb_IsWeapon(0), 0);
  EXPECT_EQ(cmb_IsWeapon(341), 0);
  // Taking part in a battle loads the carried weapon: 15 shots, 6 thrown.
  gm_SetI32(pistol, CMB_SHOTS, 0);
  ASSERT_NE(cmb_CreateFigure(id, "dummy_OFFENSE_ENTRY"), nullptr);
  EXPECT_EQ(gm_GetI32(pistol, CMB_SHOTS), 15);
}

TEST_F(CmbUnits, AFighterBelowAFifthOfATenthGoesOutAndTheDecisionTravels) {
  struct Case {
    int32_t modifier;
    int out;
  } cases[] = {{-951, 1}, {-950, 0}, {-500, 0}};
  for (const Case& c : cases) {
    cmb_ResetFigures();
    int32_t id = Fighter(1000);
    CombatFigure* f = cmb_CreateFigure(id, "dummy_DEFENSE_ENTRY");
    ASSERT_NE(f, nullptr);
    f->rec.VitMod = c.modifier;  // ratio (1000 + modifier) / 1000
    f->rec.Sex = 1;
    f->rec.Age = 40;
    EXPECT_EQ(cmb_KnockOutCheck(f), c.out) << c.modifier;
    Step();
    if (c.out) {
      EXPECT_EQ(f->rec.Alive, CMB_STATE_OUT);
      // Wounded 10 - 1000, or dead -1000 - 20, as the deciding machine rolled.
      EXPECT_TRUE(f->rec.VitMod == -990 || f->rec.VitMod == -1020) << f->rec.VitMod;
      // The state is one byte: sex and age of the copy stay.
      EXPECT_EQ(f->rec.Sex, 1);
      EXPECT_EQ(f->rec.Age, 40);
      EXPECT_EQ(cmb_IsFighting(f), 0);
    } else {
      EXPECT_EQ(f->rec.Alive, CMB_STATE_UP);
      EXPECT_EQ(f->rec.VitMod, c.modifier);
    }
  }
  // The survival roll: 0..50 wounded, 51..99 dead.
  CombatFigure g{};
  g.rec.VitMax = 85.5f;
  EXPECT_EQ(cmb_KnockOutModifier(&g, 0), 10 - 85);
  EXPECT_EQ(cmb_KnockOutModifier(&g, 50), 10 - 85);
  EXPECT_EQ(cmb_KnockOutModifier(&g, 51), -85 - 20);
}

TEST_F(CmbUnits, PoisonTicksTwiceThenHeals) {
  int32_t id = Fighter(100);
  CombatFigure* f = cmb_CreateFigure(id, "dummy_DEFENSE_ENTRY");
  ASSERT_NE(f, nullptr);
  f->rec.Alive = CMB_STATE_POISONED;
  EXPECT_EQ(cmb_IsFighting(f), 0) << "just poisoned does not count";
  cmb_UpdateWounds(1000);  // the first frame starts the clock
  EXPECT_EQ(cmb_UpdateWounds(1349), 0);
  struct Tick {
    uint32_t at;
    int state;
    bool hurt;
  } ticks[] = {{1350, 3, true}, {1701, 2, true}, {2051, CMB_STATE_UP, false}};
  for (const Tick& t : ticks) {
    const int32_t before = f->rec.VitMod;
    EXPECT_EQ(cmb_UpdateWounds(t.at), 1) << t.at;
    Step();
    EXPECT_EQ(f->rec.Alive, t.state) << t.at;
    const int32_t loss = before - f->rec.VitMod;
    if (t.hurt) {
      // Weapon 366 deals 5..9 points of a maximum of 100.
      EXPECT_GE(loss, 5) << t.at;
      EXPECT_LE(loss, 9) << t.at;
    } else {
      EXPECT_EQ(loss, 0) << t.at;
    }
  }
  EXPECT_EQ(cmb_IsFighting(f), 1);
  EXPECT_EQ(cmb_UpdateWounds(2500), 0) << "healed: nothing ticks";

  // A tick that leaves a poisoned fighter below a twentieth takes him out,
  // with the survival the deciding machine rolled.
  f->rec.Alive = 3;
  f->rec.VitMod = -94;
  LocalRandomSeed(3);
  LocalRandomInt(5);
  const int v = LocalRandomInt(100);
  LocalRandomSeed(3);
  EXPECT_EQ(cmb_UpdateWounds(2851), 1);
  Step();
  EXPECT_EQ(f->rec.Alive, CMB_STATE_OUT);
  EXPECT_EQ(f->rec.VitMod, v <= 50 ? 10 - 100 : -100 - 20);
  EXPECT_EQ(cmb_UpdateWounds(3300), 0) << "the fallen take no more ticks";
}

TEST_F(CmbUnits, ABombHurtsBothSidesFullyAtItsPlaceAndNotAtTheEdge) {
  EXPECT_EQ(cmb_BlastPoints(100, 0.0f, 170.0f), 100);
  EXPECT_EQ(cmb_BlastPoints(100, 85.0f, 170.0f), 50);
  EXPECT_EQ(cmb_BlastPoints(100, 169.9f, 170.0f), 0);
  EXPECT_EQ(cmb_BlastPoints(100, 170.0f, 170.0f), 0);
  EXPECT_EQ(cmb_BlastPoints(100, 50.0f, 100.0f), 50) << "a pot's reach";

  PlayerRecord attacker_side{}, defender_side{};
  int32_t thrower = Fighter(100), near = Fighter(100), edge = Fighter(100);
  CombatFigure* a = cmb_CreateFigure(thrower, "dummy_OFFENSE_ENTRY");
  CombatFigure* b = cmb_CreateFigure(near, "dummy_DEFENSE_ENTRY");
  CombatFigure* c = cmb_CreateFigure(edge, "dummy_DEFENSE_ENTRY");
  ASSERT_TRUE(a && b && c);
  a->side = &attacker_side;
  b->side = c->side = &defender_side;
  b->pos[0] = 85.0f;
  c->pos[2] = 170.0f;
  ASSERT_EQ(cmb_LayBomb(thrower, 1000), 1);
  EXPECT_EQ(cmb_UpdateBombs(1350), 0) << "350 ticks old is not yet older";
  // The deciding machine's draws, in table order of those within reach.
  LocalRandomSeed(77);
  const int full_a = static_cast<int>(LocalRandomInt(30) * 100 * 0.01);
  const int full_b = static_cast<int>(LocalRandomInt(30) * 100 * 0.01);
  LocalRandomSeed(77);
  EXPECT_EQ(cmb_UpdateBombs(1351), 2);
  Step();
  EXPECT_EQ(-a->rec.VitMod, full_a) << "the thrower too";
  EXPECT_EQ(-b->rec.VitMod, static_cast<int>(full_b * 0.5));
  EXPECT_EQ(c->rec.VitMod, 0);
  EXPECT_EQ(cmb_UpdateBombs(5000), 0) << "a bomb explodes once";
}

TEST_F(CmbUnits, APotBurstsWhereItLandsWithinAHundred) {
  int32_t thrower = Fighter(100), hit = Fighter(100), far = Fighter(100);
  CombatFigure* a = cmb_CreateFigure(thrower, "a");
  CombatFigure* b = cmb_CreateFigure(hit, "b");
  CombatFigure* c = cmb_CreateFigure(far, "c");
  ASSERT_TRUE(a && b && c);
  b->pos[0] = 500.0f;
  c->pos[0] = 600.0f;
  const float target[3] = {500.0f, 0.0f, 0.0f};
  ASSERT_EQ(cmb_ThrowPot(thrower, target, 2000), 1);
  EXPECT_EQ(cmb_UpdatePots(2000 + CMB_POT_FLIGHT_TICKS - 1), 0) << "still flying";
  LocalRandomSeed(5);
  const int full = static_cast<int>(LocalRandomInt(30) * 100 * 0.01);
  LocalRandomSeed(5);
  EXPECT_EQ(cmb_UpdatePots(2000 + CMB_POT_FLIGHT_TICKS), 1);
  Step();
  EXPECT_EQ(-b->rec.VitMod, full);
  EXPECT_EQ(c->rec.VitMod, 0) << "100 away is out of reach";
  EXPECT_EQ(a->rec.VitMod, 0);
}

TEST_F(CmbUnits, ThreeFightsWithoutLossLoseTheWeaponsWithChanceThreeInTen) {
  LoadDemo();
  int losses = 0;
  const int runs = 200;
  for (int seed = 0; seed < runs; ++seed) {
    int32_t id = Fighter(100);
    PlayerRecord* p = P(id);
    Give(id, 342, 0);
    reinterpret_cast<uint8_t*>(p)[CMB_FIGHTS_WITHOUT_LOSS] = 3;
    p->Flags456 |= CMB_HAS_FOUGHT;
    LocalRandomSeed(seed);
    const bool expect_loss = LocalRandomInt(10) < 3;
    LocalRandomSeed(seed);
    const int lost = cmb_CheckWeaponLoss(p);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(lost, expect_loss ? 1 : 0) << seed;
    const uint8_t n = reinterpret_cast<uint8_t*>(p)[CMB_FIGHTS_WITHOUT_LOSS];
    if (lost) {
      ++losses;
      EXPECT_EQ(n, 0);
      EXPECT_EQ(cmb_GetAnyWeapon(p), cmb_FallbackWeapon()) << "the weapons were sold";
    } else {
      EXPECT_EQ(n, 4);
      EXPECT_EQ(p->Flags456 & CMB_HAS_FOUGHT, 0u);
      EXPECT_EQ(cmb_GetAnyWeapon(p)->prototype, 342);
    }
    gm_KillPlayer(p->Slot, 1);
  }
  EXPECT_GT(losses, runs * 2 / 10);
  EXPECT_LT(losses, runs * 4 / 10);
  // Who has not fought loses nothing and counts nothing.
  int32_t id = Fighter(100);
  reinterpret_cast<uint8_t*>(P(id))[CMB_FIGHTS_WITHOUT_LOSS] = 9;
  EXPECT_EQ(cmb_CheckWeaponLoss(P(id)), 0);
  Step();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(P(id))[CMB_FIGHTS_WITHOUT_LOSS], 9);
}

TEST_F(CmbUnits, KindOneEscortsOfTwoCartsTakeDefenderPlacesZeroToThree) {
  LoadDemo();
  int32_t pool[CMB_ESCORT_POOL];
  for (int32_t& e : pool) e = Person(11);
  ASSERT_EQ(cmb_ListEscorts(), CMB_ESCORT_POOL);
  CutsceneEntry e = Entry(CUT_KAMPF, {me, Person(5)});
  uint8_t* base = reinterpret_cast<uint8_t*>(&e);
  for (int i = 0; i < 16; ++i) gm_SetI32(base, CMB_DEFENDERS + 4 * i, -1);
  EXPECT_EQ(cmb_EquipUnit(&e, 1), 2);
  EXPECT_EQ(cmb_EquipUnit(&e, 1), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gm_GetI32(base, CMB_DEFENDERS + 4 * i), pool[i]) << i;
  EXPECT_EQ(gm_GetI32(base, CMB_DEFENDERS + 16), -1);
  EXPECT_EQ(gm_GetI32(base, CMB_ESCORT_KIND), 1);
  for (int i = 0; i < 20; ++i) Step();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(P(pool[i])->Talente[CMB_TALENT_FIGHT], 168) << i;
    EXPECT_EQ(cmb_GetAnyWeapon(P(pool[i]))->prototype, 342) << i;
  }
  // The pool ends at eight: further escorts find nobody.
  EXPECT_EQ(cmb_EquipUnit(&e, 2), 2);
  EXPECT_EQ(cmb_EquipUnit(&e, 3), 2);
  EXPECT_EQ(cmb_EquipUnit(&e, 1), 0);
  EXPECT_EQ(gm_GetI32(base, CMB_DEFENDERS + 4 * 8), -1);
  EXPECT_EQ(cmb_EquipUnit(&e, 0), 0);
}

TEST_F(CmbUnits, ABlowLandsItsPointsOnTheModifierAsItStandsNow) {
  int32_t att = Fighter(100, 200), tgt = Fighter(100);
  ASSERT_TRUE(cmb_CreateFigure(att, "a") && cmb_CreateFigure(tgt, "b"));
  uint8_t slot[44] = {};
  gm_SetI32(slot, 0, att);
  slot[4] = 2;
  gm_SetI32(slot, 16, tgt);
  slot[29] = 1;           // in range
  gm_SetI32(slot, 32, 1); // hit
  gm_SetI32(slot, 36, 7);
  gm_SetI32(slot, 40, 0);  // the target's modifier when the blow was sent
  EXPECT_EQ(cmb_ExecHit(slot), 1);
  EXPECT_EQ(cmb_FigureById(tgt)->rec.VitMod, -7);
  EXPECT_EQ(cmb_DamageNumberCount(), 1);
  // A second blow sent in the same frame carries the same old modifier; it
  // must not undo the first.
  EXPECT_EQ(cmb_ExecHit(slot), 1);
  EXPECT_EQ(cmb_FigureById(tgt)->rec.VitMod, -14);
  // A miss changes nothing.
  gm_SetI32(slot, 32, 0);
  EXPECT_EQ(cmb_ExecHit(slot), 1);
  EXPECT_EQ(cmb_FigureById(tgt)->rec.VitMod, -14);
  EXPECT_EQ(cmb_DamageNumberCount(), 2);
}

TEST_F(CmbUnits, TheLossOfARealWeaponIsToldToTheHumanMasterOfTheWorkplace) {
  cm_ExecTable[28] = RecordingExec;
  GebaeudeInst* work = gm_CreateGebaeude(4, me_slot);
  ASSERT_NE(work, nullptr);
  work->Occupant = me_slot;
  struct Case {
    int weapon;  // 0 none
    bool told;
  } cases[] = {{342, true}, {0, false}};
  for (const Case& c : cases) {
    int32_t id = Fighter(100);
    PlayerRecord* p = P(id);
    p->Arbeitsplatz = gm_GebHandle(work);
    if (c.weapon) Give(id, c.weapon, 15);
    reinterpret_cast<uint8_t*>(p)[CMB_FIGHTS_WITHOUT_LOSS] = 10;  // a sure loss
    p->Flags456 |= CMB_HAS_FOUGHT;
    g_seen = {};
    EXPECT_EQ(cmb_CheckWeaponLoss(p), 1) << c.weapon;
    for (int i = 0; i < 3; ++i) Step();
    ASSERT_EQ(g_seen.payloads.size(), c.told ? 1u : 0u) << c.weapon;
    if (c.told) {
      HandlungRequest r;
      memcpy(&r, g_seen.payloads[0].data(), sizeof r);
      EXPECT_EQ(r.Owner, me);
    }
  }
  // A computer master hears nothing.
  gm_Players[me_slot].Kind = 4;
  int32_t id = Fighter(100);
  P(id)->Arbeitsplatz = gm_GebHandle(work);
  Give(id, 344, 15);
  reinterpret_cast<uint8_t*>(P(id))[CMB_FIGHTS_WITHOUT_LOSS] = 10;
  P(id)->Flags456 |= CMB_HAS_FOUGHT;
  g_seen = {};
  EXPECT_EQ(cmb_CheckWeaponLoss(P(id)), 1);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_TRUE(g_seen.payloads.empty());
  gm_Players[me_slot].Kind = 6;
}

TEST_F(CmbUnits, TheStilettoShowsCloserTheNearerAndStrikersTurnByAQuarter) {
  struct Sight {
    float d;
    int variant;
  } sights[] = {{0, 255}, {50, 127}, {99.9f, 0}, {100, -1}, {150, -1}};
  for (const Sight& s : sights) EXPECT_EQ(cmb_StealthVariant(s.d), s.variant) << s.d;
  const float at[3] = {0, 0, 0};
  const float ahead[3] = {0, 0, 100};     // heading 0
  const float right[3] = {100, 0, 0};     // a quarter turn
  EXPECT_FLOAT_EQ(cmb_TurnTowards(0.0f, at, ahead), 0.0f);
  EXPECT_NEAR(cmb_TurnTowards(0.0f, at, right), 3.14159265f / 8, 1e-5);
  // Within 0.08 the striker stays as it is.
  EXPECT_FLOAT_EQ(cmb_TurnTowards(1.5f, at, right), 1.5f);
  EXPECT_NEAR(cmb_TurnTowards(1.4f, at, right), 1.4f + (3.14159265f / 2 - 1.4f) / 4, 1e-5);
  // The short way round: from just below a half turn to just above it.
  const float behind_left[3] = {-10, 0, -100};
  EXPECT_GT(cmb_TurnTowards(3.0f, at, behind_left), 3.0f);
}

}  // namespace

// A damage number is a share of the fighter's maximum vitality; it waits
// while its fighter is off the screen, and one over nobody is dropped.
TEST_F(CmbUnits, DamageNumbersWaitOffTheScreenAndGoWithTheirFighter) {
  const int32_t id = Fighter(85.5f);
  ASSERT_NE(cmb_CreateFigure(id, "a"), nullptr);
  ASSERT_EQ(cmb_AddDamageNumber(id, 17, 1), 1);
  ASSERT_EQ(cmb_AddDamageNumber(987654, 5, 2), 1);
  EXPECT_EQ(cmb_DamageNumberCount(), 2);
  for (int i = 0; i < 200; ++i) cmb_DrawDamageNumbers();
  EXPECT_EQ(cmb_DamageNumberCount(), 1) << "the figureless fighter's number waits, nobody's goes";
  cmb_ResetFigures();
  cmb_DrawDamageNumbers();
  EXPECT_EQ(cmb_DamageNumberCount(), 1) << "the person is still there";
  gm_KillPlayer(P(id)->Slot, 1);
  cmb_DrawDamageNumbers();
  EXPECT_EQ(cmb_DamageNumberCount(), 0);
}

// Blows as every machine executes them from their command, on a field
// whose cells place the pots.
class CmbUnitsField : public CmbField {};

// A pot's blow throws it at the ordered cell: it is in the air for its
// flight and bursts there, hurting who stands within 100, the thrower's own
// side too. Every blow in range draws one shared number (its pause) and a
// blow out of range none, so the machines' sequences stay alike.
TEST_F(CmbUnitsField, APotsBlowThrowsItAtTheOrderedCellAndBlowsDrawOneSharedNumber) {
  Start(CMB_K_BUILDING);
  CombatFigure* thrower = Fighter(true, 0.0f, 0.0f, 374);
  CombatFigure* friend_near = Fighter(true, 305.0f, 300.0f);
  CombatFigure* enemy_near = Fighter(false, 300.0f, 250.0f);
  CombatFigure* enemy_far = Fighter(false, 300.0f, 450.0f);
  float cell[3];
  ASSERT_EQ(cmb_CellPos(30, 30, cell), 1);
  ASSERT_NEAR(cell[0], 300.0f, 5.1f);
  ASSERT_NEAR(cell[2], 300.0f, 5.1f);
  uint8_t slot[44] = {};
  gm_SetI32(slot, 0, thrower->rec.PlayerID);
  slot[4] = 2;
  gm_SetI32(slot, 16, 0);  // a cell, no fighter
  gm_SetI32(slot, 20, 30);
  gm_SetI32(slot, 24, 30);
  gm_SetI32(slot, 32, 1);  // thrown weapons always hit
  // Out of range: nothing is thrown and nothing drawn.
  cut_randseed(4711);
  EXPECT_EQ(cmb_ExecHit(slot), 1);
  EXPECT_EQ(cut_getrandseed(), 4711);
  EXPECT_EQ(cmb_UpdatePots(tb_Ticks + 1000), 0);
  slot[29] = 1;
  cut_randseed(4711);
  cut_rnd(30);
  const int32_t after_one = cut_getrandseed();
  cut_randseed(4711);
  const uint32_t now = tb_Ticks;
  EXPECT_EQ(cmb_ExecHit(slot), 1);
  EXPECT_EQ(cut_getrandseed(), after_one) << "one draw, the pause";
  EXPECT_EQ(cmb_UpdatePots(now + CMB_POT_FLIGHT_TICKS - 1), 0) << "still in the air";
  LocalRandomSeed(9);
  const int p1 = static_cast<int>(LocalRandomInt(30) * 100 * 0.01);
  const int p2 = static_cast<int>(LocalRandomInt(30) * 100 * 0.01);
  const float d1 = std::hypot(305.0f - cell[0], 300.0f - cell[2]), d2 = std::hypot(300.0f - cell[0], 250.0f - cell[2]);
  LocalRandomSeed(9);
  EXPECT_EQ(cmb_UpdatePots(now + CMB_POT_FLIGHT_TICKS), 2) << "two stand within 100";
  Settle();
  EXPECT_EQ(-friend_near->rec.VitMod, static_cast<int>(p1 * (1.0 - d1 / 100.0)));
  EXPECT_EQ(-enemy_near->rec.VitMod, static_cast<int>(p2 * (1.0 - d2 / 100.0)));
  EXPECT_EQ(enemy_far->rec.VitMod, 0);
  EXPECT_EQ(thrower->rec.VitMod, 0) << "300 away from his own pot";
  EXPECT_EQ(cmb_UpdatePots(now + 5000), 0) << "a pot bursts once";
}

// A blast that leaves a fighter below a twentieth of his vitality knocks
// him out: the deciding machine rolls whether he lives and sends it with
// the damage and state 0; where it arrives he falls and the goods he
// carried lie where he fell, now the defending master's.
TEST_F(CmbUnitsField, ABlastsKnockOutTravelsAndTheFallenPutsDownHisGoods) {
  Start(CMB_K_CARTS);
  CombatFigure* carrier = Fighter(true, 100.0f, 100.0f);
  CombatFigure* bomber = Fighter(false, 400.0f, 400.0f, 372);
  ObjektInst* goods = gm_CreateObjekt(carrier->rec.PlayerID, 342, 1);
  ASSERT_NE(goods, nullptr);
  goods->OwnerID = carrier->side->Slot;
  ASSERT_EQ(cmb_WareCount, 0);
  CombatWare& w = cmb_Wares[cmb_WareCount++];
  w.item = goods->ObjID;
  w.carrier = carrier->rec.PlayerID;
  carrier->carried = 0;
  Hurt(carrier, 0.06f);
  const int32_t before = carrier->rec.VitMod;
  // Find a roll that lives and one that dies; the bomb lies on the carrier.
  for (int lives = 0; lives < 2; ++lives) {
    int seed = 0;
    for (;; ++seed) {
      LocalRandomSeed(seed);
      const int p = static_cast<int>(LocalRandomInt(30) * 100 * 0.01);
      const int v = LocalRandomInt(100);
      if (p >= 2 && (v <= 50) == (lives == 1)) break;
    }
    carrier->rec.Alive = CMB_STATE_UP;
    carrier->rec.VitMod = before;
    bomber->pos[0] = 100.0f, bomber->pos[2] = 100.0f;
    ASSERT_EQ(cmb_LayBomb(bomber->rec.PlayerID, 100), 1);
    bomber->pos[0] = 400.0f, bomber->pos[2] = 400.0f;
    LocalRandomSeed(seed);
    EXPECT_EQ(cmb_UpdateBombs(500), 1);
    EXPECT_EQ(carrier->rec.Alive, CMB_STATE_UP) << "the state comes with the command";
    Settle();
    EXPECT_EQ(carrier->rec.Alive, CMB_STATE_OUT) << lives;
    const int32_t max = static_cast<int32_t>(carrier->rec.VitMax);
    EXPECT_EQ(carrier->rec.VitMod, lives ? 10 - max : -max - 20) << lives;
  }
  EXPECT_EQ(carrier->carried, -1);
  EXPECT_EQ(w.carrier, -1);
  EXPECT_EQ(w.shown, 1);
  EXPECT_FLOAT_EQ(w.pos[0], 100.0f);
  EXPECT_FLOAT_EQ(w.pos[2], 100.0f);
  EXPECT_EQ(goods->OwnerID, cmb_Defender->Slot);
  EXPECT_EQ(bomber->rec.VitMod, 0) << "300 away from the blast";
}

// The demo data carries what a fight shows and plays: the status texts of a
// fall, a wound and poison, the letter of a lost weapon, and every sound the
// blows, shots, fuses and blasts ask for, in banks found by the names the
// fight looks them up with.
TEST(CmbUnitsDemo, TheFightsTextsAndSoundsAreInTheDemoData) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  const bool mem_was_open = m_IsOpen();
  if (!mem_was_open) {
    ASSERT_EQ(m_Open(4096), 1);
  }
  ASSERT_EQ(vfs_init(data, 1), 1);
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "english");
  ASSERT_EQ(txt_LoadDefinition((std::string(data) + "/orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  char line[256];
  io_TextToBuffer(line, static_cast<int>(CMB_TEXT_DEAD), "Hans");
  EXPECT_STREQ(line, "Hans has fallen in the fight.");
  io_TextToBuffer(line, static_cast<int>(CMB_TEXT_WOUNDED), "Hans");
  EXPECT_STREQ(line, "Hans lies wounded on the ground.");
  io_TextToBuffer(line, static_cast<int>(CMB_TEXT_POISONED), "Poison dagger", "Hans");
  EXPECT_STREQ(line, "(Poison dagger) Hans is poisoned.");
  io_TextToBuffer(line, static_cast<int>(CMB_TEXT_WEAPON_LOST), "Long sword", "Hans", "the smithy");
  EXPECT_STREQ(line, "The Long sword of Hans from the smithy was lost in a fight.");
  txt_CloseText();
  vfs_Close(0);

  pa_SetDriver("manual");
  ASSERT_EQ(sfx_Startup(), 0);
  ASSERT_EQ(sb_Init(10000000, 48, 2, 16, 44100), 0);
  sb_SetDirectory((std::string(data) + "/sfx/").c_str());
  struct Bank {
    const char* name;
    std::vector<const char*> samples;
  } banks[] = {
      {"kampf\\allgemein.sbf", {"Treffer", "Schmerzschrei", "Koerperfaellt"}},
      {"kampf\\dolche.sbf", {"Treffer", "Daneben_s"}},
      {"kampf\\schwerter.sbf", {"Treffer", "Daneben_s"}},
      {"kampf\\pistole.sbf", {"schuss_s"}},
      {"kampf\\bombeundtopf.sbf", {"ZuendschnurBrennt_l_01", "Explosion_s", "topfwerfen_s"}},
  };
  for (const Bank& b : banks) {
    ASSERT_NE(sb_LoadSampleBank(b.name, 0), nullptr) << b.name << ": " << err_LastMessage();
    sb_Bank* found = sb_FindSampleBank(b.name);
    ASSERT_NE(found, nullptr) << b.name;
    for (const char* s : b.samples) EXPECT_NE(sb_FindEntry(found, s), nullptr) << b.name << " " << s;
  }
  sb_Close();
  sfx_Shutdown();
  if (!mem_was_open) m_Close();
}
