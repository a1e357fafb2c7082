// Tooltips.
#pragma once

#include <cstdint>

void tt_UpdateToolTip();
// Returns 0 on every call, so callers find no tooltip shown.
int tt_IsShown();
