// Small hand-drawn supermaps for the path tests and a textbook A* on the
// same cell costs to measure the found paths against.
#pragma once

#include <cmath>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "ch_path.h"

// '.' default, '#' blocked, 'B' border, '~' water, '=' paving, 'p' path.
struct TestMap {
  d3_Supermap map{};
  std::vector<d3_SupermapCell> cells;
  std::vector<uint8_t> heights;

  explicit TestMap(int n, float cell_size = 50.0f) {
    cells.assign((size_t)n * n, d3_SupermapCell{});
    heights.assign((size_t)n * n, 0);
    for (auto& c : cells) c.Type = D3SM_DEFAULT;
    map.Size = n;
    map.StepX = cell_size;
    map.StepZ = -cell_size;
    map.Unit = 1.0f;
    map.Cells = cells.data();
    map.Heights = heights.data();
  }
  TestMap(const std::vector<std::string>& rows, float cell_size = 50.0f) : TestMap((int)rows.size(), cell_size) {
    for (int r = 0; r < map.Size; r++)
      for (int c = 0; c < map.Size; c++) Set(c, r, TypeOf(rows[r][c]));
  }
  static int TypeOf(char ch) {
    switch (ch) {
      case '#': return 0;
      case 'B': return 13;
      case '~': return 10;
      case '=': return 6;
      case 'p': return 11;
      default: return 1;
    }
  }
  void Set(int c, int r, int type) { cells[(size_t)r * map.Size + c].Type = type; }
  int Type(int c, int r) const { return cells[(size_t)r * map.Size + c].Type; }
  d3_Supermap* operator->() { return &map; }
  d3_Supermap* get() { return &map; }
};

inline float StepCost(const TestMap& m, int profile, int c0, int r0, int c1, int r1) {
  const float w = ch_PathCost[profile][m.Type(c1, r1)];
  return (c0 != c1 && r0 != r1 ? 1.41421f : 1.0f) * w;
}

// Cost of a found path: each step costs its factor times the entered cell.
inline float PathCostOf(const TestMap& m, int profile, const ch_PathList& list) {
  float sum = 0;
  for (int i = 1; i < list.Count; i++)
    sum += StepCost(m, profile, list.Cells[2 * i - 2], list.Cells[2 * i - 1], list.Cells[2 * i], list.Cells[2 * i + 1]);
  return sum;
}

// Textbook A* with a binary heap and the octile distance times the cheapest
// passable cost as its (admissible) estimate; -1 when there is no way.
inline float ReferenceAStar(const TestMap& m, int profile, int sc, int sr, int gc, int gr, int* expanded = nullptr) {
  const int n = m.map.Size;
  float cheapest = 1e30f;
  for (float w : ch_PathCost[profile])
    if (w >= 0 && w < cheapest) cheapest = w;
  if (ch_PathCost[profile][m.Type(sc, sr)] < 0 || ch_PathCost[profile][m.Type(gc, gr)] < 0) return -1;
  auto guess = [&](int c, int r) {
    float dx = std::fabs((float)(c - gc)), dz = std::fabs((float)(r - gr));
    return cheapest * (std::max(dx, dz) + 0.41421f * std::min(dx, dz));
  };
  std::vector<float> g((size_t)n * n, 1e30f);
  std::vector<char> closed((size_t)n * n, 0);
  using Node = std::pair<float, int>;
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
  g[sr * n + sc] = 0;
  open.push({guess(sc, sr), sr * n + sc});
  int count = 0;
  while (!open.empty()) {
    int i = open.top().second;
    open.pop();
    if (closed[i]) continue;
    closed[i] = 1;
    count++;
    int c = i % n, r = i / n;
    if (c == gc && r == gr) {
      if (expanded) *expanded = count;
      return g[i];
    }
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++) {
        if (!dc && !dr) continue;
        int hc = c + dc, hr = r + dr;
        if (hc < 0 || hr < 0 || hc >= n || hr >= n) continue;
        float w = ch_PathCost[profile][m.Type(hc, hr)];
        if (w < 0) continue;
        float gn = g[i] + StepCost(m, profile, c, r, hc, hr);
        if (gn < g[hr * n + hc]) {
          g[hr * n + hc] = gn;
          open.push({gn + guess(hc, hr), hr * n + hc});
        }
      }
  }
  if (expanded) *expanded = count;
  return -1;
}
