// The two-ended weighted grid search. Its whole state lives in the search
// fields of the supermap cells and is invalidated by the search number, so
// a search allocates nothing and clears nothing.
#include "ch_path.h"

#include <cmath>
#include <cstring>

#include "err.h"

const float ch_PathCost[CH_PATH_PROFILES][CH_GROUND_TYPES] = {
    {999, 20, 30, 30, 30, 30, 1, 30, 40, 30, -1, 10, 0.5f, -1, 99},
    {99, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.25f, 0.75f, -1, 99},
    {99, 50, 50, 50, 50, 50, 1, 50, 60, 50, -1, 10, 0.5f, -1, 99},
    {99, 50, 50, 50, 50, 50, 1, 50, 50, 50, -1, 1, 1, -1, 99},
    {99, 1, 1, 1, 1, 1, 1, 1, 1, 1, 99, 1, 1, -1, 1},
    {999, 99, 90, 90, 90, 90, 90, 90, 90, 90, 99, 10, 0.5f, -1, 99},
};

uint16_t path_SearchNumber;

namespace {

constexpr uint16_t kNone = 0xFFFF;

// Byte offsets of the search fields inside a 28-byte cell, after its
// ground type. The cells are d3_SupermapCell records, so the fields are
// read and written through memcpy rather than through a second struct.
enum : size_t { kStamp = 4, kTotal = 8, kSoFar = 12, kGuess = 16, kFlags = 20, kNext = 22, kPrev = 24, kPath = 26 };
static_assert(sizeof(d3_SupermapCell) == 28);

constexpr int kStepColumn[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
constexpr int kStepRow[8] = {0, -1, 0, 1, -1, -1, 1, 1};
constexpr float kStepFactor[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.41421f, 1.41421f, 1.41421f, 1.41421f};

struct Grid {
  unsigned char* base;
  int n;
  unsigned char* At(int i) const { return base + (size_t)i * sizeof(d3_SupermapCell); }
  uint16_t U16(int i, size_t o) const {
    uint16_t v;
    memcpy(&v, At(i) + o, 2);
    return v;
  }
  void SetU16(int i, size_t o, uint16_t v) const { memcpy(At(i) + o, &v, 2); }
  float F(int i, size_t o) const {
    float v;
    memcpy(&v, At(i) + o, 4);
    return v;
  }
  void SetF(int i, size_t o, float v) const { memcpy(At(i) + o, &v, 4); }
  uint8_t Flags(int i) const { return At(i)[kFlags]; }
  void SetFlags(int i, uint8_t v) const { At(i)[kFlags] = v; }
  int Type(int i) const {
    int32_t t;
    memcpy(&t, At(i), 4);
    return t;
  }
};

struct End {
  uint16_t head;     // first node of this end's open list
  int target;        // the other end's origin
  uint8_t own, other;
};

float Cost(const float* row, int type) { return (type >= 0 && type < CH_GROUND_TYPES) ? row[type] : -1.0f; }

void Unlink(const Grid& g, End& e, int h) {
  uint16_t prev = g.U16(h, kPrev), next = g.U16(h, kNext);
  if (prev != kNone)
    g.SetU16(prev, kNext, next);
  else if (e.head == h)
    e.head = next;
  if (next != kNone) g.SetU16(next, kPrev, prev);
  g.SetU16(h, kNext, kNone);
  g.SetU16(h, kPrev, kNone);
}

// In front of the first node of greater total cost; the last node is never
// compared, so a node that beats none of the earlier ones goes behind it.
void Insert(const Grid& g, End& e, int h) {
  if (e.head == kNone) {
    e.head = (uint16_t)h;
    g.SetU16(h, kNext, kNone);
    g.SetU16(h, kPrev, kNone);
    return;
  }
  const float f = g.F(h, kTotal);
  int p = e.head;
  for (;;) {
    uint16_t next = g.U16(p, kNext);
    if (next == kNone) break;
    if (g.F(p, kTotal) > f) {
      uint16_t prev = g.U16(p, kPrev);
      g.SetU16(h, kPrev, prev);
      g.SetU16(h, kNext, (uint16_t)p);
      g.SetU16(p, kPrev, (uint16_t)h);
      if (prev != kNone)
        g.SetU16(prev, kNext, (uint16_t)h);
      else
        e.head = (uint16_t)h;
      return;
    }
    p = next;
  }
  g.SetU16(p, kNext, (uint16_t)h);
  g.SetU16(h, kPrev, (uint16_t)p);
  g.SetU16(h, kNext, kNone);
}

// One expansion of node a (the head of its end's list). Returns a when the
// ends met (the meeting cell in *meet), else the new head (kNone: empty).
int Expand(const Grid& g, End& e, int a, uint16_t stamp, const float* cost, int* meet) {
  const int n = g.n;
  uint16_t next = g.U16(a, kNext);
  e.head = next;
  if (next != kNone) g.SetU16(next, kPrev, kNone);
  g.SetU16(a, kNext, kNone);
  g.SetFlags(a, (uint8_t)((g.Flags(a) & ~PATH_OPEN) | PATH_CLOSED));
  const int ac = a % n, ar = a / n;
  const int tc = e.target % n, tr = e.target / n;
  const float ga = g.F(a, kSoFar);
  for (int k = 0; k < 8; k++) {
    const int hc = ac + kStepColumn[k], hr = ar + kStepRow[k];
    if (hc < 0 || hr < 0 || hc >= n || hr >= n) continue;
    const int h = hc + hr * n;
    if (h == kNone) continue;  // the index that stands for "no cell"
    const bool stamped = g.U16(h, kStamp) == stamp;
    if (stamped && (g.Flags(h) & e.other)) {
      g.SetFlags(h, g.Flags(h) | e.own);
      g.SetFlags(a, g.Flags(a) | e.other);
      *meet = h;
      return a;
    }
    const float w = Cost(cost, g.Type(h));
    if (w < 0) continue;
    const float gn = ga + kStepFactor[k] * w;
    float guess;
    if (stamped) {
      if (!(gn < g.F(h, kSoFar))) continue;
      if (g.Flags(h) & PATH_OPEN) {
        Unlink(g, e, h);
        guess = g.F(h, kGuess);
      } else {
        guess = 7.0f * (float)(std::abs(tc - hc) + std::abs(tr - hr));
      }
    } else {
      guess = 7.0f * (float)(std::abs(tc - hc) + std::abs(tr - hr));
    }
    g.SetU16(h, kPath, (uint16_t)a);
    g.SetF(h, kSoFar, gn);
    g.SetF(h, kTotal, gn + guess);
    g.SetF(h, kGuess, guess);
    if (!(stamped && (g.Flags(h) & PATH_CLOSED))) {
      g.SetU16(h, kStamp, stamp);
      g.SetFlags(h, (uint8_t)((g.Flags(h) & ~(PATH_CLOSED | e.other)) | PATH_OPEN | e.own));
      Insert(g, e, h);
    }
    if (h == e.target) return e.head;
  }
  return e.head;
}

void MarkOrigin(const Grid& g, int i, uint16_t stamp, uint8_t flags) {
  g.SetU16(i, kStamp, stamp);
  g.SetF(i, kTotal, 0);
  g.SetF(i, kSoFar, 0);
  g.SetF(i, kGuess, 0);
  g.SetFlags(i, flags);
  g.SetU16(i, kNext, kNone);
  g.SetU16(i, kPrev, kNone);
  g.SetU16(i, kPath, kNone);
}

// Which supermaps have had their stamps cleared since the search number
// last wrapped. A map missing here is cleared before its next search, so a
// stamp left from before a wrap can never match the current number.
struct Cleared {
  const d3_Supermap* map;
  uint32_t epoch;
};
Cleared g_cleared[16];
int g_clearedNext;
uint32_t g_epoch;

uint16_t NextSearchNumber(const d3_Supermap* map, const Grid& g) {
  if (++path_SearchNumber == 0) {
    path_SearchNumber = 1;
    g_epoch++;
  }
  for (auto& c : g_cleared)
    if (c.map == map && c.epoch == g_epoch) return path_SearchNumber;
  const int cells = g.n * g.n;
  for (int i = 0; i < cells; i++) g.SetU16(i, kStamp, 0);
  Cleared* slot = nullptr;
  for (auto& c : g_cleared)
    if (c.map == map) slot = &c;
  if (!slot) {
    slot = &g_cleared[g_clearedNext];
    g_clearedNext = (g_clearedNext + 1) % 16;
  }
  slot->map = map;
  slot->epoch = g_epoch;
  return path_SearchNumber;
}

}  // namespace

int path_Find(ch_PathList* list, d3_Supermap* map, int sc, int sr, int gc, int gr, int profile) {
  if (!list) return -1;
  list->Count = 0;
  list->Capacity = CH_PATH_CAPACITY;
  if (!map || !map->Cells) return -1;
  const int n = map->Size;
  if (n <= 0 || n > 256 || gc < 0 || gr < 0 || gc >= n || gr >= n || sc < 0 || sr < 0 || sc >= n || sr >= n)
    return -1;
  if (profile < 0 || profile >= CH_PATH_PROFILES) {
    err_Messagef("path_Find(): unknown walking profile %d", profile);
    return -1;
  }
  const Grid g{reinterpret_cast<unsigned char*>(map->Cells), n};
  const float* cost = ch_PathCost[profile];
  const int s = sc + sr * n, t = gc + gr * n;
  if (s == kNone || t == kNone) return -1;
  const uint16_t stamp = NextSearchNumber(map, g);

  MarkOrigin(g, s, stamp, PATH_OPEN | PATH_FROM_START);
  if (s == t) {
    list->Count = 1;
    list->Cells[0] = (uint8_t)sc;
    list->Cells[1] = (uint8_t)sr;
    return s;
  }
  MarkOrigin(g, t, stamp, PATH_OPEN | PATH_FROM_GOAL);
  if (Cost(cost, g.Type(s)) < 0 || Cost(cost, g.Type(t)) < 0) return -1;

  End from_start{(uint16_t)s, t, PATH_FROM_START, PATH_FROM_GOAL};
  End from_goal{(uint16_t)t, s, PATH_FROM_GOAL, PATH_FROM_START};
  int cur_start = s, cur_goal = t;
  int start_meet = -1, goal_meet = -1;
  int reached = -1;  // the start end's last node when it reached t itself
  // Every expansion closes one cell or ends the search; the bound only
  // guards against a damaged cell record.
  for (long guard = 0;; guard++) {
    if (guard > 4L * n * n) {
      err_Message("path_Find(): search did not end");
      return -1;
    }
    int meet = -1;
    int r = Expand(g, from_start, cur_start, stamp, cost, &meet);
    if (r == kNone) return -1;
    if (meet >= 0) {
      start_meet = r;
      goal_meet = meet;
      break;
    }
    if (r == t) {
      reached = t;
      break;
    }
    cur_start = r;
    r = Expand(g, from_goal, cur_goal, stamp, cost, &meet);
    if (r == kNone) return -1;
    if (meet >= 0) {
      goal_meet = r;
      start_meet = meet;
      break;
    }
    if (r == s) {
      reached = s;
      break;
    }
    cur_goal = r;
  }

  const long limit = (long)n * n;
  // The start end's links lead back to s: turn them round so that they lead
  // from s to its last node, and on into the goal end's links.
  if (reached != s) {
    const int from = reached == t ? t : start_meet;
    int cur = from, succ = reached == t ? kNone : goal_meet;
    for (long k = 0;; k++) {
      if (k > limit) {
        err_Message("path_Find(): broken path links");
        return -1;
      }
      int back = g.U16(cur, kPath);
      g.SetU16(cur, kPath, (uint16_t)succ);
      if (cur == s) break;
      if (back == kNone) {
        err_Message("path_Find(): broken path links");
        return -1;
      }
      succ = cur;
      cur = back;
    }
  }
  int count = 0;
  for (int c = s; c != kNone; c = g.U16(c, kPath)) {
    if (count >= list->Capacity) {
      // Only broken links can run past every cell of the map.
      err_Message("path_Find(): broken path links");
      list->Count = 0;
      return -1;
    }
    list->Cells[2 * count] = (uint8_t)(c % n);
    list->Cells[2 * count + 1] = (uint8_t)(c / n);
    count++;
  }
  list->Count = count;
  return s;
}

int ch_ThinPathCells(const ch_PathList* list, int step, uint8_t* out) {
  if (!list || !out || list->Count <= 0) return 0;
  const int count = list->Count < CH_PATH_CAPACITY ? list->Count : CH_PATH_CAPACITY;
  if (step < 1) step = 1;
  if (count == 1) {
    out[0] = list->Cells[0];
    out[1] = list->Cells[1];
    return 1;
  }
  int k = 0;
  for (int i = 1; i < count; i += step) {
    out[2 * k] = list->Cells[2 * i];
    out[2 * k + 1] = list->Cells[2 * i + 1];
    k++;
  }
  out[2 * k] = list->Cells[2 * (count - 1)];
  out[2 * k + 1] = list->Cells[2 * (count - 1) + 1];
  return k + 1;
}

int ch_ThinStep(const d3_Supermap* map, int fast_set) {
  if (fast_set) return 2;
  float size = map ? std::fabs(map->StepX) : 0.0f;
  if (!(size > 0)) return 1;
  int step = (int)std::lround(12.0f / size);
  return step < 1 ? 1 : step;
}

path_CellState path_GetCellState(const d3_Supermap* map, int index) {
  path_CellState st{};
  if (!map || !map->Cells || index < 0 || index >= map->Size * map->Size) return st;
  const Grid g{reinterpret_cast<unsigned char*>(map->Cells), map->Size};
  st.Stamp = g.U16(index, kStamp);
  st.CostTotal = g.F(index, kTotal);
  st.CostSoFar = g.F(index, kSoFar);
  st.CostGuess = g.F(index, kGuess);
  st.SearchFlags = g.Flags(index);
  st.OpenNext = g.U16(index, kNext);
  st.OpenPrev = g.U16(index, kPrev);
  st.PathNext = g.U16(index, kPath);
  return st;
}
