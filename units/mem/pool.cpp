// Block pools: chains of nodes of fixed-size blocks for records that come
// and go often. Each block begins with a back reference to its node.
#include <cstring>

#include "mem.h"

// The back reference is a full pointer; the record after it stays aligned
// for any field, so strides are multiples of 8.
enum { POOL_LINK = sizeof(tp_m_pool_node*) };
static_assert(sizeof(tp_m_pool_node) % 8 == 0, "blocks must start aligned");

static char* blocks_of(tp_m_pool_node* n) { return (char*)(n + 1); }
static tp_m_pool_node** link_of(tp_m_pool_node* n, int32_t i) {
  return (tp_m_pool_node**)(blocks_of(n) + (size_t)i * (size_t)n->stride);
}

int32_t pool_Stride(int32_t size) { return ((size + 7) & ~7) + POOL_LINK; }

void* pool_alloc(tp_m_pool* pool, int32_t size, int32_t count) {
  if (!pool || size <= 0 || count <= 0 || size > 0x7FFFFFF0 - POOL_LINK) return nullptr;
  int32_t stride = pool_Stride(size);
  tp_m_pool_node* node = *pool;
  while (node && !(node->used < node->capacity && node->stride == stride)) node = node->next;
  if (!node) {
    size_t bytes = sizeof(tp_m_pool_node) + (size_t)count * (size_t)stride;
    node = (tp_m_pool_node*)m_alloc_debug(
        bytes, *pool ? "m:pool_alloc(tp_m_pool)" : "m:pool_get_free(tp_m_pool)");
    if (!node) return nullptr;
    node->used = 0;
    node->capacity = count;
    node->stride = stride;
    node->next = *pool;
    *pool = node;
  }
  for (int32_t i = 0; i < node->capacity; i++) {
    tp_m_pool_node** link = link_of(node, i);
    if (*link) continue;
    *link = node;
    node->used++;
    char* rec = (char*)(link + 1);
    memset(rec, 0, (size_t)stride - POOL_LINK);
    return rec;
  }
  return nullptr;  // unreachable: used < capacity
}

void pool_free(tp_m_pool* pool, void* record) {
  if (!pool || !record) return;
  char* link = (char*)record - POOL_LINK;
  // Find the node whose block area holds the record, so that a stray pointer
  // is never read or written.
  tp_m_pool_node* prev = nullptr;
  for (tp_m_pool_node* n = *pool; n; prev = n, n = n->next) {
    char* first = blocks_of(n);
    char* end = first + (size_t)n->capacity * (size_t)n->stride;
    if (link < first || link >= end) continue;
    if ((size_t)(link - first) % (size_t)n->stride != 0) return;
    tp_m_pool_node** back = (tp_m_pool_node**)link;
    if (*back != n) return;  // already free
    *back = nullptr;
    if (--n->used == 0) {
      if (prev) prev->next = n->next;
      else *pool = n->next;
      m_free(n);
    }
    return;
  }
}

static void* scan(tp_m_pool_iter* it) {
  while (it->node) {
    tp_m_pool_node* n = it->node;
    while (it->left > 0 && it->index < n->capacity) {
      tp_m_pool_node** link = link_of(n, it->index++);
      if (*link) {
        it->left--;
        return link + 1;
      }
    }
    it->node = n->next;
    it->index = 0;
    it->left = it->node ? it->node->used : 0;
  }
  return nullptr;
}

void* pool_First(tp_m_pool pool, tp_m_pool_iter* it) {
  if (!it) return nullptr;
  it->node = pool;
  it->index = 0;
  it->left = pool ? pool->used : 0;
  return scan(it);
}

void* pool_Next(tp_m_pool_iter* it) { return it ? scan(it) : nullptr; }

void pool_FreeAll(tp_m_pool* pool) {
  if (!pool) return;
  tp_m_pool_node* n = *pool;
  while (n) {
    tp_m_pool_node* next = n->next;
    m_free(n);
    n = next;
  }
  *pool = nullptr;
}

int pool_Reset(tp_m_pool* pool) {
  if (!pool) return 0;
  int total = 0;
  for (tp_m_pool_node* n = *pool; n; n = n->next) {
    total += n->used;
    for (int32_t i = 0; i < n->capacity; i++) *link_of(n, i) = nullptr;
    n->used = 0;
  }
  return total;
}
