// Runs the body of the computer players' fuzz target over a table of
// broken files, so that every build checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "am.h"
#include "amt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Both counters run on through the whole process; the target raises the second when a refused file
// changed a table or an accepted one left bad values.
extern int fuzz_ai_accepted;
extern int fuzz_ai_broken;

namespace {

std::string Int(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// A seat section of the fixed types with one field changed.
std::string Seats() {
  // Four bytes of count, then 15 bytes per seat: the index at 0, a number at 1, the type at 5, the
  // applicants at 6, a byte at 10 and a number at 11.
  std::string s = Int(AMT_SEATS);
  for (int k = 0; k < AMT_SEATS; ++k)
    s += std::string(1, char(k)) + Int(-1) + std::string(1, char(amt_SeatType(k))) + Int(0) +
         std::string(1, char(3)) + Int(-1);
  return s;
}
std::string Methods() {
  // Records with an id above AM_LAST_METHOD stay zero, as does record 0; the id is the first byte
  // of a record.
  std::string s(AM_METHODS * AM_RECORD, '\0');
  for (int id = 1; id <= AM_LAST_METHOD; ++id) s[id * AM_RECORD] = char(id);
  return s;
}

TEST(FuzzAiCorpus, BrokenFilesChangeNothingAndSoundOnesLoad) {
  struct Case {
    const char* what;
    char reader;
    std::string body;
    bool accepted;
  };
  std::string seats = Seats(), methods = Methods();
  std::string bad_seat = seats;
  // 4 + 15 * 7 + 5 = 114, the type byte of seat 7.
  bad_seat[4 + 15 * 7 + 5] = 33;  // seat 7 claims another type
  std::string many = seats;
  many[4 + 15 * 2 + 6] = 9;  // 9 applicants
  std::string bad_desire = methods;
  // The name takes bytes 1 to 32 of a record, so byte 33 is the first one after it, a desire id.
  bad_desire[3 * AM_RECORD + 33] = char(99);
  std::string long_name = methods;
  // Fills the whole name field and leaves no zero in it. The file is still accepted, and the
  // target then requires the last byte of the name in the table to be zero, so the reader has to
  // end it itself.
  for (int i = 1; i <= 32; ++i) long_name[5 * AM_RECORD + i] = 'n';
  // The order matters: tables accepted from readers 0 to 2 stay in force for the next case, while
  // reader 3 puts the methods back. For the empty method file the target hands the reader a single
  // zero byte.
  const Case cases[] = {
      {"empty method file", 0, "", false},
      {"method file one byte short", 0, methods.substr(0, methods.size() - 1), false},
      {"method file", 0, methods, true},
      {"a desire id out of range becomes none", 0, bad_desire, true},
      {"a name without its end", 0, long_name, true},
      {"seat count 36", 1, Int(36) + seats.substr(4), false},
      {"seat count huge", 1, Int(0x7FFFFFFF), false},
      {"a seat of another type", 1, bad_seat, false},
      {"too many applicants", 1, many, false},
      {"seats cut short", 1, seats.substr(0, 300), false},
      {"seats", 1, seats, true},
      {"personalities negative count", 2, Int(-3), false},
      {"personalities count beyond the table", 2, Int(1 << 30) + std::string(100, 'x'), false},
      {"personalities cut short", 2, Int(32) + std::string(20, '\0'), false},
      {"no personalities", 2, Int(0), true},
      {"method settings", 3,
       "[DummyBeruf]\nShortDesire1=BERUF\nShortChange1=30.0\nLongDesire1=BERUF\nLongChange1=18.0\n"
       "LongDesire2=GELD\nLongChange2=-5.0\n[dummyvergnuegen]\nshortdesire4=vergnuegen\nshortchange4=35\n",
       true},
      {"settings with unknown desires, numbers that are none and no sections", 3,
       "ShortDesire1=GELD\n[DummyBeruf]\nShortDesire1=NOTHING\nShortChange1=nan\nLongDesire1=GELD\n"
       "LongChange1=1e999\nLongDesire2=GELD\nLongChange2=x\n[DummyBeruf\nShortDesire3=GELD\n",
       true},
      {"empty settings", 3, "", true},
  };
  for (const Case& c : cases) {
    int accepted = fuzz_ai_accepted;
    // The reader number goes in front because the target picks the reader from the first byte.
    std::string in = std::string(1, c.reader) + c.body;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_EQ(fuzz_ai_accepted, accepted + (c.accepted ? 1 : 0)) << c.what;
    // Never reset, so once a case breaks a table the later ones fail here too; the first one
    // reported is the culprit.
    EXPECT_EQ(fuzz_ai_broken, 0) << c.what;
  }
}

}  // namespace
