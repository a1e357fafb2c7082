// Text resources and their builder: sources compiled by the builder are read
// back through the loader; broken resource files and definitions are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "mem.h"
#include "os.h"
#include "test_util.h"
#include "txt.h"
#include "vfs.h"

namespace {

// The data tree's reader needs the memory and error services.
struct Services : ::testing::Environment {
  void SetUp() override {
    m_Open(48000);
    err_Open(nullptr, nullptr, "text test", 0);
  }
};
const auto* const kServices = ::testing::AddGlobalTestEnvironment(new Services);

// Empties every table, as at program start.
void ResetTables() {
  txt_CloseText();
  memset(txt_Files, 0, sizeof(txt_Files));
  memset(txt_Texts, 0, sizeof(txt_Texts));
  memset(txt_Labels, 0, sizeof(txt_Labels));
  txt_LabelsChanged();
  for (uint32_t& f : txt_Flags) f = TXT_FLAG_NONE;
  txt_TextCount = 0;
  txt_IsOpen = 0;
  txt_BuildOutputPath[0] = 0;
  snprintf(txt_LanguageName, sizeof(txt_LanguageName), "german");
}

struct TextFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override { ResetTables(); }
  void TearDown() override {
    ResetTables();
    vfs_Close(0);
  }
  // A definition "game/orvek_loc_text.def" with its sources in "game/text/";
  // the builder writes to "textbin_german/" of the temporary root.
  std::string Source(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string def = "// test texts\n";
    for (auto& f : files) {
      def += "#include \"" + f.first + "\"\n";
      WriteFile(dir / ("game/text/" + f.first), f.second);
    }
    WriteFile(dir / "game/orvek_loc_text.def", def);
    std::filesystem::create_directories(dir / "textbin_german");
    snprintf(txt_BuildOutputPath, sizeof(txt_BuildOutputPath), "%s", (dir / "textbin_german/").c_str());
    return dir / "game/orvek_loc_text.def";
  }
  // Builds, forgets the builder's tables, and loads the written files back.
  void BuildAndLoad(const std::string& def) {
    ASSERT_EQ(txt_OpenText(def.c_str(), 0), 1) << err_LastMessage();
    ResetTables();
    ASSERT_EQ(vfs_init(dir.path.c_str(), 1), 1);
    ASSERT_EQ(txt_LoadDefinition(def.c_str()), 1) << err_LastMessage();
  }
};

std::string Form(int id, int n) { return txt_GetVariant(txt_Texts[id], n, 0); }

TEST_F(TextFixture, BuilderOutputReadBackWithNumbersLabelsFlagsAndForms) {
  std::string def = Source({{"a.txt",
                             "/* a comment\n"
                             "   over two lines */\n"
                             "_A\n"
                             "    _B\n"
                             "        \"first \"\n"
                             "        \"second\";\n"
                             "        \"x\",\"y\",\"z\";\n"
                             "    _C\n"
                             "        _D\n"
                             "            \"deep\"; // note\n"
                             "_E\n"
                             "    {r1} \"one\";\n"
                             "    {r:} \"ten\";\n"},
                            {"b.txt",
                             "#define SOMETHING 1\n"
                             "_NOUN\n"
                             "    (w) \"Frau\",\"Frau\",\"Frau\",\"Frau\";\n"
                             "    (s) \"Haus\",\"Hauses\",\"Haus\",\"Haus\";\n"
                             "    (m) \"M[a/e]nn\",\"[a/e]nnes\",\" \",\"Kind[/er]s\";\n"
                             "_ROOT\n"
                             "                         _DEEP\n"
                             "    \"t\";\n"}});
  BuildAndLoad(def);
  // Numbers run on across files; labels are full name "+" position.
  struct {
    int id;
    const char* label;
    const char* text;
    uint32_t flag;
  } want[] = {
      {0, "_A_B+0", "first second", 255}, {1, "_A_B+1", "x", 255},
      {2, "_A_C_D+0", "deep", 255},       {3, "_E+0", "one", 9},
      {4, "_E+1", "ten", 18},             {5, "_NOUN+0", "Frau", 1},
      {6, "_NOUN+1", "Haus", 2},          {7, "_NOUN+2", "Mann", 0}, {8, "_A_C_D_DEEP+0", "t", 255},
  };
  for (auto& w : want) {
    SCOPED_TRACE(w.label);
    EXPECT_STREQ(txt_Labels[w.id], w.label);
    EXPECT_STREQ(txt_Get(w.id), w.text);
    EXPECT_EQ(txt_Flags[w.id], w.flag);
    EXPECT_EQ(txt_GetLabelIndex(w.label), w.id);
  }
  // _DEEP at column 25 lands on level 3 (thresholds 0, 10, 20, 30 after the
  // root _ROOT) and so continues the level-2 name that is still current.
  EXPECT_EQ(txt_TextCount, 9);
  EXPECT_EQ(txt_IsOpen, 1);
  EXPECT_EQ(txt_GetLabelIndex("_a_b+1"), 1);
  EXPECT_EQ(txt_GetLabelIndex("_A_B+2"), -1);
  // Comma-separated strings are forms of one text.
  EXPECT_EQ(Form(1, 2), "y");
  EXPECT_EQ(Form(1, 3), "z");
  // A gendered noun: four singular forms, plurals equal to them without brackets.
  for (int n = 1; n <= 4; n++) {
    EXPECT_EQ(std::string(txt_GetVariant(txt_Texts[6], n, TXT_SINGULAR)), n == 2 ? "Hauses" : "Haus");
    EXPECT_EQ(std::string(txt_GetVariant(txt_Texts[6], n, TXT_PLURAL)), n == 2 ? "Hauses" : "Haus");
  }
  EXPECT_EQ(Form(6, 9), "");  // the empty form behind the eight
  // The last text of the block has one form: asking for any later one, or a
  // plural of it, stays inside the loaded block (the sanitizer would see it).
  for (int n = 2; n <= 40; n++) EXPECT_EQ(Form(8, n), "") << n;
  EXPECT_STREQ(txt_GetVariant(txt_Texts[8], 4, TXT_PLURAL), "");
  EXPECT_STREQ(txt_GetVariant(txt_Texts[8], 12, TXT_SINGULAR), "t");
  // The slots carry the ranges per file.
  EXPECT_EQ(txt_FindTextFile("A"), 0);
  EXPECT_EQ(txt_Files[0].first, 0);
  EXPECT_EQ(txt_Files[0].last, 4);
  EXPECT_EQ(txt_Files[1].first, 5);
  EXPECT_EQ(txt_Files[1].last, 8);
  // Brackets: singular/plural insertions and an ending; an empty stem keeps
  // the previous one, insertions and ending carry over, an empty token
  // leaves its forms empty.
  const char* man[8] = {"Mann", "Mannes", "", "Kinds", "Menn", "Mennes", "", "Kinders"};
  for (int i = 0; i < 8; i++) EXPECT_EQ(Form(7, i + 1), man[i]) << i;
}

TEST_F(TextFixture, BuilderStopsOnSourceErrors) {
  struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"_A\n  \"open\"\n_B\n  \"x\";\n", "missing ';'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string def = Source({{"bad.txt", c.source}});
    EXPECT_EQ(txt_OpenText(def.c_str(), 0), 0);
    EXPECT_NE(strstr(err_LastMessage(), c.message), nullptr) << err_LastMessage();
  }
  std::string defines;
  for (int i = 0; i < 97; i++) defines += "#define D" + std::to_string(i) + " 1\n";
  std::string def = Source({{"defs.txt", defines + "_L\n \"ok\";\n"}});
  err_Message("");
  EXPECT_EQ(txt_OpenText(def.c_str(), 0), 1);
  EXPECT_EQ(txt_IsOpen, 1);
  // The message came during the build; the last one is the 97th define's.
  EXPECT_NE(strstr(err_LastMessage(), "To many defines!"), nullptr) << err_LastMessage();
  std::string missing = Source({});
  WriteFile(missing, "#include \"nothere.txt\"\n");
  EXPECT_EQ(txt_OpenText(missing.c_str(), 0), 0);
  EXPECT_NE(strstr(err_LastMessage(), "Could not open TextFile:"), nullptr);
}

// The builder's complaints are system message boxes with their captions;
// the build goes on after a broken string and stops at a structural fault.
struct Box {
  std::string text, caption;
  int flags;
};
std::vector<Box> g_boxes;

struct BoxFixture : TextFixture {
  void SetUp() override {
    TextFixture::SetUp();
    g_boxes.clear();
    os_SetMessageBoxHandler([](const char* text, const char* caption, int flags) {
      g_boxes.push_back({text, caption, flags});
      return (int)OS_IDOK;
    });
  }
  void TearDown() override {
    os_SetMessageBoxHandler(nullptr);
    TextFixture::TearDown();
  }
};

TEST_F(BoxFixture, BuilderErrorsAreWarningBoxesWithTheirCaptions) {
  // (A string longer than 255 characters cannot stand on a source line,
  // which holds 199: such a line reads as an open string.)
  struct {
    const char* name;
    std::string source;
    int result;
    const char* caption;
    std::string text;
  } cases[] = {
      {"open string", "_A\n \"ok\";\n \"never closed\n", 1, "Error in textfile", "Syntax error in file s.txt in line 3"},
      {"second form open", "_A\n \"one\",\"two;\n", 1, "Error in textfile", "Syntax error in file s.txt in line 2"},
      {"close before open", "_A\n \"a */ b\";\n", 1, "Error in textfile",
       "Syntax error in file s.txt in line 2: Missing '/*'"},
      {"open without close", "_A\n \"a /* b\";\n", 1, "Error in textfile",
       "Syntax error in file s.txt in line 2: Missing '*/'"},
      {"bracket without close", "_A\n (m) \"Hau[s/se\",\"Haus\",\"Haus\",\"Haus\";\n", 1, "Error in textfile",
       "Syntax error in file s.txt in line 2"},
      {"label before ';'", "_A\n \"open\"\n_B\n \"x\";\n", 0, "txt_OpenText",
       "Syntax error in file s.txt in line 3: missing ';'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_boxes.clear();
    std::string def = Source({{"s.txt", c.source}});
    EXPECT_EQ(txt_OpenText(def.c_str(), 0), c.result);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, c.caption);
    EXPECT_EQ(g_boxes[0].text, c.text);
    EXPECT_EQ(g_boxes[0].flags & OS_MB_ICONWARNING, OS_MB_ICONWARNING);
    EXPECT_EQ(g_boxes[0].flags & OS_MB_SYSTEMMODAL, 0);
  }
  // The file and definition errors.
  g_boxes.clear();
  EXPECT_EQ(txt_OpenText((dir / "none.def").c_str(), 0), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Error");
  EXPECT_EQ(g_boxes[0].text, "Could not open Textfiledefinition!");
  g_boxes.clear();
  std::string def = Source({});
  WriteFile(def, "#include \"nothere.txt\"\n");
  EXPECT_EQ(txt_OpenText(def.c_str(), 0), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Error");
  EXPECT_EQ(g_boxes[0].text, "Could not open TextFile: '" + std::string(dir / "game/text/nothere.txt") + "' !");
  g_boxes.clear();
  def = Source({{"s.txt", "_A\n \"ok\";\n"}});
  snprintf(txt_BuildOutputPath, sizeof(txt_BuildOutputPath), "%s", (dir / "no/such/folder/").c_str());
  EXPECT_EQ(txt_OpenText(def.c_str(), 0), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "txt_OpenText");
  EXPECT_EQ(g_boxes[0].text, "Could not write ResourceFile!");
  g_boxes.clear();
  def = Source({{"s.txt", "_A\n \"ok\";\n"}});
  WriteFile(def, "#headerfile \"no/such/folder/h.h\"\n#include \"s.txt\"\n");
  EXPECT_EQ(txt_OpenText(def.c_str(), 1), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "txt_OpenText");
  EXPECT_EQ(g_boxes[0].text, "Could not write HeaderFile!");
  // The 97th define is a box too, and the build still succeeds.
  g_boxes.clear();
  std::string defines;
  for (int i = 0; i < 97; i++) defines += "#define D" + std::to_string(i) + " 1\n";
  def = Source({{"d.txt", defines + "_L\n \"ok\";\n"}});
  EXPECT_EQ(txt_OpenText(def.c_str(), 0), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Error");
  EXPECT_EQ(g_boxes[0].text, "To many defines!");
  // The loader's missing definition is a system-modal box of its own.
  g_boxes.clear();
  EXPECT_EQ(txt_LoadDefinition((dir / "none.def").c_str()), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Error");
  EXPECT_EQ(g_boxes[0].text, "Could not open Textfiledefinition!");
  EXPECT_EQ(g_boxes[0].flags & OS_MB_SYSTEMMODAL, OS_MB_SYSTEMMODAL);
}

// The work area is one tagged block freed at the end of the build; each
// compiled file keeps one tagged text block, released with the texts.
TEST_F(TextFixture, BuilderBlocksCarryTheirTags) {
  ASSERT_TRUE(m_IsOpen());
  m_Stats before{}, work{}, blocks{};
  m_GetGroupStats("txt_txt:", &before);
  std::string def = Source({{"a.txt", "_A\n \"x\";\n \"y\";\n"}, {"b.txt", "_B\n \"z\";\n"}});
  ASSERT_EQ(txt_OpenText(def.c_str(), 0), 1) << err_LastMessage();
  ASSERT_EQ(m_GetGroupStats("txt_txt_t:", &work), 1);
  EXPECT_EQ(work.cur_blocks, 0);
  EXPECT_GE(work.peak_bytes, (int32_t)(TXT_MAX_TEXTS * 4096));
  ASSERT_EQ(m_GetGroupStats("txt_txt:", &blocks), 1);
  EXPECT_EQ(blocks.cur_blocks - before.cur_blocks, 2);
  // "x", "y" and "z" with their NULs, and 16 NULs of padding behind each block
  EXPECT_EQ(blocks.cur_bytes - before.cur_bytes, 6 + 2 * 16);
  EXPECT_TRUE(m_IsValidPointer(txt_Files[0].block));
  // The last text of a built file has one form; looking up its other forms
  // right after the build finds them empty inside the block.
  const int z = txt_GetLabelIndex("_B+0");
  ASSERT_GE(z, 0);
  EXPECT_STREQ(txt_GetVariant(txt_Texts[z], 8, 0), "");
  EXPECT_STREQ(txt_GetVariant(txt_Texts[z], 3, TXT_SINGULAR), "z");
  txt_CloseText();
  m_GetGroupStats("txt_txt:", &blocks);
  EXPECT_EQ(blocks.cur_blocks, before.cur_blocks);
}

TEST(TextVariant, FormsOfAGenderedNounAndOfASingleText) {
  // S1..S4, P1..P4 and the closing empty form, as the builder lays them out.
  const char full[] = "S1\0S2\0S3\0S4\0P1\0P2\0P3\0P4\0";
  const char no_p2[] = "S1\0S2\0S3\0S4\0P1\0\0P3\0P4\0";
  const char no_s3[] = "S1\0S2\0\0S4\0P1\0P2\0P3\0P4\0";
  const char no_p4[] = "S1\0S2\0S3\0S4\0P1\0P2\0P3\0\0";
  const char no_p34[] = "S1\0S2\0S3\0S4\0P1\0P2\0\0\0";
  struct {
    const char* text;
    int n, mode;
    const char* want;
  } cases[] = {
      {full, 2, TXT_SINGULAR, "S2"}, {full, 3, TXT_PLURAL, "P3"},  {no_p2, 2, TXT_PLURAL, "P1"},
      {no_s3, 3, TXT_SINGULAR, "S1"}, {full, 0, TXT_SINGULAR, "S1"}, {no_p4, 4, TXT_PLURAL, "P3"},
      {no_p34, 4, TXT_PLURAL, "P1"},  {no_s3, 3, 0, ""},             {full, 6, 0, "P2"},
      {"only\0", 1, TXT_SINGULAR, "only"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " mode " + std::to_string(c.mode));
    EXPECT_STREQ(txt_GetVariant(c.text, c.n, c.mode), c.want);
  }
}

// A resource file laid out byte by byte: count, first, last, offsets, labels,
// flags, block size, block.
struct Res {
  int32_t count, first, last;
  std::vector<int32_t> offsets;
  std::vector<std::string> labels;
  std::string flags, block;
  int32_t size;
  std::string Bytes() const {
    std::string b;
    auto put = [&](int32_t v) {
      for (int i = 0; i < 4; i++) b += (char)((uint32_t)v >> (8 * i));
    };
    put(count);
    put(first);
    put(last);
    for (int32_t o : offsets) put(o);
    for (auto& l : labels) {
      std::string f = l;
      f.resize(TXT_LABEL_SIZE, '\0');
      b += f;
    }
    b += flags;
    put(size);
    b += block;
    return b;
  }
};

Res MakeRes(int first, int n, const std::string& prefix) {
  Res r{n, first, first + n - 1, {}, {}, "", "", 0};
  for (int i = 0; i < n; i++) {
    r.offsets.push_back((int32_t)r.block.size());
    r.block += prefix + std::to_string(i) + std::string(1, '\0');
    r.labels.push_back("_" + prefix + "+" + std::to_string(i));
    r.flags += (char)(i % 3);
  }
  r.size = (int32_t)r.block.size();
  return r;
}

struct ResFixture : TextFixture {
  void Put(const std::string& name, const std::string& bytes) {
    WriteFile(dir / ("textbin_german/" + name + ".res"), bytes);
  }
  std::string Def(const std::string& text) {
    WriteFile(dir / "orvek_loc_text.def", text);
    return dir / "orvek_loc_text.def";
  }
  void Mount() { ASSERT_EQ(vfs_init(dir.path.c_str(), 1), 1); }
};

TEST_F(ResFixture, DefinitionLoadsFilesInOrderAndCountsTexts) {
  Put("low", MakeRes(0, 10, "LOW").Bytes());
  Put("high", MakeRes(10, 90, "HIGH").Bytes());
  Mount();
  std::string def = Def("// #include \"skipped.txt\"\n#include \"low.txt\"\n#include \"high\"\n");
  ASSERT_EQ(txt_LoadDefinition(def.c_str()), 1) << err_LastMessage();
  EXPECT_EQ(txt_TextCount, 100);
  EXPECT_STREQ(txt_Get(12), "HIGH2");
  EXPECT_EQ(txt_Flags[12], 2u);
  EXPECT_EQ(txt_GetLabelIndex("_low+3"), 3);
  EXPECT_EQ(txt_FindTextFile("HIGH"), 1);
  EXPECT_EQ(std::string(txt_BasePath), dir.path + "/");

  // Freeing and reloading keeps the texts at their indices; while freed, the
  // file's texts read as empty and the other file's stay.
  txt_FreeTextFile("high");
  EXPECT_EQ(txt_Files[1].block, nullptr);
  EXPECT_EQ(txt_Files[1].first, 10);
  for (int i : {10, 55, 99}) {
    EXPECT_EQ(txt_Texts[i], nullptr) << i;
    EXPECT_STREQ(txt_Get(i), "") << i;
  }
  EXPECT_STREQ(txt_Get(9), "LOW9");
  ASSERT_EQ(txt_ReloadTextFile("high"), 1);
  EXPECT_STREQ(txt_Get(99), "HIGH89");
  EXPECT_EQ(txt_ReloadTextFile("nothing"), 0);
  txt_CloseText();
  EXPECT_EQ(txt_FindTextFile("high"), -1);
}

// Label lookups answer as a scan from slot 0 would: case ignored, whole
// labels only, the lower slot of two equal labels, and what the table holds
// after a load, a reload, a close and a direct write.
TEST_F(ResFixture, LabelLookupsFollowEveryChangeOfTheTable) {
  Res hi = MakeRes(50, 3, "X");  // "_X+0".."_X+2" at 50..52
  hi.labels[2] = "_A+3";         // also at 3 once "low" is in
  Put("hi", hi.Bytes());
  Put("low", MakeRes(0, 10, "A").Bytes());
  Res dup = MakeRes(5, 2, "X");  // "_X+0", "_X+1" again, at 5 and 6
  Put("dup", dup.Bytes());
  Mount();
  ASSERT_EQ(txt_LoadDefinition(Def("#include \"hi\"\n").c_str()), 1) << err_LastMessage();
  EXPECT_EQ(txt_GetLabelIndex("_A+3"), 52);
  EXPECT_EQ(txt_GetLabelIndex("_X+0"), 50);
  ASSERT_EQ(txt_loadTextFile("low"), 1);
  ASSERT_EQ(txt_loadTextFile("dup"), 1);
  struct {
    const char* label;
    int want;
  } cases[] = {
      {"_A+0", 0},  {"_a+9", 9},  {"_A+3", 3},   // the lower of two slots
      {"_X+0", 5},  {"_x+1", 6},  {"_X+2", -1},  // "hi" renamed its third label
      {"_A+10", -1}, {"_A+", -1}, {"_A+00", -1}, {"", -1}, {"_Y+0", -1},
  };
  for (auto& c : cases) EXPECT_EQ(txt_GetLabelIndex(c.label), c.want) << c.label;
  EXPECT_EQ(txt_GetLabelIndex(nullptr), -1);

  // A reload with other labels: the new ones are found, the old ones gone.
  Res again = MakeRes(5, 2, "Z");
  Put("dup", again.Bytes());
  ASSERT_EQ(txt_ReloadTextFile("dup"), 1);
  EXPECT_EQ(txt_GetLabelIndex("_Z+1"), 6);
  EXPECT_EQ(txt_GetLabelIndex("_X+0"), 50);
  EXPECT_EQ(txt_GetLabelIndex("_X+1"), 51);
  // A failed reload leaves the table and its lookups as they were.
  Put("dup", again.Bytes().substr(0, 20));
  EXPECT_EQ(txt_ReloadTextFile("dup"), 0);
  EXPECT_EQ(txt_GetLabelIndex("_Z+0"), 5);

  // Closing frees the blocks but leaves the labels in the table.
  txt_CloseText();
  EXPECT_EQ(txt_GetLabelIndex("_Z+0"), 5);
  EXPECT_EQ(txt_GetLabelIndex("_A+3"), 3);

  // A writer of the table that says so is seen at the next lookup.
  snprintf(txt_Labels[3], TXT_LABEL_SIZE, "%s", "_NEW+0");
  txt_LabelsChanged();
  EXPECT_EQ(txt_GetLabelIndex("_new+0"), 3);
  EXPECT_EQ(txt_GetLabelIndex("_A+3"), 52);
}

// A table full to its last slot: every label is found at its own slot, also
// where the probe runs of the lookup wrap around the end of its index.
TEST(TextLabels, AFullTableFindsEveryLabelAtItsSlot) {
  static char saved[TXT_MAX_TEXTS][TXT_LABEL_SIZE];
  memcpy(saved, txt_Labels, sizeof(saved));
  for (int i = 0; i < TXT_MAX_TEXTS; i++) snprintf(txt_Labels[i], TXT_LABEL_SIZE, "_FULL_%d+%d", i / 7, i % 7);
  txt_LabelsChanged();
  int wrong = 0;
  for (int i = 0; i < TXT_MAX_TEXTS; i++) {
    char l[TXT_LABEL_SIZE];
    snprintf(l, sizeof(l), "_full_%d+%d", i / 7, i % 7);
    wrong += txt_GetLabelIndex(l) != i;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(txt_GetLabelIndex("_FULL_0+7"), -1);
  memcpy(txt_Labels, saved, sizeof(saved));
  txt_LabelsChanged();
}

TEST_F(ResFixture, DefinitionErrors) {
  Mount();
  EXPECT_EQ(txt_LoadDefinition((dir / "missing.def").c_str()), 0);
  EXPECT_NE(strstr(err_LastMessage(), "Could not open Textfiledefinition!"), nullptr);
  EXPECT_EQ(txt_LoadDefinition(Def("#include \"unclosed\n").c_str()), 0);
  std::string many;
  for (int i = 0; i < 129; i++) many += "#include \"f" + std::to_string(i) + ".txt\"\n";
  EXPECT_EQ(txt_LoadDefinition(Def(many).c_str()), 0);
  EXPECT_EQ(txt_LoadDefinition(Def("#include \"absent.txt\"\n").c_str()), 0);
  EXPECT_NE(strstr(err_LastMessage(), "Could not open textfile:textbin_german\\absent.res"), nullptr)
      << err_LastMessage();
  EXPECT_EQ(txt_IsOpen, 0);
}

TEST_F(ResFixture, BrokenResourceFilesAreRejected) {
  auto cut = [](std::string s, size_t keep) { return s.substr(0, keep); };
  Res good = MakeRes(100, 3, "T");
  std::vector<std::pair<const char*, std::string>> cases;
  auto add = [&](const char* what, Res r) { cases.push_back({what, r.Bytes()}); };
  Res r = good;
  r.count = -1;
  add("negative count", r);
  r = good;
  r.last = 105;
  add("last index disagrees with count", r);
  r = good;
  r.first = TXT_MAX_TEXTS - 1;
  r.last = TXT_MAX_TEXTS + 1;
  add("range past the table", r);
  r = good;
  r.first = -3;
  r.last = -1;
  add("negative first index", r);
  r = good;
  r.offsets[2] = 500;
  add("offset past the block", r);
  r = good;
  r.offsets[1] = -4;
  add("negative offset", r);
  r = good;
  r.size = 4000;
  add("block size past the end", r);
  r = good;
  r.size = 0x7FFFFFFF;
  add("block size of 2 GB", r);
  r = good;
  r.size = -1;
  add("negative block size", r);
  r = good;
  r.block.back() = 'x';
  add("last text not ended", r);
  r = good;
  r.count = r.last = 100000;
  r.first = 0;
  add("count past the file", r);
  cases.push_back({"cut in the header", cut(good.Bytes(), 8)});
  cases.push_back({"cut in the labels", cut(good.Bytes(), 12 + 12 + 100)});
  cases.push_back({"cut in the block", cut(good.Bytes(), good.Bytes().size() - 2)});
  Mount();
  for (auto& c : cases) {
    SCOPED_TRACE(c.first);
    Put("broken", c.second);
    vfs_Close(0);
    Mount();
    EXPECT_EQ(txt_loadTextFile("broken"), 0);
    EXPECT_NE(strstr(err_LastMessage(), "txt_loadTextFile():"), nullptr) << err_LastMessage();
    EXPECT_EQ(txt_FindTextFile("broken"), -1);
    EXPECT_EQ(txt_TextCount, 0);
    EXPECT_EQ(txt_Texts[100], nullptr);
    EXPECT_EQ(txt_Labels[100][0], 0);
  }
  // The sound file loads; a label without its NUL is cut to 79 characters.
  Res l = good;
  l.labels[0] = std::string(TXT_LABEL_SIZE, 'L');
  Put("broken", l.Bytes());
  vfs_Close(0);
  Mount();
  ASSERT_EQ(txt_loadTextFile("broken"), 1) << err_LastMessage();
  EXPECT_EQ(strlen(txt_Labels[100]), (size_t)TXT_LABEL_SIZE - 1);
  EXPECT_STREQ(txt_Get(102), "T2");
}

// The demo data tree holds the compiled German and English texts.
TEST(DemoTexts, BothLanguagesLoadFromTheDataTree) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  std::string def = std::string(data) + "/orvek_loc_text.def";
  struct {
    const char* language;
    const char* title;
    const char* quit;
  } langs[] = {{"german", "Die Stadt am Fluss", "Wirklich beenden?"},
               {"english", "The Town by the River", "Really quit?"}};
  ASSERT_EQ(vfs_init(data, 1), 1);
  for (auto& l : langs) {
    SCOPED_TRACE(l.language);
    ResetTables();
    snprintf(txt_LanguageName, sizeof(txt_LanguageName), "%s", l.language);
    ASSERT_EQ(txt_LoadDefinition(def.c_str()), 1) << err_LastMessage();
    EXPECT_STREQ(txt_Get(txt_GetLabelIndex("_MENU_TITEL+0")), l.title);
    EXPECT_STREQ(txt_Get(txt_GetLabelIndex("_MENU_FRAGE+0")), l.quit);
    EXPECT_EQ(txt_GetLabelIndex("_MENU_KNOPF+2"), 3);
    EXPECT_EQ(txt_Flags[txt_GetLabelIndex("_GRUSS+1")], 9u);
    EXPECT_EQ(txt_Flags[txt_GetLabelIndex("_BERUF+0")], (uint32_t)TXT_FEMININE);
    EXPECT_STREQ(txt_GetVariant(txt_Get(txt_GetLabelIndex("_MENGE+0")), 3, 0),
                 l.language[0] == 'g' ? "viele" : "many");
  }
  ResetTables();
  vfs_Close(0);
}

}  // namespace
