#pragma once
#include <gtest/gtest.h>

#include <string>

#include "err.h"
#include "mem.h"
#include "test_util.h"

// Opens the error handler with its log files in a fresh folder and the
// allocator with a given capacity.
struct MemFixture : ::testing::Test {
  TempDir dir;
  void Open(int capacity = 48000) {
    err_SetDirectory(dir.path.c_str());
    err_Open(nullptr, nullptr, "test", ERR_LOGFILES);
    ASSERT_EQ(m_Open(capacity), 1);
  }
  void SetUp() override { Open(); }
  void TearDown() override {
    m_Close();
    err_Close();
  }
  std::string ErrorLog() { return ReadFile(dir / "_error.log"); }
  m_Stats Group(const char* name) {
    m_Stats s{};
    EXPECT_EQ(m_GetGroupStats(name, &s), 1) << name;
    return s;
  }
};
