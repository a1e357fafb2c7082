/*
 * Checks the allocator's bookkeeping from the caller's side: blocks are requested with a text tag,
 * then the group figures, the totals, the error log or the written report are compared with sums
 * worked out by hand. The part of a tag up to its first colon selects the group that is charged.
 * Each test starts on an open allocator with an empty log folder, so the expected numbers count
 * only its own blocks. Tests that close the allocator open it again before they end or go on,
 * because the fixture's teardown closes it once more.
 */
#include <cstring>
#include <vector>

#include "mem_fixture.h"

namespace {

using MemTest = MemFixture;

TEST_F(MemTest, GroupsCountCurrentAndPeak) {
  void* a = m_alloc_debug(100, "ch:Create:Character");
  void* b = m_alloc_debug(50, "ch:GetNewPath");
  void* c = m_alloc_debug(7, "plain");
  void* d = m_alloc_debug(9, nullptr);
  ASSERT_TRUE(a && b && c && d);
  for (int i = 0; i < 100; i++) ASSERT_EQ(((unsigned char*)a)[i], 0);  // zero-filled
  m_Stats ch = Group("ch:");
  EXPECT_EQ(ch.cur_bytes, 150);
  EXPECT_EQ(ch.cur_blocks, 2);
  EXPECT_EQ(ch.calls, 2);
  // A tag without a colon and a null tag are both charged to _main_: 7 + 9 = 16 bytes in 2 blocks.
  m_Stats mn = Group("_main_:");
  EXPECT_EQ(mn.cur_bytes, 16);
  EXPECT_EQ(mn.cur_blocks, 2);
  m_free(a);
  // Freeing lowers only the current figures (150 - 100 = 50); the peaks keep their highest value.
  ch = Group("ch:");
  EXPECT_EQ(ch.cur_bytes, 50);
  EXPECT_EQ(ch.cur_blocks, 1);
  EXPECT_EQ(ch.peak_bytes, 150);
  EXPECT_EQ(ch.peak_blocks, 2);
  m_Stats tot;
  m_GetTotals(&tot);
  EXPECT_EQ(tot.cur_bytes, 66);
  EXPECT_EQ(tot.peak_bytes, 166);
  m_free(b);
  m_free(c);
  m_free(d);
  m_GetTotals(&tot);
  EXPECT_EQ(tot.cur_blocks, 0);
}

TEST_F(MemTest, ZeroSizeAndUnknownPointers) {
  EXPECT_EQ(m_alloc_debug(0, "ch:x"), nullptr);
  EXPECT_EQ(m_GetGroupStats("ch:", nullptr), 0);  // nothing counted, no group made
  int local = 0;
  m_free(&local);  // not ours: ignored
  m_free(nullptr);
  EXPECT_EQ(m_IsValidPointer(nullptr), 1);
  EXPECT_EQ(m_IsValidPointer(&local), 0);
  void* p = m_alloc_debug(8, "x:y");
  EXPECT_EQ(m_IsValidPointer(p), 1);
  m_free(p);
  EXPECT_EQ(m_IsValidPointer(p), 0);
  m_free(p);  // double free is ignored
}

TEST_F(MemTest, TooLongGroupIsReportedEachTime) {
  // 15 characters before the colon: 16 with it.
  const char* tag = "abcdefghijklmno:Thing";
  void* a = m_alloc_debug(4, tag);
  void* b = m_alloc_debug(4, tag);
  // This copy also serves as the baseline below: an unchanged log size proves that the shorter tag
  // added no message.
  std::string log = ErrorLog();
  std::string msg = "m_alloc_debug: GroupInformation too long: abcdefghijklmno:Thing";
  size_t first = log.find(msg);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find(msg, first + 1), std::string::npos);
  // 14 characters before the colon are fine.
  void* c = m_alloc_debug(4, "abcdefghijklmn:Thing");
  EXPECT_EQ(ErrorLog().size(), log.size());
  EXPECT_EQ(Group("abcdefghijklmn:").cur_blocks, 1);
  m_free(a);
  m_free(b);
  m_free(c);
}

TEST_F(MemTest, FullTableHandsOutUntrackedBlocks) {
  // The fixture has already opened a large table, which must be closed before one with 3 entries
  // can take its place.
  m_Close();
  Open(3);
  void* p[3];
  for (auto& x : p) x = m_alloc_debug(4, "t:x");
  void* extra = m_alloc_debug(4, "t:x");
  ASSERT_NE(extra, nullptr);
  memset(extra, 1, 4);  // valid memory
  EXPECT_EQ(m_IsValidPointer(extra), 0);
  EXPECT_EQ(Group("t:").cur_blocks, 3);
  free(extra);  // untracked: the allocator never frees it
  m_free(p[1]);
  void* again = m_alloc_debug(4, "t:x");  // takes the freed entry
  EXPECT_EQ(m_IsValidPointer(again), 1);
  for (void* x : {p[0], again, p[2]}) m_free(x);
}

TEST_F(MemTest, CloseListsAndFreesBlocksStillHeld) {
  m_alloc_debug(10, "vfs:AddFile(sorted, first)");
  m_alloc_debug(20, "ch:Create:Character");
  m_Close();
  // The error handler is still open here; only the allocator was closed, and its list of leftovers
  // is already in the log.
  std::string log = ErrorLog();
  EXPECT_NE(log.find("[*] Memory-Shutdown-Anomaly: [*]\nUsed 2 blocks in 30 bytes.\n\n2 block(s) left in 30 bytes."),
            std::string::npos);
  EXPECT_NE(log.find("-> Pointer not freed:vfs:AddFile(sorted, first)"), std::string::npos);
  EXPECT_NE(log.find("-> Pointer not freed:ch:Create:Character"), std::string::npos);
  EXPECT_EQ(m_alloc_debug(4, "x:y"), nullptr);  // closed: nothing handed out
  // Reopening starts the counters afresh: the earlier peak of 30 bytes is gone.
  Open();
  m_Stats t;
  m_GetTotals(&t);
  EXPECT_EQ(t.peak_bytes, 0);
}

TEST_F(MemTest, CleanCloseReportsNothing) {
  m_free(m_alloc_debug(10, "a:b"));
  m_Close();
  EXPECT_EQ(ErrorLog().find("Anomaly"), std::string::npos);
  Open();
}

TEST_F(MemTest, ReportListsGroups) {
  void* a = m_alloc_debug(2048, "ch:Create:Character");
  m_free(m_alloc_debug(1024, "vfs:x"));
  void* bang = m_alloc_debug(16, "!tmp:x");
  m_free(m_alloc_debug(16, "!gone:x"));
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  m_WriteReport(f, nullptr);
  // The stream sets buf and len when it is flushed or closed, so both are read only afterwards;
  // the buffer then belongs to the caller.
  fclose(f);
  std::string r(buf, len);
  free(buf);
  // The two maxima come from different moments: 2048 + 1024 = 3072 bytes with 2 blocks held, later
  // 3 blocks with only 2048 + 16 + 16 = 2080 bytes.
  EXPECT_NE(r.find("[*] Memory-Subsystem-Information: [*]\n--> max_used 3 blocks in 3072 bytes (3k). 2 block(s) left in 2064 (2k) bytes."),
            std::string::npos);
  EXPECT_NE(r.find("[ch] -> w/ 2048/2048 (2k/2k) bytes in 1/1 block(s) (called 1 times)."), std::string::npos);
  // This group holds nothing any more, so its single figures are peaks, while ch above shows
  // pairs.
  EXPECT_NE(r.find("[vfs] w/ 1024 (1k) bytes in 1 block(s) (called 1 times)."), std::string::npos);
  EXPECT_NE(r.find("[!tmp]"), std::string::npos);     // "!" group holding blocks
  EXPECT_EQ(r.find("[!gone]"), std::string::npos);    // "!" group that holds none
  f = open_memstream(&buf, &len);
  // The filter is the group name without its colon; the chosen group is then listed tag by tag.
  m_WriteReport(f, "ch");
  fclose(f);
  r.assign(buf, len);
  free(buf);
  EXPECT_NE(r.find("{ch:Create:Character} w/ 2048 bytes (2k)."), std::string::npos);
  EXPECT_EQ(r.find("[vfs]"), std::string::npos);
  m_free(a);
  m_free(bang);
}

TEST_F(MemTest, StartupGuards) {
  EXPECT_EQ(tr_startup(0), -1);
  ASSERT_EQ(tr_startup(128), 0);
  EXPECT_EQ(tr_startup(128), -2);
  // Still one table's worth, 128 * 132 = 16896 bytes: the refused second start allocated nothing
  // that stayed.
  EXPECT_EQ(Group("_main_:").cur_bytes, 128 * 132);
  tr_shutdown();
  EXPECT_EQ(Group("_main_:").cur_bytes, 0);
}

}  // namespace
