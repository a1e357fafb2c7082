// The cutscene types and the callbacks that play them. The table is filled
// once per session and never changes afterwards; a missing callback is null.
#pragma once

#include <cstdint>

struct CutsceneEntry;
struct CutInfo;

enum CutsceneType : uint8_t {
  CUT_TEST = 0, CUT_SITZUNG = 1, CUT_PROZESS = 2, CUT_KAMPF = 3, CUT_DUELL = 4, CUT_HINRICHTUNG = 5,
  CUT_HOCHZEIT = 6, CUT_GEBURT = 7, CUT_TOD = 8, CUT_PLEITE = 9, CUT_VERSTEIGERUNG = 10, CUT_SALON = 11,
  CUT_TYPES = 12,
};

// Plays the scene; 1 when it ran, 0 when it failed.
using cut_MainFn = int (*)(CutsceneEntry* entry);
// A participant's decision into its record; arg is what the round decides
// (a record of the type's own). 1 when decided, 0 when it failed.
using cut_ChoiceFn = int (*)(CutInfo* info, void* arg);
// Tells the participants of the coming cutscene; 0 cancels it.
using cut_AnnounceFn = int (*)(CutsceneEntry* entry);

struct CutsceneTypeOps {
  cut_MainFn main;
  cut_ChoiceFn human;      // the local player's decision
  cut_ChoiceFn computer;   // a computer participant's, on the master's machine
  uint8_t simultaneous;    // 1 all decide at once, 0 in turn by place
  cut_AnnounceFn announce;
};

extern CutsceneTypeOps cut_TypeTable[CUT_TYPES];

// 1 when the row was set, 0 for a type outside the table.
int cut_SetType(int type, cut_MainFn main, cut_ChoiceFn human, cut_ChoiceFn computer, cut_AnnounceFn announce,
                uint8_t simultaneous);

// The test scene's human choice: nothing is decided there.
int cut_ChoiceTest(CutInfo* info, void* arg);

// The types' own callbacks.
int cut_MainTest(CutsceneEntry* entry);
int cut_MainSitzung(CutsceneEntry* entry);
int cut_ChoiceSitzung(CutInfo* info, void* vote);
int cut_AiSitzung(CutInfo* info, void* vote);
int cut_MainProzess(CutsceneEntry* entry);
int cut_ChoiceProzess(CutInfo* info, void* arg);
int cut_AiProzess(CutInfo* info, void* arg);
int cut_AnnounceProzess(CutsceneEntry* entry);
int cut_MainDuell(CutsceneEntry* entry);
int cut_ChoiceDuell(CutInfo* info, void* arg);
int cut_AiDuell(CutInfo* info, void* arg);
int cut_AnnounceDuell(CutsceneEntry* entry);
int cut_MainHinrichtung(CutsceneEntry* entry);
int cut_AnnounceHinrichtung(CutsceneEntry* entry);
int cut_MainHochzeit(CutsceneEntry* entry);
int cut_AnnounceHochzeit(CutsceneEntry* entry);
int cut_MainGeburt(CutsceneEntry* entry);
int cut_AnnounceGeburt(CutsceneEntry* entry);
int cut_MainTod(CutsceneEntry* entry);
int cut_AnnounceTod(CutsceneEntry* entry);
int cut_MainPleite(CutsceneEntry* entry);
int cut_MainVersteigerung(CutsceneEntry* entry);
int cut_ChoiceVersteigerung(CutInfo* info, void* state);
int cut_AiVersteigerung(CutInfo* info, void* state);
int cut_AnnounceVersteigerung(CutsceneEntry* entry);
int cut_MainSalon(CutsceneEntry* entry);
