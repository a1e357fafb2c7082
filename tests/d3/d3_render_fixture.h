// A headless device with the engine running on it, meshes made in code, and
// the helpers the frame tests build their scenes with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3_mesh.h"
#include "d3_render.h"
#include "d3d.h"
#include "d8.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "mem.h"

// Builds a box centred on the origin from 24 vertices, since each side needs its own normals and
// texture coordinates at the shared corners. It has 12 triangles plus extra_faces, with one
// material entry per triangle.
inline d3_Mesh* d3test_Box(float sx, float sy, float sz, int materials = 1, int extra_faces = 0,
                           int mirror_material = -1) {
  // Six sides, four corners each, wound so that the front faces turn
  // clockwise on the screen; side s takes material s * materials / 6.
  std::vector<d3_MeshVertex> v;
  std::vector<uint16_t> idx;
  std::vector<int> mat;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float h[3] = {sx / 2, sy / 2, sz / 2};
  for (int s = 0; s < 6; s++) {
    int a = 0;
    while (n[s][a] == 0) a++;
    // The axes are taken in cyclic order so that b x c points along +a; the winding below relies
    // on it.
    int b = (a + 1) % 3, c = (a + 2) % 3;
    float sign = n[s][a];
    // Corners in the side's plane: (u, w) over axes b and c.
    const float uw[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    uint16_t base = (uint16_t)v.size();
    for (int k = 0; k < 4; k++) {
      float p[3];
      p[a] = sign * h[a];
      p[b] = uw[k][0] * h[b];
      p[c] = uw[k][1] * h[c];
      // Maps -1..1 to 0..1 and turns the second coordinate over, so w = 1 gets 0.
      v.push_back({p[0], p[1], p[2], n[s][0], n[s][1], n[s][2], (uw[k][0] + 1) / 2, (1 - uw[k][1]) / 2});
    }
    // Corners 0, 1, 2 have (1 - 0) x (2 - 0) along +a.
    uint16_t q[6] = {0, 1, 2, 0, 2, 3};
    // On a negative side the normal is -a, so the last two corners of each triangle are swapped;
    // otherwise the side would face inwards.
    if (sign < 0) {
      uint16_t r[6] = {0, 2, 1, 0, 3, 2};
      memcpy(q, r, sizeof q);
    }
    for (uint16_t i : q) idx.push_back((uint16_t)(base + i));
    // One entry for each of the side's two triangles. With two materials, sides 0 to 2 get 0 and
    // sides 3 to 5 get 1.
    mat.push_back(s * materials / 6);
    mat.push_back(s * materials / 6);
  }
  for (int e = 0; e < extra_faces; e++) {
    // Degenerate faces only count: they add to a subset but draw nothing.
    idx.push_back(0);
    idx.push_back(0);
    idx.push_back(0);
    // The extra triangles all count towards the last material.
    mat.push_back(materials - 1);
  }
  return d3mesh_Create(v.data(), (int)v.size(), idx.data(), mat.data(), (int)mat.size(), materials, mirror_material);
}

// A horizontal square in the plane y = 0 facing up, one material.
inline d3_Mesh* d3test_Quad(float size, int mirror) {
  float h = size / 2;
  d3_MeshVertex v[4] = {{-h, 0, -h, 0, 1, 0, 0, 1}, {-h, 0, h, 0, 1, 0, 0, 0}, {h, 0, h, 0, 1, 0, 1, 0},
                        {h, 0, -h, 0, 1, 0, 1, 1}};
  // Same winding rule as the box: for h = 1, (0, 0, 2) x (2, 0, 2) = (0, 4, 0), which points up.
  uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  int mat[2] = {0, 0};
  return d3mesh_Create(v, 4, idx, mat, 2, 1, mirror ? 0 : -1);
}

// Gives every test a new device and a newly started engine. SetUp sets the dd_ globals and the
// geometry table before d3_Init, and TearDown takes things down with the device near the end.
// Meshes given to Keep and textures from Checker belong to the fixture; objects belong to the
// engine.
class D3RenderTest : public ::testing::Test {
 protected:
  enum { W = 160, H = 120 };
  d8_Direct3D* d3d = nullptr;
  d8_Device* dev = nullptr;
  d3_Object* camera = nullptr;
  std::vector<d3_Mesh*> meshes;
  std::vector<d8_Texture*> textures;
  const d3_GeometryOps* saved_geometry = nullptr;

  d3_EngineConfig Config(float far_plane = 1000.0f) {
    d3_EngineConfig c;
    memset(&c, 0, sizeof c);
    c.ScreenWidth = W;
    c.ScreenHeight = H;
    c.TextureSlots = 64;
    c.TextureParam = 8;
    c.ViewWidth = W;
    c.ViewHeight = H;
    c.Near = 1.0f;
    c.Far = far_plane;
    // 0.8 * 160 = 128.
    c.Focal = 0.8f * (float)W;
    return c;
  }

  void SetUp() override {
    // Opened only if not yet open and not closed in TearDown, so both stay up across tests.
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "d3_render_test", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    d3d = d8_Create(D8_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    d8_PresentParameters pp = {};
    pp.BackBufferWidth = W;
    pp.BackBufferHeight = H;
    pp.BackBufferFormat = D8FMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D8SWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D8FMT_D24X8;
    ASSERT_EQ(d8_CreateDevice(d3d, 0, D8DEVTYPE_HAL, nullptr, D8CREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D8_OK);
    dd_Device = dev;
    dd_PresentParams = pp;
    d8_GetDeviceCapsOf(dev, &dd_Caps);
    saved_geometry = d3_Geometry;
    d3_Geometry = &d3mesh_Ops;
    // The device is new, so nothing cached for an earlier one may carry over.
    memset(&d3d_Cache, 0, sizeof d3d_Cache);
    d3_EngineConfig c = Config();
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1);
    ASSERT_EQ(d3_CreateDefaultCameras(), 1);
    camera = d3_ActiveCamera;
    ASSERT_NE(camera, nullptr);
    // The default camera sits at (0, 0, -256); from the origin, unturned, view space equals world
    // space.
    d3_SetObjectPosition3f(camera, 0, 0, 0);
  }

  // Hooks a test may have set are cleared first. The engine goes before the meshes its objects
  // use, and the textures before the device that made them.
  void TearDown() override {
    d8_Trace = nullptr;
    d3_Clock = nullptr;
    d3_Shutdown();
    d3_ResetUniverses();
    for (d3_Mesh* m : meshes) d3mesh_Free(m);
    for (d8_Texture* t : textures) d8_TexRelease(t);
    d3_Geometry = saved_geometry;
    dd_Device = nullptr;
    d8_DeviceRelease(dev);
    d8_Release(d3d);
  }

  d3_Mesh* Keep(d3_Mesh* m) {
    EXPECT_NE(m, nullptr);
    meshes.push_back(m);
    return m;
  }

  // A mesh object at a position, with one texture entry per material.
  d3_Object* Mesh(const char* name, d3_Mesh* mesh, float x, float y, float z, d3_MeshTexture* const* tex = nullptr) {
    // The object only refers to the mesh, so several objects can share one.
    d3_Object* o = SpawnObject(D3_KIND_MESH, name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, x, y, z);
    EXPECT_EQ(d3mesh_Attach(o, 0, mesh, tex), 1);
    return o;
  }

  d3_Object* Light(const char* name, float x, float y, float z, float range, float intensity, float falloff,
                   float r = 255, float g = 255, float b = 255) {
    // The first letter of the name still counts: r, p or s gives another light kind.
    d3_Object* l = SpawnObject(D3_KIND_LIGHT, name);
    d3_LinkObject(l);
    d3_SetObjectPosition3f(l, x, y, z);
    l->LightParams[0] = range;
    l->LightParams[1] = intensity;
    l->LightParams[2] = falloff;
    l->Colour[0] = r;
    l->Colour[1] = g;
    l->Colour[2] = b;
    return l;
  }

  // A checker of two colours in A8R8G8B8, cells of `cell` texels.
  d8_Texture* Checker(uint32_t a, uint32_t b, int size = 16, int cell = 4) {
    d8_Texture* t = nullptr;
    EXPECT_EQ(d8_CreateTexture(dev, size, size, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &t), D8_OK);
    d8_LockedRect lr;
    EXPECT_EQ(d8_TexLockRect(t, 0, &lr, nullptr, 0), D8_OK);
    // Rows are stepped by Pitch, which may exceed size * 4. With cells of 4, texel (5, 1) has 1 +
    // 0, odd, and takes b; (5, 5) has 1 + 1 and takes a.
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++)
        ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = ((x / cell + y / cell) & 1) ? b : a;
    d8_TexUnlockRect(t, 0);
    textures.push_back(t);
    return t;
  }

  // Returns the back buffer row by row without gaps, the layout At expects: pixel (3, 2) is entry
  // 2 * 160 + 3 = 323.
  std::vector<uint32_t> Grab() {
    std::vector<uint32_t> px(W * H);
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    EXPECT_EQ(d8_SurfaceReadPixels(bb, px.data(), W, H), D8_OK);
    return px;
  }
  // The top byte is masked off because it carries no colour in X8R8G8B8.
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[y * W + x] & 0xFFFFFF; }
};
