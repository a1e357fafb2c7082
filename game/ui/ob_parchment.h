// The parchment the crime and letter dialogs ask on: a text, the crime
// header when the deed breaks a law, and an amount slider when a sum is
// offered.
#pragma once

#include <cstdint>

#include "sv_master.h"

struct ObParchment {
  const char* form;     // the form's name, e.g. "misc\\perga_rolle"
  int window;           // the form's window that takes the text
  const char* text;
  int talent;           // crime header: the talent shown
  int law;              // crime header: the law broken, -1 for no header
  sv_LoopFn loop;       // the dialog's own loop function (redraws under the form)
  const char* who;      // the caller's name for the error message, "ob_Name()"
  int32_t field_min;    // amount slider: its range, read when `amount` is set
  int32_t field_max;
  int32_t* amount;      // null for no slider
};

// 1 when the confirming link was clicked (and *amount holds the sum chosen,
// clamped to its range; an inverted range is its minimum alone), 0 when
// cancelled or the form cannot be loaded.
int ob_ShowParchment(const ObParchment* p);
