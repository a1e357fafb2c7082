#include <set>
#include <vector>

#include "mem_fixture.h"

namespace {

using PoolTest = MemFixture;

TEST_F(PoolTest, StrideRoundsSizes) {
  // Sizes that round to the same stride share a node.
  EXPECT_EQ(pool_Stride(10), pool_Stride(12));
  EXPECT_EQ(pool_Stride(13), pool_Stride(16));
  EXPECT_LT(pool_Stride(16), pool_Stride(17));
  EXPECT_EQ(pool_Stride(1) % 8, 0);
  tp_m_pool pool = nullptr;
  void* a = pool_alloc(&pool, 10, 4);
  void* b = pool_alloc(&pool, 12, 4);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pool->next, nullptr);  // one node
  void* c = pool_alloc(&pool, 40, 4);
  ASSERT_NE(pool->next, nullptr);  // other stride: a new node in front
  EXPECT_EQ(pool->stride, pool_Stride(40));
  pool_FreeAll(&pool);
  EXPECT_EQ(pool, nullptr);
  (void)c;
  m_Stats t;
  m_GetTotals(&t);
  EXPECT_EQ(t.cur_blocks, 0);
}

TEST_F(PoolTest, RecordsAreZeroedAndNodesFreedWhenEmpty) {
  tp_m_pool pool = nullptr;
  std::vector<int*> recs;
  for (int i = 0; i < 6; i++) {
    int* r = (int*)pool_alloc(&pool, 16, 4);
    ASSERT_NE(r, nullptr);
    for (int k = 0; k < 4; k++) EXPECT_EQ(r[k], 0);
    r[0] = i + 1;
    recs.push_back(r);
  }
  // 6 records of 4 per node: two nodes, the newest first.
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(pool->next, nullptr);
  EXPECT_EQ(pool->used, 2);
  EXPECT_EQ(Group("m:").cur_blocks, 2);
  tp_m_pool_node* older = pool->next;
  // Freeing the last record of the first node removes it; the head moves on.
  pool_free(&pool, recs[4]);
  pool_free(&pool, recs[4]);  // already free: ignored
  pool_free(&pool, recs[5]);
  EXPECT_EQ(pool, older);
  EXPECT_EQ(Group("m:").cur_blocks, 1);
  int stray = 0;
  pool_free(&pool, &stray);  // not from this pool: ignored
  pool_free(&pool, (char*)recs[0] + 4);  // inside a block but not a record start
  EXPECT_EQ(pool->used, 4);
  // A freed block is handed out again zero-filled.
  pool_free(&pool, recs[1]);
  int* again = (int*)pool_alloc(&pool, 16, 4);
  EXPECT_EQ(again, recs[1]);
  EXPECT_EQ(again[0], 0);
  pool_FreeAll(&pool);
}

TEST_F(PoolTest, IterationVisitsEveryUsedRecord) {
  tp_m_pool pool = nullptr;
  std::vector<int*> recs;
  for (int i = 0; i < 7; i++) {
    int* r = (int*)pool_alloc(&pool, 8, 3);
    *r = i;
    recs.push_back(r);
  }
  pool_free(&pool, recs[1]);
  pool_free(&pool, recs[6]);  // the newest node empties and goes away
  std::vector<int> seen;
  tp_m_pool_iter it;
  for (int* r = (int*)pool_First(pool, &it); r; r = (int*)pool_Next(&it)) seen.push_back(*r);
  // Newest node first ({3,4,5}), then the oldest ({0,2}).
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 0, 2}));
  EXPECT_EQ(pool_First(nullptr, &it), nullptr);
  pool_FreeAll(&pool);
}

TEST_F(PoolTest, ResetKeepsNodes) {
  tp_m_pool pool = nullptr;
  for (int i = 0; i < 5; i++) pool_alloc(&pool, 8, 3);
  tp_m_pool_node* head = pool;
  EXPECT_EQ(pool_Reset(&pool), 5);
  EXPECT_EQ(pool, head);
  EXPECT_EQ(pool->used, 0);
  EXPECT_EQ(pool->next->used, 0);
  EXPECT_EQ(Group("m:").cur_blocks, 2);
  tp_m_pool_iter it;
  EXPECT_EQ(pool_First(pool, &it), nullptr);
  EXPECT_NE(pool_alloc(&pool, 8, 3), nullptr);
  EXPECT_EQ(Group("m:").cur_blocks, 2);  // reused, no new node
  pool_FreeAll(&pool);
}

TEST_F(PoolTest, BadArgumentsGiveNull) {
  tp_m_pool pool = nullptr;
  EXPECT_EQ(pool_alloc(nullptr, 8, 3), nullptr);
  EXPECT_EQ(pool_alloc(&pool, 0, 3), nullptr);
  EXPECT_EQ(pool_alloc(&pool, 8, 0), nullptr);
  EXPECT_EQ(pool_alloc(&pool, 8, -1), nullptr);
  EXPECT_EQ(pool, nullptr);
  // Without the allocator no node can be made: null, nothing written.
  m_Close();
  EXPECT_EQ(pool_alloc(&pool, 8, 3), nullptr);
  EXPECT_EQ(pool, nullptr);
  Open();
}

}  // namespace
