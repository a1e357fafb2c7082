// The queue's savegame section: what a save writes, what a load takes
// back, the fields of older files, and damaged sections that are refused
// while the running queue stays as it was.
#include <string>

#include "cut_fio.h"
#include "cut_fixture.h"
#include "ls.h"
#include "vfs.h"

namespace {

// One stored entry, field by field as the section holds it.
struct Stored {
  // Goes into the file as given, so a test can store an id the loader must refuse, such as -1 or a
  // duplicate.
  int32_t id = 0;
  uint8_t type = 0;
  int32_t target = -1;
  uint8_t flags = 0;
  uint8_t count = 0;
  int32_t participants[16] = {};
  int32_t seed = 0;
  // Not a field of the section. File() fills the whole 1024-byte block with it first, then
  // overwrites bytes 0 to 223 with real fields, so it shows only in bytes 224 to 1023.
  uint8_t block_tail = 0;  // what fills the block's bytes after 224
  uint8_t parameter = 0;
  uint8_t type_data[152] = {};
  GameTime start = {};
  int32_t master = -1;
};

class FioTest : public CutTest {
 protected:
  // Load() leaves ls_Version at the version of the file it read last, so it is put back before the
  // next test.
  void TearDown() override {
    ls_Version = LS_VERSION;
    CutTest::TearDown();
  }
  // Appends the value's bytes as they lie in memory. Fields are put one at a time so that no
  // struct padding gets into the section.
  template <typename T>
  static void Put(std::string& s, const T& v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // The section of a file of the given version.
  static std::string File(std::initializer_list<Stored> entries, uint32_t version = LS_VERSION, int32_t n = -1) {
    std::string s;
    // A count n of 0 or more is written even if it disagrees with the entries, which lets a test
    // announce more entries than follow. The default of -1 writes the true number.
    Put(s, n >= 0 ? n : static_cast<int32_t>(entries.size()));
    for (const Stored& e : entries) {
      Put(s, e.id);
      Put(s, e.type);
      Put(s, e.target);
      Put(s, e.flags);
      Put(s, e.count);
      // Block layout: 16 participants at 0, four zero bytes at 64, the seed at 68 and the type
      // data at 72, ending at 224.
      std::string block(1024, static_cast<char>(e.block_tail));
      memcpy(block.data(), e.participants, 64);
      memcpy(block.data() + 64, "\0\0\0\0", 4);
      memcpy(block.data() + 68, &e.seed, 4);
      memcpy(block.data() + 72, e.type_data, 152);
      s += block;
      Put(s, e.parameter);
      // The type data is stored a second time after the parameter. Both copies are equal here, so
      // these tests do not tell which one the loader takes.
      s.append(reinterpret_cast<const char*>(e.type_data), 152);
      // The two later fields sit at the end of an entry, so an entry takes 1188 bytes before
      // 0x1003F, 1202 with the start and 1206 with the master too.
      if (version >= 0x1003F) Put(s, e.start);
      if (version >= 0x10040) Put(s, e.master);
    }
    return s;
  }
  static std::string Save() {
    // Room for the count and 54 entries of 1206 bytes; a test that saves a fuller queue needs a
    // larger buffer.
    std::string buf(64 * 1024, '\0');
    t_vfs_file* f = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), "wbn");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(cut_SaveQueue(f), 1) << err_LastMessage();
    // Closing the memory file returns the number of bytes written, which cuts the buffer down to
    // the section itself.
    buf.resize(static_cast<size_t>(vfs_fclose(f)));
    return buf;
  }
  // Only stages the entries: a test must call cut_CommitQueue() before it looks at cut_Queue. The
  // version has to match the one given to File(), or the loader expects other fields than the
  // bytes hold.
  static int Load(std::string bytes, uint32_t version = LS_VERSION) {
    ls_Version = version;
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rbn");
    EXPECT_NE(f, nullptr);
    int ok = cut_LoadQueue(f);
    vfs_fclose(f);
    return ok;
  }
  // Target, seed and type data depend on the id, so mixed-up entries would show. The -1 between
  // two participants is a vacated place, which still counts towards the 3.
  static Stored Sample(int32_t id, int type) {
    Stored s;
    s.id = id;
    s.type = static_cast<uint8_t>(type);
    s.target = 4000 + id;
    s.flags = 0x93;
    s.count = 3;
    s.participants[0] = 1001;
    s.participants[1] = -1;
    s.participants[2] = 1003;
    for (int i = 3; i < 16; ++i) s.participants[i] = -1;
    s.seed = 0x01020304 + id;
    s.parameter = 9;
    for (int i = 0; i < 152; ++i) s.type_data[i] = static_cast<uint8_t>(i + id);
    s.start = {3, 14, 30, 5};
    s.master = 1003;
    return s;
  }
};

TEST_F(FioTest, TheQueueComesBackWithTheKeptFields) {
  CutsceneEntry a = Entry(CUT_PROZESS, {11, 12, 13}, 0x97, 321);
  a.master = 12;
  a.parameter = 4;
  a.seed = -77;
  for (int i = 0; i < 152; ++i) a.type_data[i] = static_cast<uint8_t>(3 * i + 1);
  GameTime start = {5, 9, 15, 30};
  memcpy(a.start, &start, sizeof a.start);
  // What this machine alone writes into an entry is not kept.
  a.run = 1;
  a.readied = 1;
  a.form = 77;
  a.reserved16 = 5;
  CutsceneEntry b = Entry(CUT_KAMPF, {21}, 0x02, -1);
  // The three allocations get the ids 40, 41 and 42. Freeing 41 leaves the entries in places 0 and
  // 2, with the counter at 43.
  cut_NextId = 40;
  Alloc(a);
  Alloc(Entry(CUT_DUELL, {1}));
  Alloc(b);
  cut_FreeCutscene(41);  // a gap: the load packs the entries together
  std::string file = Save();
  EXPECT_EQ(file.size(), 4u + 2 * (4 + 1 + 4 + 1 + 1 + 1024 + 1 + 152 + 14 + 4));
  int32_t n;
  memcpy(&n, file.data(), 4);
  EXPECT_EQ(n, 2);

  // Copied from the queue rather than from a and b, because the allocation has given these their
  // ids.
  CutsceneEntry before[2] = {cut_Queue[0], cut_Queue[2]};
  // Empties the queue, so that whatever is found after the commit can only come from the file.
  ASSERT_EQ(cut_InitTypes(), 1);
  ASSERT_EQ(Load(file), 1) << err_LastMessage();
  EXPECT_EQ(cut_FindCutscene(40), nullptr) << "nothing changes before the commit";
  // Set below the loaded ids on purpose: the commit must raise it to one past the highest, 42 + 1
  // = 43.
  cut_NextId = 3;
  cut_CommitQueue();
  for (int i = 0; i < 2; ++i) {
    CutsceneEntry expect = before[i];
    expect.run = expect.readied = expect.form = expect.reserved16 = 0;
    expect.reserved49 = 0;
    // Compares whole entries, so a field newly added to CutsceneEntry fails here until it is
    // either saved or cleared in the expectation above.
    EXPECT_EQ(memcmp(&cut_Queue[i], &expect, sizeof expect), 0) << i;
  }
  EXPECT_EQ(cut_Queue[0].seed, -77);
  EXPECT_EQ(cut_Queue[2].id, -1);
  EXPECT_EQ(cut_NextId, 43) << "new cutscenes do not take a loaded id";
}

TEST_F(FioTest, TheBlockBeyondTheTypeDataCarriesNothing) {
  Stored s = Sample(7, CUT_DUELL);
  Stored noisy = s;
  noisy.block_tail = 0xEE;
  ASSERT_EQ(Load(File({s})), 1);
  cut_CommitQueue();
  CutsceneEntry clean = cut_Queue[0];
  ASSERT_EQ(Load(File({noisy})), 1);
  cut_CommitQueue();
  // The two files differ only in block bytes 224 to 1023, so any difference between the entries
  // would come from there.
  EXPECT_EQ(memcmp(&clean, &cut_Queue[0], sizeof clean), 0);
  EXPECT_EQ(clean.id, 7);
  EXPECT_EQ(clean.type, CUT_DUELL);
  EXPECT_EQ(clean.target, 4007);
  EXPECT_EQ(clean.flags, 0x93);
  EXPECT_EQ(clean.count, 3);
  EXPECT_EQ(clean.participants[1], -1);
  EXPECT_EQ(clean.participants[2], 1003);
  EXPECT_EQ(clean.seed, 0x01020304 + 7);
  EXPECT_EQ(clean.parameter, 9);
  EXPECT_EQ(clean.type_data[151], static_cast<uint8_t>(151 + 7));
  EXPECT_EQ(clean.master, 1003);
  GameTime t;
  memcpy(&t, clean.start, sizeof t);
  // The unary plus hands the macro a promoted copy instead of a reference to the field.
  EXPECT_EQ(+t.round, 3);
  EXPECT_EQ(+t.hour, 14);
  EXPECT_EQ(+t.minute, 30);
}

TEST_F(FioTest, OlderFilesGetStartsAMinuteApartAndNoMaster) {
  // Two minutes before the full hour, so the made-up starts also test the carry: the first entry
  // gets 10:59, the second 11:00.
  gm_Now = {4, 10, 58, 0};
  struct Case {
    uint32_t version;
    bool has_start, has_master;
  } cases[] = {{0x1003E, false, false}, {0x1003F, true, false}, {0x10040, true, true}};
  for (const Case& c : cases) {
    // Each round loads the same two ids again, which works because a commit replaces the queue
    // instead of adding to it.
    ASSERT_EQ(Load(File({Sample(1, CUT_TOD), Sample(2, CUT_GEBURT)}, c.version), c.version), 1) << std::hex << c.version;
    cut_CommitQueue();
    GameTime t0, t1;
    memcpy(&t0, cut_Queue[0].start, sizeof t0);
    memcpy(&t1, cut_Queue[1].start, sizeof t1);
    if (c.has_start) {
      EXPECT_EQ(+t0.hour, 14);
      EXPECT_EQ(+t0.minute, 30);
    } else {
      EXPECT_EQ(+t0.round, 4);
      EXPECT_EQ(+t0.hour, 10);
      EXPECT_EQ(+t0.minute, 59);
      EXPECT_EQ(+t1.hour, 11) << "the second entry two minutes after the loaded time";
      EXPECT_EQ(+t1.minute, 0);
    }
    EXPECT_EQ(cut_Queue[1].master, c.has_master ? 1003 : -1) << std::hex << c.version;
    EXPECT_EQ(cut_Queue[1].type, CUT_GEBURT);
  }
}

TEST_F(FioTest, DamagedSectionsAreRefusedAndTheQueueStays) {
  // Each differs from a good entry in one value: an unknown type, one participant more than the 16
  // places, and the id that marks a free queue place.
  Stored bad_type = Sample(2, 12), many = Sample(2, CUT_SITZUNG), free_id = Sample(-1, CUT_SITZUNG);
  many.count = 17;
  std::string full = File({Sample(1, CUT_TOD)});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cutscene entries 97 outside 0..96", File({}, LS_VERSION, 97)},
      {"cutscene entries -1 outside 0..96", File({})},
      {"type 12", File({Sample(1, CUT_TOD), bad_type})},
      {"17 participants", File({many})},
      {"id -1", File({free_id})},
      {"id 1 twice", File({Sample(1, CUT_TOD), Sample(1, CUT_TOD)})},
      {"ends early", full.substr(0, full.size() - 1)},
      {"ends early", File({Sample(1, CUT_TOD)}, LS_VERSION, 2)},
  };
  // A count of -1 cannot be asked of the helper; it is patched in.
  int32_t minus_one = -1;
  memcpy(cases[1].bytes.data(), &minus_one, 4);

  // A good load staged before must not be committed by a later bad one.
  ASSERT_EQ(Load(File({Sample(50, CUT_SALON)})), 1);
  // Gives the queue an entry to lose; with an empty queue the comparison below could not notice a
  // refused load that cleared it.
  CutsceneEntry* running = Alloc(Entry(CUT_HOCHZEIT, {1, 2}));
  ASSERT_NE(running, nullptr);
  CutsceneEntry queue_before[CUT_QUEUE];
  memcpy(queue_before, cut_Queue, sizeof cut_Queue);
  for (const Case& c : cases) {
    // Clears the previous case's message, so that the text found below must come from this load.
    err_Message("");
    EXPECT_EQ(Load(c.bytes), 0) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), c.what), nullptr) << c.what << ": " << err_LastMessage();
    EXPECT_NE(strstr(err_LastMessage(), "cut_LoadQueue()"), nullptr) << err_LastMessage();
    // Committing after a refused load must do nothing. In the first case this also shows that the
    // entry staged with id 50 was dropped.
    cut_CommitQueue();
    EXPECT_EQ(memcmp(queue_before, cut_Queue, sizeof cut_Queue), 0) << c.what;
  }
}

}  // namespace
