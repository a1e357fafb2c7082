// Linked into every corpus test beside the target's body:
// - every input a fuzzer ever stopped on (kept in the source tree under
//   crashes/<target>/) runs through the body again, so that a fixed fault
//   stays fixed;
// - with ORVEK_FUZZ_SEEDS set to a folder, every input the corpus test hands
//   to the body is also written there, as a seed for the fuzzer (the test
//   binary is linked with --wrap, so its calls of the body come here first).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// This file is compiled once for all corpus tests. Each of them is built
// with FUZZ_KEPT_DIR, the folder of its target's kept inputs
// (crashes/<target>/), which the test build turns into this constant of the
// test binary (tests/CMakeLists.txt, orvek_relocate_path_definitions).
extern "C" const char* const orvek_test_path_FUZZ_KEPT_DIR;

namespace {

// Inputs larger than this make slow seeds; the corpus tests' big inputs
// reach the fuzzer through the data tree anyway.
const size_t kSeedMaxSize = 1u << 20;
const int kSeedMaxCount = 4000;

void KeepSeed(const uint8_t* data, size_t size) {
  static const char* dir = getenv("ORVEK_FUZZ_SEEDS");
  static int kept = 0;
  if (!dir || !*dir || size > kSeedMaxSize || kept >= kSeedMaxCount) return;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 1099511628211ull;
  char name[64];
  snprintf(name, sizeof name, "/seed-%016llx", (unsigned long long)h);
  std::string path = std::string(dir) + name;
  if (FILE* f = fopen(path.c_str(), "wb")) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    kept++;
  }
}

}  // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeepSeed(data, size);
  return __real_LLVMFuzzerTestOneInput(data, size);
}

namespace {

TEST(FuzzKeptInputs, EveryInputAFuzzerStoppedOnRunsThrough) {
  namespace fs = std::filesystem;
  const fs::path dir = orvek_test_path_FUZZ_KEPT_DIR;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  if (files.empty()) GTEST_SKIP() << "no kept input for " << dir.filename().string();
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    std::ifstream in(p, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The body stops the process (trap, sanitizer report) on what it checks.
    EXPECT_EQ(__wrap_LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace
