// The request builders lay out their bodies at the offsets the protocol
// fixes, with the length of their id; nothing they post carries state.
#include "cm_fixture.h"

namespace {

// Expected values are unsigned, because Read does not extend the sign: a -3 sent in four bytes is
// listed as 0xFFFFFFFD.
struct Field {
  int offset, width;
  int64_t value;  // as written (little-endian)
};
// Walks from the highest byte down, so the byte at the offset itself ends up lowest. For 300 in
// two bytes, 1 is taken first and then 44, giving 1 * 256 + 44.
int64_t Read(const cm_Command& c, int offset, int width) {
  int64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | cm_Bytes(&c)[offset + i];
  return v;
}

}  // namespace

TEST_F(CommandTest, BuildersPutEveryFieldAtItsOffset) {
  uint8_t report[128];  // long enough for every record a builder copies
  // Each byte tells its own index, which shows where a copied record starts. SetSpionageInfo
  // copies it to offset 24, so offset 51 holds report[27], which is 127. The largest value, 227,
  // still fits a byte.
  for (int i = 0; i < 128; ++i) report[i] = static_cast<uint8_t>(100 + i);
  // The builders run while this table is initialised, from top to bottom, and no Step follows, so
  // the loop reads records that are still waiting. Distinct arguments expose swapped fields:
  // SellObjekt writes its fifth argument at 30 and its fourth at 31, and SetWohnung puts its
  // second argument first. Gottesdienst splits 0x07ABCD into 0xABCD at 28 and 7 at 30.
  struct Case {
    const char* name;
    int slot;
    int id, length;
    std::vector<Field> fields;
  } cases[] = {
      {"CreateChr", cm_RequestCreateChr(7, 11, 12, 40, -3, 55, 9, 2), 11, 42,
       {{20, 1, 7}, {21, 4, 11}, {25, 4, 12}, {29, 2, 40}, {31, 4, 0xFFFFFFFD}, {35, 1, 55}, {36, 1, 9}, {37, 1, 2}}},
      {"BecomeChr", cm_RequestBecomeChr(5, 6), 13, 24, {{16, 4, 5}, {20, 4, 6}}},
      {"RemoveById", cm_RequestRemoveById(77), 14, 145, {{16, 4, 77}}},
      {"SellObjekt", cm_RequestSellObjekt(1, 2, 300, 4, 5, 6), 17, 39,
       {{16, 4, 1}, {20, 4, 2}, {24, 2, 300}, {26, 4, 0}, {30, 1, 5}, {31, 4, 4}, {35, 4, 6}}},
      {"Produce", cm_RequestProduce(3, 12, 8), 18, 30, {{16, 4, 3}, {20, 2, 12}, {22, 4, 8}}},
      {"MoveItem", cm_RequestMoveItem(1, 2, 3), 19, 28, {{16, 4, 1}, {20, 4, 2}, {24, 4, 3}}},
      {"RemoveItemType", cm_RequestRemoveItemType(9, 250), 20, 22, {{16, 4, 9}, {20, 2, 250}}},
      {"RemoveListEntry", cm_RequestRemoveListEntry(1, -1, 3), 43, 28, {{16, 4, 1}, {20, 4, 0xFFFFFFFF}, {24, 4, 3}}},
      {"Gottesdienst", cm_RequestCreateGottesdienstObjekt(8, 9, 0x07ABCD), 45, 31,
       {{20, 4, 8}, {24, 4, 9}, {28, 2, 0xABCD}, {30, 1, 7}}},
      {"RemoveItem", cm_RequestRemoveItem(4), 74, 20, {{16, 4, 4}}},
      {"RemoveChrObjekt", cm_RequestRemoveChrObjekt(4), 87, 20, {{16, 4, 4}}},
      {"SetSpionageInfo", cm_RequestSetSpionageInfo(12, report), 94, 52, {{20, 4, 12}, {24, 1, 100}, {51, 1, 127}}},
      {"MoveWare", cm_RequestMoveWare(-1, 5, 3, 250), 15, 33, {{16, 4, 0xFFFFFFFF}, {20, 4, 5}, {28, 1, 3}, {29, 4, 250}}},
      {"ForceMoveWare", cm_RequestForceMoveWare(1, 2, 0, 7), 16, 145, {{29, 4, 7}}},
      {"SetGebOwner", cm_RequestSetGebOwner(1, 2, 3), 56, 28, {{16, 4, 1}, {20, 4, 2}, {24, 4, 3}}},
      {"SetWohnung", cm_RequestSetWohnung(2, 1), 57, 24, {{16, 4, 1}, {20, 4, 2}}},
      {"RemoveGebaeude", cm_RequestRemoveGebaeude(3), 59, 20, {{16, 4, 3}}},
      {"SetFieldBits", cm_RequestSetFieldBits(1, 90, 2, 4, 8), 25, 36, {{20, 4, 90}, {24, 4, 2}, {28, 4, 4}, {32, 4, 8}}},
      {"CreateGebaeude", cm_RequestCreateGebaeude(10, 4, nullptr, 1), 10, 80, {{16, 4, 0}, {20, 2, 10}, {22, 4, 4}, {26, 2, 1}, {28, 4, 0}}},
      {"RemoveBeweis", cm_RequestRemoveBeweis(1, 2, 3), 37, 28, {{16, 4, 1}, {20, 4, 2}, {24, 4, 3}}},
      {"SetStraftatState", cm_RequestSetStraftatState(1, 2, 3, 4), 60, 32, {{28, 4, 4}}},
      {"SetBeruf", cm_RequestSetBeruf(9, 33), 72, 21, {{16, 4, 9}, {20, 1, 33}}},
      {"CreateVisitor", cm_RequestCreateVisitor(3, 20, -1, 4, 5, 300, "Guest"), 73, 55,
       {{16, 4, 0}, {20, 1, 3}, {23, 4, 20}, {27, 4, 0xFFFFFFFF}, {31, 1, 4}, {32, 1, 5}, {33, 2, 300}, {39, 1, 'G'}}},
      {"AddJailTime", cm_RequestAddJailTime(1, 2, 1), 91, 28, {{24, 4, 1}}},
      {"AddTalent", cm_RequestAddTalent(1, 4, -2), 93, 28, {{20, 4, 4}, {24, 4, 0xFFFFFFFE}}},
      {"SetPlant", cm_RequestSetPlant(5, 6, 7, 300, 1, -1), 44, 33,
       {{16, 4, 0}, {20, 4, 5}, {24, 1, 6}, {25, 1, 7}, {26, 2, 300}, {28, 1, 1}, {29, 4, 0xFFFFFFFF}}},
      {"SetGebUpgrade", cm_RequestSetGebUpgrade(5), 58, 24, {{16, 4, 5}, {20, 4, 0}}},
      {"ChrWalk", cm_RequestChrWalk(1, 2, 3, 4), 46, 32, {{28, 4, 4}}},
      {"ChrPlayAnim", cm_RequestChrPlayAnim(1, "wave", 3), 55, 69, {{20, 1, 'w'}, {68, 1, 3}}},
      {"ChrWalkEx", cm_RequestChrWalkEx("fig", 7, 8, "lead"), 78, 64, {{16, 1, 'f'}, {40, 4, 7}, {44, 4, 8}, {48, 1, 'l'}}},
      {"CombatDamage", cm_RequestCombatDamage(1, 2, 3), 82, 28, {{24, 4, 3}}},
      {"CutsceneReady", cm_RequestCutsceneReady(report), 89, 145, {{16, 1, 100}}},
      {"JoinLeave", cm_RequestJoinLeave(report), 84, 28, {{16, 1, 100}, {27, 1, 111}}},
  };
  for (const Case& c : cases) {
    // A builder that posts nothing returns a negative slot, which must not be used as an index.
    ASSERT_GE(c.slot, 0) << c.name;
    const cm_Command& r = cm_OutRecords[c.slot];
    EXPECT_EQ(r.Id, c.id) << c.name;
    // The unary plus makes a plain int of the field, so gtest compares and prints it as a number.
    EXPECT_EQ(+r.Length, c.length) << c.name;
    for (const Field& f : c.fields) EXPECT_EQ(Read(r, f.offset, f.width), f.value) << c.name << " @" << f.offset;
  }
  // Refused arguments give -1 instead of a slot; compare the CreateGebaeude row above, where 10
  // and 4 are accepted.
  EXPECT_EQ(cm_RequestCreateGebaeude(0, -1, nullptr, 1), -1);
}

TEST_F(CommandTest, NamesAreCutAndStayTerminated) {
  // The first name has 26 letters and its field only 16 bytes, from 37 up to the family name at
  // 53.
  int s = cm_RequestCreatePlayerChr(1, 2, 18, 3, 4, 1, 0, "Abcdefghijklmnopqrstuvwxyz", "Short");
  ASSERT_GE(s, 0);
  const cm_Command& r = cm_OutRecords[s];
  EXPECT_EQ(+r.Length, 73);
  const char* first = reinterpret_cast<const char*>(cm_Bytes(&r) + 37);
  const char* family = reinterpret_cast<const char*>(cm_Bytes(&r) + 53);
  // The bound of 16 keeps a missing terminator from running into the family name; such a field
  // would read as 16 letters and fail against these 15.
  EXPECT_EQ(std::string(first, strnlen(first, 16)), "Abcdefghijklmno");
  EXPECT_STREQ(family, "Short");
  EXPECT_EQ(Read(r, 31, 4), 4);
  std::string longname(60, 'm');
  int a = cm_RequestChrPlayAnim(1, longname.c_str(), 1);
  // The name field covers 48 bytes from offset 20, so 47 letters and the terminator fit. The next
  // check makes sure that the value right behind it, at 68, is not overwritten.
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(cm_Bytes(&cm_OutRecords[a]) + 20), 48), 47u);
  EXPECT_EQ(cm_Bytes(&cm_OutRecords[a])[68], 1);
  // Unlike the animation name, a name too long for this builder is not cut: the field is left
  // empty and an error is reported.
  int m = cm_RequestChrMoveToUniverse(1, 2, 3, longname.c_str());
  EXPECT_EQ(cm_Bytes(&cm_OutRecords[m])[28], 0);  // reported and sent empty
  EXPECT_NE(strstr(err_LastMessage(), "dummyname is too long"), nullptr);
  // Group labels are bounded to their 128 bytes.
  std::string label(300, 'x');
  int g = cm_RequestGroupBegin(label.c_str());
  // Looking one byte past the 128 of the label lets an unterminated one show up as 128 or more
  // instead of 127.
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(cm_OutRecords[g].Body), 129), 127u);
}
