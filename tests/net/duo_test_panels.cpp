// The trade panel's cart, an item, a renovation, a kidnapping, a
// citizenship and an indulgence on two clients: the same model on both.
#include <gtest/gtest.h>

#include "duo_harness.h"

namespace {

TEST(DuoPanels, GoodsIntoACartTheCartSentAnItemRunningOutAndARenovationEndAlike) {
  auto r = RunDuoPair("panels_trade");
  EXPECT_DUO_AGREE(r);
  ASSERT_TRUE(Has(r[0].out, "before: stock 20 cart 0 items 1 1 condition 56")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "load 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "send 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "renovation 1")) << r[0].raw;
  // Five units from the stock into the cart, and its trip on both machines;
  // the renovation of a quarter at condition 56 is paid: 11 points at the
  // smithy's 128 a point.
  EXPECT_TRUE(Has(r[0].out, "loaded: stock 15 cart 5 transports 1 cash 48592")) << r[0].raw;
  // Both humans' items have run out and left both inventories; the
  // renovation has begun to mend its 11 points.
  EXPECT_TRUE(Has(r[1].out, "after: items 0 0 cash 48592 condition 62 cart at home 1")) << r[1].raw;
}

TEST(DuoPanels, AKidnappingACitizenshipAndAnIndulgenceEndAlike) {
  auto r = RunDuoPair("panels_rooms");
  EXPECT_DUO_AGREE(r);
  ASSERT_TRUE(Has(r[0].out, "before: points 10 crimes 0 citizen cash 20000 title 1 mark 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "kidnappers 2")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "kidnapping 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "citizenship 1")) << r[1].raw;
  // The kidnapping's 3 points and its crime; the citizen's 16000 in the
  // town hall's treasury and his mark cleared; the thief's indulgence.
  EXPECT_TRUE(Has(r[1].out, "kidnapped: points 7 crimes 1 held 0 citizen cash 4000 mark 0 treasury 16000 indulgence 7960"))
      << r[1].raw;
  // The indulgence closes the crime and pays the priest 7960 / log10(7960).
  EXPECT_TRUE(Has(r[0].out, "indulgence: crimes 0 donations 7960 paid 7960 priest cash 2040")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].out, "after: crimes 0 title 1 held 5")) << "the victim is held\n" << r[1].raw;
}

}  // namespace
