// Runs the body of the settings file fuzz target over a settings file as
// the game ships it and over broken ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_settings_read;
extern int fuzz_settings_written;

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

const char kShipped[] =
    "[General]\nBildmodus=DIRECTWINDOW\nGfxPath=/data/\nGamePath=/data/\nLanguage=german\nshow_intro=0\n"
    "Stadt=Augsburg\n[Gfx]\ncur_res=0\nTextureDivider=0\n[Sound]\nmsx=0\nsfx=0\nweather=1\n"
    "[Network]\nServer=Server\\Server.dll\nPort=7531\n";

TEST(FuzzSettingsCorpus, ShippedAndBrokenFilesAreRead) {
  const int before = fuzz_settings_read;
  const int written = fuzz_settings_written;
  const std::string shipped = kShipped;
  const std::string long_value = "[General]\nStadt=" + std::string(5000, 'x') + "\n";
  const std::string cases[] = {
      shipped,
      shipped.substr(0, shipped.size() / 2),
      "",
      "[Network\nHost=1\n",
      "[Network]\nHost\n[network]\nHOST = \"quoted\" \n",
      "[Gfx]\ncur_res=1\ncur_res=2\n",
      "\r\n[Gfx]\r\ncur_res=-2147483649\r\n",
      std::string("[General]\0Stadt=a\n", 18),
      long_value,
      "[" + std::string(3000, 'S') + "]\nk=v\n",
      "Host=before any section\n[Network]\n",
  };
  for (const std::string& c : cases) Feed(c);
  EXPECT_EQ(fuzz_settings_read, before + (int)(sizeof cases / sizeof cases[0]));
  // Each file, broken or not, took its change and the added section.
  EXPECT_EQ(fuzz_settings_written, written + (int)(sizeof cases / sizeof cases[0]));
}

}  // namespace
