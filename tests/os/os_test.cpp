/*
 * Runs the os_ functions against real files, child processes, threads and a loadable library, then
 * checks return values, output buffers and what is left on disk. Each file test writes its input
 * under its own TempDir, calls the function with awkward spellings or sizes, and reads the result
 * back. The process tests fork, so the order of pipe reads, writes and waitpid calls decides what
 * they prove. The thread test shares one counter guarded by an os_Lock.
 */
#include "os.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// One lookup: section, key and def go to os_GetProfileString, and expected is what the buffer must
// hold afterwards.
struct ProfileCase {
  const char* section;
  const char* key;
  const char* def;
  const char* expected;
};

TEST(Profile, ReadsValuesAndDefaults) {
  TempDir t;
  // The input mixes CRLF endings, spaces around the equals sign, a quoted value, an empty value
  // and a value that is not a number, each used by a check below.
  WriteFile(t / "game.ini",
            "; comment\r\n[General]\r\nBildmodus = DIRECTWINDOW\r\nGfxPath=\"C:\\data\\gfx\"\r\n"
            "Empty=\r\n[Gfx]\r\ncur_res=2\r\nTextureDivider=  x3\r\n");
  const ProfileCase cases[] = {
      {"General", "Bildmodus", "FULLSCREEN", "DIRECTWINDOW"},
      {"general", "BILDMODUS", "FULLSCREEN", "DIRECTWINDOW"},  // names ignore case
      {"General", "GfxPath", "", "C:\\data\\gfx"},            // quotes removed
      {"General", "Empty", "dflt", ""},                       // present but empty
      {"General", "Missing", "dflt", "dflt"},
      {"Sound", "msx", "1", "1"},                             // missing section
      {"Gfx", "cur_res", "0", "2"},
  };
  for (const ProfileCase& c : cases) {
    char out[64];
    os_GetProfileString(c.section, c.key, c.def, out, sizeof(out), (t / "game.ini").c_str());
    EXPECT_STREQ(out, c.expected) << c.section << "/" << c.key;
  }
  char out[64];
  // The return value counts the characters copied without the terminator, so the default "x" gives
  // 1.
  EXPECT_EQ(os_GetProfileString("General", "Bildmodus", "x", out, sizeof(out),
                                (t / "nofile.ini").c_str()), 1u);
  EXPECT_STREQ(out, "x");
  // Bounded copy: a value longer than the buffer is cut and terminated.
  char small[5];
  // Five bytes hold four characters and the terminator. The result is 4, the length copied, not
  // the 12 of the full "DIRECTWINDOW".
  EXPECT_EQ(os_GetProfileString("General", "Bildmodus", "", small, sizeof(small),
                                (t / "game.ini").c_str()), 4u);
  EXPECT_STREQ(small, "DIRE");

  EXPECT_EQ(os_GetProfileInt("Gfx", "cur_res", 0, (t / "game.ini").c_str()), 2);
  // The key exists, but "x3" does not start with a digit, so the caller's default 7 comes back.
  EXPECT_EQ(os_GetProfileInt("Gfx", "TextureDivider", 7, (t / "game.ini").c_str()), 7);
  EXPECT_EQ(os_GetProfileInt("Gfx", "nothing", -3, (t / "game.ini").c_str()), -3);
  EXPECT_EQ(os_GetProfileInt("Gfx", "cur_res", 9, (t / "none.ini").c_str()), 9);
}

TEST(Profile, WriteKeepsOtherLines) {
  TempDir t;
  std::string f = t / "game.ini";
  WriteFile(f, "; keep me\r\n[General]\r\nA=1\r\n; inner\r\nB=2\r\n\r\n[Sound]\r\nmsx=1\r\n");
  // The key is found regardless of case, but the line takes the caller's spelling: "B=2" becomes
  // "b=3".
  ASSERT_EQ(os_WriteProfileString("general", "b", "3", f.c_str()), 1);     // replace
  ASSERT_EQ(os_WriteProfileString("General", "C", "4", f.c_str()), 1);     // add key
  ASSERT_EQ(os_WriteProfileString("Network", "Port", "7531", f.c_str()), 1);  // add section
  ASSERT_EQ(os_WriteProfileString("Sound", "msx", nullptr, f.c_str()), 1);    // delete key
  std::string s = ReadFile(f);
  EXPECT_NE(s.find("; keep me"), std::string::npos);
  EXPECT_NE(s.find("; inner"), std::string::npos);
  EXPECT_EQ(s.find("B=2"), std::string::npos);
  EXPECT_NE(s.find("b=3"), std::string::npos);
  // If "C=4" were missing, find would give npos, the largest value, and this check would fail too.
  EXPECT_LT(s.find("C=4"), s.find("[Sound]"));  // new key stays in its section
  EXPECT_EQ(s.find("msx"), std::string::npos);
  EXPECT_EQ(os_GetProfileInt("Network", "Port", 0, f.c_str()), 7531);
  EXPECT_EQ(os_GetProfileInt("General", "A", 0, f.c_str()), 1);
  // A write creates a missing file.
  std::string g = t / "new.ini";
  ASSERT_EQ(os_WriteProfileString("Game", "speed", "2", g.c_str()), 1);
  EXPECT_EQ(os_GetProfileInt("Game", "speed", 0, g.c_str()), 2);
  // A file that cannot be written is a failure, not a silent success.
  EXPECT_EQ(os_WriteProfileString("Game", "speed", "2", (t / "no/such/dir/x.ini").c_str()), 0);
}

// Two games that write one settings file at the same time may each miss
// the other's last key, but the file stays whole: its paths are never lost.
TEST(Profile, TwoProcessesWritingAtOnceLeaveAWholeFile) {
  TempDir t;
  std::string f = t / "game.ini";
  // Neither child writes GamePath or cur_res, so a change in either can only come from a damaged
  // file.
  WriteFile(f, "[General]\r\nGamePath=/data/\r\n[Gfx]\r\ncur_res=0\r\n");
  pid_t kids[2];
  for (int k = 0; k < 2; k++) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      for (int i = 0; i < 300; i++)
        os_WriteProfileString("Game", ("k" + std::to_string(k)).c_str(), std::to_string(i).c_str(), f.c_str());
      // _exit ends the child here, without running the destructor of t or carrying on with the
      // parent's part of the test.
      _exit(0);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
  }
  char out[64];
  EXPECT_EQ(os_GetProfileString("General", "GamePath", "", out, sizeof(out), f.c_str()), 6u) << ReadFile(f);
  EXPECT_EQ(os_GetProfileInt("Gfx", "cur_res", -1, f.c_str()), 0) << ReadFile(f);
}

// A zero byte inside a line is part of the line: a write elsewhere in the
// file keeps the rest of that line.
TEST(Profile, WriteKeepsLinesWithZeroBytes) {
  TempDir t;
  std::string f = t / "game.ini";
  static const char kFile[] = "[General]\r\nGamePath=/d\0\0ata/\r\nStadt=Augsburg\r\n[Gfx]\0x\r\ncur_res=2\r\n";
  // The explicit length keeps the inner zero bytes, and the minus 1 drops only the literal's own
  // terminator.
  const std::string before(kFile, sizeof kFile - 1);
  WriteFile(f, before);
  ASSERT_EQ(os_WriteProfileString("Network", "Host", "10.1.2.3", f.c_str()), 1);
  std::string s = ReadFile(f);
  // The new section has to go after the old content, so the first before.size() bytes must be
  // unchanged.
  EXPECT_EQ(s.substr(0, before.size()), before);
  char out[64];
  // The 8 counts both zero bytes: 2 for "/d", 2 zeros, 4 for "ata/". The next check compares by
  // length because a C string comparison would stop after "/d".
  EXPECT_EQ(os_GetProfileString("General", "GamePath", "", out, sizeof(out), f.c_str()), 8u);
  EXPECT_EQ(std::string(out, 8), std::string("/d\0\0ata/", 8));
  EXPECT_EQ(os_GetProfileInt("Gfx", "cur_res", 0, f.c_str()), 2);
}

TEST(Path, ResolvesCaseAndBackslashes) {
  TempDir t;
  WriteFile(t / "gamedata/saves/quicksave.sav", "x");
  char out[1024];
  std::string want = t / "gamedata/saves/quicksave.sav";
  ASSERT_EQ(os_ResolvePath((t.path + "\\Gamedata\\Saves\\Quicksave.SAV").c_str(), out, sizeof(out)), 1);
  EXPECT_EQ(std::string(out), want);
  // Cached answer stays right after the file is renamed on disk.
  ASSERT_EQ(os_ResolvePath((t / "GAMEDATA/SAVES/QUICKSAVE.SAV").c_str(), out, sizeof(out)), 1);
  std::filesystem::rename(want, t / "gamedata/saves/QuickSave.sav");
  ASSERT_EQ(os_ResolvePath((t / "GAMEDATA/SAVES/QUICKSAVE.SAV").c_str(), out, sizeof(out)), 1);
  EXPECT_EQ(std::string(out), t / "gamedata/saves/QuickSave.sav");
  // Missing tail: existing prefix resolved, the rest as given.
  EXPECT_EQ(os_ResolvePath((t / "GameData/NewDir/File.txt").c_str(), out, sizeof(out)), 0);
  EXPECT_EQ(std::string(out), t / "gamedata/NewDir/File.txt");
  // Too small an output buffer fails cleanly.
  char tiny[4];
  EXPECT_EQ(os_ResolvePath(want.c_str(), tiny, sizeof(tiny)), 0);
  EXPECT_STREQ(tiny, "");
  FILE* f = os_fopen((t / "GAMEDATA\\saves\\quicksave.SAV").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

TEST(Dir, ListsWithPatternsAndTimes) {
  TempDir t;
  WriteFile(t / "b.txt", "12");
  WriteFile(t / "A.TXT", "1");
  WriteFile(t / "c.bin", "");
  std::filesystem::create_directories(t / "sub");
  struct Seen { std::vector<std::string> names; std::vector<int> dirs; int64_t t0 = 0; };
  Seen s;
  // A lambda without captures converts to a plain function pointer, so the results travel through
  // the void pointer. Returning 1 lets the listing go on to the next item.
  auto cb = [](const os_DirItem* it, void* u) {
    Seen* s = (Seen*)u;
    s->names.push_back(it->name);
    s->dirs.push_back(it->is_dir);
    s->t0 = it->mtime;
    return 1;
  };
  EXPECT_EQ(os_ListDir(t.path.c_str(), "*", cb, &s), 4);
  EXPECT_EQ(s.names, (std::vector<std::string>{"A.TXT", "b.txt", "c.bin", "sub"}));
  EXPECT_EQ(s.dirs, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_GT(s.t0, 1500000000);
  s = Seen{};
  // Patterns ignore case, so "*.txt" finds both "A.TXT" and "b.txt".
  EXPECT_EQ(os_ListDir(t.path.c_str(), "*.txt", cb, &s), 2);
  EXPECT_EQ(os_ListDir((t / "missing").c_str(), "*", cb, &s), -1);

  struct M { const char* pat; const char* name; int match; };
  // A question mark needs exactly one character, so "*.BIN?" accepts "a.bin5" but not "a.bin". An
  // empty pattern matches any name, as "q" shows.
  const M cases[] = {{"*", "x", 1}, {"*.BIN?", "a.bin5", 1}, {"*.BIN?", "a.bin", 0},
                     {"a*b*c", "aXbYc", 1}, {"a*b*c", "aXbY", 0}, {"?", "", 0}, {"", "q", 1}};
  for (const M& c : cases) EXPECT_EQ(os_MatchPattern(c.pat, c.name), c.match) << c.pat << " " << c.name;
}

TEST(Dir, ListingIsAlphabeticalWithoutRegardToCase) {
  TempDir t;
  // Byte order would put every upper-case name before every lower-case one
  // ("X.BIN2" before the folder "x", "B" before "a").
  for (const char* f : {"X.BIN2", "b", "A", "aa", "Ab", "x_1", "B"}) WriteFile(t / f, "");
  std::filesystem::create_directories(t / "x");
  std::vector<std::string> names;
  auto cb = [](const os_DirItem* it, void* u) {
    ((std::vector<std::string>*)u)->push_back(it->name);
    return 1;
  };
  EXPECT_EQ(os_ListDir(t.path.c_str(), "*", cb, &names), 8);
  // Names equal but for case keep a fixed order among themselves.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "aa", "Ab", "B", "b", "x", "X.BIN2", "x_1"}));
}

TEST(Dir, MakeDirsCreatesEveryLevel) {
  TempDir t;
  ASSERT_EQ(os_MakeDirs((t.path + "\\a\\B\\c").c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/B/c"));
  // Only "d" is new; "A/b/C" must reuse "a/B/c" rather than create a second tree.
  ASSERT_EQ(os_MakeDirs((t / "A/b/C/d").c_str()), 1);  // existing levels matched by case
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/B/c/d"));
  WriteFile(t / "file", "x");
  // A regular file in the middle of the path makes the call fail.
  EXPECT_EQ(os_MakeDirs((t / "file/sub").c_str()), 0);
}

TEST(Process, SecondInstanceIsRefused) {
  // The process id keeps test runs going on at the same time from competing for one lock name.
  std::string name = "orvek_test_lock_" + std::to_string(getpid());
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The result is sent as a digit, '1' for acquired. The child then blocks in read, which keeps
    // it alive and holding the lock while the parent tries.
    char c = (char)('0' + os_AcquireInstanceLock(name.c_str()));
    if (write(to_parent[1], &c, 1) != 1) _exit(2);
    if (read(to_child[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_EQ(os_AcquireInstanceLock(name.c_str()), 0);
  c = 'x';
  ASSERT_EQ(write(to_child[1], &c, 1), 1);
  int st;
  // The child never releases the lock itself, so the parent's success after this wait shows that
  // process exit frees it.
  waitpid(pid, &st, 0);
  EXPECT_EQ(os_AcquireInstanceLock(name.c_str()), 1);
  os_ReleaseInstanceLock();
}

TEST(Threads, LockIsReentrantAndThreadsJoin) {
  os_Lock* l = os_LockCreate();
  os_LockEnter(l);
  os_LockEnter(l);  // the same thread enters again without blocking
  os_LockLeave(l);
  os_LockLeave(l);
  struct Ctx { os_Lock* l; int n; } ctx{l, 0};
  // The counter is a plain int, so the total reaches 2 x 10000 reliably only if the lock keeps the
  // threads apart.
  auto fn = [](void* u) {
    Ctx* c = (Ctx*)u;
    for (int i = 0; i < 10000; i++) {
      os_LockEnter(c->l);
      c->n++;
      os_LockLeave(c->l);
    }
  };
  os_Thread* a = os_ThreadStart(fn, &ctx);
  os_Thread* b = os_ThreadStart(fn, &ctx);
  ASSERT_TRUE(a && b);
  // Both joins must come before ctx.n is read and the lock destroyed, since the threads use both.
  os_ThreadJoin(a);
  os_ThreadJoin(b);
  EXPECT_EQ(ctx.n, 20000);
  os_LockDestroy(l);
}

TEST(Time, ClocksAdvance) {
  uint32_t t0 = os_TimeMs();
  uint64_t c0 = os_PerfCounter();
  os_Sleep(20);
  // Unsigned subtraction survives a wrap: from 0xFFFFFFF0 to 4 is still 20. The bound of 15 leaves
  // slack for coarse clocks.
  EXPECT_GE(os_TimeMs() - t0, 15u);
  // Multiplying before dividing matters, as 20 ms of ticks divided by the frequency alone would
  // round to 0.
  EXPECT_GE((os_PerfCounter() - c0) * 1000 / os_PerfFrequency(), 15u);
  os_LocalTime lt;
  os_ToLocalTime(0, &lt);
  // Time 0 is the start of 1970 in UTC, which is still 1969 in zones west of it.
  EXPECT_TRUE(lt.year == 1970 || lt.year == 1969);
}

TEST(Library, MissingLibraryReportsError) {
  EXPECT_EQ(os_LoadLibrary("Server\\NoSuchServer.dll"), nullptr);
  EXPECT_STRNE(os_LibraryError(), "");
  EXPECT_EQ(os_LoadLibrary(nullptr), nullptr);
}

}  // namespace

namespace {
TEST(Library, LoadsBesideProgramWithPlatformSuffix) {
  void* lib = os_LoadLibrary("Server\\TestServer.dll");
  ASSERT_NE(lib, nullptr) << os_LibraryError();
  // The cast must match the export's real signature, since the lookup returns an untyped address.
  typedef int (*InitFn)(const void*);
  InitFn init = (InitFn)os_GetProcAddress(lib, "Init");
  ASSERT_NE(init, nullptr);
  int dummy = 0;
  EXPECT_EQ(init(&dummy), 42);
  EXPECT_EQ(os_GetProcAddress(lib, "NoSuchExport"), nullptr);
  // After this call init points into an unloaded library and must not be used.
  os_FreeLibrary(lib);
}
}  // namespace
