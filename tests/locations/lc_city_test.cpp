// The city description files: every section of a full file into the town
// record, the defaults of a sparse one, the neighbour list, the number
// lists, and the names and values that may not become paths or are too
// short to hold a prototype name.
#include <climits>
#include <string>

#include "lc_city.h"
#include "lc_fixture.h"
#include "lc_stadt.h"
#include "txt.h"

namespace {

// Checks how a city file becomes town records. A test writes small files into the fixture's
// temporary tree, mounts it and calls init_LeseStadtIni, which fills the shared table
// init_StadtRecords: record 0 is the town asked for, the next ones its neighbours. Files are
// written before Mount, and each check sees the table as the last read left it. The helpers for
// number lists and display names are called directly, without any city file.
class CityFile : public LocationTest {
 protected:
  // The name given here is the file's name, by which a city is looked up and listed as a
  // neighbour. The record's Name comes from Stadtname inside the text and may differ, as with
  // "Leer" and "Leerstadt".
  void City(const std::string& name, const std::string& text) { Text("gamedata/cities/" + name + ".ini", text); }
  // The offset counts bytes from the start of Gesetze, while i counts 4-byte numbers: Law(r, 48,
  // 1) reads bytes 52 to 55.
  static int32_t Law(const StadtRecord& r, int offset, int i) {
    int32_t v;
    memcpy(&v, r.Gesetze + offset + 4 * i, 4);
    return v;
  }
};

// The gaps and odd entries are test cases: missing Einwohner, Prunk and Umland keys, thirteen
// constitutional laws for twelve places, unknown names, and a bare "ob" inside the lists. Filling
// or tidying them removes the case that a check below relies on.
const char* kFull = R"([A - ALLGEMEIN]
Stadtname=Kesselburg
KartenPosition=120, -45
MaxPlayer=3
Glaube=1
HistorieStart=1420
HistorieEnde=1510
Waehrung=ob_TALER
Land=2
Sprache=1
KartenOffset=7,8
NachbarStadt=Nordheim, Suedau

[A - EINWOHNER]
Einwohner_0=1420,800
Einwohner_1=1450
Einwohner_9=1510,2400

[A - PRUNK]
Prunk_0=1420,10
Prunk_3=1470,55

[B - WETTER]
Regenwahrscheinlichkeit=30,10,40,20
Schneewahrscheinlichkeit=0,0,5,60
Zufrierenwahrscheinlichkeit=25

[C - PRIVILEGIEN]
Privilegien=1,2

[E - UMLAND]
Umland0=gb_Waldstueck,3,ob_HOLZ,ob_WOLLE
Umland2=gb_Unbekannt,1,ob_KRAEUTER,ob_NICHTDA,ob

[F - GESETZE]
Verfassungsgesetze=1,2,3,4,5,6,7,8,9,10,11,12,13
Finanzgesetze=5,6
Strafgesetze=-1
Orvekngesetze=1,1,1,1,1,1,1
Kirchengesetze=3
DiebeRaeubergesetze=0,9

[KONTOR]
Import=ob_HOLZ, ob_WOLLE,ob,ob_KRAEUTER
Export=ob_TALER
)";

TEST_F(CityFile, EverySectionFillsItsFieldsOfTheTownRecord) {
  City("Kesselburg", kFull);
  // Nordheim names Kesselburg as its own neighbour, yet record 3 must stay empty: the neighbours
  // of a neighbour are not followed.
  City("Nordheim", "[A - ALLGEMEIN]\nStadtname=Nordheim\nNachbarStadt=Kesselburg\n");
  City("Suedau", "[A - ALLGEMEIN]\nStadtname=Suedau\nWaehrung=ob_DUKATEN\n");
  Mount();
  ASSERT_EQ(init_LeseStadtIni("Kesselburg", 0), 1);
  const StadtRecord& r = init_StadtRecords[0];
  EXPECT_STREQ(r.Name, "Kesselburg");
  EXPECT_EQ(r.KartenPosition[0], 120);
  EXPECT_EQ(r.KartenPosition[1], -45);
  EXPECT_EQ(r.MaxPlayer, 3);
  EXPECT_EQ(r.Glaube, 1);
  EXPECT_EQ(r.HistorieStart, 1420);
  EXPECT_EQ(r.HistorieEnde, 1510);
  // Object and building numbers such as this one come from the prototype tables that SetUp loads,
  // so renumbering those tables changes the values expected here.
  EXPECT_EQ(r.Waehrung, 469) << "TALER after its ob_ prefix";
  EXPECT_EQ(r.Land, 2);
  EXPECT_EQ(r.Sprache, 1);
  EXPECT_EQ(r.KartenOffset[0], 7);
  EXPECT_EQ(r.KartenOffset[1], 8);
  EXPECT_EQ(r.Einwohner[0][0], 1420);
  EXPECT_EQ(r.Einwohner[0][1], 800);
  EXPECT_EQ(r.Einwohner[1][0], 1450) << "a single number is the year";
  EXPECT_EQ(r.Einwohner[1][1], 0);
  EXPECT_EQ(r.Einwohner[5][0], 1400) << "a missing point takes 1400,0";
  EXPECT_EQ(r.Einwohner[9][1], 2400);
  EXPECT_EQ(r.Prunk[3][0], 1470);
  EXPECT_EQ(r.Prunk[3][1], 55);
  const int32_t rain[4] = {30, 10, 40, 20}, snow[4] = {0, 0, 5, 60};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Regen[i], rain[i]);
    EXPECT_EQ(r.Schnee[i], snow[i]);
  }
  EXPECT_EQ(r.Zufrieren, 25);
  const uint8_t priv[11] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(r.Privilegien, priv, 11), 0) << "two numbers, then nine zeros";
  EXPECT_EQ(r.Umland[0].GebProt, 30);
  EXPECT_EQ(r.Umland[0].Anzahl, 3);
  EXPECT_EQ(r.Umland[0].Objekte[0], 458);
  EXPECT_EQ(r.Umland[0].Objekte[1], 459);
  EXPECT_EQ(r.Umland[0].Objekte[2], 0);
  EXPECT_EQ(r.Umland[1].GebProt, 0) << "a missing key leaves the entry empty";
  EXPECT_EQ(r.Umland[2].GebProt, 0) << "an unknown building";
  // The unknown building clears only GebProt; its object list is still read. Each object keeps its
  // place in the list, so an unknown name leaves a 0 there and later names do not move up.
  EXPECT_EQ(r.Umland[2].Objekte[0], 460);
  EXPECT_EQ(r.Umland[2].Objekte[1], 0) << "an unknown object";
  EXPECT_EQ(r.Umland[2].Objekte[2], 0) << "too short to hold a name after the prefix";
  // The law groups, each cut at its slot's size.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Law(r, 0, i), i + 1);
  EXPECT_EQ(Law(r, 48, 0), 5);
  EXPECT_EQ(Law(r, 48, 1), 6);
  EXPECT_EQ(Law(r, 48, 2), 0);
  EXPECT_EQ(Law(r, 80, 0), -1);
  // A seventh value would land at 128 + 6 * 4 = 152, the first place of Kirchengesetze, which must
  // hold 3.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Law(r, 128, i), 1) << "the seventh Zunft law is cut";
  EXPECT_EQ(Law(r, 152, 0), 3);
  EXPECT_EQ(Law(r, 180, 1), 9);
  // The bare "ob" in third place gives 0 but still uses up its place, so KRAEUTER (460) stays
  // fourth.
  const uint16_t imports[5] = {458, 459, 0, 460, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Import[i], imports[i]) << i;
  EXPECT_EQ(r.Export[0], 469);
  // The bytes no key sets stay zero.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
  // These are byte offsets into StadtRecord, so they must be adjusted whenever its layout changes.
  for (int off : {74, 75, 86, 95, 98, 103, 311, 323, 468, 475}) EXPECT_EQ(b[off], 0) << off;
  // Two neighbours in list order; the third record stays empty and ends the list.
  EXPECT_STREQ(init_StadtRecords[1].Name, "Nordheim");
  EXPECT_STREQ(init_StadtRecords[2].Name, "Suedau");
  EXPECT_EQ(init_StadtRecords[2].Waehrung, 470);
  EXPECT_EQ(init_StadtRecords[3].Name[0], 0);
}

TEST_F(CityFile, MissingValuesTakeTheirDefaults) {
  City("Leer", "[A - ALLGEMEIN]\nStadtname=Leerstadt\n");
  Mount();
  // Whatever the table held before, reading the played town clears it.
  memset(init_StadtRecords, 0x5A, sizeof init_StadtRecords);
  ASSERT_EQ(init_LeseStadtIni("Leer", 0), 1);
  const StadtRecord& r = init_StadtRecords[0];
  EXPECT_STREQ(r.Name, "Leerstadt");
  EXPECT_EQ(r.KartenPosition[0], 0);
  EXPECT_EQ(r.MaxPlayer, 4);
  EXPECT_EQ(r.HistorieStart, 1400);
  EXPECT_EQ(r.HistorieEnde, 1400);
  EXPECT_EQ(r.Waehrung, 468) << "GOLDGULDEN";
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.Einwohner[i][0], 1400);
    EXPECT_EQ(r.Einwohner[i][1], 0);
    EXPECT_EQ(r.Prunk[i][0], 1400);
  }
  EXPECT_EQ(r.Regen[3], 0);
  EXPECT_EQ(r.Import[0], 0);
  EXPECT_EQ(init_StadtRecords[1].Name[0], 0) << "no neighbours";
  // The default for MaxPlayer is 4, so a 0 here shows that unused records are cleared and not
  // given defaults.
  for (int t = 1; t < LC_TOWNS; ++t) EXPECT_EQ(init_StadtRecords[t].MaxPlayer, 0) << t;

  // A city without a file is a town named "Unknown" with the same defaults.
  ASSERT_EQ(init_LeseStadtIni("Nirgendwo", 0), 1);
  EXPECT_STREQ(init_StadtRecords[0].Name, "Unknown");
  EXPECT_EQ(init_StadtRecords[0].MaxPlayer, 4);
  EXPECT_EQ(init_StadtRecords[0].Waehrung, 468);
}

TEST_F(CityFile, NeighbourListKeepsThreeAndSkipsNamesThatAreNoFileNames) {
  City("Mitte", "[A - ALLGEMEIN]\nStadtname=Mitte\nNachbarStadt=A,B, C,D\n");
  // Two of the three names are refused, and A then takes record 1, not record 3: unlike the object
  // lists, the neighbour list closes up. A refused neighbour is reported, but the read still
  // returns 1.
  City("Rand", "[A - ALLGEMEIN]\nStadtname=Rand\nNachbarStadt=../Mitte, A\\B, A\n");
  for (const char* n : {"A", "B", "C", "D"})
    City(n, std::string("[A - ALLGEMEIN]\nStadtname=Stadt") + n + "\nNachbarStadt=D\n");
  Mount();
  ASSERT_EQ(init_LeseStadtIni("Mitte", 0), 1);
  EXPECT_STREQ(init_StadtRecords[1].Name, "StadtA");
  EXPECT_STREQ(init_StadtRecords[2].Name, "StadtB");
  EXPECT_STREQ(init_StadtRecords[3].Name, "StadtC") << "leading blanks are skipped";
  for (int t = 4; t < LC_TOWNS; ++t) EXPECT_EQ(init_StadtRecords[t].Name[0], 0) << "the fourth name is ignored";

  ASSERT_EQ(init_LeseStadtIni("Rand", 0), 1);
  EXPECT_NE(strstr(err_LastMessage(), "not a plain file name"), nullptr) << err_LastMessage();
  EXPECT_STREQ(init_StadtRecords[1].Name, "StadtA") << "the names that would leave the folder are left out";
  EXPECT_EQ(init_StadtRecords[2].Name[0], 0);
}

TEST_F(CityFile, CityNamesThatAreNoPlainFileNamesAreRefused) {
  City("Gut", "[A - ALLGEMEIN]\nStadtname=Gut\n");
  // This file really exists one folder above the cities, so "../Geheim" would find it if it were
  // followed.
  Text("gamedata/Geheim.ini", "[A - ALLGEMEIN]\nStadtname=Geheim\n");
  Mount();
  // Fills record 0 with a known town, so that the loop can tell whether a refused name touched the
  // table.
  ASSERT_EQ(init_LeseStadtIni("Gut", 0), 1);
  const std::string long_name(40, 'x');
  for (const char* bad : {"", "../Geheim", "..", ".versteckt", "a/b", "a\\b", "C:Geheim", "Stern*", long_name.c_str()}) {
    // Clears the last message; otherwise the report for the previous name would satisfy the check
    // for this one.
    err_Message("");
    // A refused name returns 0, while a valid name without a file returns 1 and gives the town
    // "Unknown".
    EXPECT_EQ(init_LeseStadtIni(bad, 0), 0) << bad;
    EXPECT_NE(strstr(err_LastMessage(), "init_LeseStadtIni(): city"), nullptr) << bad;
    EXPECT_STREQ(init_StadtRecords[0].Name, "Gut") << "the table is left as it was: " << bad;
  }
  EXPECT_EQ(init_LeseStadtIni(nullptr, 0), 0);
  EXPECT_EQ(init_LeseStadtIni("Gut", 4), 0) << "only the played town and three neighbours";
  EXPECT_EQ(init_LeseStadtIni("Gut", -1), 0);
}

TEST_F(CityFile, LongNamesAndImportListsAreCutToTheirFields) {
  std::string imports = "ob_HOLZ";
  // Makes twenty names in all, four more than the sixteen that are kept. HOLZ comes first, so a
  // shifted list would show too.
  for (int i = 1; i < 20; ++i) imports += ",ob_WOLLE";
  City("Lang", "[A - ALLGEMEIN]\nStadtname=" + std::string(50, 'N') + "\n[KONTOR]\nImport=" + imports + "\n");
  Mount();
  ASSERT_EQ(init_LeseStadtIni("Lang", 0), 1);
  EXPECT_EQ(strlen(init_StadtRecords[0].Name), size_t(LC_CITY_NAME));
  EXPECT_EQ(init_StadtRecords[0].DisplayName[0], 0) << "the name stays inside its own field";
  EXPECT_EQ(init_StadtRecords[0].Import[0], 458);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(init_StadtRecords[0].Import[i], 459) << i;
  // The file has no Export key, so a 459 here could only come from an import written too far.
  EXPECT_EQ(init_StadtRecords[0].Export[0], 0) << "the 17th name is not written past the imports";
}

TEST_F(CityFile, NumberListsReadSignedDecimalsUpToTheirCount) {
  // The field stored is the expected return value, which counts list items up to count. An empty
  // item counts and reads as 0, so "1,,3" gives 3; "1450" with room for two gives 1, and an empty
  // text gives 0. Reading a number stops at the first letter, so "12abc" is 12.
  struct Case {
    const char* text;
    int count;
    int stored;
    std::vector<int32_t> values;
  } cases[] = {
      {"1,2,3", 2, 2, {1, 2}},
      {" -5, +7,8", 3, 3, {-5, 7, 8}},
      {"1450", 2, 1, {1450, 0}},
      {"12abc,4", 2, 2, {12, 4}},
      {"", 3, 0, {0, 0, 0}},
      {"1,,3", 3, 3, {1, 0, 3}},
      {"99999999999,-99999999999", 2, 2, {INT32_MAX, INT32_MIN}},
  };
  // Numbers beyond the 32-bit range are held at its ends and do not wrap: 99999999999 becomes
  // INT32_MAX, its negative INT32_MIN.
  for (const Case& c : cases) {
    int32_t v[4] = {0, 0, 0, 0};
    EXPECT_EQ(init_LeseZahlenliste(c.text, v, c.count), c.stored) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(v[i], c.values[i]) << c.text << " " << i;
  }
}

TEST_F(CityFile, DisplayNameIsTheFileNameWithoutASelectionText) {
  Mount();
  char out[64];
  EXPECT_EQ(init_GetStadtName("Kesselburg", out, sizeof out), 1);
  EXPECT_STREQ(out, "Kesselburg");
  // Four bytes hold three letters and the closing zero. A cut name still returns 1, so the result
  // does not tell the caller about the cut.
  char small[4];
  EXPECT_EQ(init_GetStadtName("Kesselburg", small, sizeof small), 1);
  EXPECT_STREQ(small, "Kes");
}

TEST_F(CityFile, DemoCityNamesItsSceneCoinAndNeighbours) {
  CopyDemo({"gamedata"});
  Mount();
  ASSERT_EQ(init_LeseStadtIni("Augsburg", 0), 1);
  const StadtRecord& r = init_StadtRecords[0];
  EXPECT_STREQ(r.Name, "Augsburg");
  EXPECT_EQ(r.Waehrung, 468);
  // With the defaults both years would be 1400, so a strict comparison proves that the file's own
  // values were read. The population check below works the same way, since missing points are all
  // 0.
  EXPECT_GT(r.HistorieEnde, r.HistorieStart);
  EXPECT_GT(r.Einwohner[9][1], r.Einwohner[0][1]);
  EXPECT_NE(r.Import[0], 0);
  EXPECT_NE(r.Umland[0].GebProt, 0);
  ASSERT_STRNE(init_StadtRecords[1].Name, "");
  // "Unknown" is the name a town gets when its file is not found, so this catches a neighbour
  // listed without a city file.
  EXPECT_STRNE(init_StadtRecords[1].Name, "Unknown") << "the neighbour has its own file";
  EXPECT_STRNE(init_StadtRecords[2].Name, "Unknown");
}

}  // namespace
