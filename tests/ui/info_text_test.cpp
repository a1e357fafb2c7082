// The frame keeps the info text only while the object under the pointer
// shows its help on the info line; leaving a place forgets the selected
// person.
#include <gtest/gtest.h>

#include "d2_ui.h"
#include "gm.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_view.h"

namespace {

TEST(InfoText, OnlyAnInfoLineObjectUnderThePointerKeepsIt) {
  const int saved_hover = d2_HoverObject;
  const int o = 5;
  const d2_Object saved = d2_Objects[o];
  d2_Objects[o].in_use = 1;
  struct Case {
    int hover, in_use, options, keeps;
  } cases[] = {
      {-1, 1, D2_OPT_INFO_LINE, 0},
      {o, 1, D2_OPT_INFO_LINE, 1},
      {o, 1, D2_OPT_INFO_LINE | D2_OPT_HIGHLIGHT, 1},
      {o, 1, D2_OPT_HIGHLIGHT | D2_OPT_HOVER, 0},
      {o, 0, D2_OPT_INFO_LINE, 0},  // a closed object keeps nothing
      {D2_MAX_OBJECTS, 1, D2_OPT_INFO_LINE, 0},
  };
  for (const Case& c : cases) {
    d2_HoverObject = c.hover;
    d2_Objects[o].in_use = c.in_use;
    d2_Objects[o].options = c.options;
    EXPECT_EQ(sv_KeepInfoText(), c.keeps) << c.hover << " " << c.options;
  }
  d2_Objects[o] = saved;
  d2_HoverObject = saved_hover;
}

// The upgrade tree asks whether another dialog drew an icon dark.
TEST(TechTree, AnIconIsDarkOnlyWhileItsObjectSaysSo) {
  const int o = 6;
  const d2_Object saved = d2_Objects[o];
  d2_Objects[o].in_use = 1;
  d2_Objects[o].dark = 1;
  EXPECT_EQ(sv_IsObjectDark(o), 1);
  d2_Objects[o].dark = 0;
  EXPECT_EQ(sv_IsObjectDark(o), 0);
  d2_Objects[o].dark = 1;
  d2_Objects[o].in_use = 0;
  EXPECT_EQ(sv_IsObjectDark(o), 0) << "a closed object is not drawn at all";
  EXPECT_EQ(sv_IsObjectDark(-1), 0);
  EXPECT_EQ(sv_IsObjectDark(D2_MAX_OBJECTS), 0);
  d2_Objects[o] = saved;
}

TEST(Selection, ForgettingTheSelectedPersonClearsIt) {
  sv_SelectedWorker = &gm_Players[3];
  sv_ForgetSelectedPerson();
  EXPECT_EQ(sv_SelectedWorker, nullptr);
}

}  // namespace
