// The screens of a combat on the player's machine: the start screen, the
// battle with its heads-up display, and the end screen with the booty.
#pragma once

#include <cstddef>
#include <cstdint>

struct CutInfo;
struct GebaeudeInst;
struct CutsceneEntry;
struct CombatFigure;

// The share of the cargo (10, 50 or 90) a human defender offered on the
// start screen, 0 none.
extern int cmb_StartShare;
// Where a screen's choice comes from: the player's clicks, unless a driver
// answers (a scripted battle, a test). It gets the screen (0 start, 1 the
// ransom, 2 each end page, 3 the building choice) and returns -1 while no
// choice is made; on the start screen 0 fights and 1 calls off; on the
// ransom 0..2 the offers and 3 the fight; on the building choice what the
// player's box returns: 0 none, else 1 + the line (take over, plunder, lay
// waste, withdraw; a building that cannot be taken over starts at plunder).
extern int (*cmb_ScreenDriver)(int screen);
// Called when the end screen's page of both sides is laid out, for a test
// to take its picture.
extern void (*cmb_EndSidesShot)();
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
// A side's fighters in the current window: plate, portrait, name and
// health, fighting talent, weapon and the mark of the fallen; the list's
// places keep their gaps, six to a row. The count shown.
int cmb_ShowSidePanel(const int32_t* ids, int x, int y);
// Where the plate of list place `index` of a side panel stands (its portrait
// at x - 4, its name 17 above), with `listed` fighters in a window `width`
// wide, and how wide its name may run without reaching the next plate's.
struct CmbPlate {
  int x, y, name_width;
};
CmbPlate cmb_SidePanelPlace(int listed, int index, int width, int x, int y);
// The raided carts' goods in the current window, five to a row, with count
// and worth (filter as above); their value.
int cmb_ShowCartGoods(int x, int y, int filter);
// A building's name as the interface gives it ("" for none).
void cmb_BuildingName(const GebaeudeInst* g, char* out, size_t size);
// Whether a beaten building can only be plundered, laid waste or left
// (prototypes 30 to 32), not taken over.
int cmb_NoTakeOver(const GebaeudeInst* target);
// The text of the winning attacker's box over a beaten building: the
// question and a line to choose for each answer (take over, plunder, lay
// waste, withdraw). The number of lines.
int cmb_BuildingChoiceText(const GebaeudeInst* target, char* out, size_t size);
// A side's panel line of a fighter: its name and health in percent.
int cmb_HealthPercent(const CombatFigure* f);

// The test-combat switch, set by the shell at start-up. With it, key E in a
// battle (cmb_TestEquip) puts the people of the target and the base into
// the room, opens the base's thieves' equipment panel, and hands every
// fighter its person's inventory now, weapon model included.
extern int cmb_TestCombat;
void cmb_TestEquip();
