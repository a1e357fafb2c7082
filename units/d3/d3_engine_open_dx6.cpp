// The 3D engine of game_ddraw under the names the game calls: the engine's
// open and close, the drawing path, the viewport with its frustum, the
// object matrices and boxes, and the caches the path or the view
// invalidates. Its frame goes through the software polygon pipeline
// (d3_render_dx6.cpp) into the DirectX 6 device.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "d3_anim.h"
#include "d3_engine6.h"
#include "d3_mirror6.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3_view.h"
#include "d3fl6.h"
#include "d3sky.h"
#include "d3d6.h"
#include "d3ts.h"
#include "dd_vesa.h"
#include "err.h"

// The engine's view and frame state.
float d3_ViewProjection[3];
int32_t d3_ViewRect[4];
int d3_FrameGuard;
d3_FrameStats d3_Stats;
const d3_GeometryOps* d3_Geometry = &d3stock_Ops;
int d3_Running;

d3_OpenParams d3_Params;
int d3_EngineOpen, d3_DeviceCreated, d3_D3DPath, d3_RelightAll;
int d3_TextureQuality;
uint8_t d3_NoiseTable[256 * 256];
uint32_t d3_RenderSeed = 1;
d3_TriangleWriter d3_TriangleWriters[6];

namespace {

char s_GroupFolder[128] = "groups/";
char s_ScriptFolder[128] = "scripts/";
int32_t s_CurrentPlace = -1;
bool s_ViewSet;

// The path without a 3D device hands its triangles to these; the slots
// stay empty, so that path shows the cleared viewport only.
void WriteNothing(const d3_Poly*) {}

// The renderer's own generator (15 bits, as the runtime's): drawing from
// the program-wide one would change the game on this machine only.
int RenderRand() {
  d3_RenderSeed = d3_RenderSeed * 1103515245u + 12345u;
  return (int)((d3_RenderSeed >> 16) & 0x7FFF);
}

uint8_t NoiseByte() { return (uint8_t)((RenderRand() * 256) / 32767); }

signed char InvalidateOne(d3_Object* o, void* arg) {
  o->Flags |= D3F_DIRTY;
  if (*static_cast<int*>(arg)) o->Flags3 &= (uint8_t)~(D3F3_WORLDVALID | D3F3_CAMERAVALID);
  return 1;
}

signed char RelightOne(d3_Object* o, void*) {
  if (o->DrawData) o->DrawData->LightStamp = -1;
  return 1;
}

}  // namespace

int d3_Open(const d3_OpenParams* params, void* window, void* instance) {
  if (!params) return 0;
  d3_DeviceCreated = 0;
  d3_Params = *params;
  d3_OpenParams& p = d3_Params;
  if (p.view_left + p.view_width > (float)p.screen_width) p.view_width = (float)p.screen_width - p.view_left;
  if (p.view_top + p.view_height > (float)p.screen_height) p.view_height = (float)p.screen_height - p.view_top;
  if (p.display_type == 0 || p.display_type == 2 || p.display_type == 4) p.want_3d = 0;
  int has_3d = 0;
  if (p.display_type != 0) {
    if (!dd_CreateDirectDraw(p.display_type, p.depth, window, instance)) {
      err_Message("d3_Open(): cannot create DirectDraw");
      return 0;
    }
    if (p.want_3d) has_3d = d3d_SelectDevice(p.depth, window, instance);
  }
  if (!dd_OpenDisplay(p.screen_width, p.screen_height, p.depth, p.display_type, window, instance,
                      (uint8_t)p.display_option)) {
    err_Message("d3_Open(): cannot open the display");
    return 0;
  }
  for (d3_Point& q : d3_ClipPoints) q.flags &= (uint8_t)~D3_PT_VISIBLE;
  dd_SetDisplayBounds((int)p.view_left, (int)p.view_top, (int)(p.view_left + p.view_width) - 1,
                      (int)(p.view_top + p.view_height) - 1);
  for (d3_TriangleWriter& w : d3_TriangleWriters) w = WriteNothing;
  if (!d3_OpenPolyList(p.poly_capacity)) {
    dd_CloseDisplay();
    return 0;
  }
  d3_ResetUniverses();
  d3l_Init(512, 1);
  d3_Frame = 0;
  p.counter = 0;
  if (!InitTextures(p.texture_count, 0, p.texture_option, TS_OPEN_CACHE)) {
    err_Message("d3_Open(): cannot open the texture stock");
    d3_ClosePolyList();
    dd_CloseDisplay();
    return 0;
  }
  if (has_3d) {
    d3_DeviceCreated = d3d_CreateDevice(8, p.texture_fourcc, dd_RedBits + dd_GreenBits + dd_BlueBits, p.z_depth);
    if (d3_DeviceCreated) {
      d3d_SetDefaultStates(&d3d_Options);
      d3d_SetWBuffer(1);
      d3_fog_color = 0;
      d3_TextureQuality = p.texture_quality;
    }
  }
  d3fl_Init(D3FL_CACHE_ENTRIES, 64 >> (p.floor_size_shift & 7), 0, 0);
  d3sky_ResetColours();
  d3s_Init(p.shadow_size, 128, 64, 32, 0, 64, 32);
  d3_SelectDrawPath(d3_DeviceCreated);
  d3_EngineOpen = 1;
  d3_Running = 1;
  s_ViewSet = false;
  d3_SetViewport(p.view_width, p.view_height, p.view_left, p.view_top, p.near_z, p.far_z, p.focal,
                 (float)p.screen_width, (float)p.screen_height);
  // The noise table: bytes, then 15 rounds of swaps with random places.
  d3_RenderSeed = 1;
  for (uint8_t& b : d3_NoiseTable) b = NoiseByte();
  for (int round = 0; round < 15; round++)
    for (int k = 0; k < 256 * 256; k++) {
      int i = NoiseByte(), j = NoiseByte();
      uint8_t t = d3_NoiseTable[k];
      d3_NoiseTable[k] = d3_NoiseTable[i * 256 + j];
      d3_NoiseTable[i * 256 + j] = t;
    }
  d3_FrameGuard = 0;
  return 1;
}

void d3_SelectDrawPath(int want_d3d) {
  int path = d3_DeviceCreated && want_d3d ? 1 : 0;
  int changed = path != d3_D3DPath;
  d3_D3DPath = path;
  d3l_ColouredLight = path;
  if (path && changed) {
    d3fl_FlushTextureCache();
    d3sky_ResetSky((d3_Sky*)d3_CurSky, 1);
  }
  if (changed && d3_EngineOpen) {
    d3_InvalidateCaches(0);
    d3ts_UploadAll(nullptr);
    d3_RelightAll = 1;
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, RelightOne, nullptr);
  }
}

void d3_SetViewport(float width, float height, float left, float top, float znear, float zfar, float focal,
                    float screen_width, float screen_height) {
  d3_ViewState& v = d3_View;
  if (s_ViewSet && v.Width == width && v.Height == height && v.Left == left && v.Top == top && v.Near == znear &&
      v.Far == zfar && v.Focal == focal && v.ScreenWidth == screen_width && v.ScreenHeight == screen_height)
    return;
  s_ViewSet = true;
  if (d3_DeviceCreated) d3d_SetTransforms(width, height, left, top, znear, zfar);
  v.Width = width;
  v.Height = height;
  v.Left = left;
  v.Top = top;
  v.CentreX = width / 2 + left;
  v.CentreY = height / 2 + top;
  v.Near = znear;
  v.Far = v.UnfoggedFar = zfar;
  v.InvFar = 1.0f / zfar;
  v.Focal = focal;
  v.VFocal = -focal;
  v.ScreenWidth = screen_width;
  v.ScreenHeight = screen_height;
  d3_ViewProjection[0] = znear;
  d3_ViewProjection[1] = zfar;
  d3_ViewProjection[2] = focal;
  int32_t rect[4] = {(int32_t)lroundf(left), (int32_t)lroundf(top), (int32_t)lroundf(left + width),
                     (int32_t)lroundf(top + height)};
  if (memcmp(rect, d3_ViewRect, sizeof rect) != 0) {
    memcpy(d3_ViewRect, rect, sizeof rect);
    dd_ViewportCleared = 0;
    dd_ScreenCleared = 0;
  }
  d3d_ViewRect = {rect[0], rect[1], rect[2], rect[3]};
  d3_BuildFrustum(width, height, focal, znear, zfar);
  v.HalfH = atan2f(width / 2, focal);
  v.HalfV = atan2f(height / 2, focal);
  for (int k = 0; k < 6; k++) {
    const d3_ClipPlane& pl = d3_FrustumPlanes.planes[k];
    v.Planes[k][0] = pl.nx;
    v.Planes[k][1] = pl.ny;
    v.Planes[k][2] = pl.nz;
    v.Planes[k][3] = pl.d;
  }
  d3_InvalidateCaches(0);
}

int d3_GetViewport(int* x, int* y, int* w, int* h) {
  if (!d3_EngineOpen || !s_ViewSet) return 0;
  if (x) *x = d3_ViewRect[0];
  if (y) *y = d3_ViewRect[1];
  if (w) *w = d3_ViewRect[2] - d3_ViewRect[0];
  if (h) *h = d3_ViewRect[3] - d3_ViewRect[1];
  return 1;
}

// The software view keeps no device viewport of its own between frames:
// each frame draws into the stored rectangle.
void d3_RestoreViewport() {
  if (d3_EngineOpen && s_ViewSet) d3d_ViewRect = {d3_ViewRect[0], d3_ViewRect[1], d3_ViewRect[2], d3_ViewRect[3]};
}

void d3_InvalidateCaches(int matrices) {
  if (!d3_EngineOpen) return;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_ALL, InvalidateOne, &matrices);
  d3sky_ResetSky((d3_Sky*)d3_CurSky, 0);
}

void d3_BeginFrame(int advance) {
  if (advance) d3_Frame++;
  d3_RelightAll = 0;
  d3l_ForceRelight = 0;
}

namespace {

// Every object the walk meets steps (animated textures turn on static meshes
// too, not only on objects with a keyframe or morph animation).
signed char AnimateOne(d3_Object* o, void* arg) {
  d3_AnimateObject(o, *static_cast<uint32_t*>(arg));
  return 1;
}

}  // namespace

// The animation step of all objects after a frame's pass: the objects of the
// current universe of the mask (hidden ones, dummies and cameras too), with
// all_universes the roots of the other universes that hold objects, their
// tick marked by bit 31; then the next frame begins.
void d3_AnimateAll(uint32_t mask, int animate, int advance, int all_universes) {
  if (!d3_EngineOpen || !d3_ActiveCamera) return;
  if (d3_FrameGuard < 0) d3_FrameGuard = 0;
  if (d3_FrameGuard > 0) return;
  d3_FrameGuard = 1;
  if (animate) {
    uint32_t tick = d3_Now() & 0x7FFFFFFFu;
    d3ts_UpdateScroll(tick);
    d3_WalkObjects(d3_CurUniversePtr, nullptr, mask | D3_MASK_HIDDEN | D3_MASK_DUMMY | D3_MASK_CAMERA, AnimateOne,
                   &tick);
    if (all_universes) {
      uint32_t other = tick | 0x80000000u;
      for (int i = 0; i < D3_UNIVERSES; i++)
        if (i != d3_CurUniverse && d3_Universes[i].FirstObject)
          d3_WalkObjects(&d3_Universes[i], nullptr, D3_MASK_ALL, AnimateOne, &other);
    }
  }
  d3_FrameGuard--;
  d3_BeginFrame(advance);
}

void d3_UpdateAndRender(uint32_t mask, int animate, int advance) {
  d3_RenderPass(mask, 1);
  d3_AnimateAll(mask, animate, advance, 1);
}

// The frame's render with its animation step: morphs, key frames and the
// animated texture families move on after each drawn frame.
void d3_RenderIfEnabled() {
  if (!d3_EngineOpen || d3_FrameGuard > 0) return;
  d3_UpdateAndRender(D3_MASK_MESH, 1, 1);
}

void d3_Shutdown() {
  if (!d3_EngineOpen) return;
  d3_EngineOpen = 0;
  d3_Running = 0;
  d3_ResetUniverses();
  d3mir_Release();
  d3_FreeAllStockObjects();
  d3_FreeAllAnimStreams();
  d3fl_Close();
  d3s_Close();
  CloseTextures();
  d3l_Close();
  d3_ClosePolyList();
  d3_ActiveCamera = nullptr;
  s_ViewSet = false;
  if (d3d_Device) d3d_ReleaseDevice();
  d3_DeviceCreated = d3_D3DPath = 0;
  dd_CloseDisplay();
}

void d3_SetQuality(int floor_option, int texture_quality, int shadow_size, void (*progress)(int, int, int)) {
  (void)floor_option;   // the tiles' mipmapping is the floor drawing's
  // The options hand their shadow size (0 none, 32 or 64); the shadow mode
  // in the kept copy of the render options is 0 for none, else 1.
  d3d_Options.shadow_mode = (uint8_t)((d3d_Options.shadow_mode & ~7) | (shadow_size > 0 ? 1 : 0));
  if (texture_quality != d3_TextureQuality) {
    d3_TextureQuality = texture_quality;
    d3fl_FlushTextureCache();
    d3d_TextureShift = texture_quality;
    if (d3_DeviceCreated) d3ts_UploadAll(progress);
  }
}

uint32_t d3_SetFogRange(float start, float end, uint32_t colour) {
  d3_View.FogStart = start;
  d3_View.FogEnd = end;
  d3_View.ClearColour = colour;
  d3_fog_color = colour;
  return colour;
}

void d3_SetFolders(const char* textures, const char* animations, const char* objects, const char* groups,
                   const char* scripts) {
  (void)animations;   // morph streams are read from the stock folder's files
  if (textures) d3ts_SetTexturePath(textures);
  if (objects) d3_SetStockPath(objects);
  if (groups) snprintf(s_GroupFolder, sizeof s_GroupFolder, "%s", groups);
  if (scripts) snprintf(s_ScriptFolder, sizeof s_ScriptFolder, "%s", scripts);
}
const char* d3_GetGroupFolder() { return s_GroupFolder; }
const char* d3_GetScriptFolder() { return s_ScriptFolder; }
void d3_SetStockDetail(int level) { d3_GeometryDetail = level; }

void d3_SetCurrentPlace(int32_t geb_id) { s_CurrentPlace = geb_id; }
int32_t d3_GetCurrentPlace() { return s_CurrentPlace; }

// Lights whose names begin with "r" flicker while the details are on; a
// light that stops flickering drops its shares, and the meshes are lit anew.
void d3_SetFlickerLights(int on) {
  struct F {
    static signed char One(d3_Object* o, void* arg) {
      const int want = *static_cast<int*>(arg);
      if (want && o->Kind == D3_KIND_LIGHT && (o->Name[0] == 'r' || o->Name[0] == 'R')) {
        o->Kind = D3_KIND_FLICKER;
      } else if (!want && o->Kind == D3_KIND_FLICKER) {
        o->Kind = D3_KIND_LIGHT;
        d3l_DetachLight(o, nullptr);
      }
      return 1;
    }
  };
  if (!d3_EngineOpen) return;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT | D3_MASK_FLICKER, F::One, &on);
  d3_RefreshFloorLight(1);
}

// This program's 3D device draws into memory surfaces and is never lost;
// the display's surfaces are restored (as on activation) and the textures
// loaded into theirs again.
int d3_HandleDeviceLost() {
  if (!d3_EngineOpen || !dd_TestDevice()) return 0;
  d3ts_UploadAll(nullptr);
  return 1;
}


// ------------------------------------------------ matrices and boxes

void d3_UpdateObjectMatrix(d3_Object* o, d3_Object* camera, int force) {
  if (!o || !o->DrawData) return;
  d3_DrawData* dd = o->DrawData;
  if (!(o->Flags3 & D3F3_WORLDVALID) || force) {
    d3_BuildWorldMatrix(o, nullptr, 0, dd->WorldMatrix);
    o->Flags3 |= D3F3_WORLDVALID;
  }
  if ((o->Flags3 & D3F3_CAMERAVALID) && !force && dd->MatrixCamera == camera) return;
  d3_BuildWorldMatrix(o, (o->Flags & D3F_ABSOLUTE) ? nullptr : camera, 0, dd->CameraMatrix);
  dd->MatrixCamera = camera;
  o->Flags3 |= D3F3_CAMERAVALID;
}

d3_ModelSlot* d3_GetTransformedBox(d3_Object*, d3_ModelSlot* slot, const float* m) {
  float box[8][3];
  if (!slot || !m || !d3_Geometry || !d3_Geometry->Box || !d3_Geometry->Box(slot, box)) return nullptr;
  float centre[3] = {0, 0, 0};
  for (int k = 0; k < 8; k++) {
    d3_TransformPoint(box[k], m, slot->Corners[k]);
    for (int c = 0; c < 3; c++) centre[c] += slot->Corners[k][c] / 8;
  }
  memcpy(slot->Corners[8], centre, sizeof centre);
  return slot;
}

int d3_GetModelBounds(d3_Object* o, d3_Object* camera, float* centre, float* radius) {
  if (!o || !o->DrawData) return 0;
  d3_ModelSlot* slot = o->Model;
  if (!slot || slot->PointCount <= 0 || slot->FaceCount <= 0) return 0;
  d3_UpdateObjectMatrix(o, camera, 0);
  if (!d3_GetTransformedBox(o, slot, o->DrawData->CameraMatrix)) return 0;
  const float* c = slot->Corners[8];
  float r2 = 0;
  for (int k = 0; k < 8; k++) {
    float dx = slot->Corners[k][0] - c[0], dy = slot->Corners[k][1] - c[1], dz = slot->Corners[k][2] - c[2];
    r2 = fmaxf(r2, dx * dx + dy * dy + dz * dz);
  }
  if (centre) memcpy(centre, c, sizeof(float) * 3);
  if (radius) *radius = sqrtf(r2);
  return 1;
}

uint32_t d3_ClipBox(const float corners[8][3], float* nearest, float* farthest) {
  uint32_t any = 0, all = 0x3F;
  float lo = 1e10f, hi = 0;
  for (int k = 0; k < 8; k++) {
    d3_Point p = {};
    p.x = corners[k][0];
    p.y = corners[k][1];
    p.z = corners[k][2];
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) {
      const d3_ClipPlane& pl = d3_FrustumPlanes.planes[i];
      if (pl.nx * p.x + pl.ny * p.y + pl.nz * p.z < pl.d) code |= 1u << i;
    }
    if (p.z < d3_NearZ) code |= D3_PLANE_NEAR;
    if (p.z > d3_FarZ) code |= D3_PLANE_FAR;
    any |= code;
    all &= code;
    lo = fminf(lo, p.z);
    hi = fmaxf(hi, p.z);
  }
  if (all) return any | 0x40;
  if (nearest) *nearest = lo;
  if (farthest) *farthest = hi;
  return any;
}
