// The allocator's counters with sums beyond 32 bits. This binary checks
// counter arithmetic (under UBSan); it tells AddressSanitizer not to poison
// the heap, which for a 2 GiB block that is never touched would cost seconds
// (and keeps the build-wide thread-local default of cmake/sanitizer_defaults.cpp).
#include <climits>

#include "mem_fixture.h"

extern "C" const char* __asan_default_options() { return "poison_heap=0:intercept_tls_get_addr=0"; }

namespace {

using MemTest = MemFixture;

TEST_F(MemTest, CountersHoldAtTheirLimitInsteadOfOverflowing) {
  // Two blocks whose sizes add up to more than a 32-bit counter holds. The
  // memory is never touched, so the system hands it out lazily.
  void* small = m_alloc_debug(4096, "big:small");
  void* huge = m_alloc_debug(0x7FFFFFF0u, "big:huge");
  ASSERT_TRUE(small && huge);
  m_Stats g = Group("big:");
  EXPECT_EQ(g.cur_blocks, 2);
  EXPECT_EQ(g.cur_bytes, INT32_MAX);
  EXPECT_EQ(g.peak_bytes, INT32_MAX);
  m_Stats tot;
  m_GetTotals(&tot);
  EXPECT_EQ(tot.cur_bytes, INT32_MAX);
  m_free(huge);
  // Once the sum fits again the figures are exact: nothing was lost.
  g = Group("big:");
  EXPECT_EQ(g.cur_bytes, 4096);
  EXPECT_EQ(g.cur_blocks, 1);
  EXPECT_EQ(g.peak_bytes, INT32_MAX);
  m_GetTotals(&tot);
  EXPECT_EQ(tot.cur_bytes, 4096);
  m_free(small);
  EXPECT_EQ(Group("big:").cur_bytes, 0);
}

}  // namespace
