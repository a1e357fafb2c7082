// Runs the body of the geometry fuzz target over damaged copies of valid
// geometry files, with and without their fast-load chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_bgf_loaded;
extern std::string fuzz_bgf_file;

namespace {

asw_Bytes Plain() {
  asw_Model m;
  asw_Material a, b;
  a.base = "HOLZ.bmp";
  b.env = "SPIEGEL.bmp";
  b.alpha_type = 1;
  b.alpha_value = 100;
  m.materials = {a, b};
  asw_Mesh mesh;
  asw_AddBox(mesh, {0, 0, 0}, {1, 1, 1}, 0);
  asw_AddColumn(mesh, {3, 0, 0}, 0.5f, 1, 5, 1);
  m.meshes.push_back(mesh);
  m.named = {{"hand", {0, 1, 0}, {0, 0, 1}}};
  return asw_BGF(m);
}

// The file as the loader leaves it after its first load: with a chunk.
asw_Bytes Chunked() {
  asw_Bytes plain = Plain();
  LLVMFuzzerTestOneInput(plain.data(), plain.size());
  std::ifstream in(fuzz_bgf_file, std::ios::binary);
  return asw_Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzBgfCorpus, ValidGeometryLoadsAndGetsItsChunk) {
  asw_Bytes plain = Plain();
  fuzz_bgf_loaded = 0;
  LLVMFuzzerTestOneInput(plain.data(), plain.size());
  EXPECT_EQ(fuzz_bgf_loaded, 1);
  asw_Bytes chunked = Chunked();
  ASSERT_GT(chunked.size(), plain.size()) << "the first load appended the fast-load chunk";
  EXPECT_EQ(chunked.back(), 47);
  LLVMFuzzerTestOneInput(chunked.data(), chunked.size());
  EXPECT_EQ(fuzz_bgf_loaded, 3);
}

TEST(FuzzBgfCorpus, TruncationsAndDamageAreSurvived) {
  asw_Bytes plain = Plain(), chunked = Chunked();
  ASSERT_GT(chunked.size(), plain.size());
  uint32_t seed = 11;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const asw_Bytes* good : {&plain, &chunked}) {
    for (size_t n = 0; n < good->size(); n += 23) LLVMFuzzerTestOneInput(good->data(), n);
    for (int i = 0; i < 60; i++) {
      asw_Bytes bad = *good;
      for (int k = 0; k < 1 + i % 6; k++) bad[next() % bad.size()] = (uint8_t)next();
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
  }
  // Counts and sizes of the chunk at their extremes.
  size_t at = plain.size() + 1;
  for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    for (size_t k = 0; k < 6; k++) {
      asw_Bytes bad = chunked;
      memcpy(&bad[at + 4 * k], &v, 4);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
}

}  // namespace
