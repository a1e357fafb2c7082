// Runs the body of the texture set fuzz target over valid set files and
// damaged copies of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "asw.h"

// Judges adoption by the change in the target's counter, then feeds cut and overwritten set files
// that pass as long as none of the target's traps fires.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_txs_adopted;

namespace {

TEST(FuzzTxsCorpus, SetsThatFitAreAdopted) {
  asw_Bytes fits = asw_TXS({{"P", "Q"}, {"R", "S"}}), wide = asw_TXS({{"P", "Q", "Z"}});
  const int before = fuzz_txs_adopted;
  LLVMFuzzerTestOneInput(fits.data(), fits.size());
  EXPECT_EQ(fuzz_txs_adopted, before + 1);
  LLVMFuzzerTestOneInput(wide.data(), wide.size());
  EXPECT_EQ(fuzz_txs_adopted, before + 1) << "three names per set do not fit two materials";
}

TEST(FuzzTxsCorpus, CountsAndTruncationsAreSurvived) {
  asw_Bytes good = asw_TXS({{"P", "Q"}, {"R", "S"}, {"T", "U"}});
  for (size_t n = 0; n < good.size(); n += 7) LLVMFuzzerTestOneInput(good.data(), n);
  // One word is overwritten at a time while the other stays valid, so each is tried on its own.
  for (size_t at : {4u, 8u})
    for (uint32_t x : {0u, 1u, 2u, 3u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      asw_Bytes bad = good;
      memcpy(&bad[at], &x, 4);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
  asw_Bytes unterminated = good;
  // The first 12 bytes stay valid and no zero byte is left after them, so no name can end by
  // itself.
  memset(&unterminated[12], 'A', unterminated.size() - 12);
  LLVMFuzzerTestOneInput(unterminated.data(), unterminated.size());
}

}  // namespace
