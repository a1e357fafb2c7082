// Tagged memory allocator: zero-filled blocks, a fixed table of live blocks
// and byte/block statistics per tag group.
#include "mem.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "err.h"

namespace {

// Counters are kept in 64 bits so that no sum of block sizes or calls can
// overflow them; they are reported as 32-bit values, held at INT32_MAX.
struct Counters {
  // Peaks rise with the current values and do not fall when blocks are freed. calls counts a
  // group's requests, failed ones included.
  int64_t cur_bytes, cur_blocks, peak_bytes, peak_blocks, calls;
};

struct Group {
  // The name keeps its colon, as in "evt:".
  char name[M_GROUP_NAME];
  Counters c;
  Group* next;
};

struct Entry {
  Group* group;
  // The tag is stored as passed, without copying its text, so the text must outlive the block:
  // m_Close and m_WriteReport print it.
  m_Tag tag;
  void* addr;  // null: free entry
  uint32_t size;
};

Group g_default;          // "_main_:", always first
Entry* g_table;           // capacity entries, null when closed
int32_t g_capacity;
int32_t g_lowest_free;    // no free entry below this index
Counters g_totals;
// Address -> table index, so that freeing does not scan the whole table.
std::unordered_map<const void*, int32_t>* g_index;
// The music worker may free on its failure path while the main thread
// allocates; one lock keeps the table consistent.
std::recursive_mutex g_lock;

void count_block(Counters* c, int64_t size) {
  c->cur_bytes += size;
  c->cur_blocks++;
  if (c->cur_bytes > c->peak_bytes) c->peak_bytes = c->cur_bytes;
  if (c->cur_blocks > c->peak_blocks) c->peak_blocks = c->cur_blocks;
}

int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

m_Stats to_stats(const Counters& c) {
  return m_Stats{clamp32(c.cur_bytes), clamp32(c.cur_blocks), clamp32(c.peak_bytes),
                 clamp32(c.peak_blocks), clamp32(c.calls)};
}

// The group is the tag up to and including its first colon, so "evt:script" and "evt:console"
// share "evt:". A tag without a colon, or none at all, falls to the default group. An unknown
// group is appended to the list.
Group* find_group(m_Tag tag) {
  if (!tag) return &g_default;
  const char* colon = strchr(tag, ':');
  if (!colon) return &g_default;
  size_t len = (size_t)(colon - tag) + 1;  // with the colon
  if (len >= M_GROUP_NAME) {
    err_Messagef("m_alloc_debug: GroupInformation too long: %s", tag);
    len = M_GROUP_NAME - 1;  // keep the name inside its field
  }
  Group* last = nullptr;
  for (Group* g = &g_default; g; g = g->next) {
    if (strlen(g->name) == len && memcmp(g->name, tag, len) == 0) return g;
    last = g;
  }
  Group* g = (Group*)calloc(1, sizeof(Group));
  // Failing to create a group costs only the separate statistics; the allocation goes on under the
  // default group.
  if (!g) return &g_default;
  memcpy(g->name, tag, len);
  g->name[len] = 0;
  last->next = g;
  return g;
}

}  // namespace

// Must run before any allocation. An open table is left untouched and 0 returned, so the blocks it
// tracks are not lost.
int m_Open(int capacity) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (g_table || capacity <= 0) return 0;
  g_table = (Entry*)calloc((size_t)capacity, sizeof(Entry));
  if (!g_table) return 0;
  g_capacity = capacity;
  g_lowest_free = 0;
  g_totals = Counters{};
  memset(&g_default, 0, sizeof(g_default));
  // The name is set again after the wipe so that tags starting with "_main_:" find this group.
  strcpy(g_default.name, "_main_:");
  g_index = new std::unordered_map<const void*, int32_t>();
  g_index->reserve((size_t)capacity);
  return 1;
}

int m_IsOpen() { return g_table != nullptr; }

void* m_alloc_debug(size_t size, m_Tag tag) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  // A closed allocator or a size of 0 gives null without a message; callers have to check the
  // result.
  if (!g_table || size == 0) return nullptr;
  Group* g = find_group(tag);
  g->c.calls++;
  // Sizes are recorded in 32 bits: a larger block is refused like a failed
  // allocation.
  void* p = size < 0x7FFFFFFFu ? calloc(1, size) : nullptr;
  if (!p) {
    err_Messagef("Out of Memory Error: Malloc - Failed %s for %u bytes", tag ? tag : "",
                 (unsigned)size);
    return nullptr;
  }
  // With the table full the block is still handed out, but it appears in no statistics and m_free
  // does not recognise it.
  if (g_totals.cur_blocks < g_capacity) {
    int32_t i = g_lowest_free;
    while (i < g_capacity && g_table[i].addr) i++;
    if (i < g_capacity) {
      g_table[i] = Entry{g, tag, p, (uint32_t)size};
      // All entries up to i are taken now, so the next search can start behind it. If 0 to 4 are
      // taken and 2 is freed, the next block goes to 2 and the search after that starts at 3,
      // passing 4 to reach 5.
      g_lowest_free = i + 1;
      (*g_index)[p] = i;
      count_block(&g_totals, (int64_t)size);
      count_block(&g->c, (int64_t)size);
    }
  }
  return p;
}

void m_free(void* p) {
  if (!p) return;
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (!g_table) return;
  auto it = g_index->find(p);
  if (it == g_index->end()) return;  // not ours, or untracked: leave it alone
  int32_t i = it->second;
  g_index->erase(it);
  Entry& e = g_table[i];
  // The group pointer is still good here because groups are released nowhere but in m_Close.
  e.group->c.cur_bytes -= e.size;
  e.group->c.cur_blocks--;
  g_totals.cur_bytes -= e.size;
  g_totals.cur_blocks--;
  free(e.addr);
  // The null address makes the entry free again; lowering g_lowest_free below keeps the rule that
  // nothing under it is free.
  e = Entry{};
  if (i < g_lowest_free) g_lowest_free = i;
}

// Null counts as valid. Otherwise the pointer must be the start of a tracked block; an address
// inside one gives 0.
int m_IsValidPointer(const void* p) {
  if (!p) return 1;
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  return g_table && g_index->count(p) ? 1 : 0;
}

void m_Close() {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (!g_table) return;
  // Blocks still alive are reported by tag and then freed, so pointers to them must not be used
  // after closing.
  if (g_totals.cur_blocks != 0 || g_totals.cur_bytes != 0) {
    err_Messagef(
        "[*] Memory-Shutdown-Anomaly: [*]\nUsed %i blocks in %i bytes.\n\n%i block(s) left in %i "
        "bytes.",
        clamp32(g_totals.peak_blocks), clamp32(g_totals.peak_bytes), clamp32(g_totals.cur_blocks),
        clamp32(g_totals.cur_bytes));
    for (int32_t i = 0; i < g_capacity; i++) {
      if (!g_table[i].addr) continue;
      err_Messagef("-> Pointer not freed:%s", g_table[i].tag ? g_table[i].tag : "(null)");
      free(g_table[i].addr);
      g_table[i] = Entry{};
    }
  }
  // The default group is a static object, so the freeing starts with the one after it.
  Group* g = g_default.next;
  while (g) {
    Group* n = g->next;
    free(g);
    g = n;
  }
  memset(&g_default, 0, sizeof(g_default));
  strcpy(g_default.name, "_main_:");
  g_totals = Counters{};
  g_capacity = 0;
  free(g_table);
  g_table = nullptr;
  delete g_index;
  g_index = nullptr;
}

void m_GetTotals(m_Stats* out) {
  if (!out) return;
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  *out = to_stats(g_totals);
  // Calls are counted per group and not in the totals.
  out->calls = 0;
}

// The name has to match in full, colon included, as "evt:" does. A null out merely asks whether
// the group exists.
int m_GetGroupStats(const char* group, m_Stats* out) {
  if (!group) return 0;
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  for (Group* g = &g_default; g; g = g->next) {
    if (strcmp(g->name, group) == 0) {
      if (out) *out = to_stats(g->c);
      return 1;
    }
  }
  return 0;
}

void m_WriteReport(FILE* out, const char* filter) {
  if (!out) return;
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  const m_Stats t = to_stats(g_totals);
  if (t.cur_blocks || t.cur_bytes)
    fprintf(out,
            "[*] Memory-Subsystem-Information: [*]\n--> max_used %i blocks in %i bytes (%ik). %i "
            "block(s) left in %i (%ik) bytes.\n",
            t.peak_blocks, t.peak_bytes, t.peak_bytes >> 10, t.cur_blocks, t.cur_bytes,
            t.cur_bytes >> 10);
  else
    fprintf(out, "[*] Memory-Subsystem-Information:\n--> max_used %i blocks in %i bytes (%ik).\n",
            t.peak_blocks, t.peak_bytes, t.peak_bytes >> 10);
  for (Group* g = &g_default; g; g = g->next) {
    const m_Stats gs = to_stats(g->c);
    if (gs.peak_blocks == 0) continue;  // never held a tracked block
    // Groups whose name begins with '!' are listed only while they hold blocks.
    if (g->name[0] == '!' && gs.cur_blocks == 0) continue;
    if (filter && !strstr(g->name, filter)) continue;
    char name[M_GROUP_NAME];
    // A copy is shortened for printing, as the group's own name needs its colon for later lookups.
    strcpy(name, g->name);
    if (char* c = strchr(name, ':')) *c = 0;
    if (gs.cur_blocks)
      fprintf(out, "[%s] -> w/ %i/%i (%ik/%ik) bytes in %i/%i block(s) (called %i times).\n", name,
              gs.cur_bytes, gs.peak_bytes, gs.cur_bytes >> 10, gs.peak_bytes >> 10, gs.cur_blocks,
              gs.peak_blocks, gs.calls);
    else
      fprintf(out, "[%s] w/ %i (%ik) bytes in %i block(s) (called %i times).\n", name,
              gs.peak_bytes, gs.peak_bytes >> 10, gs.peak_blocks, gs.calls);
    // Giving a filter also turns on the listing of each live block in the matching groups.
    if (filter && g_table) {
      for (int32_t i = 0; i < g_capacity; i++) {
        const Entry& e = g_table[i];
        if (e.addr && e.group == g)
          fprintf(out, "{%s} w/ %i bytes (%ik).\n", e.tag ? e.tag : "", (int)e.size,
                  (int)(e.size >> 10));
      }
    }
  }
}

// ------------------------------------------------------- start-up guards

enum { TR_RECORD = 132 };
static char* g_guard;
static const char k_guard_head[] = "TR-GUARD-HEAD";  // 13 characters
static const char k_guard_tail[] = "TR-GUARD-TAIL";

// Returns 0 on success, -2 if the guards already exist, -1 for a count below 1 and -3 if no memory
// came back, which includes calling it before m_Open.
int tr_startup(int count) {
  if (g_guard) return -2;
  if (count <= 0) return -1;
  g_guard = (char*)m_alloc_debug((size_t)count * TR_RECORD, "tr_startup");
  if (!g_guard) return -3;
  for (int i = 0; i < count; i++) {
    // Each 132-byte record gets the head text at 0 and the tail text at 116; in record 1 these are
    // bytes 132 and 248. The terminators are not copied, but the zero-filled block supplies them.
    memcpy(g_guard + i * TR_RECORD, k_guard_head, 13);
    memcpy(g_guard + i * TR_RECORD + 116, k_guard_tail, 13);
  }
  return 0;
}

// Belongs before m_Close, which would otherwise report the guard block as not freed. Resetting the
// pointer lets tr_startup run again.
void tr_shutdown() {
  m_free(g_guard);
  g_guard = nullptr;
}
