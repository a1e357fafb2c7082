// The event bar: up to 16 icon buttons at the lower right of the town
// screen, one per open action of the current player that shows a box.
// Local to each machine; nothing of it is sent.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_BAR_SLOTS = 16, HE_BAR_BUTTON = 32 };

struct he_BarSlot {
  Handlung* action;  // null free
  int32_t button;    // 2D object, -1 free
  int32_t form;      // box form, -1 none
};
extern he_BarSlot Event_Leiste[HE_BAR_SLOTS];
extern int32_t he_BarHighMark;     // highest used slot, -1 while hidden
extern int32_t he_BarForm;         // the bar form while shown, -1 hidden
extern he_BarSlot* he_BarSelected;  // the slot whose box is open
extern int32_t he_BarCloseRequest;  // set by the view input for the selected box
// Non-zero while a bar item is held by the pointer (the frame then draws no
// labels and no info text); the bar has no drag, so it stays 0.
extern int32_t he_BarDragging;

void he_EventBarCreate();
void he_EventBarDestroy();
int he_EventBarAttach(Handlung* h, int x, int y, const char* form, int icon);
void he_EventBarDetach(Handlung* h);
int he_EventBarEvictOldest();
void he_EventBarShow(int player_slot);
void he_EventBarSetVisible(int on);
void he_EventBarUpdateHover();
void he_EventBarSelect(he_BarSlot* slot);
// The slot record of an action (null when none).
he_BarSlot* he_BarSlotOf(const Handlung* h);
// Number of used slots.
int he_EventBarCount();
