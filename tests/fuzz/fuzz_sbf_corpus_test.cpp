// Runs the body of the sample bank fuzz target over a bank the writer makes
// (single samples and one with variations) and damaged copies of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sbf_write.h"

// Each input goes through the fuzz body, which traps when a bank count is negative or memory
// blocks stay allocated. The damage test therefore needs no expectations of its own: a failure
// stops the process. Only the undamaged bank is checked against the load counter, which adds up
// across calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_sbf_loaded;

namespace {

std::vector<uint8_t> Bank() {
  // Every sample holds the same value v; 300 frames of 2 channels take 600 values.
  auto wav = [](int16_t v, int frames, int ch) { return sbf_Wav(std::vector<int16_t>((size_t)frames * ch, v), ch, 22050); };
  std::vector<sbf_Item> items;
  items.push_back(sbf_Item{"eins", 1, {sbf_Image{SBF_WAVE, wav(1000, 300, 2)}}});
  items.push_back(sbf_Item{"mono", 1, {sbf_Image{SBF_WAVE, wav(-3000, 200, 1)}}});
  items.push_back(sbf_Item{"glocke", 2, {sbf_Image{SBF_WAVE, wav(3000, 100, 2)}, sbf_Image{SBF_WAVE, wav(6000, 120, 2)}}});
  return sbf_Build("Fuzz", items);
}

TEST(FuzzSbfCorpus, AWrittenBankLoadsBothWays) {
  std::vector<uint8_t> good = Bank();
  ASSERT_FALSE(good.empty());
  const int before = fuzz_sbf_loaded;
  LLVMFuzzerTestOneInput(good.data(), good.size());
  // One more byte flips the size's parity, so both modes run whatever length the writer gives.
  good.push_back(0);   // the size's low bit chooses preloading
  LLVMFuzzerTestOneInput(good.data(), good.size());
  EXPECT_EQ(fuzz_sbf_loaded, before + 2);
}

TEST(FuzzSbfCorpus, TruncationsAndDamageAreSurvived) {
  std::vector<uint8_t> good = Bank();
  ASSERT_FALSE(good.empty());
  uint32_t seed = 9;
  // The fixed seed repeats the same damage in every run.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  // The odd step alternates the parity (0, 29, 58), so cuts meet both load modes.
  for (size_t n = 0; n < good.size(); n += 29) LLVMFuzzerTestOneInput(good.data(), n);
  for (int i = 0; i < 60; i++) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 1 + i % 5; k++) bad[next() % bad.size()] = (uint8_t)next();
    LLVMFuzzerTestOneInput(bad.data(), bad.size());
  }
  // The bound at + 4 keeps the four-byte overwrite inside the copy.
  for (size_t at = 0; at + 4 <= good.size() && at < 400; at += 2)
    for (uint32_t x : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      std::vector<uint8_t> bad = good;
      memcpy(&bad[at], &x, 4);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
}

}  // namespace
