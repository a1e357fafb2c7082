// The result texts of the display back-end.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dd_vesa.h"

// Checks the texts made for display result codes, each written into a caller's buffer and returned
// as a C string. The first test compares whole texts character by character, in the form name,
// colon, explanation, and expects an empty string for success and for an unknown code. The second
// walks the range of codes and counts the distinct names.
TEST(DdResultText, QuotedExplanationsAndNothingForOkOrUnknown) {
  char t[1024];
  EXPECT_STREQ(dd_ResultText(DD_OK, t, sizeof t), "");
  EXPECT_STREQ(dd_ResultText(12345, t, sizeof t), "");
  EXPECT_STREQ(dd_ResultText(DDERR_GENERIC, t, sizeof t), "DDERR_GENERIC: Generic failure.");
  EXPECT_STREQ(dd_ResultText(DDERR_UNSUPPORTED, t, sizeof t), "DDERR_UNSUPPORTED: Action not supported.");
  EXPECT_STREQ(dd_ResultText(DDERR_NOBLTHW, t, sizeof t), "DDERR_NOBLTHW: No blter.");
  EXPECT_STREQ(dd_ResultText(DDERR_SURFACELOST, t, sizeof t),
               "DDERR_SURFACELOST: Access to this surface is being refused because the surface is gone. The "
               "DIRECTDRAWSURFACE object representing this surface should have Restore called on it.");
  EXPECT_STREQ(dd_ResultText(DDERR_WRONGMODE, t, sizeof t),
               "DDERR_WRONGMODE: This surface can not be restored because it was created in a different mode.");
  EXPECT_STREQ(dd_ResultText(DDERR_OUTOFVIDEOMEMORY, t, sizeof t),
               "DDERR_OUTOFVIDEOMEMORY: DirectDraw does not have enough video memory to perform the operation.");
  EXPECT_STREQ(dd_ResultText(DDERR_NOEXCLUSIVEMODE, t, sizeof t),
               "DDERR_NOEXCLUSIVEMODE: Operation requires the application to have exclusive mode but the "
               "application does not have exclusive mode.");
  EXPECT_STREQ(dd_ResultText(DDERR_WASSTILLDRAWING, t, sizeof t),
               "DDERR_WASSTILLDRAWING: Informs DirectDraw that the previous Blt which is transfering information "
               "to or from this Surface is incomplete.");
}

TEST(DdResultText, EveryNamedResultHasItsOwnText) {
  std::set<std::string> names;
  char t[1024];
  // Both bounds are exclusive markers, so a code inside the range without a text yields an empty
  // string and stops the test below.
  for (dx6_Result r = DX6_ERR_FIRST_ + 1; r < DX6_ERR_END_; r++) {
    std::string s = dd_ResultText(r, t, sizeof t);
    // Searching backwards from position 0 can match only at the very start, so 0 means the prefix
    // is there.
    ASSERT_EQ(s.rfind("DDERR_", 0), 0u) << r;
    names.insert(s.substr(0, s.find(':')));
  }
  for (dx6_Result r : {DDERR_GENERIC, DDERR_UNSUPPORTED, DDERR_OUTOFMEMORY, DDERR_INVALIDPARAMS,
                       DDERR_NOTINITIALIZED}) {
    std::string s = dd_ResultText(r, t, sizeof t);
    names.insert(s.substr(0, s.find(':')));
  }
  // The set merges equal names, so two codes sharing one would bring the count below 110.
  EXPECT_EQ(names.size(), 110u);
  // The error path builds the text and drops it: nothing to see but no harm.
  dd_Result = DDERR_SURFACELOST;
  dd_ErrorString("Dd_vesa", 1, "call");
  // The result is a global, so it is put back for the tests that follow.
  dd_Result = DD_OK;
}
