// Scene lights: the per-frame lists of visible meshes and shining lights,
// the choice of device lights for each mesh, flicker, and the floor-light
// refresh.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d3_render.h"
#include "d3d.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

// Gathers the meshes and lights of a frame and chooses device lights for one mesh at a time. After
// d3l_Init has allocated the arrays, d3l_CollectVisible walks the current universe, chaining
// meshes and storing shining lights with their view-space vectors. d3l_SelectLights then ranks
// those lights for a mesh and passes the strongest to d3l_SetLight, while d3l_StepFlicker varies
// the point lights last collected. The lists are globals holding plain object pointers until the
// next collection or d3l_Done, so collecting must come before selecting.
float d3l_Att0 = 0.0f, d3l_Fall0 = 0.0f, d3l_Att1 = 0.0f, d3l_Fall1 = 0.0f, d3l_Att2 = 1.0f, d3l_Fall2 = 1.0f;
float d3l_DirScale = 3.9215688e-6f, d3l_PointScale = 0.039215688f;
int d3l_LightingOn = 1;
int d3l_DeviceLights;
float d3l_FalloffTable[1024];

d3_Object* d3l_Visible;
d3_Object* d3l_Culled;
d3_Object** d3l_Directional;
d3_Object** d3l_Point;
int d3l_DirectionalCount, d3l_PointCount;
d3_Object* d3l_Shadow[4];
int d3l_ShadowCount;
d3l_Entry* d3l_List;
int d3l_ListCount;

namespace {

// Capacity of the two light arrays and of the ranked list; it is checked before each write to
// them.
int g_list_size;
// One slot per device light: what was set there for the last mesh.
struct ActiveSlot {
  d3_Object* light;
  float weight;
  int32_t flags;
};
ActiveSlot* g_active;

uint32_t TickClock() { return tb_Ticks; }

void ClearLists() {
  d3l_Visible = d3l_Culled = nullptr;
  d3l_DirectionalCount = d3l_PointCount = d3l_ShadowCount = 0;
  d3l_ListCount = 0;
  if (g_active) memset(g_active, 0, sizeof(ActiveSlot) * (size_t)(d3l_DeviceLights > 0 ? d3l_DeviceLights : 1));
}

struct CollectArg {
  d3_Object* camera;
  int shadows;
};

signed char Collect(d3_Object* o, void* a) {
  CollectArg* arg = static_cast<CollectArg*>(a);
  float intensity = o->LightParams[1];
  switch (o->Kind) {
    case D3_KIND_MESH:
      // Culled meshes are chained too, through the same NextVisible link, so a mesh is in one
      // chain or the other.
      if (d3_TestObject(o) & 0x40) {
        o->NextVisible = d3l_Culled;
        d3l_Culled = o;
      } else {
        o->NextVisible = d3l_Visible;
        d3l_Visible = o;
      }
      break;
    case D3_KIND_PLIGHT:
      if (intensity > 0 && !(o->Flags2 & D3F2_LIGHTOFF) && d3l_DirectionalCount < g_list_size) {
        // A directional light shines along its own z axis, so ViewVector holds a direction here,
        // but a position for point lights.
        const float z[3] = {0, 0, 1};
        d3_RotateToView(o, arg->camera, z, o->ViewVector);
        d3l_Directional[d3l_DirectionalCount++] = o;
      }
      break;
    case D3_KIND_LIGHT:
    case D3_KIND_FLICKER:
      if (intensity > 0 && d3l_PointCount < g_list_size) {
        d3_GetViewPosition(o, arg->camera, o->Position, o->ViewVector);
        d3l_Point[d3l_PointCount++] = o;
      }
      break;
    case D3_KIND_SHADOWLIGHT:
      if ((o->Flags2 & D3F2_CASTSSHADOW) && intensity > 0 && d3l_ShadowCount < 4) d3l_Shadow[d3l_ShadowCount++] = o;
      break;
    default:
      break;
  }
  return 1;
}

// p * M with w = 1, and the rotation part alone.
void XformPoint(const float p[3], const float* m, float out[3]) {
  // The result is built aside because d3l_SetLight passes the same array as input and output.
  float r[3];
  for (int j = 0; j < 3; j++) r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
  memcpy(out, r, sizeof r);
}
void XformNormal(const float p[3], const float* m, float out[3]) {
  float r[3];
  for (int j = 0; j < 3; j++) r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j];
  memcpy(out, r, sizeof r);
}

}  // namespace

uint32_t (*d3_Clock)() = TickClock;
uint32_t d3_Now() { return d3_Clock ? d3_Clock() : 0; }

int d3l_Init(int list_size, int device_lights) {
  // Releases the arrays of an earlier call, so initialising again does not leak them.
  d3l_Done();
  if (list_size <= 0) list_size = 512;
  // g_active is allocated with 8 slots, so more device lights would run past it.
  if (device_lights > 8) device_lights = 8;
  if (device_lights < 0) device_lights = 0;
  g_list_size = list_size;
  d3l_DeviceLights = device_lights;
  d3l_List = static_cast<d3l_Entry*>(m_alloc_debug(sizeof(d3l_Entry) * (size_t)list_size, "d3l:LightList"));
  g_active = static_cast<ActiveSlot*>(m_alloc_debug(sizeof(ActiveSlot) * 8, "d3l:ActiveLights"));
  d3l_Directional = static_cast<d3_Object**>(m_alloc_debug(sizeof(d3_Object*) * (size_t)list_size, "d3l:LightList"));
  d3l_Point = static_cast<d3_Object**>(m_alloc_debug(sizeof(d3_Object*) * (size_t)list_size, "d3l:LightList"));
  // The factor is 2/pi, so the table rises from 0 at entry 0 through 1/3 at entry 512 towards 1.
  for (int i = 0; i < 1024; i++) d3l_FalloffTable[i] = 1.0f - acosf(i / 1024.0f) * 0.63661975f;
  d3_FrameGuard = 0;
  if (!d3l_List || !g_active || !d3l_Directional || !d3l_Point) {
    err_Message("d3l_Init(): out of memory");
    d3l_Done();
    return 0;
  }
  ClearLists();
  return 1;
}

void d3l_Done() {
  if (d3l_List) m_free(d3l_List);
  if (g_active) m_free(g_active);
  if (d3l_Directional) m_free(d3l_Directional);
  if (d3l_Point) m_free(d3l_Point);
  d3l_List = nullptr;
  g_active = nullptr;
  d3l_Directional = d3l_Point = nullptr;
  g_list_size = 0;
  d3l_Visible = d3l_Culled = nullptr;
  d3l_DirectionalCount = d3l_PointCount = d3l_ShadowCount = d3l_ListCount = 0;
  d3_FrameGuard = 0;
}

void d3l_CollectVisible(d3_Object* camera, int with_shadow_lights) {
  // Cleared before the test, so without arrays the lists are still left empty rather than stale.
  ClearLists();
  if (!d3l_List) return;
  CollectArg a{camera, with_shadow_lights};
  uint32_t mask = D3_MASK_MESH | D3_MASK_LIGHT | D3_MASK_FLICKER | D3_MASK_PLIGHT;
  if (with_shadow_lights) mask |= D3_MASK_SHADOWLIGHT;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, Collect, &a);
}

void d3l_SelectLights(float size, float scale, const float pts[9][3], const float* pm, const float* nm) {
  if (!d3l_LightingOn || !d3l_List || !dd_Device) return;
  float s = fabsf(scale);
  int n = 0;
  for (int i = 0; i < d3l_DirectionalCount && n < g_list_size; i++) {
    d3_Object* l = d3l_Directional[i];
    // The largest float is added so that directional lights rank ahead of ordinary point lights.
    // The small term is lost in rounding at that size, so they normally tie and the stable sort
    // keeps their collection order.
    d3l_List[n++] = {s * d3l_DirScale * l->LightParams[1] + 3.4028235e38f, l};
  }
  for (int i = 0; i < d3l_PointCount && n < g_list_size; i++) {
    d3_Object* l = d3l_Point[i];
    const float range = l->LightParams[0], intensity = l->LightParams[1];
    // A falloff of 0 would make the weight infinite; the device attenuates
    // such a light by its base terms alone, so it ranks as a very strong one.
    const float falloff = l->LightParams[2] > 1e-6f ? l->LightParams[2] : 1e-6f;
    // The factor is 1/765, the mean of three channels of 0 to 255 scaled to 1.
    const float colour = (l->Colour[0] + l->Colour[1] + l->Colour[2]) * 0.0013071896f;
    float sum = 0;
    for (int k = 0; k < 9; k++) {
      float dx = pts[k][0] - l->ViewVector[0], dy = pts[k][1] - l->ViewVector[1], dz = pts[k][2] - l->ViewVector[2];
      float d = sqrtf(dx * dx + dy * dy + dz * dz);
      // The ninth point is measured from half the size nearer, and distances below 1 count as 1,
      // which bounds the weight and avoids dividing by zero.
      if (k == 8) d -= size * 0.5f;
      if (d < 1) d = 1;
      if (d <= range) sum += s * (1.0f / (d * falloff)) * intensity * d3l_PointScale * colour;
    }
    // A light that reaches none of the nine points is not listed and takes up no device light.
    if (sum > 0) d3l_List[n++] = {sum, l};
  }
  std::stable_sort(d3l_List, d3l_List + n, [](const d3l_Entry& a, const d3l_Entry& b) { return a.Weight > b.Weight; });
  d3l_ListCount = n;
  int used = n < d3l_DeviceLights ? n : d3l_DeviceLights;
  // Lights left enabled by the previous mesh would shine on this one, so the unused ones are
  // switched off.
  for (int i = used; i < d3l_DeviceLights; i++) {
    d8_LightEnable(dd_Device, (uint32_t)i, 0);
    g_active[i] = {};
  }
  for (int i = 0; i < used; i++) {
    // The sign of the scale travels in the top bit of the index, since s has already lost it.
    uint32_t index = (uint32_t)i | (scale < 0 ? 0x80000000u : 0u);
    d3l_SetLight(index, d3l_List[i].Light, s, pm, nm);
    d8_LightEnable(dd_Device, (uint32_t)i, 1);
    g_active[i] = {d3l_List[i].Light, d3l_List[i].Weight, scale < 0};
  }
}

void d3l_SetLight(uint32_t index, d3_Object* light, float scale, const float* pm, const float* nm) {
  if (!light || !dd_Device) return;
  d8_Light L;
  memset(&L, 0, sizeof L);
  L.Diffuse.a = 1.0f;
  L.Ambient.a = 1.0f;
  const float intensity = light->LightParams[1];
  float f;
  if (light->Kind == D3_KIND_PLIGHT) {
    L.Type = D8LIGHT_DIRECTIONAL;
    float d[3] = {light->ViewVector[0], light->ViewVector[1], light->ViewVector[2]};
    if (nm) XformNormal(d, nm, d);
    L.Direction = {d[0], d[1], d[2]};
    // About the square root of the largest float, the greatest range Direct3D 8 accepts.
    L.Range = 1.8446743e19f;
    f = scale * d3l_DirScale * intensity;
    if (index & 0x80000000u) {
      // With the top bit set, a directional light is split: of a strength of 1, 0.6 goes to
      // ambient and 0.4 to diffuse.
      L.Ambient = {f * light->Colour[0] * 0.6f, f * light->Colour[1] * 0.6f, f * light->Colour[2] * 0.6f, 1.0f};
      f *= 0.4f;
    }
  } else {
    L.Type = D8LIGHT_POINT;
    float p[3] = {light->ViewVector[0], light->ViewVector[1], light->ViewVector[2]};
    if (pm) XformPoint(p, pm, p);
    L.Position = {p[0], p[1], p[2]};
    L.Range = light->LightParams[0] > 0 ? light->LightParams[0] : 0.0f;
    f = scale * d3l_PointScale * intensity * (light->LightInfo ? light->LightInfo->FlickerFactor : 1.0f);
    const float falloff = light->LightParams[2];
    // The tiny addend keeps the three terms from all being zero. With the starting values a
    // falloff of 2 gives a quadratic term of about 3 and leaves the other two near 0.
    L.Attenuation0 = d3l_Fall0 * falloff + d3l_Att0 + 1.1920929e-7f;
    L.Attenuation1 = d3l_Fall1 * falloff + d3l_Att1 + 1.1920929e-7f;
    L.Attenuation2 = d3l_Fall2 * falloff + d3l_Att2 + 1.1920929e-7f;
  }
  L.Diffuse.r = f * light->Colour[0];
  L.Diffuse.g = f * light->Colour[1];
  L.Diffuse.b = f * light->Colour[2];
  d8_SetLight(dd_Device, index & 0x7FFFFFFFu, &L);
}

void d3l_StepFlicker() {
  for (int i = 0; i < d3l_PointCount; i++)
    if (d3l_Point[i]->Kind == D3_KIND_FLICKER) d3l_Flicker(d3l_Point[i]);
}

void d3l_Flicker(d3_Object* l) {
  if (!l || !l->LightInfo) return;
  d3_LightInfo* info = l->LightInfo;
  uint32_t now = d3_Now();
  int32_t period = info->FlickerPeriod > 0 ? info->FlickerPeriod : 1;
  // Unsigned subtraction keeps the elapsed time right when the clock wraps.
  uint32_t t = now - info->FlickerTick;
  // Flicker is local to each machine: never drawn from the lockstep generator.
  auto level = [](float a) { return (float)LocalRandomNext() / 32767.0f * 2 * a - a + 1; };
  if (t >= (uint32_t)period) {
    float m = l->Colour[1];
    for (const d3_LightKey& k : info->Keys) m = fmaxf(m, k.Intensity);
    float a = m > 0 ? info->FlickerDepth * l->Colour[1] / m : 0.0f;
    // The old target becomes the new start, so the brightness does not jump between periods; only
    // the first period draws both ends.
    l->Radius = info->FlickerTick ? l->FlickerNext : level(a);
    l->FlickerNext = level(a);
    // A tick of 0 marks a flicker not yet started, so a clock reading of 0 is stored as 1.
    info->FlickerTick = now ? now : 1;
    t = 0;
  }
  float x = (float)t / (float)period;
  // A quarter into a period from 0.8 to 1.2 the factor is 0.9.
  info->FlickerFactor = (1 - x) * l->Radius + x * l->FlickerNext;
}

void d3_RelightObject(d3_Object*, int) {}

void d3_RefreshFloorLight(int arg) {
  // The guard is counted rather than set, so a call made while it is already raised leaves it
  // raised.
  d3_FrameGuard++;
  if (d3_CurFloor) d3fl_ComputeLight(arg);
  d3_FrameGuard--;
}
