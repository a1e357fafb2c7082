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
#include "d3_stock.h"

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

// The chunk of a file holds what the walker would have built from it, so
// the chunk reader refuses what the walker refuses: an object without faces
// or without points.
TEST(FuzzBgfCorpus, AChunkWithoutFacesOrPointsIsRefused) {
  const asw_Bytes chunked = Chunked();
  const uint8_t id[4] = {0x05, 0x00, 0xB5, 0xFA};
  size_t at = 0;
  for (size_t i = chunked.size() - 4; i-- > 4;)
    if (memcmp(&chunked[i], id, 4) == 0) {
      at = i;
      break;
    }
  ASSERT_NE(at, 0u) << "the chunk's id";
  // Length in front of the id; after it the material, point and face counts,
  // the points with the eight box corners, the radius and the faces.
  int32_t len, nm, np, nf;
  memcpy(&len, &chunked[at - 4], 4);
  memcpy(&nm, &chunked[at + 4], 4);
  memcpy(&np, &chunked[at + 8], 4);
  memcpy(&nf, &chunked[at + 12], 4);
  ASSERT_GT(np, 0);
  ASSERT_GT(nf, 0);
  ASSERT_LT(nm, 255);
  const size_t points = at + 16, faces = points + (size_t)(np + 8) * 24 + 4;
  ASSERT_LT(faces + (size_t)nf * 49, chunked.size());
  d3_StockObject* whole = d3_FastChunkFromMemory(chunked.data(), chunked.size(), "ganz");
  ASSERT_NE(whole, nullptr);
  d3_FreeStockObject(whole);

  asw_Bytes no_faces = chunked;
  no_faces.erase(no_faces.begin() + (long)faces, no_faces.begin() + (long)faces + nf * 49);
  const int32_t zero = 0, shorter = len - nf * 49;
  memcpy(&no_faces[at + 12], &zero, 4);
  memcpy(&no_faces[at - 4], &shorter, 4);

  asw_Bytes no_points = chunked;
  no_points.erase(no_points.begin() + (long)points, no_points.begin() + (long)points + (np + 8) * 24);
  const int32_t without_points = len - (np + 8) * 24;
  memcpy(&no_points[at + 8], &zero, 4);
  memcpy(&no_points[at - 4], &without_points, 4);

  for (const asw_Bytes* bad : {&no_faces, &no_points}) {
    d3_StockObject* so = d3_FastChunkFromMemory(bad->data(), bad->size(), "leer");
    EXPECT_EQ(so, nullptr);
    if (so) d3_FreeStockObject(so);
    // Through the loader the refused chunk is replaced by one built from
    // the file's geometry (the target stops on an object without faces).
    const int loaded = fuzz_bgf_loaded;
    LLVMFuzzerTestOneInput(bad->data(), bad->size());
    EXPECT_EQ(fuzz_bgf_loaded, loaded + 1);
  }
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
