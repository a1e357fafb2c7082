// Opens the display device for the 3D engine and starts the engine on it,
// as the drawing benchmarks of the engine need it.
#pragma once

#include <cstdlib>
#include <cstring>

#include "bench_device.h"
#include "d3.h"
#include "d3_render.h"
#include "dd.h"

// The device, handed to the display layer with its caps.
inline d8_Device* bench_OpenEngineDevice(const char* who, int w, int h, d8_Direct3D** d3d_out) {
  d8_PresentParameters pp;
  d8_Device* dev = bench_OpenDevice(who, w, h, d3d_out, &pp);
  dd_Device = dev;
  dd_PresentParams = pp;
  d8_GetDeviceCapsOf(dev, &dd_Caps);
  return dev;
}

// The engine over the whole w x h view with its default cameras; exits when
// it cannot start, since nothing measured without it means anything.
inline void bench_InitEngine(int w, int h, float near_plane, float far_plane) {
  d3_EngineConfig c;
  memset(&c, 0, sizeof c);
  c.ScreenWidth = w;
  c.ScreenHeight = h;
  c.TextureSlots = 64;
  c.ViewWidth = w;
  c.ViewHeight = h;
  c.Near = near_plane;
  c.Far = far_plane;
  c.Focal = 0.8f * (float)w;
  if (!d3_Init(&c, nullptr, nullptr) || !d3_CreateDefaultCameras()) exit(1);
}
