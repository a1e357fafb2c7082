// The coat-of-arms chooser of the town's start.
#pragma once

#include <cstdint>

struct PlayerRecord;

enum { OB_WAPPEN_FIRST = 1342, OB_WAPPEN_COUNT = 8 };

// Whether a character of kind 5 to 7 other than the viewer bears the coat.
int ob_WappenTaken(const PlayerRecord* viewer, int32_t wappen);
// The chooser: the index 0..7 chosen, -1 when nothing was set.
int ob_ChooseWappen();
