// The pause of a single-player game: the clock stands and the frames run
// without input until the next Space.
#include "di.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "menu.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "tb.h"

uint8_t sv_InGameMenuOpen;

int menu_OptionsOpen() { return sv_InGameMenuOpen; }

void menu_Pause() {
  enum { KEY_SPACE = 57 };
  tb_Paused = 1;
  sv_SetStatusLinePlain("Pause");
  // The nested frames open no second pause while the town phase is off.
  const int town_phase = lc_TownPhase;
  lc_TownPhase = 0;
  const uint32_t flags = (sv_MasterFlags & ~MF_KEYS) | MF_NO_INPUT;
  do {
    MASTER(nullptr, flags);
  } while (sv_Duties.key() != KEY_SPACE && !main_QuitProgram && !main_EndSession);
  sv_SetStatusLinePlain("");
  tb_Paused = 0;
  lc_TownPhase = town_phase;
}
