// The step functions of the tutorial's chapters: action checks (1 allow,
// 0 refuse), goal tests (1 handled, 3 not), start and end actions, script
// actions and pointer choosers.
#pragma once

#include "ft.h"

// The functions fall into four groups that the types only partly tell apart. Checks and goals
// share one signature over a const FTEventRecord, so the compiler accepts a check where a goal
// belongs; the start, end and step actions take a phase, and the pointer choosers take a mode and
// return an int.
int FTCheckNoEntry(const FTEventRecord* r);
int FTCheckStayInForge(const FTEventRecord* r);
int FTCheckTownHall270(const FTEventRecord* r);
int FTCheckEnter272(const FTEventRecord* r);
int FTCheckOnlyLeave(const FTEventRecord* r);
int FTCheckEnterTownHall(const FTEventRecord* r);
int FTCheckEnterHallOrHome(const FTEventRecord* r);
int FTCheckEnterHallHomeWork(const FTEventRecord* r);
int FTCheckWorkshopUpgrade(const FTEventRecord* r);
int FTCheckWorkshopUpgradeDialog(const FTEventRecord* r);
int FTCheckHomeUpgrade(const FTEventRecord* r);
int FTCheckProduce341(const FTEventRecord* r);
int FTCheckCartToMarket(const FTEventRecord* r);
int FTCheckSell341(const FTEventRecord* r);
int FTCheckTradeRound(const FTEventRecord* r);
int FTCheckBuy464(const FTEventRecord* r);

// Both results of a goal test are non-zero, so a caller has to compare the value: a plain truth
// test would take 3, not handled, for success.
int FTGoalCompare(const FTEventRecord* r);
int FTGoalMapMarket(const FTEventRecord* r);
int FTGoalMapTable(const FTEventRecord* r);
int FTGoalEnter270(const FTEventRecord* r);
int FTGoalEnter272(const FTEventRecord* r);
int FTGoalLeave272(const FTEventRecord* r);
int FTGoalMine(const FTEventRecord* r);
int FTGoalResidenceRoom(const FTEventRecord* r);
int FTGoalForgeRoom(const FTEventRecord* r);
int FTGoalWorkshopOptions(const FTEventRecord* r);
int FTGoalWorkshopUpgrade(const FTEventRecord* r);
int FTGoalHomeUpgrade(const FTEventRecord* r);

// These return nothing, so a caller learns nothing from them about a step that could not be
// carried out.
void FTStartTownHall270(int phase);
void FTEndEnterMarket(int phase);
void FTStartGiveMoney(int phase);
void FTStartWalkToWork(int phase);
void FTStartMarketGoods(int phase);
void FTStartEnterForge(int phase);
void FTStartEnterHome(int phase);
void FTStartGrantRight(int phase);
void FTStepOffice(int phase);
void FTStartCouncil(int phase);

// Takes no argument, unlike the phase actions above, so it does not fit a table of those.
void FTScriptTurnPages();
int FTPointerMarketRooms(int mode);
int FTPointerBySubState(int mode);
int FTPointerTradeRound(int mode);
