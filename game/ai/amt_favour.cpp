// The favour of a person's office colleagues: every other holder of a seat
// of the group changes its opinion of the person.
#include "amt_favour.h"

#include "amt.h"
#include "cm.h"
#include "gm.h"

int amt_ChangeGroupFavour(const PlayerRecord* p, int group, int delta) {
  if (!p || p->Slot == GM_NO_SLOT || group < 1 || group > 7) return 0;
  OfficeSlot seats[6];
  const int n = amt_ListSlotsByGroup(group, 6, seats);
  int posted = 0;
  for (int i = 0; i < n; i++) {
    if (seats[i].holder == -1 || seats[i].holder == p->PlayerID) continue;
    if (cm_RequestChangeOpinion(p->PlayerID, seats[i].holder, delta, 1) >= 0) posted++;
  }
  return posted;
}
