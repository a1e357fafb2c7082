// Fixtures of the device tests: the tagged allocator, and a headless device
// with a small back buffer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "d8.h"
#include "mem.h"

// Present parameters of the small windowed back buffer the device tests draw into.
inline d8_PresentParameters d8test_WindowedParams(int w, int h) {
  d8_PresentParameters pp = {};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = D8FMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D8SWAPEFFECT_DISCARD;
  pp.Windowed = 1;
  pp.EnableAutoDepthStencil = 1;
  pp.AutoDepthStencilFormat = D8FMT_D24X8;
  return pp;
}

// Creates the headless device with that back buffer; fails the test otherwise.
inline void d8test_CreateDevice(int w, int h, d8_Direct3D** d3d, d8_Device** dev,
                                d8_PresentParameters* pp_out = nullptr) {
  *d3d = d8_Create(D8_SDK_VERSION);
  ASSERT_NE(*d3d, nullptr);
  d8_PresentParameters pp = d8test_WindowedParams(w, h);
  ASSERT_EQ(d8_CreateDevice(*d3d, 0, D8DEVTYPE_HAL, nullptr, D8CREATE_HARDWARE_VERTEXPROCESSING, &pp, dev),
            D8_OK);
  if (pp_out) *pp_out = pp;
}

class D8Fixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_Open(1 << 16), 1); }
  void TearDown() override { m_Close(); }
};

class D8DeviceFixture : public D8Fixture {
 protected:
  enum { W = 128, H = 96 };
  void SetUp() override {
    D8Fixture::SetUp();
    d8test_CreateDevice(W, H, &d3d, &dev);
  }
  void TearDown() override {
    d8_DeviceRelease(dev);
    d8_Release(d3d);
    D8Fixture::TearDown();
  }
  // The back buffer as 0xAARRGGBB words.
  std::vector<uint32_t> Grab() {
    std::vector<uint32_t> px(W * H);
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    EXPECT_EQ(d8_SurfaceReadPixels(bb, px.data(), W, H), D8_OK);
    return px;
  }
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[y * W + x] & 0xFFFFFF; }
  d8_Direct3D* d3d = nullptr;
  d8_Device* dev = nullptr;
};
