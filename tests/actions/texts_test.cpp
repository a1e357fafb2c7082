// The messages of the works, constructions and carts on the demo texts of
// both languages, formatted with the arguments the actions pass: each is
// there, takes all its codes, and names the building or person it is given.
#include <string>

#include "actions_fixture.h"
#include "gm.h"
#include "he_economy.h"
#include "he_msgbox.h"
#include "io.h"
#include "lc_stadt.h"
#include "txt.h"
#include "vfs.h"

namespace {

// kTavernType is the building type both tests put up. kHuette only enters a text id: 1078 + 14 x 4
// = 1134.
enum { kTavernType = 22, kHuette = 4 };

class DemoTextsTest : public DemoTreeActionTest {
 protected:
  // The id goes in as the argument of a literal "%s", so the result is the bare text of that id.
  // The lambda f in the first test does it the other way round and passes the id as the format
  // itself.
  static std::string Noun(int id) {
    char buf[256];
    io_TextToBuffer(buf, "%s", id);
    return buf;
  }
};

// The expected names come from the same formatter, each with a lone code (%G for the building,
// %1N1 for the person), so a message passes when it shows the name just as that code writes it.
// The names are made again for each language.
TEST_F(DemoTextsTest, EveryMessageTakesTheArgumentsItsActionPasses) {
  PlayerRecord& me = Person(6);
  snprintf(me.FirstName, sizeof me.FirstName, "Hans");
  GebaeudeInst* g = Building(kTavernType, me.Slot);
  ASSERT_NE(g, nullptr);
  strcpy(init_StadtRecords[0].Name, "Augsburg");
  // Goods and carts are named at 2151 + 2 x their number, so the cart is text 2769 and the nails
  // are text 2833.
  const int cart = 2151 + 2 * 309, nails = 2151 + 2 * 341;
  // The formatter takes a varying list of arguments, so the slot is passed as a plain int and the
  // building as a const void pointer in each call below.
  const int slot = me.Slot;
  const void* b = g;
  // A profession name as the end of an apprenticeship names it (man's).
  const int trade = 294 + gm_GetRankCode(4, 1);
  for (const char* language : {"german", "english"}) {
    SCOPED_TRACE(language);
    LoadTexts(language);
    // A fatal failure inside LoadTexts returns from that function alone. Without this check the
    // loop would go on with texts that did not load.
    if (HasFatalFailure()) return;
    char name[256];
    io_TextToBuffer(name, "%G", b);
    // An empty name is found at position 0 of any string, so the building checks below would pass
    // without proving anything.
    ASSERT_NE(name[0], 0) << "the building has a name";
    char person[256];
    io_TextToBuffer(person, "%1N1", slot);
    struct Case {
      int id;
      std::string text;
      // Which names the text must contain. False means the name is not looked for, not that it
      // must be absent.
      bool building, who, town;
    };
    auto f = [](int id, auto... a) {
      char buf[HE_MSG_BUFFER];
      io_TextToBuffer(buf, id, a...);
      return std::string(buf);
    };
    // Some arguments are text ids themselves, such as 5141, 5149 and 6223, and the message puts
    // the words of that id into its line. 5028 appears twice, with the first and the last verdict,
    // 5029 and 5043.
    const Case cases[] = {
        {5146, f(5146, 5141, b), true, false, false},  {5147, f(5147, 12, nails), false, false, false},
        {5148, f(5148, 5141, b), true, false, false},  {5153, f(5153, 5149, b), true, false, false},
        {5154, f(5154, 7, nails), false, false, false}, {5305, f(5305, b, 10, 777), true, false, false},
        {5306, f(5306, b, 10, 777), true, false, false}, {6088, f(6088, b, nails), true, false, false},
        {6089, f(6089, b, nails), true, false, false},  {6090, f(6090, b, nails), true, false, false},
        {6093, f(6093, nails, b), true, false, false},  {6094, f(6094, nails, b, 40), true, false, false},
        {6096, f(6096, b), true, false, false},         {6097, f(6097, b), true, false, false},
        {6110, f(6110, slot, b), true, true, false},    {6205, f(6205, b), true, false, false},
        {6213, f(6213, b), true, false, false},         {6214, f(6214, slot, 1078 + 14 * kHuette), false, true, false},
        {6225, f(6225, 1, 6223, init_StadtRecords[0].Name), false, false, true},
        {6227, f(6227, 1, 6223, init_StadtRecords[0].Name, slot, b), true, true, true},
        {6229, f(6229, 1, 6223, slot, b), true, true, false},
        {6231, f(6231, 1, 6223, b, slot, b), true, true, false},
        {6233, f(6233), false, false, false},           {6234, f(6234, b), true, false, false},
        {6235, f(6235), false, false, false},           {6236, f(6236, cart), false, false, false},
        {6239, f(6239, cart), false, false, false},
        {5809, f(5809, slot), false, true, false},      {5810, f(5810, slot, trade), false, true, false},
        {5812, f(5812, slot), false, true, false},      {5813, f(5813, slot), false, true, false},
        {5004, f(5004, slot, slot, 20), false, true, false}, {5005, f(5005, slot, slot, 20), false, true, false},
        {5025, f(5025, slot), false, true, false},      {5026, f(5026, slot), false, true, false},
        {5027, f(5027, 3), false, false, false},        {5028, f(5028, slot, 5029), false, true, false},
        {5028, f(5028, slot, 5043), false, true, false}, {6209, f(6209, b, nails), true, false, false},
        {6211, f(6211, b, nails), true, false, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      EXPECT_FALSE(c.text.empty());
      // A percent sign left in the result is a code that was not replaced.
      EXPECT_EQ(c.text.find('%'), std::string::npos) << c.text;
      if (c.building) {
        EXPECT_NE(c.text.find(name), std::string::npos) << c.text;
      }
      if (c.who) {
        EXPECT_NE(c.text.find(person), std::string::npos) << c.text;
      }
      if (c.town) {
        EXPECT_NE(c.text.find("Augsburg"), std::string::npos) << c.text;
      }
    }
    // The words the messages name: the work, the cart, the goods.
    for (int id : {5141, 5149, 6223, cart, nails, 1078 + 14 * kHuette, trade, trade + 76})
      EXPECT_FALSE(Noun(id).empty()) << id;
    EXPECT_NE(f(5810, slot, trade).find(Noun(trade)), std::string::npos);
    EXPECT_NE(f(6236, cart).find(Noun(cart)), std::string::npos);
    EXPECT_NE(f(5147, 12, nails).find("12"), std::string::npos);
    // A feast's verdicts stand inside the guest's line; each reads alone.
    for (int id = 5029; id <= 5043; ++id) {
      // The empty check gives the next one its meaning, since an empty verdict would be found in
      // any line.
      EXPECT_FALSE(Noun(id).empty()) << id;
      EXPECT_NE(f(5028, slot, id).find(Noun(id)), std::string::npos) << id;
    }
    EXPECT_NE(f(5004, slot, slot, 20).find("20"), std::string::npos);
    EXPECT_NE(f(6209, b, nails).find(Noun(nails)), std::string::npos);
  }
}

// The tavern's round report as the round start sends it, on the German
// demo texts.
TEST_F(DemoTextsTest, TheTavernReportReadsOnTheDemoTexts) {
  LoadTexts("german");
  if (HasFatalFailure()) return;
  PlayerRecord& me = Person(6);
  GebaeudeInst* g = Building(kTavernType, me.Slot);
  ASSERT_NE(g, nullptr);
  // The report reads the tavern's counters from Daten: the takings as 32 bits at offset 0, then
  // two 16-bit counts at 4 and 6. With 10 and 4 the wording expected below is the one for a poorly
  // visited house.
  gm_SetI32(g->Daten, 0, 777);
  const int16_t guests = 10, counted = 4;
  memcpy(g->Daten + 4, &guests, 2);
  memcpy(g->Daten + 6, &counted, 2);
  he_WirtshausReport();
  Step();
  const Handlung* box = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX);
  ASSERT_NE(box, nullptr);
  // A std::string must not be built from a null pointer, so a box without text becomes an empty
  // string and fails the checks below instead of crashing.
  const std::string text = he_GetText(box) ? he_GetText(box) : "";
  char name[256];
  io_TextToBuffer(name, "%G", (const void*)g);
  // rfind with position 0 can match at the start alone, so this asks that the report begins with
  // the tavern's name.
  EXPECT_EQ(text.rfind(name, 0), 0u) << text;
  EXPECT_NE(text.find("schlecht besucht: von 10 Gaesten"), std::string::npos) << text;
  EXPECT_NE(text.find("777"), std::string::npos) << text;
}

}  // namespace
