// The town's offices as panels: the office group panel (as a chooser and
// for information), the office description, the wheel of the office groups
// and the council agenda.
#pragma once

#include <cstdint>

#include "ob_card.h"
#include "ob_need_map.h"

struct PlayerRecord;

enum { OB_WHEEL_BUTTONS = 8, OB_GROUP_WHEEL_BUTTONS = 6, OB_AGENDA_CANDIDATES = 4 };

// The category wheel's buttons on window 1 of the form, with their
// captions: the person chooser's eight (n = 8), or the six office groups.
// Handles in out (-1 where missing).
void ob_MakeWheel(int form, int n, int* out);
// The category of button b of the eight-button wheel (0 players, 1..6 the
// office groups, 7 the Zunft masters); the office group of the six-button
// wheel's button b.
int ob_WheelCategory(int b);
int ob_GroupWheelGroup(int b);

// The cards of a category (at most 8): 0 the first eight persons of kinds
// 5..7; 1..6 the seats of the office group (a vacant one without person);
// 7 the Zunft-master seats. The number, 0 for another category.
int ob_CollectAmtCards(int category, PortraitCard* cards);

PlayerRecord* ob_AmtPanel(int category, const PersonFilter* filter, intptr_t title, intptr_t second_title,
                          ob_PersonCheckFn check);
void ob_AmtListPanel(int group);
void ob_AmtInfo(int office_type, const PlayerRecord* person);
void ob_AmtList(void (*function)(int group), intptr_t title);
void ob_Tagesordnung(int group);
// The agenda's lines: challenges (window 2) and open elections (window 3),
// each a text buffer; what the panel writes.
void ob_TagesordnungText(int group, char* challenges, int csize, char* elections, int esize);
void ob_AmtListInfo();
void ob_AmtListTagesordnung();
