/*
 * Keeps the state of one rendering device in global memory and turns it into backend calls.
 * Setters for transforms, lights, material, textures and render states only store values and mark
 * the device dirty; at the next draw, Draw works out the vertex layout and has BuildState refresh
 * the backend's state blocks if they are stale. d8_Create must come before d8_CreateDevice, which
 * needs the scanned adapter table, and giving up the last reference also releases the device.
 * Draws from caller memory are first copied into two staging buffers, then take the same path as
 * draws from vertex buffers.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d8.h"
#include "d8_internal.h"
#include "err.h"
#include "mem.h"
#include "pd.h"

namespace {

struct FormatInfo {
  int bits;
  const char* name;
};
// Indexed by format value minus 20, so the order of the entries is fixed: format 22 reads entry 2,
// X8R8G8B8 with 32 bits.
const FormatInfo kBackFormats[12] = {
    {24, "R8G8B8"},   {32, "A8R8G8B8"}, {32, "X8R8G8B8"}, {16, "R5G6B5"},
    {16, "X1R5G5B5"}, {16, "A1R5G5B5"}, {16, "A4R4G4B4"}, {8, "R3G3B2"},
    {0, "A8"},        {16, "A8R3G3B2"}, {16, "X4R4G4B4"}, {32, "A2B10G10R10"},
};

d8_Direct3D g_d3d;
// Successful d8_Create calls not yet released. The adapter table is scanned when this leaves 0 and
// wiped when it returns to 0.
int g_d3d_refs;
// The only device there can be; its in_use field tells whether it is live, and the public calls
// test that before touching it.
d8_Device g_device;

void Identity(d8_Matrix* m) {
  memset(m, 0, sizeof *m);
  m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1;
}

// The product is built in a local, so out may be the same matrix as a or b. With row vectors, a is
// applied first and b second.
void Mul(const d8_Matrix& a, const d8_Matrix& b, d8_Matrix* out) {
  d8_Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  *out = r;
}

// Inverse of the upper 3x3, transposed, in a 4x4 (for normals).
void NormalMatrix(const d8_Matrix& a, float out[16]) {
  float m00 = a.m[0][0], m01 = a.m[0][1], m02 = a.m[0][2];
  float m10 = a.m[1][0], m11 = a.m[1][1], m12 = a.m[1][2];
  float m20 = a.m[2][0], m21 = a.m[2][1], m22 = a.m[2][2];
  // Cofactors of the first row serve twice: for the determinant here, and as the first column of
  // the inverse below.
  float c00 = m11 * m22 - m12 * m21, c01 = m12 * m20 - m10 * m22, c02 = m10 * m21 - m11 * m20;
  float det = m00 * c00 + m01 * c01 + m02 * c02;
  float inv[3][3];
  // A matrix that flattens space has no inverse, and dividing would give infinities, so the
  // normals become zero instead. A uniform scale of 1e-6 has a determinant near 1e-18 and is still
  // inverted; 1e-7 gives about 1e-21 and is not.
  if (fabsf(det) < 1e-20f) {
    memset(inv, 0, sizeof inv);
  } else {
    float k = 1.0f / det;
    inv[0][0] = c00 * k; inv[0][1] = (m02 * m21 - m01 * m22) * k; inv[0][2] = (m01 * m12 - m02 * m11) * k;
    inv[1][0] = c01 * k; inv[1][1] = (m00 * m22 - m02 * m20) * k; inv[1][2] = (m02 * m10 - m00 * m12) * k;
    inv[2][0] = c02 * k; inv[2][1] = (m01 * m20 - m00 * m21) * k; inv[2][2] = (m00 * m11 - m01 * m10) * k;
  }
  // Row vectors take n * inverse-transpose; the shader reads the array
  // column-major and multiplies a column vector, so storing the inverse
  // transposed gives exactly that product.
  memset(out, 0, 16 * sizeof(float));
  // For example inv[0][2] lands in out[8]. The fourth row and column keep their zeros apart from
  // out[15], so no translation can reach a normal.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[c * 4 + r] = inv[r][c];
  out[15] = 1;
}

// Sixteen floats of 4 bytes, copied in row order without transposing.
void CopyMatrix(const d8_Matrix& m, float out[16]) { memcpy(out, &m, 64); }

// Unpacks alpha, red, green and blue from the top byte down into red, green, blue, alpha order,
// scaled to 0..1: 0xFF800000 gives about {0.502, 0, 0, 1}.
void Color(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.0f;
  out[1] = ((argb >> 8) & 255) / 255.0f;
  out[2] = (argb & 255) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

void ColorValue(const d8_ColorValue& c, float out[4]) {
  out[0] = c.r; out[1] = c.g; out[2] = c.b; out[3] = c.a;
}

// Shared by creation and reset. It reads dev->pp, so the presentation parameters must be stored
// first; the viewport, render target and gamma ramp are left to the caller.
void SetDefaultStates(d8_Device* dev) {
  uint32_t* rs = dev->rs;
  memset(dev->rs, 0, sizeof dev->rs);
  // Depth testing starts on only if the device was asked for a depth buffer.
  rs[D8RS_ZENABLE] = dev->pp.EnableAutoDepthStencil ? D8ZB_TRUE : D8ZB_FALSE;
  rs[D8RS_FILLMODE] = D8FILL_SOLID;
  rs[D8RS_SHADEMODE] = 2;
  rs[D8RS_ZWRITEENABLE] = 1;
  rs[D8RS_LASTPIXEL] = 1;
  rs[D8RS_SRCBLEND] = D8BLEND_ONE;
  rs[D8RS_DESTBLEND] = D8BLEND_ZERO;
  rs[D8RS_CULLMODE] = D8CULL_CCW;
  rs[D8RS_ZFUNC] = D8CMP_LESSEQUAL;
  rs[D8RS_ALPHAFUNC] = D8CMP_ALWAYS;
  // Float states live in the integer array as their raw bits; BuildState turns them back with
  // d8_DW2F, so a plain conversion to integer here would be misread.
  rs[D8RS_FOGSTART] = d8_F2DW(0.0f);
  rs[D8RS_FOGEND] = d8_F2DW(1.0f);
  rs[D8RS_FOGDENSITY] = d8_F2DW(1.0f);
  rs[D8RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D8RS_CLIPPING] = 1;
  rs[D8RS_LIGHTING] = 1;
  rs[D8RS_COLORVERTEX] = 1;
  rs[D8RS_LOCALVIEWER] = 1;
  rs[D8RS_DIFFUSEMATERIALSOURCE] = D8MCS_COLOR1;
  rs[D8RS_SPECULARMATERIALSOURCE] = D8MCS_COLOR2;
  rs[D8RS_POINTSIZE] = d8_F2DW(1.0f);
  rs[D8RS_POINTSIZE_MIN] = d8_F2DW(0.0f);
  rs[D8RS_POINTSCALE_A] = d8_F2DW(1.0f);
  rs[D8RS_POINTSIZE_MAX] = d8_F2DW(64.0f);
  rs[D8RS_COLORWRITEENABLE] = 0xF;
  memset(dev->tss, 0, sizeof dev->tss);
  // Only stage 0 starts active, multiplying texture by current colour and taking alpha from the
  // texture. The others start disabled.
  for (int s = 0; s < D8_STAGES; s++) {
    uint32_t* t = dev->tss[s];
    t[D8TSS_COLOROP] = s == 0 ? D8TOP_MODULATE : D8TOP_DISABLE;
    t[D8TSS_COLORARG1] = D8TA_TEXTURE;
    t[D8TSS_COLORARG2] = D8TA_CURRENT;
    t[D8TSS_ALPHAOP] = s == 0 ? D8TOP_SELECTARG1 : D8TOP_DISABLE;
    t[D8TSS_ALPHAARG1] = D8TA_TEXTURE;
    t[D8TSS_ALPHAARG2] = D8TA_CURRENT;
    // The high 16 bits stay 0, which BuildState takes as coordinates from the vertex rather than
    // generated ones.
    t[D8TSS_TEXCOORDINDEX] = (uint32_t)s;
    t[D8TSS_ADDRESSU] = D8TADDRESS_WRAP;
    t[D8TSS_ADDRESSV] = D8TADDRESS_WRAP;
    t[D8TSS_MAGFILTER] = D8TEXF_POINT;
    t[D8TSS_MINFILTER] = D8TEXF_POINT;
    t[D8TSS_MIPFILTER] = D8TEXF_NONE;
    t[D8TSS_MAXANISOTROPY] = 1;
  }
  Identity(&dev->world);
  Identity(&dev->view);
  Identity(&dev->proj);
  Identity(&dev->texm);
  memset(&dev->material, 0, sizeof dev->material);
  memset(dev->lights, 0, sizeof dev->lights);
  memset(dev->light_on, 0, sizeof dev->light_on);
  // Each slot starts as a white directional light along +z, though switched off. An index that is
  // enabled without ever being set therefore still yields a usable light.
  for (d8_Light& l : dev->lights) {
    l.Type = D8LIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
  }
  dev->fvf = 0;
  dev->stream = nullptr;
  dev->stride = 0;
  dev->indices = nullptr;
  dev->base_vertex = 0;
  // The bound textures, like the stream and indices above, are only forgotten here; nothing is
  // released.
  memset(dev->textures, 0, sizeof dev->textures);
  dev->dirty = 1;
}

void FullViewport(d8_Device* dev, uint32_t w, uint32_t h) {
  // Covers the whole target with the full depth range 0 to 1. Needed after SetDefaultStates, which
  // does not touch the viewport.
  dev->viewport = {0, 0, w, h, 0.0f, 1.0f};
  dev->dirty = 1;
}

int ValidBackFormat(int f) {
  // Narrower than the texture formats d8_CheckDeviceFormat accepts: A4R4G4B4 passes there but
  // cannot be a back buffer.
  return f == D8FMT_X8R8G8B8 || f == D8FMT_A8R8G8B8 || f == D8FMT_R5G6B5 || f == D8FMT_X1R5G5B5 ||
         f == D8FMT_A1R5G5B5;
}

int ValidDepthFormat(int f) {
  return f == D8FMT_D16 || f == D8FMT_D24X8 || f == D8FMT_D24S8 || f == D8FMT_D32;
}

// Builds the backend's state blocks from the device states.
void BuildState(d8_Device* dev, int rhw, int has_normal) {
  // All three blocks are cleared and refilled in full, so no value from an earlier draw survives.
  // The rhw argument says that the vertices carry screen positions already.
  const uint32_t* rs = dev->rs;
  pd_VertexState& vs = dev->vs;
  memset(&vs, 0, sizeof vs);
  d8_Matrix wv;
  // World and view are joined but projection stays separate, because lighting and normals need
  // camera space positions, before projection.
  Mul(dev->world, dev->view, &wv);
  CopyMatrix(wv, vs.world_view);
  CopyMatrix(dev->proj, vs.proj);
  NormalMatrix(wv, vs.normal);
  CopyMatrix(dev->texm, vs.tex_matrix);
  vs.viewport[0] = (float)dev->viewport.X;
  vs.viewport[1] = (float)dev->viewport.Y;
  vs.viewport[2] = (float)dev->viewport.Width;
  vs.viewport[3] = (float)dev->viewport.Height;
  vs.viewport[4] = dev->viewport.MinZ;
  vs.viewport[5] = dev->viewport.MaxZ;
  // Vertices that are already transformed are never lit, whatever the render state says.
  vs.lighting = rs[D8RS_LIGHTING] && !rhw;
  vs.color_vertex = rs[D8RS_COLORVERTEX] != 0;
  vs.specular_enable = rs[D8RS_SPECULARENABLE] != 0;
  vs.normalize = rs[D8RS_NORMALIZENORMALS] != 0;
  vs.diffuse_source = (int)rs[D8RS_DIFFUSEMATERIALSOURCE];
  vs.ambient_source = (int)rs[D8RS_AMBIENTMATERIALSOURCE];
  vs.specular_source = (int)rs[D8RS_SPECULARMATERIALSOURCE];
  vs.emissive_source = (int)rs[D8RS_EMISSIVEMATERIALSOURCE];
  ColorValue(dev->material.Diffuse, vs.mat_diffuse);
  ColorValue(dev->material.Ambient, vs.mat_ambient);
  ColorValue(dev->material.Specular, vs.mat_specular);
  ColorValue(dev->material.Emissive, vs.mat_emissive);
  vs.mat_power = dev->material.Power;
  Color(rs[D8RS_AMBIENT], vs.global_ambient);
  int n = 0;
  if (vs.lighting) {
    // Enabled lights are packed in index order until the backend's limit is reached, so the lowest
    // indices win. With 0, 3 and 9 on, they fill slots 0, 1 and 2.
    for (int i = 0; i < D8_MAX_LIGHT_INDEX && n < PD_MAX_LIGHTS; i++) {
      if (!dev->light_on[i]) continue;
      const d8_Light& l = dev->lights[i];
      pd_Light& o = vs.lights[n++];
      o.type = l.Type;
      ColorValue(l.Diffuse, o.diffuse);
      ColorValue(l.Specular, o.specular);
      ColorValue(l.Ambient, o.ambient);
      // Lights are given in world space; lighting runs in camera space.
      const d8_Matrix& v = dev->view;
      const d8_Vector& p = l.Position;
      const d8_Vector& d = l.Direction;
      // The position takes the view's translation row, v.m[3], and the direction does not, since
      // moving the camera must not turn a light.
      for (int c = 0; c < 3; c++) {
        o.position[c] = p.x * v.m[0][c] + p.y * v.m[1][c] + p.z * v.m[2][c] + v.m[3][c];
        o.direction[c] = d.x * v.m[0][c] + d.y * v.m[1][c] + d.z * v.m[2][c];
      }
      o.range = l.Range;
      o.falloff = l.Falloff;
      o.att0 = l.Attenuation0;
      o.att1 = l.Attenuation1;
      o.att2 = l.Attenuation2;
      o.theta = l.Theta;
      o.phi = l.Phi;
    }
  }
  // Stays 0 when lighting is off, as the loop above is then skipped.
  vs.light_count = n;
  (void)has_normal;
  vs.fog_mode = 0;
  vs.fog_func = 0;
  // The fog function of the chosen mode: linear, exp(-density d) or
  // exp(-(density d)^2). Fog from the specular alpha has none of its own.
  auto fog_func = [](uint32_t mode) { return mode == D8FOG_EXP ? 1 : mode == D8FOG_EXP2 ? 2 : 0; };
  if (rs[D8RS_FOGENABLE]) {
    // Table fog (3) takes precedence over vertex fog. Without it, transformed vertices or a vertex
    // mode of none use the specular alpha (2), and what is left is fog computed per vertex (1).
    // With fog disabled the mode stays 0.
    if (rs[D8RS_FOGTABLEMODE] != D8FOG_NONE) {
      vs.fog_mode = 3;
      vs.fog_func = fog_func(rs[D8RS_FOGTABLEMODE]);
    } else if (rhw || rs[D8RS_FOGVERTEXMODE] == D8FOG_NONE) {
      vs.fog_mode = 2;
    } else {
      vs.fog_mode = 1;
      vs.fog_func = fog_func(rs[D8RS_FOGVERTEXMODE]);
    }
  }
  vs.range_fog = rs[D8RS_RANGEFOGENABLE] != 0;
  vs.fog_start = d8_DW2F(rs[D8RS_FOGSTART]);
  vs.fog_end = d8_DW2F(rs[D8RS_FOGEND]);
  vs.fog_density = d8_DW2F(rs[D8RS_FOGDENSITY]);
  const uint32_t* t0 = dev->tss[0];
  // The high half selects generated coordinates and the low half holds a set number, so it has to
  // be masked off before comparing. Any other high half means no generation.
  switch (t0[D8TSS_TEXCOORDINDEX] & 0xFFFF0000u) {
    case D8TSS_TCI_CAMERASPACENORMAL: vs.tex_gen = 1; break;
    case D8TSS_TCI_CAMERASPACEPOSITION: vs.tex_gen = 2; break;
    case D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR: vs.tex_gen = 3; break;
    default: vs.tex_gen = 0; break;
  }
  vs.tex_transform = (int)(t0[D8TSS_TEXTURETRANSFORMFLAGS] & 0xFF);
  vs.point_size = d8_DW2F(rs[D8RS_POINTSIZE]);
  vs.point_min = d8_DW2F(rs[D8RS_POINTSIZE_MIN]);
  vs.point_max = d8_DW2F(rs[D8RS_POINTSIZE_MAX]);
  vs.point_scale = rs[D8RS_POINTSCALEENABLE] != 0;
  vs.point_a = d8_DW2F(rs[D8RS_POINTSCALE_A]);
  vs.point_b = d8_DW2F(rs[D8RS_POINTSCALE_B]);
  vs.point_c = d8_DW2F(rs[D8RS_POINTSCALE_C]);

  pd_PixelState& ps = dev->ps;
  memset(&ps, 0, sizeof ps);
  d8_Texture* tex = dev->textures[0];
  // 0 stands for no texture. The handle is copied, so it is as old as the last rebuild.
  ps.tex = tex ? tex->pd_tex : 0;
  ps.color_op = (int)t0[D8TSS_COLOROP];
  ps.color_arg1 = (int)t0[D8TSS_COLORARG1];
  ps.color_arg2 = (int)t0[D8TSS_COLORARG2];
  ps.alpha_op = (int)t0[D8TSS_ALPHAOP];
  ps.alpha_arg1 = (int)t0[D8TSS_ALPHAARG1];
  ps.alpha_arg2 = (int)t0[D8TSS_ALPHAARG2];
  Color(rs[D8RS_TEXTUREFACTOR], ps.tfactor);
  // A disabled alpha test is expressed as one that always passes, so the pixel state needs no
  // separate switch.
  ps.alpha_func = rs[D8RS_ALPHATESTENABLE] ? (int)rs[D8RS_ALPHAFUNC] : D8CMP_ALWAYS;
  // Only the low byte counts, scaled to 0..1: 128 becomes about 0.502.
  ps.alpha_ref = (rs[D8RS_ALPHAREF] & 255) / 255.0f;
  Color(rs[D8RS_FOGCOLOR], ps.fog_color);
  ps.point_sprite = rs[D8RS_POINTSPRITEENABLE] != 0;
  ps.mag_filter = (int)t0[D8TSS_MAGFILTER];
  ps.min_filter = (int)t0[D8TSS_MINFILTER];
  // With no texture or a single level there is nothing to blend between, so the stage's mip filter
  // is ignored.
  ps.mip_filter = tex && tex->levels > 1 ? (int)t0[D8TSS_MIPFILTER] : 0;
  ps.max_aniso = (int)t0[D8TSS_MAXANISOTROPY];
  ps.address_u = (int)t0[D8TSS_ADDRESSU];
  ps.address_v = (int)t0[D8TSS_ADDRESSV];
  Color(t0[D8TSS_BORDERCOLOR], ps.border);

  pd_RasterState& r = dev->raster;
  memset(&r, 0, sizeof r);
  r.blend = rs[D8RS_ALPHABLENDENABLE] != 0;
  r.src_blend = (int)rs[D8RS_SRCBLEND];
  r.dst_blend = (int)rs[D8RS_DESTBLEND];
  // Depth testing needs both the state and a depth buffer; an application may turn the state on
  // without having asked for the buffer.
  r.z_enable = rs[D8RS_ZENABLE] != 0 && dev->pp.EnableAutoDepthStencil;
  r.z_write = rs[D8RS_ZWRITEENABLE] != 0;
  r.z_func = (int)rs[D8RS_ZFUNC];
  // Limited to 16. The comparison is unsigned, so a negative number stored as a uint32_t also ends
  // up as 16 rather than as a negative bias.
  r.z_bias = rs[D8RS_ZBIAS] > 16 ? 16 : (int)rs[D8RS_ZBIAS];
  r.cull = (int)rs[D8RS_CULLMODE];
  r.fill = (int)rs[D8RS_FILLMODE];
  r.color_write = (int)(rs[D8RS_COLORWRITEENABLE] & 0xF);
  // Remembers which kind of vertex the blocks were built for, since lighting and fog depend on it.
  // Draw compares this as well as the dirty flag.
  dev->built_rhw = rhw;
  dev->dirty = 0;
}

// Offsets follow the fixed order position, normal, point size, diffuse, specular, texture
// coordinates, and must agree with the sizes in d8_FVFSize. Position, normal and one texture set
// give normal 12, tex 24 and stride 32. Returns 0 for a format that d8_FVFSize refuses.
int Layout(uint32_t fvf, pd_Layout* l) {
  uint32_t size = d8_FVFSize(fvf);
  if (!size) return 0;
  int off = 0;
  l->position = 0;
  if ((fvf & D8FVF_POSITION_MASK) == D8FVF_XYZRHW) {
    l->position_size = 4;
    off = 16;
  } else {
    l->position_size = 3;
    off = 12;
  }
  // -1 marks an element the vertex lacks; 0 could not, being a real offset.
  l->normal = -1;
  l->diffuse = l->specular = l->tex = l->psize = -1;
  if (fvf & D8FVF_NORMAL) { l->normal = off; off += 12; }
  if (fvf & D8FVF_PSIZE) { l->psize = off; off += 4; }
  if (fvf & D8FVF_DIFFUSE) { l->diffuse = off; off += 4; }
  if (fvf & D8FVF_SPECULAR) { l->specular = off; off += 4; }
  if (((fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT) > 0) l->tex = off;
  l->stride = (int)size;
  return 1;
}

// Turns a primitive count into a vertex count: two triangles need 6 vertices as a list but 4 as a
// strip or fan. The sums are 32-bit, which is why callers discard the result when prims exceeds
// 0x00FFFFFF; at that limit a list needs 0x02FFFFFD, which still fits. Returns 0 for an unknown
// type and leaves the outputs unset.
int PrimInfo(int type, uint32_t prims, int* pd_prim, uint32_t* verts) {
  switch (type) {
    case D8PT_POINTLIST: *pd_prim = PD_POINTS; *verts = prims; return 1;
    case D8PT_LINELIST: *pd_prim = PD_LINES; *verts = prims * 2; return 1;
    case D8PT_LINESTRIP: *pd_prim = PD_LINESTRIP; *verts = prims + 1; return 1;
    case D8PT_TRIANGLELIST: *pd_prim = PD_TRIANGLES; *verts = prims * 3; return 1;
    case D8PT_TRIANGLESTRIP: *pd_prim = PD_TRISTRIP; *verts = prims + 2; return 1;
    case D8PT_TRIANGLEFAN: *pd_prim = PD_TRIFAN; *verts = prims + 2; return 1;
  }
  return 0;
}

// Draws from a backend buffer with the current states.
d8_Result Draw(d8_Device* dev, int prim, int vbuf, uint32_t vb_offset, int ibuf, int index32,
               uint32_t first, uint32_t count, int32_t base, uint32_t stride) {
  // The layout is worked out anew for each draw, so changing the vertex format needs no dirty
  // flag.
  pd_Layout layout;
  if (!Layout(dev->fvf, &layout)) {
    err_Messagef("d8_DrawPrimitive(): vertex format 0x%x cannot be drawn", dev->fvf);
    return D8ERR_INVALIDCALL;
  }
  // A nonzero stride replaces the packed size, which allows vertices with extra bytes at the end;
  // the element offsets stay those of the format.
  if (stride) layout.stride = (int)stride;
  int rhw = layout.position_size == 4;
  // Switching between transformed and untransformed vertices forces a rebuild even when no state
  // has changed.
  if (dev->dirty || rhw != dev->built_rhw) BuildState(dev, rhw, layout.normal >= 0);
  // Counted before the backend runs, so a draw the backend refuses is included.
  dev->stats.draws++;
  if (!pd_Draw(&dev->vs, &dev->ps, &dev->raster, &layout, vbuf, vb_offset, ibuf, index32, prim,
               first, count, base)) {
    err_Messagef("d8_DrawPrimitive(): %s", pd_GetError());
    return D8ERR_INVALIDCALL;
  }
  return D8_OK;
}

// Copies user vertices into the ring buffer used for drawing from memory.
int StageUP(d8_Device* dev, const void* data, uint32_t bytes, uint32_t* offset) {
  if (bytes > D8_UP_BUFFER) {
    err_Messagef("d8_DrawPrimitiveUP(): %u bytes are more than the %u one call takes", bytes,
                 (unsigned)D8_UP_BUFFER);
    return 0;
  }
  // When the data no longer fits behind what is already there, writing starts over at offset 0,
  // and only then is the last argument 1. up_used is reset only after that write succeeds.
  if (dev->up_used + bytes > D8_UP_BUFFER) {
    if (!pd_BufWrite(dev->up_vb, 0, bytes, data, 1)) return 0;
    dev->up_used = 0;
  } else if (!pd_BufWrite(dev->up_vb, dev->up_used, bytes, data, 0)) {
    return 0;
  }
  *offset = dev->up_used;
  // The next free position is rounded up to a multiple of 16: after 100 bytes from 0 it is 112.
  dev->up_used += (bytes + 15) & ~15u;
  return 1;
}

int StageIndicesUP(d8_Device* dev, const void* data, uint32_t bytes, uint32_t* offset) {
  // Works as StageUP does, on the index buffer and its own position, but gives no message when the
  // data is too large. Offsets are multiples of 16 and so divide evenly by either index size.
  if (bytes > D8_UP_BUFFER) return 0;
  if (dev->up_iused + bytes > D8_UP_BUFFER) {
    if (!pd_BufWrite(dev->up_ib, 0, bytes, data, 1)) return 0;
    dev->up_iused = 0;
  } else if (!pd_BufWrite(dev->up_ib, dev->up_iused, bytes, data, 0)) {
    return 0;
  }
  *offset = dev->up_iused;
  dev->up_iused += (bytes + 15) & ~15u;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- formats

int d8_FormatBits(int format) {
  // This range is exactly the twelve table entries; depth formats are handled below, and an
  // unknown format gives 0.
  if (format >= 20 && format <= 31) return kBackFormats[format - 20].bits;
  switch (format) {
    case D8FMT_D16: case D8FMT_D16_LOCKABLE: case D8FMT_D15S1: return 16;
    case D8FMT_D32: case D8FMT_D24S8: case D8FMT_D24X8: case D8FMT_D24X4S4: return 32;
  }
  return 0;
}

const char* d8_FormatName(int format) {
  if (format >= 20 && format <= 31) return kBackFormats[format - 20].name;
  return "";
}

// Bytes in one packed vertex, or 0 for a format that is not supported, so callers use it as the
// validity test too. Position, normal, diffuse and one texture set make 12 + 12 + 4 + 8 = 36.
uint32_t d8_FVFSize(uint32_t fvf) {
  uint32_t pos = fvf & D8FVF_POSITION_MASK;
  uint32_t size;
  if (pos == D8FVF_XYZ) size = 12;
  else if (pos == D8FVF_XYZRHW) size = 16;
  else return 0;
  // Any bit outside the known elements is refused, because its size would be unknown and the
  // offsets after it wrong.
  if (fvf & ~(uint32_t)(D8FVF_POSITION_MASK | D8FVF_NORMAL | D8FVF_PSIZE | D8FVF_DIFFUSE |
                        D8FVF_SPECULAR | D8FVF_TEXCOUNT_MASK))
    return 0;
  // A transformed position cannot be combined with a normal, as such vertices are not lit.
  if ((fvf & D8FVF_NORMAL) && pos == D8FVF_XYZRHW) return 0;
  if (fvf & D8FVF_NORMAL) size += 12;
  if (fvf & D8FVF_PSIZE) size += 4;
  if (fvf & D8FVF_DIFFUSE) size += 4;
  if (fvf & D8FVF_SPECULAR) size += 4;
  // Each set counts as two floats, 8 bytes; more than eight sets are refused.
  uint32_t tc = (fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT;
  if (tc > 8) return 0;
  return size + tc * 8;
}

// Copies the bits rather than converting the value: 1.0f becomes 0x3F800000. d8_DW2F is the exact
// reverse.
uint32_t d8_F2DW(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}

float d8_DW2F(uint32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// ------------------------------------------------------------- the object

d8_Direct3D* d8_Create(uint32_t sdk_version) {
  if (sdk_version != D8_SDK_VERSION) {
    err_Messagef("d8_Create(): SDK version %u is not %d", sdk_version, D8_SDK_VERSION);
    return nullptr;
  }
  // Runs on every call, also when references exist, while d8_Release shuts the backend down only
  // once, so pd_Init has to cope with being called again.
  if (!pd_Init()) {
    err_Messagef("d8_Create(): %s", pd_GetError());
    return nullptr;
  }
  // Only the first reference scans. Later callers share the same table, including mode lists
  // replaced through d8_SetAdapterModes.
  if (g_d3d_refs == 0) {
    memset(&g_d3d, 0, sizeof g_d3d);
    d8_ScanAdapters(&g_d3d);
  }
  g_d3d_refs++;
  return &g_d3d;
}

void d8_Release(d8_Direct3D* d3d) {
  if (!d3d || g_d3d_refs <= 0) return;
  if (--g_d3d_refs == 0) {
    // The device must go before pd_Shutdown, since releasing it still calls the backend.
    if (g_device.in_use) d8_DeviceRelease(&g_device);
    pd_Shutdown();
    memset(&g_d3d, 0, sizeof g_d3d);
  }
}

d8_Result d8_CreateDevice(d8_Direct3D* d3d, uint32_t adapter, int type, void* window,
                          uint32_t behaviour, d8_PresentParameters* pp, d8_Device** out) {
  // Cleared before any check, so every failure leaves the caller with a null device.
  if (out) *out = nullptr;
  if (!d3d || !pp || !out || adapter >= d3d->adapter_count || type != D8DEVTYPE_HAL) {
    err_Message("d8_CreateDevice(): invalid call");
    return D8ERR_INVALIDCALL;
  }
  if (!(behaviour & (D8CREATE_SOFTWARE_VERTEXPROCESSING | D8CREATE_HARDWARE_VERTEXPROCESSING))) {
    err_Message("d8_CreateDevice(): no vertex processing chosen");
    return D8ERR_INVALIDCALL;
  }
  if (g_device.in_use) {
    err_Message("d8_CreateDevice(): a device exists already");
    return D8ERR_NOTAVAILABLE;
  }
  // The depth format is only checked when a depth buffer is asked for, so callers may leave it
  // unset otherwise.
  if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0 || pp->BackBufferWidth > 8192 ||
      pp->BackBufferHeight > 8192 || !ValidBackFormat(pp->BackBufferFormat) ||
      pp->BackBufferCount > 3 ||
      (pp->EnableAutoDepthStencil && !ValidDepthFormat(pp->AutoDepthStencilFormat))) {
    err_Message("d8_CreateDevice(): bad presentation parameters");
    return D8ERR_INVALIDCALL;
  }
  // Written to the caller's structure as well, so the caller sees the count in use; it has to
  // happen before the copy into dev->pp.
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  // The window in the parameters wins over the argument. With neither, the backend opens its own
  // at the right size, so only an attached window needs the pd_SetMode that follows.
  void* win = pp->hDeviceWindow ? pp->hDeviceWindow : window;
  int ok = win ? pd_AttachWindow(win)
               : pd_Open((int)pp->BackBufferWidth, (int)pp->BackBufferHeight, !pp->Windowed, "");
  if (ok && win) ok = pd_SetMode((int)pp->BackBufferWidth, (int)pp->BackBufferHeight, !pp->Windowed);
  if (!ok) {
    err_Messagef("d8_CreateDevice(): %s", pd_GetError());
    return D8ERR_NOTAVAILABLE;
  }
  d8_Device* dev = &g_device;
  memset(dev, 0, sizeof *dev);
  dev->d3d = d3d;
  dev->adapter = adapter;
  dev->behaviour = behaviour;
  dev->pp = *pp;
  dev->window = win;
  dev->up_vb = pd_BufCreate(D8_UP_BUFFER, PD_BUF_VERTEX, 1);
  dev->up_ib = pd_BufCreate(D8_UP_BUFFER, PD_BUF_INDEX, 1);
  // in_use is still 0 at this point, so a later d8_CreateDevice may try again.
  if (!dev->up_vb || !dev->up_ib) {
    err_Messagef("d8_CreateDevice(): %s", pd_GetError());
    pd_Close();
    return D8ERR_OUTOFVIDEOMEMORY;
  }
  // The back buffer is a surface inside the device; is_back tells d8_SetViewport to take its size
  // from the presentation parameters.
  dev->backbuffer.is_back = 1;
  dev->backbuffer.dev = dev;
  dev->target = &dev->backbuffer;
  for (int i = 0; i < 256; i++) {
    // Multiplying by 257 stretches 0..255 exactly over 0..65535: 128 gives 32896 and 255 gives
    // 65535. This is the straight ramp.
    uint16_t v = (uint16_t)(i * 257);
    dev->gamma.red[i] = dev->gamma.green[i] = dev->gamma.blue[i] = v;
  }
  SetDefaultStates(dev);
  FullViewport(dev, pp->BackBufferWidth, pp->BackBufferHeight);
  // Set last, because the other calls treat a device without it as absent.
  dev->in_use = 1;
  *out = dev;
  return D8_OK;
}

// ------------------------------------------------------------- the device

void d8_DeviceRelease(d8_Device* dev) {
  if (!dev || !dev->in_use) return;
  // Resources go while the window is still open. The final memset clears in_use, so a second
  // release returns at once.
  d8_ReleaseAllResources(dev);
  pd_Close();
  memset(dev, 0, sizeof *dev);
}

d8_Result d8_TestCooperativeLevel(d8_Device* dev) {
  if (!dev || !dev->in_use) return D8ERR_FAIL;
  // A full-screen device whose window went to the task bar has lost its
  // surfaces in the device model the engine expects; once the window is
  // back, the device waits for its reset.
  if (!dev->pp.Windowed && pd_IsMinimized()) dev->lost = 1;
  // Once set, lost stays until d8_Reset succeeds. A caller polls this: DEVICELOST means wait while
  // the window is minimized, DEVICENOTRESET means reset now.
  if (dev->lost) return pd_IsMinimized() ? D8ERR_DEVICELOST : D8ERR_DEVICENOTRESET;
  return D8_OK;
}

d8_Result d8_Reset(d8_Device* dev, d8_PresentParameters* pp) {
  if (!dev || !dev->in_use || !pp) return D8ERR_INVALIDCALL;
  if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0 || !ValidBackFormat(pp->BackBufferFormat) ||
      (pp->EnableAutoDepthStencil && !ValidDepthFormat(pp->AutoDepthStencilFormat))) {
    err_Message("d8_Reset(): bad presentation parameters");
    return D8ERR_INVALIDCALL;
  }
  // The mode is changed before any device field, so a failure here leaves the old parameters and
  // states in place.
  if (!pd_SetMode((int)pp->BackBufferWidth, (int)pp->BackBufferHeight, !pp->Windowed)) {
    err_Messagef("d8_Reset(): %s", pd_GetError());
    return D8ERR_DEVICELOST;
  }
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  dev->pp = *pp;
  dev->lost = 0;
  // The backend's target and dev->target have to change together, or viewport checks would use the
  // size of the wrong surface.
  pd_SetTarget(0);
  dev->target = &dev->backbuffer;
  // Discards all states, lights and bindings, so the application must set them again. It must
  // follow the assignment of dev->pp, from which it takes the depth default.
  SetDefaultStates(dev);
  FullViewport(dev, pp->BackBufferWidth, pp->BackBufferHeight);
  // Sends the ramp the device already holds to the backend again, now that the mode has been set.
  d8_SetGammaRamp(dev, 0, &dev->gamma);
  return D8_OK;
}

d8_Result d8_Present(d8_Device* dev) {
  if (!dev || !dev->in_use) return D8ERR_INVALIDCALL;
  if (dev->in_scene) {
    err_Message("d8_Present(): called inside a scene");
    return D8ERR_INVALIDCALL;
  }
  // The back buffer is made the target for the duration of the present, and a texture target is
  // put back afterwards, so dev->target stays correct without being touched.
  int t = pd_GetTarget();
  if (t) pd_SetTarget(0);
  pd_Present();
  if (t) pd_SetTarget(t);
  return D8_OK;
}

void d8_SetGammaRamp(d8_Device* dev, uint32_t flags, const d8_GammaRamp* ramp) {
  (void)flags;
  if (!dev || !dev->in_use || !ramp) return;
  // d8_Reset passes the device's own ramp, for which only the call to the backend is needed.
  if (ramp != &dev->gamma) dev->gamma = *ramp;
  pd_SetGammaRamp(dev->gamma.red, dev->gamma.green, dev->gamma.blue);
}

void d8_GetGammaRamp(d8_Device* dev, d8_GammaRamp* out) {
  if (dev && dev->in_use && out) *out = dev->gamma;
}

d8_Result d8_GetDeviceCapsOf(d8_Device* dev, d8_Caps* out) {
  if (!dev || !dev->in_use) return D8ERR_INVALIDCALL;
  return d8_GetDeviceCaps(dev->d3d, dev->adapter, D8DEVTYPE_HAL, out);
}

d8_Result d8_BeginScene(d8_Device* dev) {
  // Scenes do not nest: a second begin without an end is refused, as is an end without a begin.
  if (!dev || !dev->in_use || dev->in_scene) return D8ERR_INVALIDCALL;
  D8_TRACE("BeginScene", 0, 0);
  dev->in_scene = 1;
  return D8_OK;
}

d8_Result d8_EndScene(d8_Device* dev) {
  if (!dev || !dev->in_use || !dev->in_scene) return D8ERR_INVALIDCALL;
  D8_TRACE("EndScene", 0, 0);
  dev->in_scene = 0;
  return D8_OK;
}

d8_Result d8_Clear(d8_Device* dev, uint32_t count, const d8_Rect* rects, uint32_t flags,
                   uint32_t color, float z, uint32_t stencil) {
  if (!dev || !dev->in_use || (count && !rects)) return D8ERR_INVALIDCALL;
  D8_TRACE("Clear", flags, color);
  int f = 0;
  if (flags & D8CLEAR_TARGET) f |= PD_CLEAR_COLOR;
  // Depth is cleared only if the device has a depth buffer; otherwise the flag is dropped silently
  // and the call still succeeds.
  if ((flags & D8CLEAR_ZBUFFER) && dev->pp.EnableAutoDepthStencil) f |= PD_CLEAR_DEPTH;
  if (flags & D8CLEAR_STENCIL) f |= PD_CLEAR_STENCIL;
  const d8_Viewport& vp = dev->viewport;
  // Right and bottom edges are exclusive, so width and height are plain differences.
  int vx0 = (int)vp.X, vy0 = (int)vp.Y, vx1 = (int)(vp.X + vp.Width), vy1 = (int)(vp.Y + vp.Height);
  if (count == 0) {
    pd_Clear(f, color, z, (int)stencil, vx0, vy0, vx1 - vx0, vy1 - vy0);
    return D8_OK;
  }
  for (uint32_t i = 0; i < count; i++) {
    // Rectangles are clipped to the viewport.
    int x0 = rects[i].left > vx0 ? rects[i].left : vx0;
    int y0 = rects[i].top > vy0 ? rects[i].top : vy0;
    int x1 = rects[i].right < vx1 ? rects[i].right : vx1;
    int y1 = rects[i].bottom < vy1 ? rects[i].bottom : vy1;
    // Skips rectangles left empty by the clipping. With a viewport 640 wide at 0, one from 600 to
    // 700 clears 600 to 640, and one from 700 to 800 clears nothing.
    if (x1 > x0 && y1 > y0) pd_Clear(f, color, z, (int)stencil, x0, y0, x1 - x0, y1 - y0);
  }
  return D8_OK;
}

d8_Result d8_SetTransform(d8_Device* dev, int state, const d8_Matrix* m) {
  if (!dev || !dev->in_use || !m) return D8ERR_INVALIDCALL;
  D8_TRACE("SetTransform", (uint32_t)state, 0);
  switch (state) {
    case D8TS_WORLD: dev->world = *m; break;
    case D8TS_VIEW: dev->view = *m; break;
    case D8TS_PROJECTION: dev->proj = *m; break;
    case D8TS_TEXTURE0: dev->texm = *m; break;
    default:
      // Texture matrices of the later stages are accepted but not stored, as BuildState uses only
      // the one of stage 0. d8_GetTransform refuses to read them.
      if (state > D8TS_TEXTURE0 && state < (int)D8TS_TEXTURE0 + (int)D8_STAGES) return D8_OK;
      return D8ERR_INVALIDCALL;
  }
  dev->dirty = 1;
  return D8_OK;
}

d8_Result d8_GetTransform(d8_Device* dev, int state, d8_Matrix* out) {
  if (!dev || !dev->in_use || !out) return D8ERR_INVALIDCALL;
  switch (state) {
    case D8TS_WORLD: *out = dev->world; return D8_OK;
    case D8TS_VIEW: *out = dev->view; return D8_OK;
    case D8TS_PROJECTION: *out = dev->proj; return D8_OK;
    case D8TS_TEXTURE0: *out = dev->texm; return D8_OK;
  }
  return D8ERR_INVALIDCALL;
}

d8_Result d8_SetViewport(d8_Device* dev, const d8_Viewport* vp) {
  if (!dev || !dev->in_use || !vp) return D8ERR_INVALIDCALL;
  // The limits are those of the current target, which may be a texture smaller or larger than the
  // back buffer.
  uint32_t tw = dev->target->is_back ? dev->pp.BackBufferWidth : dev->target->w;
  uint32_t th = dev->target->is_back ? dev->pp.BackBufferHeight : dev->target->h;
  // X is checked first, so that tw - X cannot wrap; adding X and Width could overflow. On a 640
  // wide target, X 600 allows a width of 40 but not 41. Writing the depth tests as negated ranges
  // also refuses NaN.
  if (vp->Width == 0 || vp->Height == 0 || vp->X > tw || vp->Y > th || vp->Width > tw - vp->X ||
      vp->Height > th - vp->Y || !(vp->MinZ >= 0 && vp->MinZ <= 1) || !(vp->MaxZ >= 0 && vp->MaxZ <= 1)) {
    err_Messagef("d8_SetViewport(): %ux%u at %u,%u lies outside the target", vp->Width, vp->Height,
                 vp->X, vp->Y);
    return D8ERR_INVALIDCALL;
  }
  dev->viewport = *vp;
  dev->dirty = 1;
  return D8_OK;
}

d8_Result d8_GetViewport(d8_Device* dev, d8_Viewport* out) {
  if (!dev || !dev->in_use || !out) return D8ERR_INVALIDCALL;
  *out = dev->viewport;
  return D8_OK;
}

d8_Result d8_SetMaterial(d8_Device* dev, const d8_Material* m) {
  if (!dev || !dev->in_use || !m) return D8ERR_INVALIDCALL;
  dev->material = *m;
  dev->stats.material_sets++;
  dev->dirty = 1;
  return D8_OK;
}

d8_Result d8_GetMaterial(d8_Device* dev, d8_Material* out) {
  if (!dev || !dev->in_use || !out) return D8ERR_INVALIDCALL;
  *out = dev->material;
  return D8_OK;
}

d8_Result d8_SetLight(d8_Device* dev, uint32_t index, const d8_Light* light) {
  if (!dev || !dev->in_use || !light || index >= D8_MAX_LIGHT_INDEX) return D8ERR_INVALIDCALL;
  // The range test relies on D8LIGHT_POINT being the lowest type and D8LIGHT_DIRECTIONAL the
  // highest.
  if (light->Type < D8LIGHT_POINT || light->Type > D8LIGHT_DIRECTIONAL || light->Range < 0) {
    err_Messagef("d8_SetLight(): bad light %u", index);
    return D8ERR_INVALIDCALL;
  }
  // Only the description is stored; whether the light shines is kept apart in light_on, so set and
  // enable may come in either order.
  dev->lights[index] = *light;
  dev->dirty = 1;
  return D8_OK;
}

d8_Result d8_GetLight(d8_Device* dev, uint32_t index, d8_Light* out) {
  if (!dev || !dev->in_use || !out || index >= D8_MAX_LIGHT_INDEX) return D8ERR_INVALIDCALL;
  *out = dev->lights[index];
  return D8_OK;
}

d8_Result d8_LightEnable(d8_Device* dev, uint32_t index, int enable) {
  if (!dev || !dev->in_use || index >= D8_MAX_LIGHT_INDEX) return D8ERR_INVALIDCALL;
  D8_TRACE("LightEnable", index, enable ? 1u : 0u);
  dev->light_on[index] = enable != 0;
  dev->dirty = 1;
  return D8_OK;
}

d8_Result d8_GetLightEnable(d8_Device* dev, uint32_t index, int* out) {
  if (!dev || !dev->in_use || !out || index >= D8_MAX_LIGHT_INDEX) return D8ERR_INVALIDCALL;
  *out = dev->light_on[index];
  return D8_OK;
}

d8_Result d8_SetRenderState(d8_Device* dev, int state, uint32_t value) {
  if (!dev || !dev->in_use || state <= 0 || state >= D8RS_COUNT) return D8ERR_INVALIDCALL;
  D8_TRACE("SetRenderState", (uint32_t)state, value);
  dev->stats.render_state_sets++;
  // Setting the value already held leaves the blocks valid and spares a rebuild, though it still
  // counts in the statistics.
  if (dev->rs[state] != value) {
    dev->rs[state] = value;
    dev->dirty = 1;
  }
  return D8_OK;
}

d8_Result d8_GetRenderState(d8_Device* dev, int state, uint32_t* out) {
  if (!dev || !dev->in_use || !out || state <= 0 || state >= D8RS_COUNT) return D8ERR_INVALIDCALL;
  *out = dev->rs[state];
  return D8_OK;
}

d8_Result d8_SetTextureStageState(d8_Device* dev, uint32_t stage, int state, uint32_t value) {
  if (!dev || !dev->in_use || stage >= D8_STAGES || state <= 0 || state >= D8TSS_COUNT)
    return D8ERR_INVALIDCALL;
  dev->stats.texture_stage_sets++;
  // The dirty flag is raised for a change in any stage, even though BuildState reads only stage 0.
  if (dev->tss[stage][state] != value) {
    dev->tss[stage][state] = value;
    dev->dirty = 1;
  }
  return D8_OK;
}

d8_Result d8_GetTextureStageState(d8_Device* dev, uint32_t stage, int state, uint32_t* out) {
  if (!dev || !dev->in_use || !out || stage >= D8_STAGES || state <= 0 || state >= D8TSS_COUNT)
    return D8ERR_INVALIDCALL;
  *out = dev->tss[stage][state];
  return D8_OK;
}

d8_Result d8_SetTexture(d8_Device* dev, uint32_t stage, d8_Texture* tex) {
  if (!dev || !dev->in_use || stage >= D8_STAGES) return D8ERR_INVALIDCALL;
  D8_TRACE("SetTexture", stage, tex ? 1u : 0u);
  // Only the pointer is compared. BuildState copies the texture's handle and level count, so code
  // that changes those on a bound texture has to mark the device dirty itself. Null unbinds the
  // stage.
  if (dev->textures[stage] != tex) {
    dev->textures[stage] = tex;
    dev->dirty = 1;
  }
  return D8_OK;
}

d8_Texture* d8_GetTexture(d8_Device* dev, uint32_t stage) {
  // Null means either a bad call or an empty stage; the caller cannot tell which.
  if (!dev || !dev->in_use || stage >= D8_STAGES) return nullptr;
  return dev->textures[stage];
}

d8_Result d8_SetVertexShader(d8_Device* dev, uint32_t fvf) {
  if (!dev || !dev->in_use) return D8ERR_INVALIDCALL;
  // The argument is a vertex format code, checked here so that a bad one leaves the previous
  // format in force.
  if (!d8_FVFSize(fvf)) {
    err_Messagef("d8_SetVertexShader(): vertex format 0x%x is not supported", fvf);
    return D8ERR_INVALIDCALL;
  }
  dev->fvf = fvf;
  return D8_OK;
}

d8_Result d8_SetStreamSource(d8_Device* dev, uint32_t stream, d8_VertexBuffer* vb, uint32_t stride) {
  // There is a single stream, matching MaxStreams in the capabilities. A null buffer unbinds it,
  // and a stride of 0 means the packed size of the format, looked up at draw time.
  if (!dev || !dev->in_use || stream != 0) return D8ERR_INVALIDCALL;
  dev->stream = vb;
  dev->stride = stride;
  return D8_OK;
}

d8_Result d8_SetIndices(d8_Device* dev, d8_IndexBuffer* ib, uint32_t base_vertex) {
  if (!dev || !dev->in_use) return D8ERR_INVALIDCALL;
  dev->indices = ib;
  // Added to each index at draw time, so it is stored here and checked against the vertex buffer
  // only then.
  dev->base_vertex = base_vertex;
  return D8_OK;
}

d8_Result d8_DrawPrimitive(d8_Device* dev, int type, uint32_t start_vertex, uint32_t prim_count) {
  if (!dev || !dev->in_use || !dev->stream) return D8ERR_INVALIDCALL;
  D8_TRACE("DrawPrimitive", (uint32_t)type, prim_count);
  int prim;
  uint32_t verts;
  if (!PrimInfo(type, prim_count, &prim, &verts) || prim_count > 0x00FFFFFF) return D8ERR_INVALIDCALL;
  uint32_t stride = dev->stride ? dev->stride : d8_FVFSize(dev->fvf);
  // The arithmetic is 64-bit so that large counts cannot wrap past the test. Starting at 10 with 6
  // vertices of 32 bytes needs 16 * 32 = 512 bytes.
  if (stride == 0 || (uint64_t)(start_vertex + (uint64_t)verts) * stride > dev->stream->size) {
    err_Message("d8_DrawPrimitive(): vertices past the end of the buffer");
    return D8ERR_INVALIDCALL;
  }
  if (dev->stream->locked) {
    err_Message("d8_DrawPrimitive(): vertex buffer is locked");
    return D8ERR_INVALIDCALL;
  }
  return Draw(dev, prim, dev->stream->pd_buf, 0, 0, 0, start_vertex, verts, 0, stride);
}

d8_Result d8_DrawIndexedPrimitive(d8_Device* dev, int type, uint32_t min_index,
                                  uint32_t num_vertices, uint32_t start_index, uint32_t prim_count) {
  if (!dev || !dev->in_use || !dev->stream || !dev->indices) return D8ERR_INVALIDCALL;
  D8_TRACE("DrawIndexedPrimitive", (uint32_t)type, prim_count);
  int prim;
  uint32_t count;
  if (!PrimInfo(type, prim_count, &prim, &count) || prim_count > 0x00FFFFFF) return D8ERR_INVALIDCALL;
  d8_IndexBuffer* ib = dev->indices;
  uint32_t isz = ib->format == D8FMT_INDEX32 ? 4 : 2;
  // The index size matters here: 6 indices from position 4 need 20 bytes at 16 bits and 40 at 32.
  if ((uint64_t)(start_index + (uint64_t)count) * isz > ib->size) {
    err_Message("d8_DrawIndexedPrimitive(): indices past the end of the buffer");
    return D8ERR_INVALIDCALL;
  }
  uint32_t stride = dev->stride ? dev->stride : d8_FVFSize(dev->fvf);
  // Checks the range the caller declares. That range says nothing certain about the indices
  // themselves, which are tested next.
  if (stride == 0 ||
      (uint64_t)((uint64_t)dev->base_vertex + min_index + num_vertices) * stride > dev->stream->size) {
    err_Message("d8_DrawIndexedPrimitive(): vertices past the end of the buffer");
    return D8ERR_INVALIDCALL;
  }
  // An index past the vertex buffer would make GL read outside it; the
  // whole buffer's largest index answers most draws without a scan.
  uint64_t verts_in_vb = dev->stream->size / stride;
  // With 3200 bytes at stride 32 there are 100 vertices. A base of 90 and a largest index of 20
  // reach 110, so this draw's own indices are scanned; if they go no higher than 9, the last
  // vertex is 99 and the draw goes ahead.
  if ((uint64_t)dev->base_vertex + ib->max_index >= verts_in_vb) {
    uint32_t hi = 0;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t v;
      if (isz == 4) memcpy(&v, ib->data + (size_t)(start_index + i) * 4, 4);
      else {
        uint16_t h;
        // Copied through memcpy because data is addressed in bytes, which avoids reading through a
        // pointer of another type.
        memcpy(&h, ib->data + (size_t)(start_index + i) * 2, 2);
        v = h;
      }
      if (v > hi) hi = v;
    }
    if ((uint64_t)dev->base_vertex + hi >= verts_in_vb) {
      err_Message("d8_DrawIndexedPrimitive(): an index points past the vertex buffer");
      return D8ERR_INVALIDCALL;
    }
  }
  if (dev->stream->locked || ib->locked) return D8ERR_INVALIDCALL;
  return Draw(dev, prim, dev->stream->pd_buf, 0, ib->pd_buf, isz == 4, start_index, count,
              (int32_t)dev->base_vertex, stride);
}

d8_Result d8_DrawPrimitiveUP(d8_Device* dev, int type, uint32_t prim_count, const void* data,
                             uint32_t stride) {
  if (!dev || !dev->in_use || !data || stride == 0) return D8ERR_INVALIDCALL;
  D8_TRACE("DrawPrimitiveUP", (uint32_t)type, prim_count);
  int prim;
  uint32_t verts;
  if (!PrimInfo(type, prim_count, &prim, &verts) || prim_count > 0x00FFFFFF) return D8ERR_INVALIDCALL;
  // Multiplied in 64 bits and compared with the buffer size before being narrowed, as vertex count
  // times stride can exceed 32 bits.
  uint64_t bytes = (uint64_t)verts * stride;
  uint32_t off;
  if (bytes > D8_UP_BUFFER || !StageUP(dev, data, (uint32_t)bytes, &off)) return D8ERR_INVALIDCALL;
  // Streams set before are unset after a draw from memory.
  dev->stream = nullptr;
  // The staged data is reached through its byte offset, so the first vertex is 0.
  return Draw(dev, prim, dev->up_vb, off, 0, 0, 0, verts, 0, stride);
}

d8_Result d8_DrawIndexedPrimitiveUP(d8_Device* dev, int type, uint32_t min_index,
                                    uint32_t num_vertices, uint32_t prim_count, const void* indices,
                                    int index_format, const void* data, uint32_t stride) {
  if (!dev || !dev->in_use || !data || !indices || stride == 0) return D8ERR_INVALIDCALL;
  D8_TRACE("DrawIndexedPrimitiveUP", (uint32_t)type, prim_count);
  if (index_format != D8FMT_INDEX16 && index_format != D8FMT_INDEX32) return D8ERR_INVALIDCALL;
  int prim;
  uint32_t count;
  if (!PrimInfo(type, prim_count, &prim, &count) || prim_count > 0x00FFFFFF) return D8ERR_INVALIDCALL;
  uint32_t isz = index_format == D8FMT_INDEX32 ? 4 : 2;
  // Indices count from the start of data, so the vertices below min_index are included: a minimum
  // of 4 with 8 vertices makes 12.
  uint32_t nverts = min_index + num_vertices;
  // Each index is checked before anything is staged, so a refused call uses up no buffer space.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t v = isz == 4 ? ((const uint32_t*)indices)[i] : ((const uint16_t*)indices)[i];
    if (v >= nverts) {
      err_Message("d8_DrawIndexedPrimitiveUP(): an index lies outside the vertex range");
      return D8ERR_INVALIDCALL;
    }
  }
  uint64_t vbytes = (uint64_t)nverts * stride;
  uint32_t voff, ioff;
  if (vbytes > D8_UP_BUFFER || !StageUP(dev, data, (uint32_t)vbytes, &voff)) return D8ERR_INVALIDCALL;
  // The product cannot wrap: at the primitive limit a triangle list has 0x02FFFFFD indices, or
  // 0x0BFFFFF4 bytes at 4 each.
  if (!StageIndicesUP(dev, indices, count * isz, &ioff)) return D8ERR_INVALIDCALL;
  // Both bindings are dropped, so the application must set stream and indices again before its
  // next buffered draw. A call that fails earlier leaves them as they were.
  dev->stream = nullptr;
  dev->indices = nullptr;
  // The backend counts the first index in indices, not bytes, hence the division. It is exact
  // because staged offsets are multiples of 16: offset 112 is index 56 at 16 bits.
  return Draw(dev, prim, dev->up_vb, voff, dev->up_ib, isz == 4, ioff / isz, count, 0, stride);
}

void d8_GetStats(d8_Device* dev, d8_Stats* out) {
  // Works without a live device too; after a release the counters read 0, because the device was
  // wiped.
  if (dev && out) *out = dev->stats;
}

d8_Device* d8_CurrentDevice() { return g_device.in_use ? &g_device : nullptr; }
