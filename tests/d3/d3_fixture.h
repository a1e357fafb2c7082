// A fresh set of universes with the default camera, and a check that every
// object made by a test is freed again.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "d3.h"
#include "err.h"
#include "mem.h"

class D3Test : public ::testing::Test {
 protected:
  int blocks_before = 0;
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "d3_test", 0);
    if (!m_IsOpen()) m_Open(48000);
    d3_ResetUniverses();
    m_Stats s;
    m_GetTotals(&s);
    blocks_before = s.cur_blocks;
    ASSERT_EQ(d3_CreateDefaultCameras(), 1);
  }
  void TearDown() override {
    d3_ResetUniverses();
    m_Stats s;
    m_GetTotals(&s);
    EXPECT_EQ(s.cur_blocks, blocks_before) << "objects left behind";
  }
};

inline void ExpectVec(const float* got, float x, float y, float z, float eps = 1e-4f) {
  EXPECT_NEAR(got[0], x, eps);
  EXPECT_NEAR(got[1], y, eps);
  EXPECT_NEAR(got[2], z, eps);
}
