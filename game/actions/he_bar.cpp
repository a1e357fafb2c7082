// The event bar. Slots stay compact: used slots are always the lowest ones,
// and slot i's button stands at (32 x i, 0) in the bar window.
#include "he_bar.h"

#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "he_frame.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_session.h"
#include "tb.h"

he_BarSlot Event_Leiste[HE_BAR_SLOTS];
int32_t he_BarHighMark = -1;
int32_t he_BarForm = -1;
he_BarSlot* he_BarSelected;
int32_t he_BarCloseRequest;

namespace {

int32_t s_bar_form = -1;  // the loaded bar form (shown or not)
// A box selected on purpose (a click, or a box that asks to be selected as
// it opens) stays open while the pointer is away; one opened by hovering
// closes when the pointer leaves its button and its box.
bool s_sticky;

bool pointer_on_form(int form) {
  if (form < 0 || d2_PointerWindow < 0) return false;
  for (int n = 0; n < D2_MAX_WINDOWS; ++n) {
    int w = d2_GetFormWindow(form, n);
    if (w < 0) break;
    if (w == d2_PointerWindow) return true;
  }
  return false;
}
int32_t s_screen_w = 800, s_screen_h = 600;

bool is_pausing(const Handlung* h) {
  if (!h) return false;
  if (h->Typ == HE_TUTORIAL_MAIN) return true;
  return h->Typ == HE_MESSAGEBOX && (h->Data[HE_MB_FLAGS] & HE_MB_HELP);
}

void hover(he_BarSlot* s, bool on) {
  if (!s || !is_pausing(s->action) || he_IsNetworkGame()) return;
  tb_Paused = on ? 1 : 0;
}

int used() {
  int n = 0;
  while (n < HE_BAR_SLOTS && Event_Leiste[n].action) ++n;
  return n;
}

}  // namespace

he_BarSlot* he_BarSlotOf(const Handlung* h) {
  if (!h || h->BarSlot == 0 || h->BarSlot > HE_BAR_SLOTS) return nullptr;
  return &Event_Leiste[h->BarSlot - 1];
}

int he_EventBarCount() { return used(); }

void he_EventBarCreate() {
  s_screen_w = d2_CentreX > 0 ? 2 * d2_CentreX : 800;
  s_screen_h = d2_CentreY > 0 ? 2 * d2_CentreY : 600;
  s_bar_form = d2_LoadForm(s_screen_w - 125, s_screen_h - 33, "Panel\\Event_Leiste");
  if (s_bar_form < 0) err_Message("he_EventBarCreate(): the form Panel\\Event_Leiste could not be loaded");
  for (he_BarSlot& s : Event_Leiste) s = he_BarSlot{nullptr, -1, -1};
  he_BarSelected = nullptr;
  he_BarCloseRequest = 0;
  he_BarHighMark = -1;
  he_BarForm = -1;
  if (s_bar_form >= 0) d2_ShowForm(s_bar_form, 0);
}

void he_EventBarDestroy() {
  for (int i = HE_BAR_SLOTS - 1; i >= 0; --i)
    if (Event_Leiste[i].action && Event_Leiste[i].button >= 0) he_EventBarDetach(Event_Leiste[i].action);
  if (s_bar_form >= 0) d2_CloseForm(s_bar_form);
  s_bar_form = he_BarForm = -1;
  he_BarHighMark = -1;
}

int he_EventBarAttach(Handlung* h, int x, int y, const char* form, int icon) {
  if (!h) return 1;
  if (!(h->Flags & HE_FLAG_FRAME)) {
    h->BarSlot = 0;
    return 1;
  }
  int slot = used();
  if (slot >= HE_BAR_SLOTS) slot = he_EventBarEvictOldest();
  if (slot < 0 || slot >= HE_BAR_SLOTS || s_bar_form < 0) {
    h->BarSlot = 0;
    return 2;
  }
  he_BarSlot& s = Event_Leiste[slot];
  int window = d2_GetFormWindow(s_bar_form, 0);
  int button = window >= 0 ? d2_AddObject(HE_BAR_BUTTON * slot, 0, icon, window) : -1;
  int box = form ? d2_LoadForm(x, y, form) : -1;
  // A slot without its button or its box would show nothing that can be
  // closed: the slot is refused.
  if (button < 0 || box < 0) {
    if (button >= 0) d2_KillObject(button);
    if (box >= 0) d2_CloseForm(box);
    err_Messagef("he_EventBarAttach(): the button or the box \"%s\" could not be made", form ? form : "");
    h->BarSlot = 0;
    return 2;
  }
  s = he_BarSlot{h, button, box};
  h->BarSlot = static_cast<uint32_t>(slot + 1);
  if (he_BarForm >= 0 && slot > he_BarHighMark) he_BarHighMark = slot;
  d2_AlignFormScaled(box, 3);
  d2_ShowForm(box, 0);
  return 0;
}

void he_EventBarDetach(Handlung* h) {
  he_BarSlot* s = he_BarSlotOf(h);
  if (!s) return;
  if (s->button >= 0) d2_KillObject(s->button);
  if (s->form >= 0) d2_CloseForm(s->form);
  int i = static_cast<int>(s - Event_Leiste);
  if (he_BarSelected == s) {
    hover(s, false);
    he_BarSelected = nullptr;
  } else if (he_BarSelected > s) {
    --he_BarSelected;  // the selected box moves down with its slot
  }
  h->BarSlot = 0;
  for (int k = i; k + 1 < HE_BAR_SLOTS; ++k) {
    Event_Leiste[k] = Event_Leiste[k + 1];
    if (Event_Leiste[k].action) {
      Event_Leiste[k].action->BarSlot = static_cast<uint32_t>(k + 1);
      int b = Event_Leiste[k].button;
      if (b >= 0 && b < D2_MAX_OBJECTS) d2_SetObjectPos(d2_Objects[b].x - HE_BAR_BUTTON, d2_Objects[b].y, b);
    }
  }
  Event_Leiste[HE_BAR_SLOTS - 1] = he_BarSlot{nullptr, -1, -1};
  if (he_BarForm >= 0) he_BarHighMark = used() - 1;
}

int he_EventBarEvictOldest() {
  int best = -1;
  for (int i = 0; i < HE_BAR_SLOTS; ++i) {
    Handlung* h = Event_Leiste[i].action;
    if (!h || gm_CompareTime(&h->Start, &gm_Now) >= 0) continue;
    if (best < 0 || gm_CompareTime(&h->Start, &Event_Leiste[best].action->Start) < 0) best = i;
  }
  if (best < 0) return -1;
  Handlung* h = Event_Leiste[best].action;
  he_EventBarDetach(h);
  he_Free(h);
  return HE_BAR_SLOTS - 1;
}

void he_EventBarShow(int player_slot) {
  for (he_BarSlot& s : Event_Leiste)
    if (s.form >= 0) d2_ShowForm(s.form, 0);
  if (he_BarForm >= 0 && s_bar_form >= 0) d2_AlignFormScaled(s_bar_form, 3);
  if (player_slot == HE_NO_SLOT || s_bar_form < 0) {
    if (s_bar_form >= 0) d2_ShowForm(s_bar_form, 0);
    he_BarHighMark = -1;
    he_BarForm = -1;
    return;
  }
  d2_ShowForm(s_bar_form, 1);
  he_BarForm = s_bar_form;
  he_BarHighMark = used();
}

void he_EventBarSetVisible(int on) {
  if (he_BarForm >= 0) d2_ShowForm(he_BarForm, on ? 1 : 0);
}

void he_EventBarUpdateHover() {
  if (he_BarForm < 0) return;
  if (he_BarSelected && !s_sticky && he_BarSelected->button != d2_HoverObject &&
      !pointer_on_form(he_BarSelected->form)) {
    if (he_BarSelected->form >= 0) d2_ShowForm(he_BarSelected->form, 0);
    hover(he_BarSelected, false);
    he_BarSelected = nullptr;
  }
  for (he_BarSlot& s : Event_Leiste) {
    if (!s.action || s.button < 0 || s.button != d2_HoverObject || &s == he_BarSelected) continue;
    if (he_BarSelected) {
      if (he_BarSelected->form >= 0) d2_ShowForm(he_BarSelected->form, 0);
      d2_SetValue(he_BarSelected->button, 0);
      hover(he_BarSelected, false);
    }
    he_BarSelected = &s;
    s_sticky = false;
    if (s.form >= 0) {
      d2_ShowForm(s.form, 1);
      d2_FormToFront(s.form);
    }
    hover(&s, true);
  }
}

void he_EventBarSelect(he_BarSlot* slot) {
  if (he_BarForm < 0) return;
  if (he_BarSelected) {
    d2_SetValue(he_BarSelected->button, 0);
    if (he_BarSelected->form >= 0) d2_ShowForm(he_BarSelected->form, 0);
    hover(he_BarSelected, false);
  }
  if (slot && slot->form >= 0) {
    d2_SetValue(slot->button, 1);
    d2_ShowForm(slot->form, 1);
    d2_FormToFront(slot->form);
    hover(slot, true);
  }
  he_BarSelected = slot;
  s_sticky = slot != nullptr;
}


int he_EventBarHide() {
  he_EventBarShow(0xFFFF);
  return 1;
}

// The bar's buttons are hovered and clicked, never dragged: nothing is held
// by the pointer, so the frame's labels and info text are never held back
// for the bar.
int32_t he_BarDragging;
int he_EventBarDragging() { return he_BarDragging; }
