/*
 * Shows a text on a form and runs its own frame loop until the player confirms or cancels. The
 * optional slider and crime header are set up before the loop, and the slider is read only on
 * confirming, so a cancelled dialog leaves the caller's amount untouched.
 */
#include "ob_parchment.h"

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "io.h"
#include "ob_card.h"
#include "sv_camera.h"
#include "sv_master.h"

int ob_ShowParchment(const ObParchment* p) {
  const int form = d2_LoadForm(0, 0, p->form);
  if (form <= 0) {
    err_Messagef("%s: the form \"%s\" cannot be loaded", p->who, p->form);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, p->window);
  io_Text("%s", p->text);
  int field = -1;
  const int win = d2_GetFormWindow(form, p->window);
  if (p->amount && win >= 0) {
    // The slider gets a range of at least one step. With 50 to 50 it runs to 51, and a chosen 51
    // is cut back to 50 on confirming.
    const int32_t top = p->field_max > p->field_min ? p->field_max : p->field_min + 1;
    field = d2_OpenSlider(d2_Windows[win].width / 2 - 100, d2_Windows[win].height - 40, 200, p->field_min, top,
                          1090, D2_SL_FIELD, win);
    if (field >= 0) d2_SetValue(field, p->field_min, top, p->field_min);
  }
  if (p->law >= 0) {
    CrimeHeader h{form, 2, 3, 4, static_cast<uint8_t>(p->talent), static_cast<uint8_t>(p->law)};
    ob_DrawCrimeHeader(&h);
  }
  int ok = 0;
  while (MASTER(p->loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    ok = 1;
    if (p->amount) {
      int32_t v = field >= 0 ? static_cast<int32_t>(d2_GetValue(field)) : p->field_min;
      // An inverted range is the minimum alone; the money check decides.
      if (p->field_max < p->field_min || v > p->field_max)
        v = p->field_max < p->field_min ? p->field_min : p->field_max;
      *p->amount = v;
    }
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
  return ok;
}
