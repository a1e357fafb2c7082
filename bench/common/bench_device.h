// Opens the headless display device the drawing benchmarks measure on.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "d8.h"

// A windowed, double-buffered w x h device with a depth buffer (open the
// memory manager first); exits with `who` named when the device is missing,
// since no benchmark of the drawing code means anything without one.
inline d8_Device* bench_OpenDevice(const char* who, int w, int h, d8_Direct3D** d3d_out = nullptr,
                                   d8_PresentParameters* pp_out = nullptr) {
  setenv("ORVEK_HEADLESS", "1", 0);
  d8_Direct3D* d3d = d8_Create(D8_SDK_VERSION);
  d8_PresentParameters pp = {};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = D8FMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.Windowed = 1;
  pp.EnableAutoDepthStencil = 1;
  pp.AutoDepthStencilFormat = D8FMT_D24X8;
  d8_Device* dev = nullptr;
  if (!d3d || d8_CreateDevice(d3d, 0, D8DEVTYPE_HAL, nullptr, D8CREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D8_OK) {
    fprintf(stderr, "%s: no display device\n", who);
    exit(1);
  }
  if (d3d_out) *d3d_out = d3d;
  if (pp_out) *pp_out = pp;
  return dev;
}
