// The software 3D engine as the second program's tests open it: 800 x 600 at
// 16 bits, the given polygon capacity, and a camera at the origin looking
// down the z axis as the view camera.
#pragma once

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_view.h"
#include "mem.h"

// Opens the engine into *camera; a failure is a fatal test failure.
inline void DdOpenEngine(d3_Object** camera, int capacity) {
  if (!m_IsOpen()) {
    ASSERT_EQ(m_Open(1 << 20), 1);
  }
  d3_OpenParams p = {};
  p.screen_width = 800;
  p.screen_height = 600;
  p.depth = 16;
  p.display_type = 1;
  p.want_3d = 1;
  p.poly_capacity = capacity;
  p.texture_count = 64;
  p.z_depth = 32;
  p.view_width = 800;
  p.view_height = 600;
  p.near_z = 4;
  p.far_z = 12000;
  p.focal = 640;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SelectUniverse(0);
  *camera = SpawnObject(D3_KIND_CAMERA, "cam");
  ASSERT_NE(*camera, nullptr);
  d3_LinkObject(*camera);
  d3_SetObjectPosition3f(*camera, 0, 0, 0);
  d3_SetObjectRotation3f(*camera, 0, 0, 0);
  d3_SetViewCamera(*camera);
}
