// The town click on a free building site: the standard info panel opens at
// the screen's right edge with the build button (sv_BauButton) that the town
// loop answers with the build dialog; a click elsewhere in the town, on a
// building, or leaving the town closes it again.
#include <cstdio>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3sm.h"
#include "di.h"
#include "err.h"
#include "io.h"
#include "lc.h"
#include "lc_later.h"
#include "lc_sites.h"
#include "sv_hover.h"
#include "txt.h"

namespace {

enum { TXT_BUILD = 6990, PANEL_WIDTH = 104, PANEL_Y = 262, BUTTON_X = 3, BUTTON_Y = 140, BUTTON_W = 96 };
const char kForm[] = "panel\\infopanel_standard";

int s_form;                 // the open panel, 0 none
d3_Object* s_site;          // the site it was opened for

void close_panel() {
  if (s_form) d2_CloseForm(s_form);
  s_form = 0;
  s_site = nullptr;
  sv_BauButton = -1;
}

// The town floor's point under the pointer, by its supermap cell.
bool floor_point(float out[3]) {
  if (!d3_CurUniversePtr) return false;
  auto* map = static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap);
  int cell[2];
  return map && d3sm_PickCell(map, d2_PointerX, d2_PointerY, &cell[0], &cell[1]) &&
         d3sm_GetCellPosition(map, cell[0], cell[1], out);
}

bool open_panel(d3_Object* site) {
  if (s_form && s_site == site) return true;
  close_panel();
  const int form = d2_LoadForm(d2_ScreenWidth - PANEL_WIDTH, PANEL_Y, kForm);
  if (form <= 0) {
    err_Messagef("lc_HandleBauplatzKlick(): cannot open the form %s", kForm);
    return false;
  }
  const int w = d2_GetFormWindow(form, 1);
  const char* caption = txt_Get(TXT_BUILD);
  const int b = w >= 0 ? d2_OpenButton(BUTTON_X, BUTTON_Y, d2_FindBank("_BUTTON_RED"), caption ? caption : "", w) : -1;
  if (b < 0) {
    err_Message("lc_HandleBauplatzKlick(): the build button could not be made");
    d2_CloseForm(form);
    return false;
  }
  d2_SetObjectWidth(b, BUTTON_W);
  s_form = form;
  s_site = site;
  sv_BauButton = b;
  return true;
}

}  // namespace

void lc_HandleBauplatzKlick() {
  // Only the town view has sites to click; inside a place the panel goes.
  if (!lc_TownPhase || lc_CurGebaeude || lc_CurObjektGebaeude || d3_CurUniverse != 0) {
    if (s_form) close_panel();
    return;
  }
  if (!di_Buttons[DI_LCLICK]) return;
  // A click on the interface (the build button among it) is the
  // interface's; the town loop opens the build dialog for the button.
  if (d2_HoverObject != -1) return;
  if (sv_HoveredGebaeude) {
    close_panel();
    return;
  }
  float at[3];
  lc_SiteList sites;
  const int n = floor_point(at) ? lc_CollectBauplaetze(nullptr, &sites) : 0;
  d3_Object* site = n > 0 ? lc_FindNearestBauplatz(at, &sites, n) : nullptr;
  if (!site) {
    close_panel();
    return;
  }
  open_panel(site);
}
