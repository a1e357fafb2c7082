// The cutscene type table and the session's reset of the queue.
#include "cut_types.h"

#include <cstring>

#include "cmb_cut.h"
#include "cut.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "err.h"

// Each cutscene type has one row of callbacks here, indexed by its type number. cut_InitTypes
// empties the queue, fills the rows through cut_SetType and resets the cut infos last, folding
// every result into one return value.
CutsceneTypeOps cut_TypeTable[CUT_TYPES];

// A type outside the table returns 0 and leaves every row as it was; a repeated type replaces its
// whole row.
int cut_SetType(int type, cut_MainFn main, cut_ChoiceFn human, cut_ChoiceFn computer, cut_AnnounceFn announce,
                uint8_t simultaneous) {
  if (type < 0 || type >= CUT_TYPES) {
    err_Messagef("cut_SetType(): type %i outside 0..%i", type, CUT_TYPES - 1);
    return 0;
  }
  // The values follow the row's member order, not the parameter order: simultaneous comes before
  // announce.
  cut_TypeTable[type] = {main, human, computer, simultaneous, announce};
  return 1;
}

int cut_ChoiceTest(CutInfo*, void*) { return 1; }

int cut_InitTypes() {
  // A new session starts with no cutscene pending; a savegame read later
  // fills the queue again.
  memset(cut_Queue, 0, sizeof cut_Queue);
  // Zeroing leaves id 0, so -1 must be written after the memset, not before it.
  for (CutsceneEntry& e : cut_Queue) e.id = -1;
  int ok = 1;
  // &= does not short-circuit: after a failure ok stays 0 (0 & 1 = 0), yet the remaining types are
  // still registered.
  ok &= cut_SetType(CUT_TEST, cut_MainTest, cut_ChoiceTest, nullptr, nullptr, 0);
  ok &= cut_SetType(CUT_SITZUNG, cut_MainSitzung, cut_ChoiceSitzung, cut_AiSitzung, nullptr, 0);
  ok &= cut_SetType(CUT_PROZESS, cut_MainProzess, cut_ChoiceProzess, cut_AiProzess, cut_AnnounceProzess, 0);
  ok &= cut_SetType(CUT_KAMPF, cmb_CutMain, cmb_CutChoice, nullptr, cmb_CutAnnounce, 1);
  ok &= cut_SetType(CUT_DUELL, cut_MainDuell, cut_ChoiceDuell, cut_AiDuell, cut_AnnounceDuell, 0);
  ok &= cut_SetType(CUT_HINRICHTUNG, cut_MainHinrichtung, nullptr, nullptr, cut_AnnounceHinrichtung, 0);
  ok &= cut_SetType(CUT_HOCHZEIT, cut_MainHochzeit, nullptr, nullptr, cut_AnnounceHochzeit, 0);
  ok &= cut_SetType(CUT_GEBURT, cut_MainGeburt, nullptr, nullptr, cut_AnnounceGeburt, 0);
  ok &= cut_SetType(CUT_TOD, cut_MainTod, nullptr, nullptr, cut_AnnounceTod, 0);
  ok &= cut_SetType(CUT_PLEITE, cut_MainPleite, nullptr, nullptr, nullptr, 0);
  ok &= cut_SetType(CUT_VERSTEIGERUNG, cut_MainVersteigerung, cut_ChoiceVersteigerung, cut_AiVersteigerung,
                    cut_AnnounceVersteigerung, 1);
  ok &= cut_SetType(CUT_SALON, cut_MainSalon, nullptr, nullptr, nullptr, 0);
  ok &= cut_ResetCutInfos(nullptr);
  return ok;
}
