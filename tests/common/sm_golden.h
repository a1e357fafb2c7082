// A scene's supermap as a golden file that both programs' tests compare
// with, cell by cell: paths and walking are game state that a network game
// between the two programs must share. The file is a binary PGM of n
// columns and 2n rows: the height bytes, then the ground type of each cell.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3sm.h"

inline bool SmWriteGolden(const std::string& path, const d3_Supermap* m) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const int n = m->Size;
  fprintf(f, "P5\n%d %d\n255\n", n, 2 * n);
  std::vector<uint8_t> data((size_t)n * n * 2);
  for (int i = 0; i < n * n; i++) {
    data[(size_t)i] = m->Heights[i];
    data[(size_t)(n * n + i)] = (uint8_t)m->Cells[i].Type;
  }
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

// Compares the map with the golden file; update (the test binary's golden
// switch) writes it first.
inline void SmExpectGolden(const std::string& path, const d3_Supermap* m, bool update) {
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->Cells, nullptr);
  if (update) {
    ASSERT_TRUE(SmWriteGolden(path, m));
  }
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << "missing golden supermap " << path;
  int w = 0, h = 0, maxval = 0;
  const int fields = fscanf(f, "P5 %d %d %d", &w, &h, &maxval);
  fgetc(f);
  const int n = m->Size;
  std::vector<uint8_t> data((size_t)n * n * 2);
  const bool read = fields == 3 && w == n && h == 2 * n && maxval == 255 &&
                    fread(data.data(), 1, data.size(), f) == data.size();
  fclose(f);
  ASSERT_TRUE(read) << path << " is no " << n << " x " << 2 * n << " supermap";
  int heights = 0, types = 0, first = -1;
  for (int i = 0; i < n * n; i++) {
    const bool dh = data[(size_t)i] != m->Heights[i];
    const bool dt = data[(size_t)(n * n + i)] != (uint8_t)m->Cells[i].Type;
    heights += dh;
    types += dt;
    if ((dh || dt) && first < 0) first = i;
  }
  EXPECT_EQ(heights, 0) << "cells whose height differs; first at column " << first % n << " row " << first / n;
  EXPECT_EQ(types, 0) << "cells whose ground type differs; first at column " << first % n << " row " << first / n;
}
