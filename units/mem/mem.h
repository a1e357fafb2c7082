// Tagged memory allocator and block pools. All dynamic memory of the game
// comes from m_alloc_debug and goes back through m_free; every allocation
// names its site by a tag "group:name" whose group collects statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A permanent string (a literal): the allocator keeps the pointer.
typedef const char* m_Tag;

enum { M_GROUP_NAME = 16 };  // group name with colon and terminator

int m_Open(int capacity);                      // 1 on success
void* m_alloc_debug(size_t size, m_Tag tag);   // zero-filled, or null
void m_free(void* p);
int m_IsValidPointer(const void* p);           // 1 for null and live tracked blocks
void m_Close();
int m_IsOpen();

// Figures above INT32_MAX are reported as INT32_MAX.
struct m_Stats {
  int32_t cur_bytes, cur_blocks, peak_bytes, peak_blocks, calls;
};
// Totals over all tracked blocks (calls is 0).
void m_GetTotals(m_Stats* out);
// Figures of one group by name with its colon ("ch:", "_main_:"); 1 when the group exists.
int m_GetGroupStats(const char* group, m_Stats* out);
// The diagnostic report of the group statistics; filter null lists every
// group, otherwise only the groups whose names contain it, with their blocks.
void m_WriteReport(FILE* out, const char* filter);

// Start-up guard records: one block of count records of 132 bytes.
// 0 success, -1 count 0, -2 already reserved, -3 allocation failed.
int tr_startup(int count);
void tr_shutdown();

// ------------------------------------------------------------ block pools
// A chain of nodes, newest first. Each block starts with a back reference to
// its node (null when free) followed by the caller's record.
struct tp_m_pool_node {
  int32_t used;
  int32_t capacity;
  int32_t stride;      // bytes per block including the back reference
  int32_t pad;
  tp_m_pool_node* next;
};
typedef tp_m_pool_node* tp_m_pool;

struct tp_m_pool_iter {
  tp_m_pool_node* node;
  int32_t index;
  int32_t left;
};

// Stride of a block for a record of size bytes.
int32_t pool_Stride(int32_t size);
void* pool_alloc(tp_m_pool* pool, int32_t size, int32_t count);
void pool_free(tp_m_pool* pool, void* record);
void* pool_First(tp_m_pool pool, tp_m_pool_iter* it);
void* pool_Next(tp_m_pool_iter* it);
void pool_FreeAll(tp_m_pool* pool);
int pool_Reset(tp_m_pool* pool);
