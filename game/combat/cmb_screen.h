// The screens of a combat on the player's machine: the start screen, the
// battle with its heads-up display, and the end screen with the booty.
#pragma once

#include <cstdint>

struct CutInfo;
struct CutsceneEntry;
struct CombatFigure;

// The share of the cargo (10, 50 or 90) a human defender offered on the
// start screen, 0 none.
extern int cmb_StartShare;
// Where a screen's choice comes from: the player's clicks, unless a driver
// answers (a scripted battle, a test). It gets the screen (0 start, 1 the
// ransom, 2 each end page, 3 the building choice) and returns -1 while no
// choice is made; on the start screen 0 fights and 1 calls off; on the
// ransom 0..2 the offers and 3 the fight; on the building choice 0 none,
// 1 take over, 2 plunder, 3 damage.
extern int (*cmb_ScreenDriver)(int screen);
// Called once a battle frame before the orders run, for a scripted battle.
extern void (*cmb_BattleDriver)(CutInfo* info);

int cmb_StartScreen(CutsceneEntry* entry);
int cmb_EndScreen(CutsceneEntry* entry);
int cmb_BattleLoop(CutInfo* info);
int cmb_FrameStep(CutInfo* info);
int cmb_OpenHud();
void cmb_CloseHud();
void cmb_CollectFigures();
// The value of the goods shown on the end screen (filter 0 all, 1 the
// local player's, 2 not the local player's).
int cmb_CartGoodsValue(const CutsceneEntry* entry, int filter);
// A side's panel line of a fighter: its name and health in percent.
int cmb_HealthPercent(const CombatFigure* f);

// The test-combat switch, set by the shell at start-up. With it, key E in a
// battle (cmb_TestEquip) puts the people of the target and the base into
// the room, opens the base's thieves' equipment panel, and hands every
// fighter its person's inventory now, weapon model included.
extern int cmb_TestCombat;
void cmb_TestEquip();
