// The law book: three volumes in the 3D book that list the town's laws with
// their current values, each line opening the law's explanation. It only
// reads the laws.
#include "ob_gesetzbuch.h"

#include <cstdio>

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gs.h"
#include "io.h"
#include "sv_book.h"
#include "sv_camera.h"
#include "sv_master.h"

namespace {

// A volume number selects a band of laws and a book object, and each law of the band gets one
// printed line whose window object is remembered, so a click can be traced back to its law. The
// clicked law is read afresh, and its name text and shown value go to the explanation form, which
// runs a loop of its own until a right click. Both panels hand MASTER a small function that calls
// them again with arguments that return at once.
constexpr int TXT_PAGE = 5712, TXT_KIND_1 = 4122, TXT_KIND_2 = 4131, TXT_KIND_3 = 4137;

void book_loop() { ob_Gesetzbuch(0); }
void info_loop() { ob_GesetzbuchInfo(0, 0); }

}  // namespace

// The range is checked before volume indexes the table: 274 picks entry 1, the taxes. On 0 out
// stays untouched, and a null out only asks whether the volume exists.
int ob_GesetzbuchVolume(int volume, ob_GesetzbuchBand* out) {
  static const ob_GesetzbuchBand kBands[3] = {
      {"ob_GESETZBUCH_STRAFRECHT", 16, 25, 5, 4149},
      {"ob_GESETZBUCH_STEUERN", 8, 15, 4, 4148},
      {"ob_GESETZBUCH_VERFASSUNG", 0, 7, 4, 4147},
  };
  if (volume < OB_GESETZBUCH_FIRST || volume > OB_GESETZBUCH_LAST) return 0;
  if (out) *out = kBands[volume - OB_GESETZBUCH_FIRST];
  return 1;
}

int ob_GesetzValueText(const Gesetz* g) {
  switch (g->kind) {
    case 1: return TXT_KIND_1 + g->value;
    case 2: return TXT_KIND_2 + g->value;
    case 3: return TXT_KIND_3 + g->value;
    default: return -1;
  }
}

void ob_Gesetzbuch(int volume) {
  ob_GesetzbuchBand band;
  if (!ob_GesetzbuchVolume(volume, &band)) return;
  BookMenu* book = OpenBook(band.object, "Buch", 2, "Buch\\Gesetzbuch", "Buch\\Gesetzbuch");
  if (!book) {
    err_Messagef("ob_Gesetzbuch(): the book \"%s\" cannot be opened", band.object);
    return;
  }
  const int left = book->pages[0], right = book->pages[1];
  d2_SetForm(left, 1);
  io_Text(band.title);
  int lines[OB_GESETZBUCH_LINES];
  int laws = 0;
  // Ten laws at most: the penal band 16 to 25 fills the array exactly, five lines on each page.
  for (int law = band.first; law <= band.last && laws < OB_GESETZBUCH_LINES; law++, laws++) {
    const int page = laws < band.left_lines ? left : right;
    d2_SetForm(page, 2);
    char text[512];
    // A law without text still takes its line, because entry i must stay law band.first + i for
    // the click below.
    if (!gs_GetGesetzText(text, sizeof text, law)) text[0] = 0;
    const int first = io_Text("%it$1>%s$N$0>", text);
    lines[laws] = first >= 0 ? d2_GetWindowObject(page, 2, first) : -1;
  }
  for (int k = 0; k < 2; k++) {
    d2_SetForm(book->pages[k], 3);
    io_Text(TXT_PAGE, k + 1);
  }
  while (MASTER(book_loop, MF_SET_PANEL)) {
    UpdateBook(book);
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < laws; i++) {
      if (lines[i] < 0 || lines[i] != d2_HoverObject) continue;
      Gesetz g;
      if (!gs_GetGesetz(band.first + i, &g)) break;
      // Five texts belong to each law, so law 16 starts at GS_LAW_TEXT + 80.
      const int name = GS_LAW_TEXT + 5 * (band.first + i);
      const int shown = ob_GesetzValueText(&g);
      // The value text is -1 for a plain number, which is then shown itself.
      ob_GesetzbuchInfo(name, shown >= 0 ? shown : g.value);
      break;
    }
  }
  CloseBook(book);
  sv_RestoreCamera();
}

void ob_GesetzbuchInfo(int name, intptr_t value) {
  if (!name) return;   // the loop's own entry on the frame stack
  const int form = d2_LoadForm(0, 0, "Gesetze\\Gesetzbuch_Info");
  if (form <= 0) {
    err_Message("ob_GesetzbuchInfo(): the form \"Gesetze\\Gesetzbuch_Info\" cannot be loaded");
    return;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(name + 1, name, value);
  d2_SetForm(form, 2);
  io_Text(name + 2);
  while (MASTER(info_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  d2_CloseForm(form);
}
