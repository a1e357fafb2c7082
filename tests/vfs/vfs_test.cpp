// The virtual file system on trees built in temp folders: archives as
// folders, the clash rule, lookups, writes, memory files, seeking, lines and
// damaged archives and gzip streams.
#include "vfs.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bio.h"
#include "os.h"
#include "vfs_test_util.h"

using namespace vfs_test;

namespace {

// Global because the message box handler is a plain function pointer and has no object to write
// to. CaptureErrors clears it and reads it.
std::vector<std::string> g_messages;

// Stands in for the message box, so a reported error is recorded and the test goes on without
// waiting for an answer. A null text is kept as an empty one.
int capture_box(const char* text, const char*, int) {
  g_messages.push_back(text ? text : "");
  return OS_IDOK;
}

// Collects every err_Message text while alive.
struct CaptureErrors {
  // The handler is installed before err_Open turns message boxes on. The list is cleared once more
  // at the end, so anything said during the set-up does not count as a message of the test.
  CaptureErrors() {
    g_messages.clear();
    os_SetMessageBoxHandler(capture_box);
    err_Open(nullptr, nullptr, "vfs test", ERR_MESSAGEBOX);
    g_messages.clear();
  }
  // Message boxes are turned off before the handler is removed. Two live objects would share one
  // list, and the first to go would end the capture for both, so keep one at a time.
  ~CaptureErrors() {
    err_Open(nullptr, nullptr, "vfs test", 0);
    os_SetMessageBoxHandler(nullptr);
  }
  // Looks for the part inside each message, so a test can name the piece that matters without
  // fixing the whole wording.
  bool Has(const std::string& part) const {
    for (const std::string& m : g_messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  // Serves as the explanation of a failed check, and compared with "" it proves silence: even an
  // empty message adds a line end and makes the result differ.
  std::string All() const {
    std::string r;
    for (const std::string& m : g_messages) r += m + "\n";
    return r;
  }
};

// Repeatable bytes from 0 to 250, so a test can build the expected content again from the same
// arguments. The i / 251 term shifts each run of 251 bytes by one: with seed 7, byte 0 is 0 but
// byte 251 is (1757 + 1) % 251 = 1. Data read from a place 251 bytes off is therefore noticed.
std::string Pattern(size_t n, unsigned seed = 7) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = (char)((i * seed + i / 251) % 251);
  return s;
}

// Whole content of a virtual file, or "<null>" when it does not open.
std::string ReadAll(const char* path, const char* mode = "R", t_vfs_dir* start = nullptr) {
  // The default start is resolved here, at the call, because vfs_root changes with each mount.
  t_vfs_file* f = vfs_Tfopen(path, mode, start ? start : vfs_root);
  if (!f) return "<null>";
  std::string r;
  char buf[1000];
  int n;
  while ((n = vfs_fread(buf, 1, sizeof(buf), f)) > 0) r.append(buf, (size_t)n);
  vfs_fclose(f);
  // The mark is added behind the bytes already read, so a caller can tell a stream that failed
  // from one that merely ended early.
  if (n < 0) r += "<error>";
  return r;
}

class VfsTest : public ::testing::Test {
 protected:
  TempDir td;
  void SetUp() override { OpenBaseServices(); }
  // Runs also when an ASSERT ended the test early, and before the fixture and its temp folder are
  // destroyed. Tests that close the tree themselves simply close it a second time here.
  void TearDown() override { vfs_Close(0); }
  // A failed ASSERT leaves only this helper, not the calling test. Files put on disk directly
  // after a mount are picked up by calling vfs_Close(0) and then this again.
  void Mount(int keep_case = 0) { ASSERT_EQ(vfs_init(td.path.c_str(), keep_case), 1); }

  // The standard tree: a folder merged with its archive, a second archive,
  // a loose file.
  void BuildStandardTree() {
    WriteFile(td / "readme.txt", "hello");
    // The dates decide the clash with Data.BIN2: a.txt is from 2000 here and from 2003 in the
    // archive, b.txt from 2005 here and from 2002 there. So one name is won by each side.
    WriteFile(td / "Data/a.txt", "loose a", Dos(2000, 1, 1));
    WriteFile(td / "Data/b.txt", "loose b", Dos(2005, 1, 1));
    // Besides the two clashing names the archive holds one file of its own, a name with a
    // backslash, a file of size 0 and a folder entry. The last two must leave no trace in the
    // tree.
    ASSERT_TRUE(WriteZip(td / "Data.BIN2", {{"a.txt", "archive a", Dos(2003, 1, 1)},
                                            {"b.txt", "archive b", Dos(2002, 1, 1)},
                                            {"c.txt", "archive c"},
                                            {"sub\\d.txt", "archive d"},
                                            {"empty.txt", ""},
                                            {"dir/", ""}}));
    // The 0 after the date of x.txt is the compression method, so that member is stored while the
    // others are compressed. No Pak folder exists on disk, which makes PAK a folder that only the
    // archive provides.
    ASSERT_TRUE(WriteZip(td / "Pak.bin", {{"x.txt", "pak x", Dos(2001, 1, 1), 0},
                                          {"y/z.txt", "pak z"},
                                          {"seek.dat", Pattern(100000)},
                                          {"ff.dat", std::string("A\xFF\0B", 4)},
                                          {"lines.txt", "ab\r\ncd\n\nef"}}));
  }
};

// Checks the tree from the outside through lookups and content, and then the entry fields that
// tell a loose file from an archive member.
TEST_F(VfsTest, ArchivesAppearAsFoldersNamedAfterTheArchive) {
  BuildStandardTree();
  Mount();
  std::string root = td.path;
  // Without keep_case the tree holds names in upper case, the root path included. The cast keeps
  // toupper away from negative char values.
  for (char& c : root) c = (char)toupper((unsigned char)c);
  EXPECT_STREQ(vfs_root->name, root.c_str());
  // The archives are folders, not files.
  EXPECT_EQ(vfs_FindFile("DATA.BIN2", vfs_root, nullptr), nullptr);
  EXPECT_EQ(vfs_FindFile("PAK.BIN", vfs_root, nullptr), nullptr);
  t_vfs_dir* pak = vfs_FindDir("PAK", vfs_root);
  ASSERT_NE(pak, nullptr);
  // Folder names carry a final '/', and the archive's extension is dropped.
  EXPECT_STREQ(pak->name, "PAK/");
  ASSERT_NE(vfs_FindDir("PAK/Y", vfs_root), nullptr);
  EXPECT_EQ(ReadAll("pak/x.txt"), "pak x");  // stored member
  EXPECT_EQ(ReadAll("pak/y/z.txt"), "pak z");
  EXPECT_EQ(ReadAll("readme.txt"), "hello");

  // Merged with the real folder of that name.
  t_vfs_dir* data = vfs_FindDir("DATA", vfs_root);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->num_files, 3);  // A, B, C; EMPTY.TXT has size 0
  // Strictly rising names show both that the files are sorted and that a clash left one entry
  // instead of two.
  for (int i = 1; i < data->num_files; i++) EXPECT_LT(strcmp(data->files[i - 1].name, data->files[i].name), 0);
  EXPECT_EQ(ReadAll("DATA/A.TXT"), "archive a");  // the archive copy is newer
  EXPECT_EQ(ReadAll("DATA/B.TXT"), "loose b");    // the archive copy is older
  EXPECT_EQ(ReadAll("DATA/C.TXT"), "archive c");
  EXPECT_EQ(ReadAll("DATA/SUB/D.TXT"), "archive d");  // '\' in a member name
  EXPECT_EQ(vfs_FindFile("DATA/EMPTY.TXT", vfs_root, nullptr), nullptr);
  EXPECT_EQ(vfs_FindDir("DATA/DIR", vfs_root), nullptr);

  t_vfs_dir* where = nullptr;
  vfs_FileEntry* a = vfs_FindFile("DATA/A.TXT", vfs_root, &where);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(where, data);
  // For an archive member, archive points at the folder that stands for the archive, here DATA
  // itself. A loose file such as B.TXT below has null there and the index 0.
  EXPECT_EQ(a->archive, data);
  // The index follows from the archive's extension: a member of .BIN2 has 3, and 0 is kept for
  // loose files.
  EXPECT_EQ(a->archive_index, 3);
  EXPECT_NE(a->zip_offset, 0u);
  EXPECT_EQ(a->time, Dos(2003, 1, 1));
  vfs_FileEntry* b = vfs_FindFile("DATA/B.TXT", vfs_root, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->archive, nullptr);
  EXPECT_EQ(b->archive_index, 0);
  EXPECT_EQ(b->time, Dos(2005, 1, 1));
}

// Each case lives in its own folder; sources are listed in the order the scan
// meets them (byte-wise by name: "X" < "X.BIN2" < "x").
struct ClashCase {
  const char* what;
  std::vector<std::pair<std::string, uint32_t>> sources;  // "X/" = loose folder, else archive
  // Each source writes its own name as the content of F.TXT, so the text read back names the
  // source that won.
  std::string winner;
};

// Every case gets a folder of its own, so a single mount settles them all without one affecting
// another.
TEST_F(VfsTest, NameClashRule) {
  const uint32_t d1 = Dos(2001, 3, 3), d2 = Dos(2004, 6, 6);
  // A new copy is compared with the one already in the tree, which is why the order matters. In
  // {"X.BIN2" d1, "X.BIN4" d1, "X.bin" d2} the scan meets X.bin first; BIN2 replaces it by its
  // higher number although it is older, and BIN4 then replaces BIN2. Between a folder and an
  // archive the newer copy wins, and the folder wins at equal dates.
  const std::vector<ClashCase> cases = {
      {"higher archive number wins at equal dates (met later)", {{"X.BIN3", d1}, {"X.BIN5", d1}}, "X.BIN5"},
      {"higher archive number wins at equal dates (met first)", {{"X.BIN5", d1}, {"X.bin3", d1}}, "X.BIN5"},
      {"loose file wins at equal dates (met first)", {{"X/", d1}, {"X.BIN2", d1}}, "X/"},
      {"loose file wins at equal dates (lower-case folder)", {{"X.BIN2", d1}, {"x/", d1}}, "x/"},
      {"newer archive copy wins over an older folder", {{"X/", d1}, {"X.BIN2", d2}}, "X.BIN2"},
      {"older archive copy loses to a newer folder", {{"X/", d2}, {"X.BIN2", d1}}, "X/"},
      // A folder is listed before the archive of its name in any letter case,
      // so a newer archive copy always wins over it.
      {"newer archive copy wins over an older lower-case folder", {{"X.BIN2", d2}, {"x/", d1}}, "X.BIN2"},
      {"older archive copy loses to a newer lower-case folder", {{"X.BIN2", d1}, {"x/", d2}}, "x/"},
      {"order dependence: a higher archive met later wins although older", {{"X.BIN", d2}, {"X.BIN2", d1}}, "X.BIN2"},
      {"a higher archive met later wins at equal dates", {{"X.BIN2", d1}, {"X.BIN4", d1}}, "X.BIN4"},
      // ".bin" is listed before ".BIN2" in any letter case: the higher
      // archives met after it replace its newer copy.
      {"order dependence: higher archives met later win although older", {{"X.BIN2", d1}, {"X.BIN4", d1}, {"X.bin", d2}}, "X.BIN4"},
      {"an older copy met later in a lower archive loses", {{"X.BIN4", d2}, {"X.bin", d1}}, "X.BIN4"},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    std::string dir = "case" + std::to_string(i) + "/";
    for (const auto& [src, dos] : cases[i].sources) {
      // A source ending in '/' becomes a real folder with a loose file, any other an archive with
      // the same member name in upper case. The clash must be found in spite of the letter case.
      if (src.back() == '/') WriteFile(td / (dir + src + "f.txt"), src, dos);
      else ASSERT_TRUE(WriteZip(td / (dir + src), {{"F.TXT", src, dos}}));
    }
  }
  Mount();
  for (size_t i = 0; i < cases.size(); i++) {
    std::string path = "CASE" + std::to_string(i) + "/X/F.TXT";
    EXPECT_EQ(ReadAll(path.c_str()), cases[i].winner) << cases[i].what;
  }
}

TEST_F(VfsTest, LookupsIgnoreCaseSeparatorsAndLeadingSlash) {
  BuildStandardTree();
  Mount();
  vfs_FileEntry* d = vfs_FindFile("DATA/SUB/D.TXT", vfs_root, nullptr);
  ASSERT_NE(d, nullptr);
  // Compares entry pointers, so every spelling must lead to the very same entry and not just to
  // one of an equal name.
  for (const char* p : {"data/sub/d.txt", "DATA\\SUB\\D.TXT", "/Data/Sub/d.Txt", "//data\\sub/D.txt", "\\data\\sub\\d.txt"})
    EXPECT_EQ(vfs_FindFile(p, vfs_root, nullptr), d) << p;
  EXPECT_TRUE(vfs_FileExists("data\\sub\\d.txt"));
  EXPECT_FALSE(vfs_FileExists("data/sub/e.txt"));
  EXPECT_EQ(vfs_FindDir("data\\sub", vfs_root), vfs_FindDir("DATA/SUB/", vfs_root));
  // An empty path means the start folder itself.
  EXPECT_EQ(vfs_FindDir("", vfs_root), vfs_root);
  EXPECT_EQ(vfs_FindDir("DATA/NOPE", vfs_root), nullptr);

  // A leading '*' searches the folder and all below it.
  struct { const char* path; bool found; } star[] = {
      {"*D.TXT", true}, {"DATA/*d.txt", true}, {"DATA/D.TXT", false}, {"PAK/*D.TXT", false},
      {"*", false}, {"*Z.TXT", true}, {"DATA/SUB/*D.TXT", true}};
  for (const auto& c : star) {
    t_vfs_dir* where = nullptr;
    vfs_FileEntry* e = vfs_FindFile(c.path, vfs_root, &where);
    EXPECT_EQ(e != nullptr, c.found) << c.path;
    // "*Z.TXT" finds a different file, so only the hits named D.TXT are compared with d.
    if (c.found && e && !strcmp(e->name, "D.TXT")) {
      EXPECT_EQ(e, d);
      // The folder reported is the one that holds the file, not the one where the search began.
      EXPECT_EQ(where, vfs_FindDir("DATA/SUB", vfs_root));
    }
  }
  // Relative to another start folder.
  t_vfs_dir* data = vfs_FindDir("DATA", vfs_root);
  EXPECT_EQ(vfs_FindFile("sub/d.txt", data, nullptr), d);
  EXPECT_EQ(ReadAll("sub/d.txt", "R", data), "archive d");

  char buf[VFS_PATH_SIZE];
  t_vfs_dir* sub = vfs_FindDir("DATA/SUB", vfs_root);
  // The second argument is the folder the path is relative to, and its own name is left out. Null
  // gives the full path with the root's name in front.
  EXPECT_STREQ(vfs_GetDirPath(sub, vfs_root, buf), "DATA/SUB/");
  EXPECT_STREQ(vfs_GetDirPath(sub, data, buf), "SUB/");
  EXPECT_EQ(std::string(vfs_GetDirPath(sub, nullptr, buf)), std::string(vfs_root->name) + "DATA/SUB/");
  EXPECT_STREQ(vfs_GetPath("data/b.txt", vfs_root, vfs_root, buf), "DATA/B.TXT");
  // The full path is the real one on disk.
  ASSERT_NE(vfs_GetPath("data\\b.txt", vfs_root, nullptr, buf), nullptr);
  // The tree holds DATA/B.TXT in upper case, but the full path must have the case found on disk,
  // or it could not be opened where names are case-sensitive.
  EXPECT_EQ(std::string(buf), td / "Data/b.txt");
  EXPECT_EQ(ReadDisk(buf), "loose b");
  EXPECT_EQ(vfs_GetPath("data/none.txt", vfs_root, nullptr, buf), nullptr);
  char tiny[8];
  // "DATA/B.TXT" needs 11 bytes with its terminator and there are 8: the result is null, not a
  // shortened path.
  EXPECT_EQ(vfs_GetPath("data/b.txt", vfs_root, vfs_root, tiny, sizeof(tiny)), nullptr);
}

// With keep_case the names stay as they are on disk, and lookups still ignore the case, so stored
// names must not be compared byte by byte with what a caller typed.
TEST_F(VfsTest, KeepCaseModeKeepsNamesAndIgnoresCase) {
  BuildStandardTree();
  Mount(1);
  vfs_FileEntry* b = vfs_FindFile("DATA/B.TXT", vfs_root, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "b.txt");
  EXPECT_STREQ(vfs_FindDir("data", vfs_root)->name, "Data/");
  EXPECT_EQ(ReadAll("data/Sub/D.TXT"), "archive d");
  EXPECT_EQ(ReadAll("DATA/A.TXT"), "archive a");
}

TEST_F(VfsTest, LongPathsAreRefused) {
  BuildStandardTree();
  Mount();
  CaptureErrors cap;
  // The path has 5 + 300 + 4 = 309 characters. Finding a file, finding a folder and opening for
  // writing must each refuse it, and the refused open must not count as an open file.
  std::string longp = "DATA/" + std::string(300, 'A') + ".TXT";
  EXPECT_EQ(vfs_FindFile(longp.c_str(), vfs_root, nullptr), nullptr);
  EXPECT_TRUE(cap.Has("too long")) << cap.All();
  EXPECT_EQ(vfs_Tfopen(longp.c_str(), "W", vfs_root), nullptr);
  EXPECT_EQ(vfs_FindDir(longp.c_str(), vfs_root), nullptr);
  EXPECT_EQ(vfs_open_files, 0);
}

// Follows one file through creation, reading back and overwriting, then writes over an archive
// member and into a folder that only an archive has, and ends with the refused calls.
TEST_F(VfsTest, WritesCreateFoldersAndEntriesAndAreGzipCompressed) {
  BuildStandardTree();
  Mount();
  const std::string data = Pattern(20000, 3);
  // Neither Saves nor Slot1 exists yet; the open creates both, in the tree and on disk, and
  // accepts mixed separators.
  t_vfs_file* f = vfs_Tfopen("Saves\\Slot1/Game.sav", "W", vfs_root);
  ASSERT_NE(f, nullptr);
  // In the tree at once, before anything is written.
  t_vfs_dir* where = nullptr;
  vfs_FileEntry* e = vfs_FindFile("SAVES/SLOT1/GAME.SAV", vfs_root, &where);
  ASSERT_NE(e, nullptr);
  // A file written through the tree gets this fixed mark instead of a date.
  EXPECT_EQ(e->time, VFS_TIME_WRITTEN);
  EXPECT_EQ(where, vfs_FindDir("saves/slot1", vfs_root));
  EXPECT_EQ(vfs_fwrite(data.data(), 1, 12345, f), 12345);
  EXPECT_EQ(vfs_fwrite(data.data() + 12345, 1, (int)data.size() - 12345, f), (int)data.size() - 12345);
  EXPECT_EQ(vfs_fread((void*)data.data(), 1, 1, f), -1);  // opened for writing
  EXPECT_EQ(vfs_fclose(f), 0);

  // On disk in the caller's case, as a gzip file.
  std::string disk = ReadDisk(td / "Saves/Slot1/Game.sav");
  ASSERT_GE(disk.size(), 2u);
  EXPECT_EQ((uint8_t)disk[0], 0x1F);
  EXPECT_EQ((uint8_t)disk[1], 0x8B);
  EXPECT_LT(disk.size(), data.size());
  EXPECT_TRUE(ReadAll("saves/slot1/game.sav") == data);
  // "RN" turns decompression off and gives the raw gzip bytes, exactly what is on disk.
  EXPECT_TRUE(ReadAll("saves/slot1/game.sav", "RN") == disk);

  // Writing again finds the same entry; "N" writes plain bytes.
  f = vfs_Tfopen("SAVES/SLOT1/GAME.SAV", "wn", vfs_root);
  ASSERT_NE(f, nullptr);
  // The same entry pointer shows that opening the name in another letter case made no second
  // entry.
  EXPECT_EQ(vfs_FindFile("saves/slot1/game.sav", vfs_root, nullptr), e);
  // Ten elements of 100 bytes give the result 10, while 1000 bytes reach the file.
  EXPECT_EQ(vfs_fwrite(data.data(), 100, 10, f), 10);  // plain streams count elements
  vfs_fclose(f);
  // The data went to the file under its first spelling although the path was given in upper case;
  // a second file would have left the old gzip content here.
  EXPECT_TRUE(ReadDisk(td / "Saves/Slot1/Game.sav") == data.substr(0, 1000));
  EXPECT_TRUE(ReadAll("saves/slot1/game.sav") == data.substr(0, 1000));  // "Z" also reads plain files

  // Over an archive member: the entry becomes a loose file.
  f = vfs_Tfopen("data/c.txt", "W", vfs_root);
  ASSERT_NE(f, nullptr);
  vfs_fwrite("new c", 1, 5, f);
  vfs_fclose(f);
  vfs_FileEntry* c = vfs_FindFile("DATA/C.TXT", vfs_root, nullptr);
  ASSERT_NE(c, nullptr);
  // With archive cleared, the next read takes the new file on disk and not the old member, which
  // is still in Data.BIN2.
  EXPECT_EQ(c->archive, nullptr);
  EXPECT_EQ(c->time, VFS_TIME_WRITTEN);
  EXPECT_EQ(ReadAll("DATA/C.TXT"), "new c");
  // Into a folder that only an archive holds: the folder is made on disk.
  f = vfs_Tfopen("pak/y/new.txt", "WN", vfs_root);
  ASSERT_NE(f, nullptr);
  vfs_fwrite("n", 1, 1, f);
  vfs_fclose(f);
  EXPECT_TRUE(fs::exists(td / "pak/y/new.txt"));  // made in the caller's case
  EXPECT_EQ(ReadAll("PAK/Y/NEW.TXT"), "n");
  EXPECT_EQ(ReadAll("PAK/Y/Z.TXT"), "pak z");

  CaptureErrors cap;
  // A path that ends in a separator names no file to write.
  EXPECT_EQ(vfs_Tfopen("saves/", "W", vfs_root), nullptr);
  EXPECT_TRUE(cap.Has("vfs_Tfopen: Could write to \"saves/\"!!")) << cap.All();
  // A path that climbs above the root must neither open nor leave a file outside the temp folder.
  EXPECT_EQ(vfs_Tfopen("../outside.txt", "W", vfs_root), nullptr);
  EXPECT_FALSE(fs::exists(td / "../outside.txt"));
  t_vfs_file* r = vfs_Tfopen("readme.txt", "R", vfs_root);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vfs_fwrite("x", 1, 1, r), -1);
  // A null buffer is an error only when bytes are asked for; a count of 0 returns 0.
  EXPECT_EQ(vfs_fread(nullptr, 1, 1, r), -1);
  EXPECT_EQ(vfs_fread(nullptr, 1, 0, r), 0);
  vfs_fclose(r);
  EXPECT_EQ(vfs_open_files, 0);
}

TEST_F(VfsTest, ModeLettersAndBadArguments) {
  BuildStandardTree();
  Mount();
  EXPECT_EQ(vfs_Tfopen(nullptr, "R", vfs_root), nullptr);
  EXPECT_EQ(vfs_Tfopen("", "R", vfs_root), nullptr);
  EXPECT_EQ(vfs_Tfopen("readme.txt", nullptr, vfs_root), nullptr);
  EXPECT_EQ(vfs_Tfopen("readme.txt", "R", nullptr), nullptr);
  EXPECT_EQ(vfs_Tfopen("missing.txt", "R", vfs_root), nullptr);
  // The last letter of a pair wins; other letters are ignored.
  t_vfs_file* f = vfs_Tfopen("readme.txt", "wxRnZbT", vfs_root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags & (VFS_F_READ | VFS_F_BINARY | VFS_F_COMPRESSED), VFS_F_READ | VFS_F_COMPRESSED);
  vfs_fclose(f);
  // Here n comes after z, so the compressed flag is off. The archive flag is added by the open
  // itself, because the path leads into an archive.
  f = vfs_Tfopen("pak/x.txt", "rzn", vfs_root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags, VFS_F_READ | VFS_F_BINARY | VFS_F_ARCHIVE);
  EXPECT_EQ(vfs_fread(nullptr, 1, 4, nullptr), -1);
  EXPECT_EQ(vfs_fread(nullptr, -1, 4, f), -1);
  vfs_fclose(f);
}

// Plain and compressed memory files in both directions. The compressed one is also decoded by zlib
// itself, so a writer and reader that merely agree with each other would not pass.
TEST_F(VfsTest, MemoryFiles) {
  OpenBaseServices();
  // A gzip file needs at least 18 bytes, 10 for the header and 8 for the trailer, so 17 is the
  // largest size that must be refused for compressed writing. Plain writing accepts it.
  uint8_t small[17];
  EXPECT_EQ(vfs_OpenMemory(small, sizeof(small), "W"), nullptr);
  EXPECT_EQ(vfs_OpenMemory(small, sizeof(small), "WZ"), nullptr);
  t_vfs_file* plain = vfs_OpenMemory(small, sizeof(small), "WN");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(vfs_fwrite("0123456789", 1, 10, plain), 10);
  // 17 - 10 = 7 bytes fit; the write is cut to the room left and reports the smaller number.
  EXPECT_EQ(vfs_fwrite("0123456789", 1, 10, plain), 7);  // only the room left
  EXPECT_EQ(vfs_fseek(plain, 0, SEEK_SET), -1);
  EXPECT_EQ(vfs_fclose(plain), 17);
  EXPECT_EQ(memcmp(small, "01234567890123456", 17), 0);
  EXPECT_EQ(vfs_OpenMemory(nullptr, 100, "R"), nullptr);
  EXPECT_EQ(vfs_OpenMemory(small, 0, "R"), nullptr);

  // Compressed: a complete gzip file.
  std::string text;
  for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + " of the savegame block\n";
  std::vector<uint8_t> buf(8192);
  t_vfs_file* w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "W");
  ASSERT_NE(w, nullptr);
  // A memory file has no path on disk, so its path field describes the buffer instead.
  EXPECT_NE(strstr(w->path, "length: 8192"), nullptr) << w->path;
  // Two writes check that the compressor carries its state from one call to the next.
  size_t half = text.size() / 2;
  EXPECT_EQ(vfs_fwrite(text.data(), 1, (int)half, w), (int)half);
  EXPECT_EQ(vfs_fwrite(text.data() + half, 1, (int)(text.size() - half), w), (int)(text.size() - half));
  // The position counts bytes before compression, while vfs_fclose below returns the compressed
  // length.
  EXPECT_EQ(vfs_ftell(w), (long)text.size());
  int len = vfs_fclose(w);
  ASSERT_GT(len, 18);
  ASSERT_LT(len, (int)text.size());
  EXPECT_EQ(buf[0], 0x1F);
  EXPECT_EQ(buf[1], 0x8B);
  // Byte 9 of a gzip header is the operating system field; it is fixed here so that a change to
  // the header writer shows up.
  EXPECT_EQ(buf[9], 11);
  {  // zlib's gzip decoder accepts it, trailer and all.
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib accept the gzip format only, so a raw
    // or zlib stream would fail.
    ASSERT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
    std::string out(text.size() + 100, 0);
    z.next_in = buf.data();
    z.avail_in = (uInt)len;
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    // One call is enough because out has 100 bytes to spare. Z_STREAM_END also means that the CRC
    // and the length in the trailer matched.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    // Nothing may follow the trailer, so the length returned at close is exactly that of the gzip
    // file.
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    EXPECT_TRUE(out == text);
  }
  {  // and so does gzread of it as a file.
    TempDir t2;
    WriteFile(t2 / "block.gz", std::string((char*)buf.data(), (size_t)len));
    gzFile gz = gzopen((t2 / "block.gz").c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    std::string out(text.size() + 100, 0);
    int n = gzread(gz, out.data(), (unsigned)out.size());
    int errnum = 0;
    gzerror(gz, &errnum);
    EXPECT_EQ(errnum, Z_OK);
    gzclose(gz);
    EXPECT_EQ(out.substr(0, n > 0 ? (size_t)n : 0), text);
  }
  // Read back without a compression letter: recognised by its magic.
  t_vfs_file* r = vfs_OpenMemory(buf.data(), (uint32_t)len, "R");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->flags & VFS_F_COMPRESSED);
  std::string back(text.size() + 10, 0);
  EXPECT_EQ(vfs_fread(back.data(), 1, 100, r), 100);
  EXPECT_EQ(vfs_ftell(r), 100);
  // Asks for more than is left and gets just the rest, without an error, because the stream ends
  // properly.
  EXPECT_EQ(vfs_fread(back.data() + 100, 1, (int)back.size() - 100, r), (int)text.size() - 100);
  back.resize(text.size());
  EXPECT_TRUE(back == text);
  EXPECT_EQ(vfs_fgetc(r), -1);
  EXPECT_EQ(vfs_fseek(r, 0, SEEK_SET), -1);
  EXPECT_EQ(vfs_fclose(r), 0);
  // "N" reads the bytes as they are.
  r = vfs_OpenMemory(buf.data(), (uint32_t)len, "RN");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vfs_fgetc(r), 0x1F);
  // One byte has been taken from a file of len bytes. In a plain file the length left is always
  // known.
  EXPECT_EQ(vfs_Remaining(r), len - 1);
  vfs_fclose(r);
  // Plain data without the magic is read plainly.
  char hello[] = "hello memory";
  // 12 leaves out the literal's final zero. The terminator seen by the check below comes from the
  // cleared array got.
  r = vfs_OpenMemory(hello, 12, "R");
  ASSERT_NE(r, nullptr);
  char got[20] = {};
  EXPECT_EQ(vfs_fread(got, 1, 20, r), 12);
  EXPECT_STREQ(got, "hello memory");
  vfs_fclose(r);
  EXPECT_EQ(vfs_open_files, 0);
}

TEST_F(VfsTest, DamagedMemoryGzipAndOverfullBufferAreReported) {
  OpenBaseServices();
  std::string data = Pattern(5000, 13);
  std::vector<uint8_t> buf(8192);
  t_vfs_file* w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "W");
  ASSERT_NE(w, nullptr);
  vfs_fwrite(data.data(), 1, (int)data.size(), w);
  int len = vfs_fclose(w);
  ASSERT_GT(len, 18);
  // A positive flip counts from the start and a negative one from the end. The trailer is 4 bytes
  // of CRC and 4 bytes of length, so -8 hits the first CRC byte.
  struct { const char* what; int cut; int flip; } cases[] = {
      {"bit flip in the data", 0, 40}, {"bit flip in the CRC", 0, -8}, {"truncated", len / 2, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bad(buf.begin(), buf.begin() + len);
    if (c.cut) bad.resize((size_t)c.cut);
    if (c.flip) bad[(size_t)(c.flip > 0 ? c.flip : len + c.flip)] ^= 0x10;
    CaptureErrors cap;
    t_vfs_file* r = vfs_OpenMemory(bad.data(), (uint32_t)bad.size(), "R");
    ASSERT_NE(r, nullptr) << c.what;
    // The extra 1000 bytes are needed by the loop: after five reads total is 5000, and a sixth
    // read at that offset still runs before the loop can stop. A wrong CRC shows up only there, as
    // all the data has been delivered by then.
    std::string out(data.size() + 1000, 0);
    int total = 0, n;
    while ((n = vfs_fread(out.data() + total, 1, 1000, r)) > 0 && total < (int)data.size()) total += n;
    EXPECT_EQ(n, -1) << c.what;
    EXPECT_TRUE(cap.Has("vfs_fread(): corrupt data")) << c.what << ": " << cap.All();
    vfs_fclose(r);
  }
  // A buffer too small for the compressed data says so at close.
  std::vector<uint8_t> tiny(64);
  CaptureErrors cap;
  w = vfs_OpenMemory(tiny.data(), (uint32_t)tiny.size(), "W");
  ASSERT_NE(w, nullptr);
  EXPECT_LE(vfs_fwrite(data.data(), 1, (int)data.size(), w), (int)data.size());
  EXPECT_LE(vfs_fclose(w), 64);
  EXPECT_TRUE(cap.Has("too small")) << cap.All();
}

// Data in an archive member can be reached only by reading forward, so a seek backward has to
// start the member again. The steps cover both directions and the refused kinds.
TEST_F(VfsTest, SeekingInArchiveMembers) {
  BuildStandardTree();
  Mount();
  const std::string data = Pattern(100000);
  CaptureErrors cap;
  EXPECT_EQ(vfs_Tfopen("pak/seek.dat", "RT", vfs_root), nullptr);
  EXPECT_TRUE(cap.Has("Unsupported Read-Mode in vfs:Open (textfile inside zip)"));

  t_vfs_file* f = vfs_Tfopen("pak/seek.dat", "R", vfs_root);
  ASSERT_NE(f, nullptr);
  // The directory gives the member's size, so the length left is known although the data is
  // compressed.
  EXPECT_EQ(vfs_Remaining(f), 100000);
  // pos is the place expected after the step. From 5000, SEEK_CUR with 100 gives 5100, and
  // SEEK_SET with 10 then goes backward. A refused step returns -1 and must leave the position
  // alone, as with the three steps that stay at 70000.
  struct Step { long offset; int origin; int result; long pos; } steps[] = {
      {5000, SEEK_SET, 0, 5000},  {5000, SEEK_SET, 0, 5000},  {100, SEEK_CUR, 0, 5100},
      {0, SEEK_CUR, 0, 5100},     {10, SEEK_SET, 0, 10},      {70000, SEEK_SET, 0, 70000},
      {-1, SEEK_CUR, -1, 70000},  {0, SEEK_END, -1, 70000},   {-5, SEEK_SET, -1, 70000},
      {99999, SEEK_SET, 0, 99999}, {3, SEEK_SET, 0, 3}};
  for (const Step& s : steps) {
    EXPECT_EQ(vfs_fseek(f, s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
    EXPECT_EQ(vfs_ftell(f), s.pos);
    char c;
    ASSERT_EQ(vfs_fread(&c, 1, 1, f), 1);
    EXPECT_EQ(c, data[(size_t)s.pos]) << "at " << s.pos;
    // Undoes the one-byte read above, so the next SEEK_CUR step starts at s.pos and not one byte
    // later.
    vfs_fseek(f, s.pos, SEEK_SET);
  }
  EXPECT_TRUE(cap.Has("Unsupported vfs_fseek(inzip,SEEK_CUR)"));
  EXPECT_TRUE(cap.Has("Unsupported vfs_fseek(inzip,SEEK_END)"));
  EXPECT_EQ(vfs_fseek(f, 100001, SEEK_SET), -1);  // runs out of data
  vfs_fclose(f);

  // A member whose stored position is unknown is found by walking.
  vfs_FileEntry* e = vfs_FindFile("PAK/SEEK.DAT", vfs_root, nullptr);
  ASSERT_NE(e, nullptr);
  // Clearing the offset forces the slower way, which has to find the same member.
  e->zip_offset = 0;
  EXPECT_TRUE(ReadAll("pak/seek.dat") == data);

  t_vfs_file* w = vfs_Tfopen("scratch.dat", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(vfs_fseek(w, 0, SEEK_SET), -1);
  EXPECT_TRUE(cap.Has("Seeking only supported in read-only files"));
  vfs_fclose(w);
}

// Covers a plain file opened in plain mode, the same file opened in the mode that also accepts
// gzip, and a real gzip file.
TEST_F(VfsTest, SeekingInStreams) {
  const std::string data = Pattern(50000, 11);
  WriteFile(td / "plain.dat", data);
  Mount();
  t_vfs_file* w = vfs_Tfopen("packed.dat", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  vfs_fwrite(data.data(), 1, (int)data.size(), w);
  vfs_fclose(w);
  for (const char* mode_case : {"plain.dat:RN", "plain.dat:R", "packed.dat:R"}) {
    std::string s = mode_case;
    // Each case is written as "path:mode" and split at the colon.
    std::string path = s.substr(0, s.find(':')), mode = s.substr(s.find(':') + 1);
    t_vfs_file* f = vfs_Tfopen(path.c_str(), mode.c_str(), vfs_root);
    ASSERT_NE(f, nullptr) << mode_case;
    EXPECT_EQ(vfs_fseek(f, 30000, SEEK_SET), 0);
    EXPECT_EQ(vfs_fgetc(f), (uint8_t)data[30000]);
    // Reading byte 30000 left the position at 30001, so 99 further is 30100.
    EXPECT_EQ(vfs_fseek(f, 99, SEEK_CUR), 0);
    EXPECT_EQ(vfs_ftell(f), 30100);
    EXPECT_EQ(vfs_fgetc(f), (uint8_t)data[30100]);
    EXPECT_EQ(vfs_fseek(f, 7, SEEK_SET), 0);
    EXPECT_EQ(vfs_fgetc(f), (uint8_t)data[7]);
    // The length left is known unless the stream is compressed.
    EXPECT_EQ(vfs_Remaining(f), path == "packed.dat" ? -1 : (int64_t)data.size() - 8) << mode_case;
    vfs_fclose(f);
  }
}

// The same bytes as a loose plain file, a gzip-written file, an archive member
// and a memory buffer.
class StreamKinds : public VfsTest {
 protected:
  // A member of the fixture because the memory file of Open() reads from it and must not outlive
  // it.
  std::vector<uint8_t> mem_;
  void Prepare(const std::string& bytes) {
    WriteFile(td / "loose.dat", bytes);
    ASSERT_TRUE(WriteZip(td / "Arc.BIN", {{"member.dat", bytes}}));
    Mount();
    // Written after the mount and through the tree, so it is found by Open() without mounting
    // again.
    t_vfs_file* w = vfs_Tfopen("written.dat", "W", vfs_root);
    ASSERT_NE(w, nullptr);
    vfs_fwrite(bytes.data(), 1, (int)bytes.size(), w);
    vfs_fclose(w);
    mem_.assign(bytes.begin(), bytes.end());
  }
  // Kinds 0 and 1 open the same loose file; the second goes through the mode that decompresses
  // when needed and must pass plain data unchanged. Each call starts a new file at position 0,
  // which the caller closes.
  t_vfs_file* Open(int kind) {
    switch (kind) {
      case 0: return vfs_Tfopen("loose.dat", "RN", vfs_root);
      case 1: return vfs_Tfopen("loose.dat", "R", vfs_root);
      case 2: return vfs_Tfopen("written.dat", "R", vfs_root);
      case 3: return vfs_Tfopen("arc/member.dat", "R", vfs_root);
      default: return vfs_OpenMemory(mem_.data(), (uint32_t)mem_.size(), "RN");
    }
  }
  // Must equal the number of cases in Open(): with a smaller number the last kinds would go
  // untested, with a larger one the memory file would be repeated.
  static constexpr int kKinds = 5;
};

TEST_F(StreamKinds, FgetcReturnsByte255AsAValue) {
  // The length is given because the text has a zero inside. Byte 0xFF is the critical one: taken
  // as a signed char it would be -1 and look like the end of the file.
  Prepare(std::string("A\xFF\0B", 4));
  for (int k = 0; k < kKinds; k++) {
    t_vfs_file* f = Open(k);
    ASSERT_NE(f, nullptr) << k;
    EXPECT_EQ(vfs_fgetc(f), 'A') << k;
    EXPECT_EQ(vfs_fgetc(f), 255) << k;
    EXPECT_EQ(vfs_fgetc(f), 0) << k;
    EXPECT_EQ(vfs_fgetc(f), 'B') << k;
    EXPECT_EQ(vfs_fgetc(f), -1) << k;
    vfs_fclose(f);
  }
}

TEST_F(StreamKinds, FgetsSplitsLinesAtRunsOfLineEnds) {
  // Ten bytes: "ab", a CR LF pair, "cd", two line feeds and "ef". The two line feeds count as one
  // line end, so no empty line comes between "cd" and "ef".
  Prepare("ab\r\ncd\n\nef");
  for (int k = 0; k < kKinds; k++) {
    t_vfs_file* f = Open(k);
    ASSERT_NE(f, nullptr) << k;
    char buf[16];
    ASSERT_NE(vfs_fgets(buf, 10, f), nullptr);
    EXPECT_STREQ(buf, "ab") << k;
    EXPECT_EQ(vfs_ftell(f), 4) << k;  // the whole line end is consumed
    ASSERT_NE(vfs_fgets(buf, 10, f), nullptr);
    EXPECT_STREQ(buf, "cd") << k;
    ASSERT_NE(vfs_fgets(buf, 10, f), nullptr);
    EXPECT_STREQ(buf, "ef") << k;
    EXPECT_EQ(vfs_fgets(buf, 10, f), nullptr) << k;
    vfs_fclose(f);
    // A line longer than count goes on in the next call; the byte read
    // ahead is the next byte for fgetc.
    f = Open(k);
    // The count leaves out the terminator: 1 gives one character, unlike fgets of the C library.
    // The buffer must have room for count + 1 bytes.
    ASSERT_NE(vfs_fgets(buf, 1, f), nullptr);
    EXPECT_STREQ(buf, "a");
    ASSERT_NE(vfs_fgets(buf, 1, f), nullptr);
    EXPECT_STREQ(buf, "b");
    // The second call returned "b" and also consumed the CR LF behind it. To see where the line
    // end stopped it had to look at 'c', which must not be lost.
    EXPECT_EQ(vfs_fgetc(f), 'c') << k;
    char rest[8] = {};
    // Five bytes remain after 'c', and vfs_fread must take over at the same place where vfs_fgetc
    // stopped.
    EXPECT_EQ(vfs_fread(rest, 1, 7, f), 5) << k;
    EXPECT_STREQ(rest, "d\n\nef") ;
    vfs_fclose(f);
  }
}

// One mount meets four unreadable or partly readable archives, one with damaged data and one good
// one. Each fault must be reported and must cost no more than its own members.
TEST_F(VfsTest, CorruptArchivesAreReportedAndTheRestOfTheTreeStaysUsable) {
  WriteFile(td / "loose.txt", "still here");
  ASSERT_TRUE(WriteZip(td / "Good.BIN", {{"ok.txt", "good member"}}));
  const std::string payload = Pattern(30000, 5);
  // Built only to get its bytes; it is read into a string and removed before the mount, and the
  // damaged archives are made from copies.
  ASSERT_TRUE(WriteZip(td / "tmp.zip", {{"one.txt", "first member"}, {"two.dat", payload}, {"three.txt", "third"}}));
  std::string zip = ReadDisk(td / "tmp.zip");
  fs::remove(td / "tmp.zip");
  // The end record that leads to the directory is at the end of a zip file, so the first half
  // alone cannot be opened.
  WriteFile(td / "Trunc.BIN", zip.substr(0, zip.size() / 2));
  WriteFile(td / "Junk.BIN", Pattern(777, 17));
  WriteFile(td / "Tiny.BIN", "PK");
  // Damaged compressed data of one member; the directory is intact.
  std::string flipped = zip;
  // The first match is the name in the local header, as local headers come before the directory.
  // Skipping the 7 letters of the name and 200 bytes more lands inside the compressed data.
  size_t at = flipped.find("two.dat") + 7 + 200;
  for (size_t i = 0; i < 64; i++) flipped[at + i] = (char)~flipped[at + i];
  WriteFile(td / "Flipped.BIN", flipped);
  // A central directory whose second record is damaged.
  std::string cd = zip;
  size_t cdpos = cd.find("PK\x01\x02");
  // The search starts behind the first signature, so it finds the record of two.dat. Breaking its
  // signature stops the scan there, with one.txt already taken.
  size_t second = cd.find("PK\x01\x02", cdpos + 4);
  ASSERT_NE(second, std::string::npos);
  cd[second + 1] = 'X';
  WriteFile(td / "Cd.BIN", cd);

  CaptureErrors cap;
  Mount();
  EXPECT_TRUE(cap.Has("Trunc.BIN\" is not a readable zip archive")) << cap.All();
  EXPECT_TRUE(cap.Has("Junk.BIN\" is not a readable zip archive")) << cap.All();
  EXPECT_TRUE(cap.Has("Tiny.BIN\" is not a readable zip archive")) << cap.All();
  EXPECT_TRUE(cap.Has("corrupt central directory in")) << cap.All();
  EXPECT_EQ(vfs_FindDir("TRUNC", vfs_root), nullptr);
  EXPECT_EQ(vfs_FindDir("JUNK", vfs_root), nullptr);
  // The members before the damage are kept.
  EXPECT_EQ(ReadAll("cd/one.txt"), "first member");
  EXPECT_EQ(vfs_FindFile("cd/two.dat", vfs_root, nullptr), nullptr);

  // Damaged member data: a clear error on reading, not a crash.
  g_messages.clear();
  std::string got = ReadAll("flipped/two.dat");
  EXPECT_TRUE(got != payload);
  EXPECT_NE(got.find("<error>"), std::string::npos);
  EXPECT_TRUE(cap.Has("vfs_fread(): corrupt data in \"flipped/two.dat\"")) << cap.All();
  EXPECT_EQ(ReadAll("flipped/three.txt"), "third");

  EXPECT_EQ(ReadAll("loose.txt"), "still here");
  EXPECT_EQ(ReadAll("good/ok.txt"), "good member");
  EXPECT_EQ(vfs_open_files, 0);
}

TEST_F(VfsTest, CorruptGzipStreamsAreReported) {
  const std::string data = Pattern(40000, 9);
  Mount();
  t_vfs_file* w = vfs_Tfopen("good.gz", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  vfs_fwrite(data.data(), 1, (int)data.size(), w);
  vfs_fclose(w);
  std::string gz = ReadDisk(td / "good.gz");
  ASSERT_GT(gz.size(), 100u);
  std::string flipped = gz, badcrc = gz;
  for (size_t i = 50; i < 60; i++) flipped[i] = (char)~flipped[i];
  // The last 8 bytes are the CRC and the length, so size - 6 is the third CRC byte. The data
  // itself is intact and the fault can be found only at the end.
  badcrc[gz.size() - 6] ^= 0x55;
  WriteFile(td / "trunc.gz", gz.substr(0, gz.size() / 2));
  WriteFile(td / "flipped.gz", flipped);
  WriteFile(td / "badcrc.gz", badcrc);
  // The damaged files were put on disk behind the tree's back; a new mount makes them visible.
  vfs_Close(0);
  Mount();
  for (const char* p : {"trunc.gz", "flipped.gz", "badcrc.gz"}) {
    CaptureErrors cap;
    std::string got = ReadAll(p);
    EXPECT_TRUE(got != data) << p;
    EXPECT_TRUE(cap.Has(std::string("vfs_fread(): corrupt data in \"") + p + "\"")) << p << ": " << cap.All();
  }
  EXPECT_TRUE(ReadAll("good.gz") == data);
}

TEST_F(VfsTest, CloseReportsAndClosesFilesLeftOpen) {
  BuildStandardTree();
  Mount();
  // Static so the buffers exist until vfs_Close(1) closes the files over them; the compressed
  // writers finish their output only then.
  static uint8_t bufs[20][64];
  int opened = 0;
  // More than one pool node of open files.
  for (int i = 0; i < 17; i++) opened += vfs_OpenMemory(bufs[i], 64, i % 2 ? "W" : "RN") != nullptr;
  opened += vfs_Tfopen("readme.txt", "R", vfs_root) != nullptr;
  opened += vfs_Tfopen("pak/x.txt", "R", vfs_root) != nullptr;
  opened += vfs_Tfopen("newfile.txt", "W", vfs_root) != nullptr;
  // 17 memory files, a loose file, an archive member and a file being written, so the close has to
  // deal with several kinds of stream.
  ASSERT_EQ(opened, 20);
  EXPECT_EQ(vfs_open_files, 20);
  CaptureErrors cap;
  vfs_Close(1);
  EXPECT_TRUE(cap.Has("20 vfs_file(s) were left open!")) << cap.All();
  EXPECT_EQ(vfs_open_files, 0);
  EXPECT_EQ(vfs_root, nullptr);
  m_Stats s{};
  // A group that is not known gives a false result and leaves nothing to check. If it exists, the
  // close must have freed all its blocks.
  if (m_GetGroupStats("vfs:", &s)) {
    EXPECT_EQ(s.cur_blocks, 0);
  }
  if (m_GetGroupStats("m:", &s)) {
    EXPECT_EQ(s.cur_blocks, 0);
  }
  // The file written while open is complete on disk.
  EXPECT_TRUE(fs::exists(td / "newfile.txt"));
}

TEST_F(VfsTest, InitFailsWithoutARootFolder) {
  EXPECT_EQ(vfs_init((td / "missing").c_str(), 0), 0);
  EXPECT_EQ(vfs_init(nullptr, 0), 0);
  // An archive given as the root is refused, because the root must be a real folder.
  ASSERT_TRUE(WriteZip(td / "A.BIN", {{"f.txt", "x"}}));
  EXPECT_EQ(vfs_init((td / "A.BIN").c_str(), 0), 0);
  // An empty folder is a valid, empty tree; the path may lack its final '/'.
  fs::create_directories(td / "empty");
  ASSERT_EQ(vfs_init((td / "empty").c_str(), 0), 1);
  EXPECT_EQ(vfs_root->num_files, 0);
  EXPECT_EQ(vfs_root->child, nullptr);
}

TEST_F(VfsTest, ZipPositionAdditions) {
  ASSERT_TRUE(WriteZip(td / "z.zip", {{"first.txt", "1"}, {"second.txt", "22"}, {"third.txt", "333"}}));
  unzFile zf = unzOpen64((td / "z.zip").c_str());
  ASSERT_NE(zf, nullptr);
  // The start values differ from the expected ones, so num1 being 0 shows that the call stored it.
  uint32_t off1 = 9, num1 = 9, off2 = 0, num2 = 0;
  EXPECT_EQ(vfs_ZipGetPos(zf, &off1, &num1), 0);
  EXPECT_NE(off1, 0u);
  EXPECT_EQ(num1, 0u);
  ASSERT_EQ(unzGoToNextFile(zf), UNZ_OK);
  EXPECT_EQ(vfs_ZipGetPos(zf, &off2, &num2), 0);
  EXPECT_GT(off2, off1);
  EXPECT_EQ(num2, 1u);
  ASSERT_EQ(unzGoToNextFile(zf), UNZ_OK);
  // The third member is current at this point, so the jump goes backward, and the name read next
  // proves that it landed on the second.
  EXPECT_EQ(vfs_ZipGoToPos(zf, off2, num2), 0);
  char name[64];
  unz_file_info64 info;
  ASSERT_EQ(unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_STREQ(name, "second.txt");
  // Not while a member is open for reading.
  ASSERT_EQ(unzOpenCurrentFile(zf), UNZ_OK);
  uint32_t o = 5, n = 5;
  // -102 is minizip's UNZ_PARAMERROR. A failed call also sets both outputs to 0, so a stale
  // position cannot be mistaken for a valid one.
  EXPECT_EQ(vfs_ZipGetPos(zf, &o, &n), -102);
  EXPECT_EQ(o, 0u);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(vfs_ZipGoToPos(zf, off1, num1), -102);
  unzCloseCurrentFile(zf);
  // Offset 0 counts as no position, in keeping with the zeros that a failed vfs_ZipGetPos stores.
  EXPECT_EQ(vfs_ZipGoToPos(zf, 0, 0), -102);
  EXPECT_EQ(vfs_ZipGoToPos(nullptr, off1, 0), -102);
  EXPECT_EQ(vfs_ZipGetPos(nullptr, &o, &n), -102);
  // A position with no record there fails and leaves no current member.
  EXPECT_NE(vfs_ZipGoToPos(zf, 3, 0), 0);
  o = n = 5;
  EXPECT_EQ(vfs_ZipGetPos(zf, &o, &n), -102);
  EXPECT_EQ(o + n, 0u);
  unzClose(zf);
}

TEST(VfsHelpers, Crc32BaseNameSlashesAndTextLines) {
  OpenBaseServices();
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
  EXPECT_EQ(CalcCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(CalcCrc32("", 0), 0u);
  struct { const char* in; const char* base; const char* left; } names[] = {
      {"C:\\dir\\file.txt", "file", "C:\\dir\\file"},
      {"a/b/c.tar.gz", "c.tar", "a/b/c.tar"},
      {"noext", "noext", "noext"},
      {"dir\\sub/name.ext", "name", "dir\\sub/name"},
      {"dir.d/file", "file", "dir"}};
  for (const auto& c : names) {
    char buf[64];
    // The function cuts the extension off in the caller's string, so it needs a writable copy.
    // Only the last extension goes: "a/b/c.tar.gz" becomes "a/b/c.tar" and the result is "c.tar".
    strcpy(buf, c.in);
    EXPECT_STREQ(GetFileBaseName(buf), c.base) << c.in;
    EXPECT_STREQ(buf, c.left) << c.in;
  }
  char p[] = "a\\b/c\\d";
  EXPECT_STREQ(vfs_SlashPath(p), "a/b/c/d");
  EXPECT_STREQ(vfs_BackslashPath(p), "a\\b\\c\\d");

  // Comment lines and empty lines are skipped, blanks and tabs at both ends are cut off, and the
  // rest is turned to upper case. Spaces inside a line stay, as in "FIRST LINE", and the last line
  // needs no line end.
  std::string text = "  ; comment\r\n\r\n\tfirst line  \r\nsecond\n;x\n  third\t";
  std::vector<uint8_t> mem(text.begin(), text.end());
  t_vfs_file* f = vfs_OpenMemory(mem.data(), (uint32_t)mem.size(), "RN");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> lines;
  while (char* l = GetNextTextLine(f)) lines.push_back(l);
  vfs_fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{"FIRST LINE", "SECOND", "THIRD"}));
}

// ------------------------------------------------- archives of other tools

std::string Fixture(const char* name) { return ReadDisk(std::string(VFS_TEST_DATA) + name); }

// The text of the tool-made fixtures' Sub/Numbers.dat.
std::string Numbers() {
  // Must give the fixtures' text byte for byte. The 400 lines have 32 characters each plus the
  // digits of i, 13890 bytes in all.
  std::string s;
  for (int i = 0; i < 400; i++) s += "number " + std::to_string(i) + " of the tool-made member\n";
  return s;
}

TEST_F(VfsTest, ArchivesWrittenByOtherToolsMountAndRead) {
  // Info-ZIP (folder entries, local extra fields unlike the central ones),
  // Info-ZIP forced to zip64, and Python writing to a stream it cannot seek
  // (data descriptors, zero sizes in the local headers).
  for (const char* fixture : {"infozip.zip", "infozip64.zip", "python_stream.zip"}) {
    std::string zip = Fixture(fixture);
    ASSERT_GT(zip.size(), 500u) << fixture;
    WriteFile(td / "Tool.BIN", zip);
    // Starts before the mount, so a complaint about the archive while it is scanned fails the test
    // as well.
    CaptureErrors cap;
    Mount();
    EXPECT_EQ(cap.All(), "") << fixture;
    EXPECT_TRUE(ReadAll("tool/sub/numbers.dat") == Numbers()) << fixture;
    EXPECT_EQ(ReadAll("TOOL/README.TXT"), "first line\r\nsecond line\r\n") << fixture;
    if (std::string(fixture) != "python_stream.zip") {
      EXPECT_EQ(ReadAll("tool/stored.txt"), "stored as it is");
    }
    vfs_FileEntry* e = vfs_FindFile("TOOL/SUB/NUMBERS.DAT", vfs_root, nullptr);
    ASSERT_NE(e, nullptr) << fixture;
    // DOS times count in steps of two seconds; 8 is even, so the time survives unchanged.
    EXPECT_EQ(e->time, Dos(2001, 3, 4, 15, 6, 8)) << fixture;
    EXPECT_NE(vfs_FindDir("TOOL/SUB", vfs_root), nullptr);
    // The next fixture replaces Tool.BIN under the same name and needs a fresh mount to be read.
    vfs_Close(0);
  }
}

TEST_F(VfsTest, GzipStreamsOfOtherToolsReadTheSameFromMemoryAndFromFiles) {
  // A file name in the header (Python, the gzip tool), every optional header
  // field, two members one after the other.
  Mount();
  for (const char* fixture : {"named.gz", "gzip_tool.gz", "all_fields.gz", "two_members.gz"}) {
    std::string gz = Fixture(fixture);
    ASSERT_GT(gz.size(), 500u) << fixture;
    CaptureErrors cap;
    // "R" has to recognise the gzip magic by itself, while "RZ" asks for compressed reading
    // outright.
    for (const char* mode : {"R", "RZ"}) {
      t_vfs_file* r = vfs_OpenMemory(gz.data(), (uint32_t)gz.size(), mode);
      ASSERT_NE(r, nullptr) << fixture;
      std::string got;
      // An odd size, so reads do not line up with the members and one of them can run across the
      // border between two.
      char buf[777];
      int n;
      while ((n = vfs_fread(buf, 1, sizeof(buf), r)) > 0) got.append(buf, (size_t)n);
      EXPECT_EQ(n, 0) << fixture << " " << mode;
      EXPECT_TRUE(got == Numbers()) << fixture << " " << mode << ": " << got.size() << " bytes";
      // For the file with two members the position must go on counting through both, not start
      // again with the second.
      EXPECT_EQ(vfs_ftell(r), (long)Numbers().size()) << fixture;
      vfs_fclose(r);
    }
    WriteFile(td / fixture, gz);
    vfs_Close(0);
    Mount();
    EXPECT_TRUE(ReadAll(fixture) == Numbers()) << fixture;
    EXPECT_EQ(cap.All(), "") << fixture;
  }
}

TEST_F(VfsTest, DamagedMemoryGzipOfOtherToolsIsAnError) {
  const std::string two = Fixture("two_members.gz");
  // Starts at 10 to skip the first header and its magic, so the match is the header of the second
  // member.
  const size_t second = two.find("\x1f\x8b", 10);
  ASSERT_NE(second, std::string::npos);
  std::string named = Fixture("named.gz");
  struct Case { const char* what; std::string data; };
  std::string bad_len = two;
  // The four bytes before the second header are the first member's length, low byte first. second
  // - 2 is the third of them, so the flip changes the length by 65536.
  bad_len[second - 2] ^= 1;  // the first member's length in its trailer
  std::string bad_flags = named;
  // Byte 3 of a gzip header holds the flags, and the top three bits are reserved and must be 0.
  bad_flags[3] |= 0x20;  // a reserved header flag
  std::string no_trailer = two.substr(0, second - 3);
  // The fixed part of the header has 10 bytes, so the cut falls 5 bytes into the name.
  std::string cut_name = named.substr(0, 15);  // inside the file name
  std::string bad_hcrc = Fixture("all_fields.gz");
  bad_hcrc[bad_hcrc.find("a comment") + 2] ^= 1;  // covered by the header CRC
  std::string bad_second = two;
  // Byte 2 of the header is the method, and deflate is 8. The first member is still good, so the
  // error must come after its data.
  bad_second[second + 2] = 7;  // the second member's method
  const Case cases[] = {{"wrong length in a trailer", bad_len},   {"reserved header flag", bad_flags},
                        {"trailer cut short", no_trailer},        {"header cut inside the name", cut_name},
                        {"second member damaged", bad_second},    {"header CRC does not match", bad_hcrc}};
  for (const Case& c : cases) {
    CaptureErrors cap;
    std::string data = c.data;
    t_vfs_file* r = vfs_OpenMemory(data.data(), (uint32_t)data.size(), "R");
    ASSERT_NE(r, nullptr) << c.what;
    // The whole text has 13890 bytes, so even a read of 3000 that starts at its end stays inside
    // the 20000.
    std::string buf(20000, 0);
    int total = 0, n;
    while ((n = vfs_fread(buf.data() + total, 1, 3000, r)) > 0) total += n;
    EXPECT_EQ(n, -1) << c.what;
    EXPECT_TRUE(cap.Has("vfs_fread(): corrupt data")) << c.what << ": " << cap.All();
    vfs_fclose(r);
  }
}

// ------------------------------------------------ damaged archive members

void PutU32(std::string* s, size_t at, uint32_t v) {
  // Zip fields are stored low byte first: 450 is 0x1C2 and becomes C2 01 00 00. The four bytes are
  // replaced in place, so the offsets of everything else stay valid.
  for (int i = 0; i < 4; i++) (*s)[at + (size_t)i] = (char)(v >> (8 * i));
}

// Overwrites a field of a member in its central record and its local header
// (offsets in the central record: 16 CRC, 20 compressed size, 24 size).
void PatchMember(std::string* zip, const std::string& name, size_t cd_field, uint32_t v) {
  // The name starts at byte 46 of a central record and at byte 30 of a local header. The three
  // fields listed sit two bytes earlier in the local header: the size is at 24 here and at 22
  // there. Only the beginning of the name is compared, so no other member's name may start with
  // it.
  for (size_t p = zip->find("PK\x01\x02"); p != std::string::npos; p = zip->find("PK\x01\x02", p + 4))
    if (zip->compare(p + 46, name.size(), name) == 0) PutU32(zip, p + cd_field, v);
  for (size_t p = zip->find("PK\x03\x04"); p != std::string::npos; p = zip->find("PK\x03\x04", p + 4))
    if (zip->compare(p + 30, name.size(), name) == 0) PutU32(zip, p + cd_field - 2, v);
}

TEST_F(VfsTest, DamagedArchiveMembersAreErrorsNotShortReads) {
  const std::string text = Pattern(450, 3);
  // The checksum of the full text, also used for the member that really holds only its first 193
  // bytes.
  const uint32_t crc = (uint32_t)crc32(0, (const Bytef*)text.data(), 450);
  struct Case {
    const char* what;
    std::string data;  // what the member really holds
    int method;
    size_t field;
    uint32_t value;    // the claim patched over the directory's
    const char* message;
  };
  // Each archive tells one lie that can be noticed only by decoding the member: the directory and
  // the local header agree with each other, so comparing them would find nothing.
  const Case cases[] = {
      // A stream that ends cleanly after 193 bytes where 450 are declared.
      {"deflate stream ends early", text.substr(0, 193), Z_DEFLATED, 24, 450, "ends before its declared size (193 of 450"},
      {"deflated CRC does not match", text, Z_DEFLATED, 16, crc ^ 0x100, "CRC-32 of the archive member does not match"},
      {"stored CRC does not match", text, 0, 16, crc ^ 1, "CRC-32 of the archive member does not match"},
      {"more data than declared", text, Z_DEFLATED, 24, 400, "holds more data than its declared size"},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case& c = cases[i];
    ASSERT_TRUE(WriteZip(td / "tmp.zip", {{"m.dat", c.data, Dos(2001, 1, 1), c.method}, {"ok.txt", "fine"}}));
    std::string zip = ReadDisk(td / "tmp.zip");
    fs::remove(td / "tmp.zip");
    PatchMember(&zip, "m.dat", c.field, c.value);
    // The short member also gets the CRC of all 450 bytes, so its claims describe the full text
    // and the missing 257 bytes are what gives it away.
    if (c.field == 24 && c.value == 450) PatchMember(&zip, "m.dat", 16, crc);
    WriteFile(td / ("A" + std::to_string(i) + ".BIN"), zip);
  }
  Mount();
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case& c = cases[i];
    std::string dir = "A" + std::to_string(i) + "/";
    CaptureErrors cap;
    std::string got = ReadAll((dir + "m.dat").c_str());
    EXPECT_NE(got.find("<error>"), std::string::npos) << c.what << ": " << got.size() << " bytes and no error";
    EXPECT_TRUE(cap.Has("vfs_fread(): corrupt data in \"" + dir + "m.dat\"")) << c.what << ": " << cap.All();
    EXPECT_TRUE(cap.Has(c.message)) << c.what << ": " << cap.All();
    // The undamaged neighbour must still be readable, and from the same archive.
    EXPECT_EQ(ReadAll((dir + "ok.txt").c_str()), "fine") << c.what;
  }
}

TEST_F(VfsTest, MemberSizesTheDataCannotHoldAreNotMounted) {
  // 12 bytes of deflated data cannot expand to 4 GB; stored data is as long
  // as it is; data may not run into the directory.
  ASSERT_TRUE(WriteZip(td / "tmp.zip", {{"huge.dat", "twelve bytes"}, {"stored.dat", "plain", Dos(2001, 1, 1), 0},
                                        {"long.dat", Pattern(300)}, {"ok.txt", "fine"}}));
  std::string zip = ReadDisk(td / "tmp.zip");
  fs::remove(td / "tmp.zip");
  // The three claims break different rules: a size out of reach for the compressed data, 50 bytes
  // for a stored member of 5, and compressed data said to be longer than the whole archive.
  PatchMember(&zip, "huge.dat", 24, 0xF0000000u);
  PatchMember(&zip, "stored.dat", 24, 50);
  PatchMember(&zip, "long.dat", 20, 100000);
  WriteFile(td / "Claims.BIN", zip);
  CaptureErrors cap;
  Mount();
  // The refusal is reported during the mount, as a count for the archive, not when a file is
  // opened.
  EXPECT_TRUE(cap.Has("3 member(s) of")) << cap.All();
  for (const char* p : {"claims/huge.dat", "claims/stored.dat", "claims/long.dat"})
    EXPECT_EQ(vfs_FindFile(p, vfs_root, nullptr), nullptr) << p;
  EXPECT_EQ(ReadAll("claims/ok.txt"), "fine");
}

TEST_F(VfsTest, EntryCountsThatDisagreeWithTheDirectoryAreReported) {
  ASSERT_TRUE(WriteZip(td / "tmp.zip", {{"one.txt", "1"}, {"two.txt", "22"}, {"three.txt", "333"}}));
  std::string zip = ReadDisk(td / "tmp.zip");
  fs::remove(td / "tmp.zip");
  // Searched from the back, because the end record is the last thing in the file.
  size_t end = zip.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  std::string fewer = zip, more = zip;
  // The end record holds the number of entries on this disk at 8 and the total at 10. Both are
  // changed alike, so they contradict the directory and not each other. The real number is 3.
  for (size_t at : {end + 8, end + 10}) fewer[at] = 2, more[at] = 4;  // both counts agree
  WriteFile(td / "Fewer.BIN", fewer);
  WriteFile(td / "More.BIN", more);
  CaptureErrors cap;
  Mount();
  // The declared number is not taken as a limit: the third member is reported and still mounted,
  // as the checks below show.
  EXPECT_TRUE(cap.Has("Fewer.BIN\" declares 2 members but its directory holds 3")) << cap.All();
  EXPECT_TRUE(cap.Has("corrupt central directory in \"" + td.path + "More.BIN\"")) << cap.All();
  EXPECT_EQ(ReadAll("fewer/three.txt"), "333");
  EXPECT_EQ(ReadAll("more/three.txt"), "333");
}

TEST_F(VfsTest, ArraysDeclaringMoreThanIsThereAreReadInBoundedSteps) {
  // An array header claiming 12 MB over 12 KB of data, in an archive member
  // whose directory claims the same (a plausible size for its compressed
  // data), and in a gzip file whose length is unknown.
  std::string body;
  uint32_t seed = 5;
  // Pseudo-random bytes hardly shrink when compressed, so the compressed data stays large enough
  // to make the patched size believable at the mount.
  for (int i = 0; i < 12000; i++) body += (char)((seed = seed * 214013u + 2531011u) >> 16);
  std::string data = std::string("\x00\x1b\xb7\x00\x04\x00\x00\x00", 8) + body;  // 3,000,000 x 4 bytes
  ASSERT_TRUE(WriteZip(td / "tmp.zip", {{"array.dat", data}}));
  std::string zip = ReadDisk(td / "tmp.zip");
  fs::remove(td / "tmp.zip");
  // Without this the archive's own size would give the array's claim away at once.
  PatchMember(&zip, "array.dat", 24, 12000008);
  WriteFile(td / "Arr.BIN", zip);
  Mount();
  t_vfs_file* w = vfs_Tfopen("array.gz", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  vfs_fwrite(data.data(), 1, (int)data.size(), w);
  vfs_fclose(w);
  for (const char* path : {"arr/array.dat", "array.gz"}) {
    t_vfs_file* r = vfs_Tfopen(path, "R", vfs_root);
    ASSERT_NE(r, nullptr) << path;
    m_Stats before{}, after{};
    m_GetGroupStats("bio:", &before);
    void* p = (void*)1;
    CaptureErrors cap;
    EXPECT_EQ(bio_rd_array_quick(r, 4, &p), 0) << path;
    EXPECT_EQ(p, nullptr) << path;
    EXPECT_TRUE(cap.Has("bio_rd_array_quick")) << path << ": " << cap.All();
    m_GetGroupStats("bio:", &after);
    EXPECT_EQ(after.cur_blocks, before.cur_blocks) << path;
    // The peak covers the whole life of the group, so an earlier, higher peak is allowed.
    // Otherwise 2 MB is the limit, well below what a block of the claimed size would take.
    EXPECT_LE(after.peak_bytes, std::max(before.peak_bytes, 2 << 20)) << path << ": allocated by the claim";
    vfs_fclose(r);
  }
}

TEST_F(VfsTest, MembersOpenFromThePlacesReadAtMountWithoutTheDirectory) {
  // Once mounted, a member is found by the place its directory gave; the
  // directory is not read again (here it is wiped on disk after the mount).
  const std::string big = Pattern(70000, 7);
  ASSERT_TRUE(WriteZip(td / "Pak.BIN", {{"a.txt", "member a"}, {"b/big.dat", big}, {"c.txt", "member c", Dos(2001, 1, 1), 0}}));
  Mount();
  EXPECT_EQ(ReadAll("pak/a.txt"), "member a");
  std::string zip = ReadDisk(td / "Pak.BIN");
  size_t cd = zip.find("PK\x01\x02");
  ASSERT_NE(cd, std::string::npos);
  // "r+b" overwrites in place; "wb" would cut the file and destroy the member data as well.
  FILE* f = fopen((td / "Pak.BIN").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  fseek(f, (long)cd, SEEK_SET);
  // Covers everything from the first directory record to the end of the file, the end record
  // included. Opening the archive afresh could no longer succeed.
  std::string zeros(zip.size() - cd, '\0');
  fwrite(zeros.data(), 1, zeros.size(), f);
  fclose(f);
  // Two members open at once share the archive.
  t_vfs_file* x = vfs_Tfopen("pak/b/big.dat", "R", vfs_root);
  t_vfs_file* y = vfs_Tfopen("pak/c.txt", "R", vfs_root);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  std::string gx, gy;
  char buf[1000];
  // Both start at 1 so that the loop begins, and a file that has returned 0 or less is not read
  // again.
  int nx = 1, ny = 1;
  while (nx > 0 || ny > 0) {
    // Reads of 999 and of 3 bytes take turns, so each file must find its own place again after the
    // other has moved in the shared archive. buf can serve both because it is copied out at once.
    if (nx > 0 && (nx = vfs_fread(buf, 1, 999, x)) > 0) gx.append(buf, (size_t)nx);
    if (ny > 0 && (ny = vfs_fread(buf, 1, 3, y)) > 0) gy.append(buf, (size_t)ny);
  }
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  EXPECT_TRUE(gx == big);
  EXPECT_EQ(gy, "member c");
  vfs_fclose(x);
  vfs_fclose(y);
  EXPECT_EQ(ReadAll("pak/a.txt"), "member a");
}

}  // namespace

namespace {

// Patches a field of the named member's directory record only.
void PatchDirectory(std::string* zip, const std::string& name, size_t field, uint32_t v) {
  // Leaves the local header alone, unlike PatchMember, so the two records disagree. It can also
  // reach directory fields that a local header does not have, such as the offset at 42.
  for (size_t p = zip->find("PK\x01\x02"); p != std::string::npos; p = zip->find("PK\x01\x02", p + 4))
    if (zip->compare(p + 46, name.size(), name) == 0) PutU32(zip, p + field, v);
}
size_t LocalHeader(const std::string& zip, const std::string& name) {
  // Returns the position of the header itself, which is what a directory record stores, or npos
  // when no member has the name.
  for (size_t p = zip.find("PK\x03\x04"); p != std::string::npos; p = zip.find("PK\x03\x04", p + 4))
    if (zip.compare(p + 30, name.size(), name) == 0) return p;
  return std::string::npos;
}

TEST_F(VfsTest, AMemberIsServedOnlyFromItsOwnHeaderAndWithinItsSpan) {
  ASSERT_TRUE(WriteZip(td / "tmp.zip", {{"a.txt", "first member", Dos(2001, 1, 1), 0},
                                        {"b.txt", "second member", Dos(2001, 1, 1), 0},
                                        {"c.txt", "third", Dos(2001, 1, 1), 0},
                                        {"d.txt", "fourth", Dos(2001, 1, 1), 0}}));
  std::string zip = ReadDisk(td / "tmp.zip");
  fs::remove(td / "tmp.zip");
  const size_t a = LocalHeader(zip, "a.txt");
  ASSERT_NE(a, std::string::npos);
  // b's record points at a's header; c declares 40 bytes more than it holds,
  // which would run over d's header.
  PatchDirectory(&zip, "b.txt", 42, (uint32_t)a);
  // "third" has 5 bytes, and 5 + 40 = 45. Both sizes are set because a stored member whose two
  // sizes differ would be refused at the mount, and this test needs it to fail at the open.
  PatchDirectory(&zip, "c.txt", 20, 45);
  PatchDirectory(&zip, "c.txt", 24, 45);
  WriteFile(td / "Claims.BIN", zip);
  CaptureErrors cap;
  Mount();
  EXPECT_EQ(ReadAll("claims/a.txt"), "first member");
  // "<null>" means that the open itself failed, so no byte of the other member was handed out.
  EXPECT_EQ(ReadAll("claims/b.txt"), "<null>") << "not a's bytes";
  EXPECT_TRUE(cap.Has("names another member")) << cap.All();
  EXPECT_EQ(ReadAll("claims/c.txt"), "<null>") << "not across d's header";
  EXPECT_TRUE(cap.Has("runs into the next member")) << cap.All();
  EXPECT_EQ(ReadAll("claims/d.txt"), "fourth");
}

}  // namespace

namespace {

// What one whole gzread gives of a file, and whether zlib calls it an error.
std::string GzreadAll(const std::string& path, bool* error) {
  gzFile gz = gzopen(path.c_str(), "rb");
  std::string out;
  char buf[65536];
  int n, errnum = Z_OK;
  while ((n = gzread(gz, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  // Asked before gzclose, which frees the stream. A truncated file can end with a plain 0 from
  // gzread, so the error number is needed besides the last result.
  gzerror(gz, &errnum);
  *error = n < 0 || (errnum != Z_OK && errnum != Z_STREAM_END);
  gzclose(gz);
  return out;
}

// Compares many small reads with a single pass of zlib over the same file: the same bytes on a
// good file, and on a damaged one an error after nothing but correct bytes.
TEST_F(VfsTest, SmallReadsOfAGzipFileDeliverWhatZlibDoesAndFailWhereItFails) {
  const std::string data = Pattern(400000, 5);
  Mount();
  t_vfs_file* w = vfs_Tfopen("big.gz", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(vfs_fwrite(data.data(), 1, (int)data.size(), w), (int)data.size());
  ASSERT_EQ(vfs_fclose(w), 0);
  const std::string gz = ReadDisk(td / "big.gz");
  std::string flipped = gz;
  for (size_t i = gz.size() / 2; i < gz.size() / 2 + 16; i++) flipped[i] = (char)~flipped[i];
  std::string badcrc = gz;
  badcrc[gz.size() - 6] ^= 0x55;
  // The three damaged copies differ in where the fault shows: at a missing end, in the middle of
  // the data, or only in the checksum after the last byte.
  WriteFile(td / "cut.gz", gz.substr(0, gz.size() * 3 / 4));
  WriteFile(td / "flipped.gz", flipped);
  WriteFile(td / "badcrc.gz", badcrc);
  vfs_Close(0);
  Mount();
  for (const char* name : {"big.gz", "cut.gz", "flipped.gz", "badcrc.gz"}) {
    SCOPED_TRACE(name);
    bool zlib_error = false;
    const std::string want = GzreadAll(td / name, &zlib_error);
    CaptureErrors cap;
    t_vfs_file* f = vfs_Tfopen(name, "R", vfs_root);
    ASSERT_NE(f, nullptr);
    // Fields of a savegame's widths, as its reader asks for them.
    std::string got;
    // The nine widths add up to 257, so each round starts one byte further against any block of
    // 256, and fields come to lie across buffer borders. The largest, 153, fits into buf.
    const int widths[] = {4, 1, 32, 2, 40, 14, 153, 4, 7};
    int last = 0;
    for (int k = 0;; k++) {
      char buf[256];
      const int want_n = widths[k % 9];
      last = vfs_fread(buf, 1, want_n, f);
      if (last > 0) got.append(buf, (size_t)last);
      // On the good file 1556 rounds take 399892 bytes. Of the last 108, six fields use 93 and the
      // field of 153 gets only 15, so the loop ends with last at 15.
      if (last != want_n) break;
      // A position that ran ahead with the internal buffer would differ from the number of bytes
      // handed out here.
      ASSERT_EQ(vfs_ftell(f), (long)got.size());
    }
    vfs_fclose(f);
    if (zlib_error) {
      EXPECT_TRUE(cap.Has("vfs_fread(): corrupt data")) << cap.All();
      // The damaged stream may stop earlier than zlib does, but it may not deliver more, nor any
      // byte that differs.
      EXPECT_LE(got.size(), want.size());
      EXPECT_TRUE(want.compare(0, got.size(), got) == 0) << "the bytes before the damage";
      EXPECT_TRUE(got != data);
    } else {
      EXPECT_EQ(cap.All(), "");
      EXPECT_GE(last, 0) << "a clean end: the rest, then nothing";
      EXPECT_TRUE(got == data);
    }
  }
  // A seek from the current place counts from what the caller has read,
  // not from what was read ahead of it.
  t_vfs_file* f = vfs_Tfopen("big.gz", "R", vfs_root);
  ASSERT_NE(f, nullptr);
  char b[8];
  ASSERT_EQ(vfs_fread(b, 1, 8, f), 8);
  // 8 bytes read plus 1000 skipped gives 1008, which the position and the data after it must both
  // confirm.
  ASSERT_EQ(vfs_fseek(f, 1000, SEEK_CUR), 0);
  EXPECT_EQ(vfs_ftell(f), 1008);
  ASSERT_EQ(vfs_fread(b, 1, 8, f), 8);
  EXPECT_EQ(std::string(b, 8), data.substr(1008, 8));
  // Going back in a gzip file means decompressing again from the start, and bytes read ahead for
  // the old place must not be delivered.
  ASSERT_EQ(vfs_fseek(f, 5, SEEK_SET), 0);
  ASSERT_EQ(vfs_fread(b, 1, 8, f), 8);
  EXPECT_EQ(std::string(b, 8), data.substr(5, 8));
  vfs_fclose(f);
}

}  // namespace
