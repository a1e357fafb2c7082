// Runs the body of the city file's fuzz target over a table of broken
// files, so that every build checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lc_stadt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Counts completed reads; the target returns before raising it when its directory could not be set
// up or the input exceeds 65536 bytes.
extern int fuzz_city_read;
extern int fuzz_city_unsound;

namespace {

TEST(FuzzCityCorpus, BrokenCityFilesKeepEveryRecordSound) {
  std::string long_value = "[A - ALLGEMEIN]\nStadtname=" + std::string(5000, 'S') + "\nWaehrung=" +
                           std::string(3000, 'o') + "\n";
  std::string commas = "[KONTOR]\nImport=" + std::string(4000, ',') + "\n[F - GESETZE]\nStrafgesetze=" +
                       std::string(2000, ',') + "\n";
  // Names 200 neighbours where the played town has room for three; the target checks that no
  // record beyond those was filled.
  std::string many_neighbours = "[A - ALLGEMEIN]\nNachbarStadt=";
  for (int i = 0; i < 200; ++i) many_neighbours += "Nachbar,";
  // The second case needs its explicit length, as it begins with zero bytes and would otherwise be
  // an empty string. The target stores each case as Fuzz.ini, so the one listing Fuzz as neighbour
  // names itself.
  const std::string cases[] = {
      "",
      std::string("\0\0\0\xff\xfe[", 6),
      "[A - ALLGEMEIN\nStadtname",
      "[A - ALLGEMEIN]\n=\n==\nStadtname=\n",
      "[A - ALLGEMEIN]\nKartenPosition=99999999999999999999,-99999999999999999999\nMaxPlayer=-7\n",
      "[A - ALLGEMEIN]\nNachbarStadt=../../etc/passwd, /abs, C:\\x, Nachbar, ..\n",
      "[A - ALLGEMEIN]\nNachbarStadt=Fuzz,Fuzz,Fuzz,Fuzz\n",
      "[E - UMLAND]\nUmland0=gb,o,ob_,ob_x,ob,,,,,,,,,,,,,,,\nUmland7=" + std::string(900, 'g') + "\n",
      "[A - EINWOHNER]\nEinwohner_0=-,+,\nEinwohner_9=1,2,3,4,5,6\n",
      long_value,
      commas,
      many_neighbours,
  };
  int before = fuzz_city_read;
  for (const std::string& c : cases) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(c.data()), c.size());
    // The text is cut to 60 characters to keep the long cases out of the failure message.
    EXPECT_EQ(fuzz_city_unsound, 0) << c.substr(0, 60);
  }
  EXPECT_EQ(fuzz_city_read - before, int(std::size(cases))) << "every file was read";
}

}  // namespace
