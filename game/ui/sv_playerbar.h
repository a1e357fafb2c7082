// The player bar of the visited workplace: its workers, what they do, and
// their selection.
#pragma once

#include <cstdint>

struct GebaeudeInst;

enum { SV_PLAYER_BAR_ROWS = 32 };
// One row: the person slot (0xFFFF free), its objects (-1 none), the icons
// shown and the child window of the two value bars.
struct sv_PlayerBarRow {
  uint16_t slot;
  int32_t button, frame, name;
  int32_t icons[2];
  int32_t shown[2];
  int32_t values;
};
struct sv_PlayerBarState {
  int32_t form;     // -1 closed
  int32_t window;   // the scrolling window of the rows
  int32_t mode;     // 0 the building's worker classes, 1 worker kinds 10..12, else everyone
  int32_t dismiss;  // the dismiss button
  sv_PlayerBarRow rows[SV_PLAYER_BAR_ROWS];
};
extern sv_PlayerBarState sv_PlayerBar;

// Opens the bar for a building in a mode (1 when it opened), closes it.
int sv_ShowPlayerBar(GebaeudeInst* g, int mode);
void sv_HidePlayerBar();
