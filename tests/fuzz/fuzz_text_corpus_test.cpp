// Runs the body of the text resource fuzz target over valid definitions and
// resource files written by the builder, and damaged copies of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Calls the fuzz entry point directly with inputs built in memory. A leading byte picks the mode,
// and the builder's own resource files, read back from the target's folder, are the valid material
// that is then cut, altered and fed again. Only the valid definition is checked by the load
// counter; a damaged input passes if the process outlives it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_text_loaded;
extern std::string fuzz_text_root;

namespace {

std::vector<uint8_t> With(uint8_t mode, const std::string& body) {
  std::vector<uint8_t> v{mode};
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

void Feed(const std::vector<uint8_t>& v) { LLVMFuzzerTestOneInput(v.data(), v.size()); }

// The target fills fuzz_text_root and builds its resource files on its first run, so an input has
// to go in before the path is put together. A file that cannot be opened gives an empty string,
// which the callers check for.
std::string Res(const char* name) {
  Feed(With(1, ""));  // sets the folder up
  std::ifstream in(fuzz_text_root + "textbin_german/" + name + ".res", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzTextCorpus, TheBuildersFilesLoadThroughADefinition) {
  const int before = fuzz_text_loaded;
  Feed(With(1, "// texts\n#include \"a.txt\"\n#include \"b\"\n"));
  EXPECT_EQ(fuzz_text_loaded, before + 1);
  ASSERT_FALSE(Res("a").empty());
}

TEST(FuzzTextCorpus, DamagedDefinitionsAndResourceFilesAreSurvived) {
  const std::string def = "// texts\n#include \"a.txt\"\n#include \"b\"\n";
  for (const char* bad : {"#include \"a.txt", "#include \"\"\n", "#include \"../../../etc/passwd\"\n",
                          "#include \"a\"\n#include \"a\"\n", "#include", "\"\"\"", "#include \"b\"\n#include \"a\"\n"})
    Feed(With(1, bad));
  std::string many;
  for (int i = 0; i < 140; i++) many += "#include \"a\"\n";
  Feed(With(1, many));
  uint32_t seed = 3;
  // The fixed seed repeats the same damage on every run, and the shift drops the low bits, which
  // have the shortest cycles in this kind of generator.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const char* name : {"a", "b"}) {
    const std::string good = Res(name);
    ASSERT_FALSE(good.empty());
    Feed(With(0, good));
    for (size_t n = 0; n < good.size(); n += 5) Feed(With(0, good.substr(0, n)));
    for (int i = 0; i < 60; i++) {
      std::string bad = good;
      for (int k = 0; k < 1 + i % 4; k++) bad[next() % bad.size()] = (char)next();
      Feed(With(0, bad));
    }
    for (size_t at = 0; at + 4 <= good.size() && at < 64; at += 4)
      for (uint32_t x : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 18432u}) {
        std::string bad = good;
        memcpy(&bad[at], &x, 4);
        Feed(With(0, bad));
      }
  }
}

}  // namespace
