// The handlers of the computer players' methods that act on other persons
// and on the town, and of the methods that better the person itself: the
// hostile deeds (bribes, sabotage, beatings, spying, threats, pamphlets,
// denunciation, insults, blackmail, the dark corner), the items, the offices
// and town buildings, the Zunft master's methods, training, profession,
// health and rest.
#pragma once

#include <cstdint>

#include "am.h"

struct PlayerRecord;

// The handlers these families give a method id; false for the others.
bool am_BindBuiltHandlers(int id, am_Handlers* h);
bool am_BindDeedHandlers(int id, am_Handlers* h);
bool am_BindTrainHandlers(int id, am_Handlers* h);
bool am_BindTownHandlers(int id, am_Handlers* h);
bool am_BindItemHandlers(int id, am_Handlers* h);
bool am_BindZunftHandlers(int id, am_Handlers* h);

// The five talent weights of a profession code (a sixth byte unused); every
// code of a profession group shares its group's weights.
const uint8_t* gm_GetAvatarColour(int code);

// The dark corner helpers.
int amt_FindDunkleEcke(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
int amt_ChooseDunkleEckeInfo(PlayerRecord* p, uint8_t* b1, uint8_t* b2);
// The action points a talent of the value costs to train, with or without
// its privilege.
int am_TalentCost(int value, bool privileged);
// The Zunft master's upgrade planner's donation test: the master gives F
// when (cash - 80000) x share reaches it.
bool am_CanDonate(int32_t cash, float share, int32_t f);
// The bribe's bounds for a budget B and a victim named earlier: least and
// highest sum.
void am_BribeBounds(int32_t budget, bool named, int64_t wealth_sum, int32_t* least, int32_t* highest);
// The indulgence price for wealth W, sympathy s towards the priest and the
// severities S of the open crimes (3200..320000).
int32_t am_IndulgencePrice(int32_t wealth, float sympathy, int severities);
// The confession: action points h and crimes k for a points and n crimes.
void am_ConfessionCost(int action_points, int crimes, int* h, int* k);
// The working copy scale of a used item: r the use's result, F the item's
// factor; full_failure for the methods whose failure counts whole.
float am_ItemScale(int result, float factor, bool full_failure);

// The wanted items and what the person carries of them: per item its
// quantity (-1 when its effect is active or it is in use) and ObjID (-1
// none); in total the objects other than money, the blocked items and the
// usable ones.
struct amt_ItemCount {
  int32_t prot;
  int32_t quantity;
  int32_t obj;
};
struct amt_ItemSummary {
  int32_t objects, blocked, usable;
};
void amt_CountObjectsByKind(PlayerRecord* p, int n, amt_ItemCount* wanted, amt_ItemSummary* summary);

// ---------------------------------------------------------------- histogram
// Counts per method: chosen (the model picked it as the method to run),
// executed (its executor succeeded), failed (its executor failed); of the
// executed ones, outside (its goal's class mask shares no bit with the
// person's class byte) and silent (the executor posted no command: by
// design for the placeholders, the medicus and the saving of action
// points, whose desire effects are the whole of them).
struct am_MethodCounts {
  uint32_t chosen[AM_METHODS], executed[AM_METHODS], failed[AM_METHODS], outside[AM_METHODS], silent[AM_METHODS];
};
extern am_MethodCounts am_Histogram;
void am_ResetHistogram();
// The histogram as CSV: "method,name,chosen,executed,failed,outside,silent", one line per
// method 1..60. The bytes written (without the terminator), or -1 when the
// buffer is too small.
int am_HistogramCsv(char* out, int size);
