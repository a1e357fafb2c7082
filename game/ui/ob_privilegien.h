// The privileges panel of the HUD's name button.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct PrivRequest;

enum { OB_PRIV_PAGE_OWN = 0, OB_PRIV_PAGE_BLACKMAIL = 1, OB_PRIV_LINES_WITHOUT_SCROLL = 9 };

// The panel, modal until a right click (the argument is unused: the panel
// acts for the current player).
void ob_Privilegien(int person);
// The person the player blackmails: the second party of the first
// blackmail action whose first party he is; null when none.
PlayerRecord* ob_FindBlackmailed(const PlayerRecord* p);
// The dispatcher the panel asks (the privilege dispatcher; a test may
// put its own in).
extern int (*ob_PrivDispatch)(int id, PlayerRecord* person, PrivRequest* request);
