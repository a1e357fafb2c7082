// The frame: start and stop of the engine, the view, culling and level of
// detail, opaque subsets drawn at once and translucent ones deferred to the
// end of the frame, animation, statistics, and the device objects around a
// lost device or a scene change.
#include "d3_render.h"
#include "d3s.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_stock.h"
#include "d3fl.h"
#include "d3p.h"
#include "d3sky.h"
#include "d3ts.h"
#include "d3d.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "mem.h"

// Draws the scene once per frame and keeps the view, the counters and the device state that
// drawing depends on. d3_UpdateAndRender draws first, clears the running counters, then steps
// animation and advances the frame number. Frustum planes and device projection both derive from
// d3_View, so a change of view goes through d3_SetViewport, which also marks objects for a new
// visibility test. d3_TestObject chooses an object's model and caches its visibility;
// d3_DrawObject later draws that model and queues its translucent subsets. The queue lives in a
// pool that is emptied within the same frame.
int32_t d3_ViewRect[4];
float d3_ViewProjection[3];
int d3_Running;
// 1 while a frame is drawn or animated, 0 otherwise. d3_RenderFrame and d3_AnimateAll both refuse
// to start while it is positive, so neither can run inside the other or itself, and both raise a
// negative value to 0 first.
int d3_FrameGuard;
int d3_FloorFogOption;
int d3_ShadowsOn;
d3_FrameStats d3_Stats;
// Model slots hold stock objects unless a scene made in code says otherwise.
const d3_GeometryOps* d3_Geometry = &d3stock_Ops;
d3_Object* d3_FrameMirror;

namespace {

d3_EngineConfig g_config;
// Stays 0 until d3_SetViewport accepts a view; until then the values in d3_View are not compared
// with new ones.
int g_view_set;
int g_texture_quality, g_floor_quality, g_shadow_size;
tp_m_pool g_pool;
d3_DeferredNode* g_deferred;
// Copy of d3_Stats taken at the end of a drawn frame. The getters read this one because the
// running counters are zeroed between frames.
d3_FrameStats g_published;
// Frame-rate windows: calls counted since the window's first tick.
struct RateWindow {
  uint32_t start, calls;
};
RateWindow g_rate60, g_rate10;
constexpr float TICK_MS = 14.0f;  // length of a time-base tick

void RS(int state, uint32_t value) {
  if (dd_Device) d8_SetRenderState(dd_Device, state, value);
}

void SetFogStates(float start, float end) {
  RS(D8RS_FOGSTART, d8_F2DW(start));
  RS(D8RS_FOGEND, d8_F2DW(end));
}

void SetWorld(const float m[16]) {
  if (!dd_Device) return;
  d8_Matrix w;
  memcpy(&w, m, sizeof w);
  d8_SetTransform(dd_Device, D8TS_WORLD, &w);
}

d3_TextureView ViewOf(const void* entry) {
  d3_TextureView tv = {nullptr, 255, 0, 0, 0};
  if (entry && d3_Geometry && d3_Geometry->Texture) d3_Geometry->Texture(entry, &tv);
  return tv;
}

void Blend(uint32_t alpha_word, const d3_TextureView& tv, uint32_t colour) {
  // The low byte of the word is the alpha; the load flags lie outside it and are translated one by
  // one.
  int flags = ((alpha_word & D3_LOAD_ADDITIVE) ? D3D_BLEND_ADDITIVE : 0) | (tv.EnvMap ? D3D_BLEND_REFLECTION : 0);
  d3d_SetBlendState((int)(alpha_word & 255), flags, colour, (alpha_word & D3_LOAD_COLOURKEY) != 0, tv.TwoSided);
}

// Forces the next projection and viewport through to the device.
void ForgetProjection() {
  d3d_Cache.fov = d3d_Cache.aspect = d3d_Cache.znear = d3d_Cache.zfar = -1.0f;
  d3d_Cache.vp_width = d3d_Cache.vp_height = d3d_Cache.vp_left = d3d_Cache.vp_top = -1.0f;
}

void ApplyProjection() {
  const d3_ViewState& v = d3_View;
  d3d_SetProjection(2 * v.HalfV, v.Width / v.Height, v.Width, v.Height, v.Left, v.Top, v.Near, v.Far);
}

// The engine draws with camera-relative world matrices, so the device's
// view transform stays the identity.
void IdentityView() {
  if (!dd_Device) return;
  d8_Matrix m;
  d8x_MatrixIdentity(&m);
  d8_SetTransform(dd_Device, D8TS_VIEW, &m);
}

// Every object the walk meets steps: animated textures turn on static
// meshes too, not only on objects with a keyframe or morph animation.
signed char AnimateOne(d3_Object* o, void* arg) {
  d3_AnimateObject(o, *static_cast<uint32_t*>(arg));
  return 1;
}

void StepRate(RateWindow& w, uint32_t now, uint32_t window, float* rate) {
  w.calls++;
  // Unsigned subtraction gives the right distance even when the tick counter wraps. With a window
  // of 60, 30 calls over 61 ticks make 30000 / (61 * 14), about 35 frames a second.
  uint32_t elapsed = now - w.start;
  if (elapsed > window) {
    *rate = (float)w.calls * 1000.0f / ((float)elapsed * TICK_MS);
    w.start = now;
    w.calls = 0;
  }
}

}  // namespace

// ============================================================ start-up

int d3_Init(const d3_EngineConfig* config, void*, void*) {
  if (!config) return 0;
  if (d3_Running) d3_Shutdown();
  // Works on a copy, so the clamping below leaves the caller's record alone.
  g_config = *config;
  d3_EngineConfig& c = g_config;
  // A view reaching past the screen is cut back: x 100 and width 800 on a screen 800 wide leave
  // 700. A view that starts beyond the edge gets a negative width and is refused below.
  if (c.ViewX + c.ViewWidth > (float)c.ScreenWidth) c.ViewWidth = (float)c.ScreenWidth - c.ViewX;
  if (c.ViewY + c.ViewHeight > (float)c.ScreenHeight) c.ViewHeight = (float)c.ScreenHeight - c.ViewY;
  // Written as negated comparisons so that a NaN fails as well.
  if (!(c.ViewWidth > 0) || !(c.ViewHeight > 0) || !(c.Near > 0) || !(c.Far > c.Near) || !(c.Focal > 0) ||
      c.ScreenWidth == 0 || c.ScreenHeight == 0) {
    err_Message("d3_Init(): bad view in the start-up record");
    return 0;
  }
  memset(&d3_Stats, 0, sizeof d3_Stats);
  memset(&g_published, 0, sizeof g_published);
  d3_ResetUniverses();
  d3_ActiveCamera = nullptr;
  int lights = dd_Device ? (int)dd_Caps.MaxActiveLights : 8;
  if (!d3l_Init(512, lights < 8 ? lights : 8)) return 0;
  d3_Stats.Frame = 0;
  InitTextures(c.TextureSlots, c.TextureParam);
  d3d_SetDefaultStates(d3d_EngineOptions);
  d3d_SetWBuffer(1);
  IdentityView();
  d3_View.ClearColour = 0;
  d3_ClearColour = 0;
  d3d_TextureShift = c.TextureQuality;
  g_texture_quality = c.TextureQuality;
  g_floor_quality = c.FloorQuality;
  d3fl_SetOptions(c.FloorQuality, c.FloorOption);
  d3sky_ResetColours();
  g_shadow_size = c.ShadowSize;
  d3_ShadowsOn = c.ShadowSize != 0 && d3s_Init(c.ShadowSize, 128, 256, 32, 0, 1, 32);
  d3_Running = 1;
  // Cleared before d3_SetViewport below; otherwise a restart with the same view would be taken for
  // no change, and the frustum and device projection would not be set up again.
  g_view_set = 0;
  ForgetProjection();
  d3_View.FogOn = 0;
  d3_SetViewport(c.ViewWidth, c.ViewHeight, c.ViewX, c.ViewY, c.Near, c.Far, c.Focal, (float)c.ScreenWidth,
                 (float)c.ScreenHeight);
  d3_FrameGuard = 0;
  return 1;
}

// Builds a full configuration from the short record. Fields not filled in stay zero, which places
// the view at the top left corner, and a negative texture divider counts as 0.
int d3_Init(const d3_InitRecord* rec) {
  if (!rec) return 0;
  d3_EngineConfig c;
  memset(&c, 0, sizeof c);
  c.ScreenWidth = (uint32_t)rec->width;
  c.ScreenHeight = (uint32_t)rec->height;
  c.TextureSlots = 4096;
  c.TextureParam = 8;
  c.FloorOption = 1;
  c.TextureQuality = (uint8_t)(rec->texture_divider > 0 ? rec->texture_divider : 0);
  c.ShadowSize = 32;
  c.ViewWidth = rec->fwidth;
  c.ViewHeight = rec->fheight;
  c.Near = rec->near_plane;
  c.Far = rec->far_plane;
  c.Focal = rec->fov_scale;
  return d3_Init(&c, nullptr, nullptr);
}

void d3_Shutdown() {
  if (!d3_Running) return;
  d3_Running = 0;
  // The universes first (their objects hold stock, stream and texture
  // references), then what they shared: nothing cached may outlive the
  // texture table and the device it points into.
  d3_ResetUniverses();
  d3p_ReleaseBuffer();
  d3_FreeAllStockObjects();
  d3_FreeAllAnimStreams();
  // The deferred nodes live in this pool, so the list head must be cleared together with it.
  pool_FreeAll(&g_pool);
  g_deferred = nullptr;
  d3s_Shutdown();
  d3ts_Shutdown();
  d3l_Done();
  d3_ActiveCamera = nullptr;
}

void d3_SetStockDetail(int level) { d3_GeometryDetail = level; }

namespace {
char s_GroupFolder[256];    // empty until the start-up sets the folders
char s_ScriptFolder[256];
int32_t s_CurrentPlace = -1;
}  // namespace

void d3_SetFolders(const char* textures, const char* animations, const char* objects, const char* groups,
                   const char* scripts) {
  // A null argument leaves that folder as it was, so folders can be set one at a time.
  if (textures) d3ts_SetTexturePath(textures);
  if (animations) d3_SetAnimPath(animations);
  if (objects) d3_SetStockPath(objects);
  // Paths longer than 255 characters are cut to fit the buffer and stay terminated.
  if (groups) snprintf(s_GroupFolder, sizeof s_GroupFolder, "%s", groups);
  if (scripts) snprintf(s_ScriptFolder, sizeof s_ScriptFolder, "%s", scripts);
}
const char* d3_GetGroupFolder() { return s_GroupFolder; }
const char* d3_GetScriptFolder() { return s_ScriptFolder; }

void d3_SetCurrentPlace(int32_t geb_id) { s_CurrentPlace = geb_id; }
int32_t d3_GetCurrentPlace() { return s_CurrentPlace; }

// ============================================================ the view

void d3_SetViewport(float w, float h, float left, float top, float znear, float zfar, float focal, float sw,
                    float sh) {
  d3_ViewState& v = d3_View;
  // An unchanged view returns early, which spares the scene the full round of marking and testing
  // at the end.
  if (g_view_set && w == v.Width && h == v.Height && left == v.Left && top == v.Top && znear == v.Near &&
      zfar == v.Far && focal == v.Focal && sw == v.ScreenWidth && sh == v.ScreenHeight)
    return;
  // A refused view leaves the previous one in force.
  if (!(w > 0) || !(h > 0) || !(zfar > 0) || !(focal > 0) || !(sw > 0) || !(sh > 0)) {
    err_Message("d3_SetViewport(): bad view");
    return;
  }
  g_view_set = 1;
  v.Width = w;
  v.Height = h;
  v.Left = left;
  v.Top = top;
  v.CentreX = left + w / 2;
  v.CentreY = top + h / 2;
  v.Near = znear;
  v.Far = zfar;
  v.Focal = focal;
  v.ScreenWidth = sw;
  v.ScreenHeight = sh;
  d3_ViewRect[0] = (int32_t)lroundf(left);
  d3_ViewRect[1] = (int32_t)lroundf(top);
  d3_ViewRect[2] = (int32_t)(left + w);
  d3_ViewRect[3] = (int32_t)(top + h);
  d3_ViewProjection[0] = znear;
  d3_ViewProjection[1] = zfar;
  d3_ViewProjection[2] = focal;
  v.InvFar = 1.0f / zfar;
  // 1 on a 4:3 screen: 640 by 480 gives 1920 / 1920. At 1280 by 720 it is 2880 / 3840 = 0.75,
  // which shortens the vertical focal length. VFocal is stored negative, and d3_SetupFrustum turns
  // the sign back.
  v.Aspect = sh * 4 / (sw * 3);
  v.VFocal = -focal * v.Aspect;
  d3_SetupFrustum();
  ApplyProjection();
  // Cached visibility was judged against the old planes, and d3_TestObject measures again only
  // what is dirty or has changed its model.
  d3_MarkAllDirty(0);
}

void d3_RestoreViewport() {
  if (!d3_Running || !g_view_set) return;
  // The 2D pass sets a viewport of its own: the next frame draws into the
  // 3D view again.
  ForgetProjection();
  ApplyProjection();
}

void d3_SetupFrustum() {
  d3_ViewState& v = d3_View;
  // Half angles from half the view's size over the focal length: a width of 640 with focal 320
  // gives atan(1), 45 degrees to each side.
  float h = atan2f(v.Width / 2, v.Focal), vv = atan2f(v.Height / 2, -v.VFocal);
  v.HalfH = h;
  v.HalfV = vv;
  // Each plane is a normal and a limit, and a point is inside when their dot product is at least
  // the limit. At 45 degrees the first normal is (0.707, 0, 0.707), so the point x = -10, z = 5
  // gives about -3.5 and is outside. The order fixes the bits d3_ClipBox returns, with near as
  // 0x10 and far as 0x20.
  const float planes[6][4] = {{cosf(h), 0, sinf(h), -1e-7f},  {-cosf(h), 0, sinf(h), 1e-7f},
                              {0, cosf(vv), sinf(vv), 1e-7f}, {0, -cosf(vv), sinf(vv), -1e-7f},
                              {0, 0, 1, v.Near},              {0, 0, -1, -v.Far}};
  memcpy(v.Planes, planes, sizeof planes);
  const float angles[4][3] = {{-vv, -h, 0}, {-vv, h, 0}, {vv, -h, 0}, {vv, h, 0}};
  for (int i = 0; i < 4; i++) {
    float m[16];
    d3_MatrixFromEuler(angles[i], m);
    // The third row of each rotation is kept, one direction for each corner of the view.
    memcpy(v.SkyCorners[i], m + 8, sizeof(float) * 3);
  }
}

uint32_t d3_ClipBox(const float c[8][3], float* nearest, float* farthest) {
  // any gathers the planes some corner is beyond, all keeps those that every corner is beyond.
  // Four corners past the far plane give 0x20, a crossing; eight give 0x60, a rejection. A box
  // outside the view but not behind a single plane counts as crossing, which errs towards drawing.
  uint32_t any = 0, all = 0x3F;
  float zmin = 1e30f, zmax = -1e30f;
  for (int k = 0; k < 8; k++) {
    uint32_t bits = 0;
    for (int p = 0; p < 6; p++) {
      const float* n = d3_View.Planes[p];
      if (n[0] * c[k][0] + n[1] * c[k][1] + n[2] * c[k][2] < n[3]) bits |= 1u << p;
    }
    any |= bits;
    all &= bits;
    zmin = fminf(zmin, c[k][2]);
    zmax = fmaxf(zmax, c[k][2]);
  }
  uint32_t code = any | (all ? 0x40u : 0u);
  // A rejected box leaves nearest and farthest unwritten and does not widen the depth range in the
  // statistics.
  if (!(code & 0x40)) {
    if (nearest) *nearest = zmin;
    if (farthest) *farthest = zmax;
    if (zmin < d3_Stats.Nearest) d3_Stats.Nearest = zmin;
    if (zmax > d3_Stats.Farthest) d3_Stats.Farthest = zmax;
  }
  return code;
}

uint32_t d3_SetFogRange(float start, float end, uint32_t colour) {
  d3_ViewState& v = d3_View;
  // A start below the end turns fog on; anything else turns it off and gives the far plane back.
  if (start < end) {
    if (!(v.FogOn && start == v.FogStart && end == v.FogEnd)) {
      v.FogStart = start;
      v.FogEnd = end;
      v.FogSlope = 255.0f / (end - start);
      v.FogStart2 = start * start;
      // Remembered only as fog goes on. Taken on a later change, it would hold the far plane
      // already pulled in by the fog. With far at 5000, a fog end of 3000 moves the plane to 3000,
      // and a later end of 8000 returns it to 5000.
      if (!v.FogOn) v.UnfoggedFar = v.Far;
      if (d3_Running && g_view_set) {
        // Everything beyond the fog is culled; a fog end beyond the unfogged
        // far plane gives that plane back.
        float far_plane = end < v.UnfoggedFar ? end : v.UnfoggedFar;
        if (far_plane != v.Far)
          d3_SetViewport(v.Width, v.Height, v.Left, v.Top, v.Near, far_plane, v.Focal, v.ScreenWidth, v.ScreenHeight);
        d3_MarkAllDirty(0);
        SetFogStates(start, end);
      }
      v.FogOn = 1;
    }
  } else if (v.FogOn) {
    if (d3_Running && g_view_set && v.UnfoggedFar != v.Far)
      d3_SetViewport(v.Width, v.Height, v.Left, v.Top, v.Near, v.UnfoggedFar, v.Focal, v.ScreenWidth, v.ScreenHeight);
    v.FogOn = 0;
  }
  v.FogStart = start;
  v.FogEnd = end;
  v.ClearColour = colour;
  d3_FogStart = start;
  d3_FogEnd = end;
  d3_ClearColour = colour;
  return colour;
}

void d3_SetQuality(int floor_quality, int texture_quality, int shadow_size, void (*progress)(int, int, int)) {
  // Shadows need their own module; until it runs they stay off.
  g_shadow_size = shadow_size < g_config.ShadowSize ? shadow_size : g_config.ShadowSize;
  // Shadows go on only for a nonzero size, capped above by the size given at start-up, and only if
  // their module starts.
  d3_ShadowsOn = g_shadow_size != 0 && d3s_Init(g_shadow_size, 128, 256, 32, 0, 1, 32);
  g_floor_quality = floor_quality;
  d3fl_SetMipmapping((uint8_t)floor_quality);
  // Uploading the textures again is costly, so it happens only on a real change, with the new
  // shift set beforehand.
  if (texture_quality != g_texture_quality) {
    g_texture_quality = texture_quality;
    d3d_TextureShift = texture_quality;
    d3ts_UploadAll(progress);
  }
}

int d3_GetViewport(int* x, int* y, int* w, int* h) {
  // Returns 0 and leaves the outputs untouched when there is no view yet. Null outputs are
  // skipped.
  if (!d3_Running || !g_view_set) return 0;
  if (x) *x = d3_ViewRect[0];
  if (y) *y = d3_ViewRect[1];
  if (w) *w = d3_ViewRect[2] - d3_ViewRect[0];
  if (h) *h = d3_ViewRect[3] - d3_ViewRect[1];
  return 1;
}

// ============================================================ statistics

int d3_GetPolysDrawn() { return g_published.PolysDrawn; }
int d3_GetTotalPolys() { return g_published.PolysTested; }
int d3_GetTextureMemory() { return 0; }

// ============================================================ objects

void d3_UpdateObjectMatrix(d3_Object* o, d3_Object* camera, int force) {
  if (!o || !o->DrawData) return;
  d3_DrawData* dd = o->DrawData;
  // Two cached steps: the world matrix depends on the object alone, the camera matrix also on the
  // camera it was made for. The second is reused only while its flag is set and the same camera
  // asks again; force rebuilds both.
  if (!(o->Flags3 & D3F3_WORLDVALID) || force) {
    d3_BuildWorldMatrix(o, nullptr, 0, dd->WorldMatrix);
    o->Flags3 |= D3F3_WORLDVALID;
  }
  if ((o->Flags3 & D3F3_CAMERAVALID) && !force && dd->MatrixCamera == camera) return;
  memcpy(dd->CameraMatrix, dd->WorldMatrix, sizeof dd->CameraMatrix);
  if (camera && !(o->Flags & D3F_ABSOLUTE)) {
    // The translation goes first, then the rotation, for which the camera's matrix has its own
    // translation cleared. Absolute objects skip both and keep their world matrix.
    for (int i = 0; i < 3; i++) dd->CameraMatrix[12 + i] -= camera->Position[i] + camera->Offset[i];
    float r[16];
    memcpy(r, camera->Matrix, sizeof r);
    r[12] = r[13] = r[14] = 0.0f;
    d3_MatrixMultiply(dd->CameraMatrix, r, dd->CameraMatrix);
  }
  dd->MatrixCamera = camera;
  o->Flags3 |= D3F3_CAMERAVALID;
}

d3_ModelSlot* d3_GetTransformedBox(d3_Object*, d3_ModelSlot* slot, const float m[16]) {
  float box[8][3];
  // Fills slot->Corners in whatever space m leads to, world space for the quadtree and camera
  // space for drawing, so the corners hold the result of the latest call. Index 8 receives the
  // average of the eight corners as the centre.
  if (!slot || !m || !d3_Geometry || !d3_Geometry->Box || !d3_Geometry->Box(slot, box)) return nullptr;
  float centre[3] = {0, 0, 0};
  for (int k = 0; k < 8; k++) {
    d3_TransformPoint(box[k], m, slot->Corners[k]);
    for (int c = 0; c < 3; c++) centre[c] += slot->Corners[k][c] / 8;
  }
  memcpy(slot->Corners[8], centre, sizeof centre);
  return slot;
}

int d3_GetModelBounds(d3_Object* o, d3_Object* camera, float centre[3], float* radius) {
  if (!o || !o->DrawData) return 0;
  d3_ModelSlot* slot = o->Model;
  if (!slot || slot->PointCount <= 0 || slot->FaceCount <= 0) return 0;
  d3_UpdateObjectMatrix(o, (o->Flags & D3F_ABSOLUTE) ? nullptr : camera, 0);
  if (!d3_GetTransformedBox(o, slot, o->DrawData->CameraMatrix)) return 0;
  const float* c = slot->Corners[8];
  // The radius reaches from the centre to the farthest corner: a box of 2 by 4 by 4 has half sizes
  // 1, 2, 2 and gives sqrt(9) = 3.
  float r2 = 0;
  for (int k = 0; k < 8; k++) {
    float dx = slot->Corners[k][0] - c[0], dy = slot->Corners[k][1] - c[1], dz = slot->Corners[k][2] - c[2];
    r2 = fmaxf(r2, dx * dx + dy * dy + dz * dz);
  }
  if (centre) memcpy(centre, c, sizeof(float) * 3);
  if (radius) *radius = sqrtf(r2);
  return 1;
}

d3_ModelSlot* d3_ChooseModel(d3_Object* o) {
  d3_DrawData* dd = o ? o->DrawData : nullptr;
  if (!dd || dd->ModelCount <= 0) return nullptr;
  int count = dd->ModelCount < 3 ? dd->ModelCount : 3;
  int slot = 0;
  if (count > 1) {
    // Two bits of Flags4 can force a level: 1 asks for slot 0, and 3 on an object with two models
    // is limited to slot 1. At 0 the distance to the camera decides.
    int n = (o->Flags4 >> 2) & 3;
    if (n > 0 || !d3_ActiveCamera) {
      slot = n > 0 ? (n - 1 < count - 1 ? n - 1 : count - 1) : 0;
    } else {
      const float* a = o->Position;
      const float* b = d3_ActiveCamera->Position;
      float d = sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
      // Splits the depth up to the far plane into equal bands, one per model. With three models
      // and far at 3000, a distance of 1500 gives 1.5 and so slot 1; beyond the far plane the last
      // slot is used. The test below sends a NaN to slot 0.
      float f = floorf(d * (float)count / d3_View.Far);
      slot = !(f >= 0) ? 0 : f > (float)(count - 1) ? count - 1 : (int)f;
    }
  }
  d3_ModelSlot* s = &dd->Models[slot];
  if (s->PointCount == 0 || s->FaceCount == 0) return nullptr;
  // Makes d3_TestObject measure the box again, since the cached visibility belongs to another
  // model.
  if (s != o->Model) o->Flags |= D3F_MODELCHANGED;
  return s;
}

uint32_t d3_TestObject(d3_Object* o) {
  d3_DrawData* dd = o->DrawData;
  d3_ModelSlot* slot = d3_ChooseModel(o);
  if (!slot || !dd) {
    if (dd) dd->Visibility = 0x40;
    return 0x40;
  }
  // Counted before culling, so these totals include objects that turn out to be invisible.
  d3_Stats.PolysTested += slot->FaceCount;
  d3_Stats.VertsTested += slot->PointCount;
  o->Model = slot;
  bool was_dirty = (o->Flags & D3F_DIRTY) != 0;
  o->Flags = (uint8_t)((o->Flags & ~(D3F_DIRTY | D3F_WASDIRTY)) | (was_dirty ? D3F_WASDIRTY : 0));
  if (dd->FrustumStamp == d3_Stats.Frame) {
    dd->Visibility |= 0x40;
    return dd->Visibility;
  }
  if (was_dirty || (o->Flags & D3F_MODELCHANGED)) {
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    uint32_t code;
    // Without a box the object counts as out of view. Objects that are never culled get 0x3F, the
    // code for crossing all six planes, because only 0x40 means rejected.
    if (!d3_GetTransformedBox(o, slot, dd->CameraMatrix)) code = 0x40;
    else if (o->Flags2 & D3F2_NEVERCULL) code = 0x3F;
    else code = d3_ClipBox(slot->Corners, &dd->Nearest, &dd->Farthest);
    dd->Visibility = (uint8_t)code;
  }
  return dd->Visibility;
}

void d3_DrawSubsets(d3_Object* o, d3_ModelSlot* slot, const float matrix[16], const float* pm, const float* nm,
                    uint32_t subset_flag) {
  const d3_GeometryOps* g = d3_Geometry;
  d3_DrawData* dd = o->DrawData;
  float size = g->Size ? g->Size(slot) : 0.0f;
  float scale = o->Group == 1 ? -dd->LightFactor : dd->LightFactor;
  int dynamic = g->Dynamic ? g->Dynamic(slot) : 0;
  int lit = 0;
  for (int i = 0; i < slot->MaterialCount; i++) {
    void* entry = slot->DrawTextures ? slot->DrawTextures[i] : nullptr;
    d3_TextureView tv = ViewOf(entry);
    uint32_t colour = tv.Tint | slot->BlendFlags;
    // Full alpha without additive blending can be drawn at once, as can any subset of a dynamic
    // model; the rest goes on the deferred list.
    if (dynamic || ((tv.LoadWord & 255) == 255 && !(tv.LoadWord & D3_LOAD_ADDITIVE))) {
      // Lights and world matrix are the same for the whole object, so they are set once, before
      // its first direct subset, and not at all if each subset is deferred.
      if (!lit) {
        d3l_SelectLights(size, scale, slot->Corners, pm, nm);
        SetWorld(matrix);
        lit = 1;
      }
      if (dd_Device) d8_SetTexture(dd_Device, 0, tv.Texture);
      Blend(tv.LoadWord, tv, colour);
      if (g->DrawSubset) g->DrawSubset(slot, i);
      continue;
    }
    d3_DeferredNode* n = static_cast<d3_DeferredNode*>(pool_alloc(&g_pool, (int32_t)sizeof(d3_DeferredNode), 16));
    // When the pool gives no node, the subset is left out of this frame.
    if (!n) continue;
    n->Object = o;
    // Matrix and corners are copied because the slot and the caller's matrix may be reused before
    // the deferred list is drawn.
    memcpy(n->Matrix, matrix, sizeof n->Matrix);
    memcpy(n->Points, slot->Corners, sizeof n->Points);
    n->Mesh = slot;
    n->Texture = entry;
    n->LightSize = size;
    n->LightScale = scale;
    // The subset index and the mirror flag share one word; d3_RenderFrame masks the flag off again
    // before drawing.
    n->Subset = (uint32_t)i | subset_flag;
    n->AlphaWord = (o->Flags2 & D3F2_TRANSPARENT) ? slot->Transparency : tv.LoadWord;
    n->ColourWord = colour;
    // Nodes are pushed at the head, so the list is drawn in the reverse of the order in which it
    // was filled.
    n->Next = g_deferred;
    g_deferred = n;
  }
}

void d3_DrawObject(d3_Object* o) {
  d3_ModelSlot* slot = o ? o->Model : nullptr;
  if (!slot || !slot->Stock || !o->DrawData || !d3_Geometry) return;
  float plane[4];
  // Only one mirror is kept per frame: the last one drawn replaces any before it.
  if (d3_Geometry->MirrorPlane && d3_Geometry->MirrorPlane(slot, plane)) d3_FrameMirror = o;
  d3_DrawSubsets(o, slot, o->DrawData->CameraMatrix, nullptr, nullptr, 0);
  d3_Stats.VertsDrawn += slot->PointCount;
  d3_Stats.PolysDrawn += slot->FaceCount;
}

// ============================================================ the frame

void d3_RenderFrame(int flicker) {
  if (!d3_Running || !d3_ActiveCamera || !dd_Device) return;
  if (d3_FrameGuard < 0) d3_FrameGuard = 0;
  if (d3_FrameGuard > 0) return;
  d3_FrameGuard = 1;
  d3_Object* camera = d3_ActiveCamera;
  d8_Rect r = {d3_ViewRect[0], d3_ViewRect[1], d3_ViewRect[2], d3_ViewRect[3]};
  d8_Clear(dd_Device, 1, &r, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, d3_View.ClearColour, 1.0f, 0);
  // Starting values that d3_ClipBox narrows down to the depth range really seen. If Farthest is
  // still 0 at the end, Nearest is reset to 0 as well.
  d3_Stats.Nearest = 1e10f;
  d3_Stats.Farthest = 0;
  if (d3_CurFloor) d3fl_CullTiles();
  d3_FrameMirror = nullptr;
  d3l_CollectVisible(camera, d3_ShadowsOn);
  if (flicker) d3l_StepFlicker();
  if (d3_ShadowsOn) d3s_Prepare();
  if (d3_CurFloor && d3_View.FogOn && d3_FloorFogOption) {
    // When the floor ends before the fog does, the range is scaled to finish at the floor's edge:
    // fog from 1000 to 4000 with the floor ending at 2000 becomes 500 to 2000. Only the device
    // states change; d3_View keeps its own range.
    float e = d3fl_GetFarDistance(camera), s = d3_View.FogStart, f = d3_View.FogEnd;
    if (e < f) {
      s = s * e / f;
      f = e;
    }
    SetFogStates(s, f);
  }
  RS(D8RS_AMBIENT, 0xFFFFFFFFu);
  d3d_BeginScene(d3_View.FogOn, d3_View.ClearColour, 1);
  if (d3_CurSky) d3sky_Draw();
  if (d3_CurFloor) d3fl_Draw();
  RS(D8RS_LIGHTING, 1);
  for (d3_Object* o = d3l_Visible; o; o = o->NextVisible) d3_DrawObject(o);
  // Comes before the deferred loop, so that translucent subsets queued for the reflection are
  // drawn in this same frame.
  if (d3_FrameMirror) d3_DrawMirror(d3_FrameMirror);
  for (d3_DeferredNode* n = g_deferred; n; n = n->Next) {
    SetWorld(n->Matrix);
    int mirrored = (n->Subset & D3_SUBSET_MIRROR) != 0;
    d3l_SelectLights(n->LightSize, n->LightScale, n->Points, mirrored ? d3_MirrorView : nullptr,
                     mirrored ? d3_MirrorNormal : nullptr);
    d3_TextureView tv = ViewOf(n->Texture);
    d8_SetTexture(dd_Device, 0, tv.Texture);
    d3d_SetMirrored(mirrored);
    Blend(n->AlphaWord, tv, n->ColourWord);
    if (d3_Geometry && d3_Geometry->DrawSubset) d3_Geometry->DrawSubset(n->Mesh, (int)(n->Subset & ~D3_SUBSET_MIRROR));
  }
  // The last deferred node may have been a mirrored one, so normal winding is restored before
  // shadows, water and particles.
  d3d_SetMirrored(0);
  RS(D8RS_CULLMODE, d3d_Cache.two_sided ? D8CULL_NONE : D8CULL_CCW);
  RS(D8RS_LIGHTING, 0);
  if (d3_ShadowsOn) d3s_DrawShadows();
  if (d3_CurFloor) d3fl_DrawWater();
  // Gives back the frame's nodes in one go. The list head must be cleared with it, or the next
  // frame would link to reused memory.
  pool_Reset(&g_pool);
  g_deferred = nullptr;
  if (d3_FirstParticles) d3p_DrawAll();
  d3d_EndScene();
  if (d3_Stats.Farthest == 0) d3_Stats.Nearest = 0;
  // Published before d3_UpdateAndRender zeroes the counters.
  g_published = d3_Stats;
  d3_FrameGuard--;
}

void d3_AnimateAll(uint32_t mask, int animate, int advance, int all_universes) {
  if (!d3_Running || !d3_ActiveCamera) return;
  if (d3_FrameGuard < 0) d3_FrameGuard = 0;
  if (d3_FrameGuard > 0) return;
  d3_FrameGuard = 1;
  if (animate) {
    uint32_t tick = d3_Now();
    d3ts_UpdateScroll(tick);
    d3_WalkObjects(d3_CurUniversePtr, nullptr, mask | D3_MASK_HIDDEN | D3_MASK_DUMMY | D3_MASK_CAMERA, AnimateOne,
                   &tick);
    if (all_universes) {
      // Objects outside the current universe receive the same tick with its top bit set, which
      // lets d3_AnimateObject tell them apart.
      uint32_t other = tick | 0x80000000u;
      for (int i = 0; i < D3_UNIVERSES; i++)
        if (i != d3_CurUniverse && d3_Universes[i].FirstObject)
          d3_WalkObjects(&d3_Universes[i], nullptr, D3_MASK_ALL, AnimateOne, &other);
    }
    StepRate(g_rate60, tick, 60, &d3_Stats.Rate60);
    StepRate(g_rate10, tick, 10, &d3_Stats.Rate10);
  }
  // Moving on also makes older frustum stamps stale, since d3_TestObject accepts only those equal
  // to the current frame.
  if (advance) d3_Stats.Frame++;
  d3_FrameGuard--;
}

void d3_UpdateAndRender(uint32_t mask, int animate, int advance) {
  d3_RenderFrame(1);
  // Cleared after drawing, so that tests made before the next frame is drawn already count towards
  // it.
  d3_Stats.PolysTested = d3_Stats.VertsTested = d3_Stats.PolysDrawn = d3_Stats.VertsDrawn = 0;
  d3_AnimateAll(mask, animate, advance, 1);
}

void d3_RenderIfEnabled() {
  if (!d3_Running || d3_FrameGuard > 0) return;
  d3_UpdateAndRender(D3_MASK_MESH, 1, 1);
}

// ============================================================ flicker

namespace {
signed char FlickerSwitch(d3_Object* o, void* arg) {
  int on = *static_cast<int*>(arg);
  // Only lights whose name begins with r or R start to flicker, while switching off turns back
  // each flickering light the walk meets, whatever its name.
  if (on && o->Kind == D3_KIND_LIGHT && (o->Name[0] == 'r' || o->Name[0] == 'R')) {
    o->Kind = D3_KIND_FLICKER;
    o->FlickerStart = d3_Now();
    d3_MarkObjectDirty(o, 0);
  } else if (!on && o->Kind == D3_KIND_FLICKER) {
    o->Kind = D3_KIND_LIGHT;
    d3_MarkObjectDirty(o, 0);
  }
  return 1;
}
}  // namespace

void d3_SetFlickerLights(int on) {
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT | D3_MASK_FLICKER, FlickerSwitch, &on);
  d3_RefreshFloorLight(0);
}

// ============================================================ device objects

int d3_HandleDeviceLost() {
  if (!dd_Device) return 0;
  int current = d3_CurUniverse;
  for (int i = 0; i < D3_UNIVERSES; i++) {
    // The current universe is handled even when it holds no objects. Each one must be selected
    // first because the floor and sky calls work on the selected universe.
    if (i != current && !d3_Universes[i].FirstObject) continue;
    d3_SelectUniverse(i, 1);
    if (d3_CurFloor) d3fl_ReleaseBuffers();
    if (d3_CurSky) d3sky_ReleaseBuffers();
  }
  d3_SelectUniverse(current, 1);
  // Direct3D refuses to reset a device while resources in its default pool are still held, so the
  // release has to come before the reset.
  dd_LoseDeviceObjects();
  // On failure the buffers stay released; they are restored only on a pass in which the reset
  // succeeds.
  if (!dd_Reset() || dd_TestDevice() != D8_OK) return 0;
  dd_CreateDeviceObjects();
  // The reset gave every device state its default: the cached ones go too.
  d3d_SetDefaultStates(nullptr);
  d3d_Cache.mirrored = 0;
  // Cleared so that the cached value cannot match the 1 set next and keep it from reaching the
  // device.
  d3d_WBuffer = 0;
  d3d_SetWBuffer(1);
  IdentityView();
  ForgetProjection();
  ApplyProjection();
  if (d3_View.FogOn) SetFogStates(d3_View.FogStart, d3_View.FogEnd);
  for (int i = 0; i < D3_UNIVERSES; i++) {
    if (i != current && !d3_Universes[i].FirstObject) continue;
    d3_SelectUniverse(i, 1);
    if (d3_CurFloor) {
      d3fl_RestoreBuffers();
      d3_RefreshFloorLight(0);
    }
    if (d3_CurSky) d3sky_RestoreBuffers();
  }
  d3_SelectUniverse(current, 1);
  d3_RefreshFloorLight(0);
  return 1;
}

namespace {
struct Reload {
  int group;
  int count, index;
  void (*progress)(int, int, int);
};

d3_StockObject* AttachedStock(const d3_Object* o) {
  if (!o->DrawData) return nullptr;
  // The model chosen last comes first; an object without one falls back to its first slot.
  if (o->Model && o->Model->Stock) return (d3_StockObject*)o->Model->Stock;
  return (d3_StockObject*)o->DrawData->Models[0].Stock;
}

signed char CountReload(d3_Object* o, void* arg) {
  Reload* r = (Reload*)arg;
  // Applies the same test as DoReload, so the total shown as progress matches the number of
  // objects reloaded.
  if (o->Group == r->group && AttachedStock(o)) r->count++;
  return 1;
}

signed char DoReload(d3_Object* o, void* arg) {
  Reload* r = (Reload*)arg;
  d3_StockObject* so = o->Group == r->group ? AttachedStock(o) : nullptr;
  if (!so) return 1;
  if (r->progress) r->progress(0, r->index, r->count);
  r->index++;
  // The level suffix goes, so that the object takes the levels the new
  // detail setting asks for under its base name.
  char name[D3_STOCK_NAME];
  // The name is copied out first because releasing the object's data may free the stock object
  // that holds it. A name such as tree_0 or tree_s becomes tree.
  snprintf(name, sizeof name, "%s", so->Name);
  size_t n = strlen(name);
  if (n >= 2 && name[n - 2] == '_' && (name[n - 1] == '0' || name[n - 1] == '1' || name[n - 1] == 's' ||
                                       name[n - 1] == 'S'))
    name[n - 2] = 0;
  d3_ReleaseObjectData(o);
  // If the base name cannot be loaded, the object stays without stock data.
  if (d3_PreloadStockObject(name, nullptr)) d3_AttachStockLods(o, nullptr, name);
  d3_MarkObjectDirty(o, 1);
  return 1;
}
}  // namespace

void d3_ReloadStockObjects(uint32_t mask, int group, void (*progress)(int, int, int)) {
  Reload r = {group, 0, 0, progress};
  // Counted in a pass of its own, so that progress can report a total from the first object on.
  d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, CountReload, &r);
  d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, DoReload, &r);
  d3ts_UploadAll(progress);
  d3_RefreshFloorLight(0);
}
