// Builds the demo scene assets from data/demo/scene/assets.txt, and adds
// fast-load chunks to geometry files:
//   scene_assets demo <assets.txt> <data root> [--fast]
//   scene_assets fastchunk <data root> <virtual path> ...
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asw.h"
#include "d3_stock.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

std::string g_root;

// The engine measures its world in centimetres: its near plane, the camera
// heights, the distances at which figures arrive and the cells in which they
// re-plan all count in that unit. The readable sources give lengths in
// metres; every length is multiplied by this factor where it is written,
// and nowhere else, so the sources and the shapes built from them stay in
// metres.
constexpr float kUnitsPerMetre = 100.0f;

asw_Vec Units(asw_Vec v) {
  for (float& c : v) c *= kUnitsPerMetre;
  return v;
}

uint32_t Hex(const std::string& s) { return (uint32_t)strtoul(s.c_str(), nullptr, 16); }

uint32_t Rand(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 16;
}

std::vector<uint8_t> Pattern(int size, const std::string& pat, uint32_t a, uint32_t b, uint32_t seed) {
  std::vector<uint8_t> rgb((size_t)size * size * 3);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      float t = 0;
      if (pat == "bricks") {
        int row = y / 8, off = (row & 1) ? 8 : 0;
        t = (y % 8 == 0 || (x + off) % 16 == 0) ? 1.0f : 0.0f;
      } else if (pat == "planks") {
        t = (x % 16 == 0) ? 1.0f : 0.25f * ((x * 7 + y / 5) % 3) / 2.0f;
      } else if (pat == "tiles") {
        t = (y % 8 < 2) ? 1.0f : ((x + (y / 8) * 4) % 8 == 0 ? 0.7f : 0.0f);
      } else if (pat == "checker") {
        t = ((x / 8 + y / 8) & 1) ? 1.0f : 0.0f;
      } else if (pat == "stripes") {
        t = (y % 6 < 2) ? 1.0f : 0.0f;
      } else if (pat == "disc") {
        // A round spot, darkest in the middle (the blob shadow).
        float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
        float r = sqrtf(dx * dx + dy * dy) * 2;
        t = r < 1 ? 1.0f - r * r : 0.0f;
      } else if (pat == "noise") {
        t = (Rand(seed) % 256) / 255.0f;
      }
      uint8_t* p = &rgb[((size_t)y * size + x) * 3];
      for (int c = 0; c < 3; c++) {
        float ca = (a >> (16 - 8 * c)) & 255, cb = (b >> (16 - 8 * c)) & 255;
        p[c] = (uint8_t)lroundf(ca + (cb - ca) * t);
      }
    }
  return rgb;
}

// 8-bit version of a picture through a palette of its own distinct colours
// (at most 256; patterns here have few).
bool To8(const std::vector<uint8_t>& rgb, std::vector<uint8_t>& idx, std::vector<uint8_t>& pal) {
  std::map<uint32_t, int> seen;
  idx.resize(rgb.size() / 3);
  for (size_t i = 0; i < idx.size(); i++) {
    uint32_t c = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    auto it = seen.find(c);
    if (it == seen.end()) {
      if (seen.size() >= 256) return false;
      it = seen.emplace(c, (int)seen.size()).first;
      pal.push_back(rgb[3 * i]), pal.push_back(rgb[3 * i + 1]), pal.push_back(rgb[3 * i + 2]);
    }
    idx[i] = (uint8_t)it->second;
  }
  return true;
}

// Every name a "texture" line of the asset list defines, read before any is
// written.
std::set<std::string> g_textures;

// The two finer source levels of the second program's tile composer for a
// floor texture NAME (files NAME_high_1 and NAME_high_2): the picture halved
// and tiled 2 x 2, quartered and tiled 4 x 4.
bool WriteFloorLevels(const std::string& high, int size, const std::vector<uint8_t>& rgb) {
  for (int level = 1; level <= 2; level++) {
    const int f = 1 << level, small = size / f;
    std::vector<uint8_t> tiled((size_t)size * size * 3);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        // The small picture's pixel is the mean of its f x f block.
        const int sx = x % small, sy = y % small;
        for (int c = 0; c < 3; c++) {
          int sum = 0;
          for (int j = 0; j < f; j++)
            for (int i = 0; i < f; i++) sum += rgb[((size_t)(sy * f + j) * size + (sx * f + i)) * 3 + c];
          tiled[((size_t)y * size + x) * 3 + c] = (uint8_t)((sum + f * f / 2) / (f * f));
        }
      }
    if (!asw_WriteFile(g_root + "textures/" + high + "_" + std::to_string(level) + ".BMP", asw_BMP24(size, size, tiled)))
      return false;
  }
  return true;
}

bool WriteTexture(const std::string& name, int size, const std::string& pat, uint32_t a, uint32_t b,
                  const std::string& kind, uint32_t seed) {
  std::vector<uint8_t> rgb = Pattern(size, pat, a, b, seed);
  asw_Bytes out;
  std::vector<uint8_t> idx, pal;
  if ((kind == "bmp8" || kind == "rle8") && To8(rgb, idx, pal))
    out = asw_BMP8(size, size, idx, pal, kind == "rle8");
  else
    out = asw_BMP24(size, size, rgb);
  if (!asw_WriteFile(g_root + "textures/" + name + ".BMP", out)) return false;
  // A floor texture (NAME_high) also gets the three source levels of the
  // second program's tile composer: NAME at full size and its two finer
  // levels. When the list defines NAME itself (meshes use it too), NAME is
  // that picture and the finer levels are made from it, so that every level
  // of the floor shows one picture.
  const std::string high = "_high";
  const bool floor = name.size() > high.size() && name.compare(name.size() - high.size(), high.size(), high) == 0;
  // (The composer's levels are 64 x 64; another size leaves them to be halved at load.)
  if (!floor) return !g_textures.count(name + high) || size != 64 || WriteFloorLevels(name + high, size, rgb);
  const std::string base = name.substr(0, name.size() - high.size());
  if (g_textures.count(base)) return true;
  return asw_WriteFile(g_root + "textures/" + base + ".BMP", asw_BMP24(size, size, rgb)) &&
         WriteFloorLevels(name, size, rgb);
}

// Grey-scale 8-bit map: the byte is the value (the floor ignores the palette).
bool WriteMap(const std::string& name, int n, const std::vector<uint8_t>& v) {
  std::vector<uint8_t> pal(768);
  for (int i = 0; i < 256; i++) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = (uint8_t)i;
  return asw_WriteFile(g_root + "objects/boden/" + name + ".bmp", asw_BMP8(n, n, v, pal));
}

// The floor maps of a scene: heights (byte 64 = height 0), the texture
// slot of every point ("_tex") and, outdoors, water levels ("_w").
//   town: a flat town ground of earth roads and a market square inside a
//         rolling meadow (slot 0; the roads slot 1), and a pond out in the
//         meadow (slot 2, the water slot) with its level map;
//   interior: flat boards (slot 0) with a stone hearth area (slot 1).
bool WriteFloor(const std::string& name, int n, const std::string& kind) {
  if (n < 16 || (n & (n - 1))) return false;
  std::vector<uint8_t> h((size_t)n * n, 64), t((size_t)n * n, 0), w((size_t)n * n, 0);
  const float c = n / 2.0f;
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      const size_t i = (size_t)z * n + x;
      if (kind == "town") {
        // The buildings stand at height 0: the meadow rolls only outside the town.
        const float dx = x - c, dz = z - c, r = sqrtf(dx * dx + dz * dz);
        const float k = std::clamp((r - n * 0.27f) / (n * 0.13f), 0.0f, 1.0f);
        float v = 64 + k * k * (3 - 2 * k) * 6 * sinf(x * 0.11f) * cosf(z * 0.09f);
        const float px = x - (c + n * 0.33f), pz = z - (c - n * 0.3f), pond = sqrtf(px * px + pz * pz);
        if (pond < n / 10.0f) v -= (n / 10.0f - pond) * 1.5f;
        h[i] = (uint8_t)lroundf(std::clamp(v, 0.0f, 255.0f));
        if (r < n * 0.27f && (std::abs(dx) < 2 || std::abs(dz) < 2 || r < n * 0.06f)) t[i] = 1;
        if (pond < n / 14.0f) {
          t[i] = 2;
          w[i] = 62;
        }
      } else {
        const float px = x - c, pz = z - c * 0.5f;
        if (px * px + pz * pz < 16) t[i] = 1;
      }
    }
  bool ok = WriteMap(name, n, h) && WriteMap(name + "_tex", n, t);
  if (kind == "town") ok = ok && WriteMap(name + "_w", n, w);
  return ok;
}

asw_Material Mat(const std::string& tex) {
  asw_Material m;
  m.base = tex + ".bmp";
  // Frame 0 of an animated texture plays at speed index 7 (5 ticks a frame).
  if (tex.size() > 3 && tex.compare(tex.size() - 3, 3, "_A0") == 0) m.colorkey_byte = 7 << 2;
  return m;
}

// Points and named places move to world units; a named point's second
// vector is a direction and stays. Texture coordinates were taken from the
// sizes in metres and stay as they are.
// Every model written, in metres, for the morphs that move it later.
std::map<std::string, asw_Model> g_models;

bool WriteModel(const std::string& name, asw_Model m) {
  g_models[name] = m;
  for (asw_Mesh& mesh : m.meshes)
    for (asw_Vec& p : mesh.points) p = Units(p);
  for (asw_NamedPoint& n : m.named) n.first = Units(n.first);
  return asw_WriteFile(g_root + "objects/" + name + ".bgf", asw_BGF(m));
}

// The same for a morph animation: its points, its root's path and the
// places of its named points (their rotations stay).
bool WriteAnim(const std::string& file, asw_Anim a) {
  for (asw_AnimFrame& f : a.frames) {
    for (asw_Vec& p : f.points) p = Units(p);
    f.root_pos = Units(f.root_pos);
    for (auto& n : f.named)
      for (int k = 0; k < 3; k++) n[k] *= kUnitsPerMetre;
  }
  return asw_WriteFile(g_root + "animations/" + file, asw_BAF(a));
}

// The figure: torso, head, two arms and two legs, vertex-animated.
struct Figure {
  asw_Model model;
  float height;
  int leg_l[2], leg_r[2], arm_l[2], arm_r[2];  // point ranges
};
std::map<std::string, Figure> g_figures;

Figure MakeFigure(float h, const std::string& body, const std::string& head) {
  Figure f;
  f.height = h;
  f.model.animated = true;
  f.model.materials = {Mat(body), Mat(head)};
  asw_Mesh mesh;
  float s = h / 1.8f;
  auto range = [&](int* r, auto add) {
    r[0] = (int)mesh.points.size();
    add();
    r[1] = (int)mesh.points.size();
  };
  range(f.leg_l, [&] { asw_AddBox(mesh, {-0.2f * s, 0, -0.1f * s}, {-0.03f * s, 0.85f * s, 0.1f * s}, 0); });
  range(f.leg_r, [&] { asw_AddBox(mesh, {0.03f * s, 0, -0.1f * s}, {0.2f * s, 0.85f * s, 0.1f * s}, 0); });
  asw_AddBox(mesh, {-0.22f * s, 0.85f * s, -0.12f * s}, {0.22f * s, 1.45f * s, 0.12f * s}, 0);
  range(f.arm_l, [&] { asw_AddBox(mesh, {-0.32f * s, 0.8f * s, -0.06f * s}, {-0.22f * s, 1.42f * s, 0.06f * s}, 0); });
  range(f.arm_r, [&] { asw_AddBox(mesh, {0.22f * s, 0.8f * s, -0.06f * s}, {0.32f * s, 1.42f * s, 0.06f * s}, 0); });
  asw_AddBox(mesh, {-0.11f * s, 1.48f * s, -0.11f * s}, {0.11f * s, 1.75f * s, 0.11f * s}, 1);
  f.model.meshes.push_back(mesh);
  f.model.named = {{"hand_r", {0.27f * s, 0.8f * s, 0}, {0, 0, 0}}, {"hand_l", {-0.27f * s, 0.8f * s, 0}, {0, 0, 0}}};
  return f;   // in metres: WriteModel and WriteAnim turn it into world units
}

// Points of the figure with legs and arms swung by angle a (radians) about
// the hips and shoulders, and moved by root.
std::vector<asw_Vec> Pose(const Figure& f, float legs, float arms, asw_Vec root) {
  std::vector<asw_Vec> p = f.model.meshes[0].points;
  float s = f.height / 1.8f;
  auto swing = [&](const int* r, float pivot_y, float a) {
    for (int i = r[0]; i < r[1]; i++) {
      float y = p[i][1] - pivot_y, z = p[i][2];
      p[i][1] = pivot_y + y * cosf(a) - z * sinf(a);
      p[i][2] = y * sinf(a) + z * cosf(a);
    }
  };
  swing(f.leg_l, 0.85f * s, legs);
  swing(f.leg_r, 0.85f * s, -legs);
  swing(f.arm_l, 1.42f * s, -arms);
  swing(f.arm_r, 1.42f * s, arms);
  for (auto& q : p)
    for (int k = 0; k < 3; k++) q[k] += root[k];
  return p;
}

bool WriteMotion(const Figure& f, const std::string& file, int frames, float stride, float leg_amp, float arm_amp) {
  asw_Anim a;
  a.named_names = {"hand_r", "hand_l"};
  for (int i = 0; i <= frames; i++) {  // the last frame closes the cycle
    float ph = 6.2831853f * i / frames;
    asw_AnimFrame fr;
    fr.time = i * 2;
    fr.root_pos = {0, 0, stride * i / frames};
    fr.points = Pose(f, leg_amp * sinf(ph), arm_amp * sinf(ph), fr.root_pos);
    float s = f.height / 1.8f;
    fr.named[0] = {0.27f * s, 0.8f * s, fr.root_pos[2] + 0.3f * s * sinf(arm_amp * sinf(ph)), 0, 0, 0};
    fr.named[1] = {-0.27f * s, 0.8f * s, fr.root_pos[2] - 0.3f * s * sinf(arm_amp * sinf(ph)), 0, 0, 0};
    a.frames.push_back(fr);
  }
  return WriteAnim(file, a);
}

// Motions that bend the figure rather than walk it: sitting down (both legs
// forward, the body lowered), standing up (the same backwards), taking (the
// right arm reaching forward and back) and sinking to the ground (the knees
// giving way, then the whole body falling back to lie on the floor).
bool WritePoseMotion(const Figure& f, const std::string& file, int frames, const std::string& kind) {
  asw_Anim a;
  a.named_names = {"hand_r", "hand_l"};
  const float s = f.height / 1.8f;
  for (int i = 0; i <= frames; i++) {
    float t = (float)i / (float)frames;
    if (kind == "stand") t = 1.0f - t;
    std::vector<asw_Vec> p = f.model.meshes[0].points;
    asw_AnimFrame fr;
    fr.time = i * 2;
    auto swing = [&](const int* r, float pivot_y, float angle) {
      for (int k = r[0]; k < r[1]; k++) {
        float y = p[k][1] - pivot_y, z = p[k][2];
        p[k][1] = pivot_y + y * cosf(angle) - z * sinf(angle);
        p[k][2] = y * sinf(angle) + z * cosf(angle);
      }
    };
    float reach = 0;
    if (kind == "take") {
      reach = 1.3f * sinf(3.1415927f * t);
      swing(f.arm_r, 1.42f * s, -reach);
    } else if (kind == "sink") {
      const float knees = t < 0.5f ? 2 * t : 1.0f, fall = t < 0.3f ? 0.0f : (t - 0.3f) / 0.7f;
      swing(f.leg_l, 0.45f * s, 0.5f * knees);
      swing(f.leg_r, 0.45f * s, 0.5f * knees);
      for (auto& q : p) q[1] -= 0.25f * s * knees * (1 - fall);
      const int all[2] = {0, (int)p.size()};
      swing(all, 0.0f, -1.5f * fall);
      for (auto& q : p) q[1] += 0.15f * s * fall;
    } else {
      swing(f.leg_l, 0.85f * s, -1.45f * t);
      swing(f.leg_r, 0.85f * s, -1.45f * t);
      for (auto& q : p) q[1] -= 0.4f * s * t;
    }
    fr.points = p;
    fr.named[0] = {0.27f * s, 0.8f * s + 0.6f * s * sinf(reach), 0.6f * s * sinf(reach), 0, 0, 0};
    fr.named[1] = {-0.27f * s, 0.8f * s, 0, 0, 0, 0};
    a.frames.push_back(fr);
  }
  return WriteAnim(file, a);
}

// Motion files lie in folders per motion set below "animations/".
void MakeParents(const std::string& file) {
  for (size_t at = file.find('/'); at != std::string::npos; at = file.find('/', at + 1))
    mkdir((g_root + "animations/" + file.substr(0, at)).c_str(), 0755);
}

// The open book that stands in for a room's book object while a book panel
// is open: a leather cover, a paper block on each side, the left page
// (sheet 1), the page under the right one (sheet 4) and one leaf lying on
// the right, sheet 2 on its face and sheet 3 on its back. Each page shows
// its upper half on the far half of its sheet and its lower half on the
// near half, in the materials "Buch_Seite%i_oben_ns_nm" and
// "Buch_Seite%i_unten_ns_nm". The forward turn swings the leaf over the
// spine to the left, the back turn swings it from there to the right; both
// hold their last frame, so a back turn played while the forward one holds
// brings the leaf home.
struct BookShape {
  asw_Model model;
  int leaf_first = 0, leaf_last = 0;  // the leaf's points
  float spine_y = 0;
};

// A flat page half from x a to b (u 0 at a), z from z0 (v 0) to z1, at
// height y, facing up or down.
void AddPageHalf(asw_Mesh& m, float a, float b, float z0, float z1, float y, bool up, int mat) {
  const int base = (int)m.points.size();
  m.points.insert(m.points.end(), {{a, y, z0}, {b, y, z0}, {b, y, z1}, {a, y, z1}});
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  // A face is seen from the side its first two edges turn counter-clockwise
  // on (their cross product points towards the viewer).
  const asw_Vec e1 = {b - a, 0, 0}, e2 = {b - a, 0, z1 - z0};
  const float ny = e1[2] * e2[0] - e1[0] * e2[2];
  const bool faces_up = ny > 0;
  int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
  if (faces_up != up) order[0][1] = 2, order[0][2] = 1, order[1][1] = 3, order[1][2] = 2;
  for (auto& o : order)
    m.faces.push_back({{base + o[0], base + o[1], base + o[2]}, {u[o[0]], u[o[1]], u[o[2]]}, {v[o[0]], v[o[1]], v[o[2]]}, mat});
}

BookShape MakeBook(float page_w, float page_d, const std::string& cover, const std::string& paper) {
  BookShape b;
  asw_Model& m = b.model;
  m.animated = true;
  m.materials = {Mat(cover), Mat(paper)};
  // The sheets are drawn from either side, whichever way their faces turn:
  // the leaf shows both of its faces as it swings over.
  for (int sheet = 1; sheet <= 4; sheet++)
    for (const char* half : {"_oben_ns_nm", "_unten_ns_nm"}) {
      asw_Material page = Mat("Buch_Seite" + std::to_string(sheet) + half);
      page.colorkey_byte |= 2;
      m.materials.push_back(page);
    }
  auto upper = [](int sheet) { return 2 + 2 * (sheet - 1); };
  auto lower = [](int sheet) { return 3 + 2 * (sheet - 1); };
  const float gap = 0.01f, hz = page_d / 2, edge = 0.03f;
  asw_Mesh mesh;
  asw_AddBox(mesh, {-page_w - gap - edge, 0, -hz - edge}, {page_w + gap + edge, 0.02f, hz + edge}, 0);
  asw_AddBox(mesh, {-page_w - gap, 0.02f, -hz}, {-gap, 0.046f, hz}, 1, 4);
  asw_AddBox(mesh, {gap, 0.02f, -hz}, {page_w + gap, 0.046f, hz}, 1, 4);
  const float y = 0.0505f;
  // The left page reads from its outer edge to the spine, as every page does.
  AddPageHalf(mesh, -page_w - gap, -gap, hz, 0, y, true, upper(1));
  AddPageHalf(mesh, -page_w - gap, -gap, 0, -hz, y, true, lower(1));
  AddPageHalf(mesh, gap, page_w + gap, hz, 0, y, true, upper(4));
  AddPageHalf(mesh, gap, page_w + gap, 0, -hz, y, true, lower(4));
  b.spine_y = y + 0.006f;
  b.leaf_first = (int)mesh.points.size();
  AddPageHalf(mesh, gap, page_w + gap, hz, 0, b.spine_y + 0.002f, true, upper(2));
  AddPageHalf(mesh, gap, page_w + gap, 0, -hz, b.spine_y + 0.002f, true, lower(2));
  // The leaf's back turns over the spine, so it reads from the spine out.
  AddPageHalf(mesh, page_w + gap, gap, hz, 0, b.spine_y - 0.002f, false, upper(3));
  AddPageHalf(mesh, page_w + gap, gap, 0, -hz, b.spine_y - 0.002f, false, lower(3));
  b.leaf_last = (int)mesh.points.size();
  m.meshes.push_back(mesh);
  return b;
}

// The book's points with the leaf swung by `angle` over the spine (0 on the
// right, pi on the left), lifted a little in the middle of the turn.
std::vector<asw_Vec> BookPose(const BookShape& b, float angle) {
  std::vector<asw_Vec> p = b.model.meshes[0].points;
  for (int i = b.leaf_first; i < b.leaf_last; i++) {
    const float x = p[i][0], d = p[i][1] - b.spine_y;
    p[i][0] = x * cosf(angle) - d * sinf(angle);
    p[i][1] = b.spine_y + x * sinf(angle) + d * cosf(angle);
  }
  return p;
}

bool WriteBookTurn(const BookShape& b, const std::string& file, int frames, bool forward) {
  asw_Anim a;
  for (int i = 0; i <= frames; i++) {
    float t = (float)i / (float)frames;
    t = t * t * (3 - 2 * t);
    asw_AnimFrame fr;
    fr.time = i * 2;
    fr.points = BookPose(b, 3.1415927f * (forward ? t : 1 - t));
    a.frames.push_back(fr);
  }
  MakeParents(file);
  return WriteAnim(file, a);
}

bool Demo(const char* src) {
  std::ifstream in(src);
  if (!in) {
    fprintf(stderr, "scene_assets: cannot read %s\n", src);
    return false;
  }
  for (const char* d : {"textures", "objects", "objects/boden", "animations"}) mkdir((g_root + d).c_str(), 0755);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string cmd, name;
    if (ls >> cmd >> name && cmd == "texture") g_textures.insert(name);
  }
  in.clear();
  in.seekg(0);
  int n = 0;
  uint32_t seed = 7;
  while (std::getline(in, line)) {
    n++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string cmd, name;
    ls >> cmd >> name;
    bool ok = true;
    if (cmd == "texture") {
      int size;
      std::string pat, a, b, kind;
      ls >> size >> pat >> a >> b >> kind;
      ok = WriteTexture(name, size, pat, Hex(a), Hex(b), kind, seed++);
    } else if (cmd == "copy") {
      // A second name for a texture already written, so that a floor slot
      // can be named for its ground type and still look like another slot.
      std::string from;
      ls >> from;
      std::ifstream src_tex(g_root + "textures/" + from + ".BMP", std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(src_tex)), std::istreambuf_iterator<char>());
      ok = src_tex.good() || src_tex.eof();
      ok = ok && !bytes.empty() &&
           asw_WriteFile(g_root + "textures/" + name + ".BMP", asw_Bytes(bytes.begin(), bytes.end()));
    } else if (cmd == "floor") {
      int size;
      std::string kind;
      ls >> size >> kind;
      ok = WriteFloor(name, size, kind);
    } else if (cmd == "anim") {
      int frames, size;
      std::string pat, a, b;
      ls >> frames >> size >> pat >> a >> b;
      for (int i = 0; i < frames && ok; i++)
        ok = WriteTexture(name + "_A" + std::to_string(i), size, pat, Hex(a), Hex(b), "", seed++);
    } else if (cmd == "house") {
      float w, d, walls, roof;
      std::string wt, rt;
      ls >> w >> d >> walls >> roof >> wt >> rt;
      asw_Model m;
      m.materials = {Mat(wt), Mat(rt)};
      asw_Mesh mesh;
      asw_AddBox(mesh, {-w / 2, 0, -d / 2}, {w / 2, walls, d / 2}, 0, 0.25f);
      asw_AddPrismRoof(mesh, {-w / 2 - 0.3f, 0, -d / 2 - 0.3f}, {w / 2 + 0.3f, walls, d / 2 + 0.3f}, roof, 1);
      m.meshes.push_back(mesh);
      m.named = {{"tuer", {0, 0, -d / 2}, {0, 0, -1}}};
      ok = WriteModel(name, m);
    } else if (cmd == "box") {
      float w, d, h, uv = 1;
      std::string t;
      ls >> w >> d >> h >> t;
      if (!(ls >> uv)) uv = 1;
      asw_Model m;
      m.materials = {Mat(t)};
      asw_Mesh mesh;
      asw_AddBox(mesh, {-w / 2, 0, -d / 2}, {w / 2, h, d / 2}, 0, uv);
      m.meshes.push_back(mesh);
      ok = WriteModel(name, m);
    } else if (cmd == "mirror") {
      // A wall mirror: a see-through glass pane with the mirror bit in
      // the x-y plane, its face towards -z, in a frame of four bars that
      // lie around it and never behind it (a bar behind the glass would
      // cover the reflection).
      float w, h;
      int alpha;
      std::string frame, glass;
      ls >> w >> h >> frame >> glass >> alpha;
      asw_Model m;
      asw_Material pane = Mat(glass);
      pane.alpha_type = 1;
      pane.alpha_value = (uint8_t)std::clamp(alpha, 0, 254);
      pane.colorkey_byte |= 2 | 0x40;
      m.materials = {Mat(frame), pane};
      asw_Mesh mesh;
      const float b = 0.08f;
      asw_AddBox(mesh, {-w / 2 - b, 0, -b / 2}, {w / 2 + b, b, b / 2}, 0, 1);
      asw_AddBox(mesh, {-w / 2 - b, h + b, -b / 2}, {w / 2 + b, h + 2 * b, b / 2}, 0, 1);
      asw_AddBox(mesh, {-w / 2 - b, b, -b / 2}, {-w / 2, h + b, b / 2}, 0, 1);
      asw_AddBox(mesh, {w / 2, b, -b / 2}, {w / 2 + b, h + b, b / 2}, 0, 1);
      const int p = (int)mesh.points.size();
      mesh.points.insert(mesh.points.end(), {{-w / 2, b, 0}, {-w / 2, h + b, 0}, {w / 2, h + b, 0}, {w / 2, b, 0}});
      mesh.faces.push_back({{p, p + 1, p + 2}, {0, 0, 1}, {1, 0, 0}, 1});
      mesh.faces.push_back({{p, p + 2, p + 3}, {0, 1, 1}, {1, 0, 1}, 1});
      m.meshes.push_back(mesh);
      ok = WriteModel(name, m);
    } else if (cmd == "column") {
      float r, h, top = -1;
      int sides;
      std::string t;
      ls >> r >> h >> sides >> t;
      if (!(ls >> top)) top = -1;
      asw_Model m;
      m.materials = {Mat(t)};
      asw_Mesh mesh;
      asw_AddColumn(mesh, {0, 0, 0}, r, h, sides, 0, top);
      m.meshes.push_back(mesh);
      ok = WriteModel(name, m);
    } else if (cmd == "beams") {
      // Light shafts standing in the sky: slanted two-sided strips that
      // fall from high and far behind the object's -z towards it, spread
      // sideways.
      int count;
      float width;
      std::string t;
      ls >> count >> width >> t;
      asw_Model m;
      asw_Material mat = Mat(t);
      mat.colorkey_byte |= 2;
      m.materials = {mat};
      asw_Mesh mesh;
      for (int i = 0; i < count; i++) {
        const float x = -45.0f + 90.0f * ((float)i + 0.5f) / (float)count, w = width * (0.6f + 0.2f * (i % 3));
        const int b = (int)mesh.points.size();
        mesh.points.insert(mesh.points.end(),
                           {{x, 45, -95}, {x + w, 45, -95}, {x + w + 6, -25, -30}, {x + 6, -25, -30}});
        mesh.faces.push_back({{b, b + 1, b + 2}, {0, 1, 1}, {0, 0, 1}, 0});
        mesh.faces.push_back({{b, b + 2, b + 3}, {0, 1, 0}, {0, 1, 1}, 0});
      }
      m.meshes.push_back(mesh);
      ok = WriteModel(name, m);
    } else if (cmd == "tree") {
      float tr, th, cr, ch;
      std::string tt, ct;
      ls >> tr >> th >> cr >> ch >> tt >> ct;
      asw_Model m;
      m.materials = {Mat(tt), Mat(ct)};
      asw_Mesh trunk, crown;
      asw_AddColumn(trunk, {0, 0, 0}, tr, th, 6, 0);
      asw_AddColumn(crown, {0, th * 0.8f, 0}, cr, ch, 8, 1, 0.0f);
      m.meshes = {trunk, crown};
      ok = WriteModel(name, m);
    } else if (cmd == "figure") {
      float h;
      std::string body, head;
      ls >> h >> body >> head;
      g_figures[name] = MakeFigure(h, body, head);
      ok = WriteModel(name, g_figures[name].model);
    } else if (cmd == "walk" || cmd == "idle") {
      std::string file;
      int frames;
      float stride = 0;
      ls >> file >> frames;
      if (cmd == "walk") ls >> stride;
      auto it = g_figures.find(name);
      MakeParents(file);
      ok = it != g_figures.end() && frames > 1 &&
           WriteMotion(it->second, file, frames, stride, cmd == "walk" ? 0.45f : 0.0f, cmd == "walk" ? 0.35f : 0.08f);
    } else if (cmd == "sit" || cmd == "stand" || cmd == "take" || cmd == "sink") {
      std::string file;
      int frames;
      ls >> file >> frames;
      auto it = g_figures.find(name);
      MakeParents(file);
      ok = it != g_figures.end() && frames > 1 && WritePoseMotion(it->second, file, frames, cmd);
    } else if (cmd == "book") {
      // book NAME PAGEWIDTH PAGEDEPTH COVERTEX PAPERTEX FORWARDFILE BACKFILE FRAMES
      float w = 0, d = 0;
      int frames = 0;
      std::string cover, paper, fwd, back;
      ls >> w >> d >> cover >> paper >> fwd >> back >> frames;
      ok = w > 0 && d > 0 && frames > 1;
      if (ok) {
        const BookShape b = MakeBook(w, d, cover, paper);
        ok = WriteModel(name, b.model) && WriteBookTurn(b, fwd, frames, true) && WriteBookTurn(b, back, frames, false);
      }
    } else if (cmd == "sets") {
      std::vector<std::vector<std::string>> sets;
      std::string word;
      while (ls >> word) {
        std::vector<std::string> set;
        std::stringstream ws(word);
        std::string t;
        while (std::getline(ws, t, ',')) set.push_back(t);
        sets.push_back(set);
      }
      ok = !sets.empty() && asw_WriteFile(g_root + "objects/" + name + ".TXS", asw_TXS(sets));
    } else if (cmd == "morph") {
      // A model written above moves as a whole: "pulse" grows and shrinks
      // it about its base, "sway" bends it sideways, more the higher a
      // point stands. The model becomes vertex-animated.
      std::string file, kind;
      int frames = 0;
      float amount = 0;
      ls >> file >> frames >> kind >> amount;
      auto it = g_models.find(name);
      ok = it != g_models.end() && frames > 1 && it->second.meshes.size() == 1 && (kind == "pulse" || kind == "sway");
      if (ok) {
        asw_Model m = it->second;
        m.animated = true;
        ok = WriteModel(name, m);
        float top = 0;
        for (const asw_Vec& p : m.meshes[0].points) top = std::max(top, p[1]);
        asw_Anim a;
        for (int i = 0; i <= frames && ok; i++) {
          float w = sinf(6.2831853f * (float)i / (float)frames);
          asw_AnimFrame fr;
          fr.time = i * 2;
          fr.points = m.meshes[0].points;
          for (asw_Vec& p : fr.points) {
            if (kind == "pulse") {
              float k = 1.0f + amount * w;
              p[0] *= k;
              p[1] *= k;
              p[2] *= k;
            } else if (top > 0) {
              p[0] += amount * w * p[1] / top;
            }
          }
          a.frames.push_back(fr);
        }
        MakeParents(file);
        ok = ok && WriteAnim(file, a);
      }
    } else if (cmd == "keys") {
      uint32_t mode;
      ls >> mode;
      std::vector<asw_Key> keys;
      std::string rest, part;
      std::getline(ls, rest);
      std::stringstream ps(rest);
      while (std::getline(ps, part, '|')) {
        std::istringstream ks(part);
        asw_Key k{};
        if (ks >> k.duration >> k.pos[0] >> k.pos[1] >> k.pos[2] >> k.rot[0] >> k.rot[1] >> k.rot[2]) {
          k.pos = Units(k.pos);
          keys.push_back(k);
        }
      }
      ok = keys.size() >= 2 && asw_WriteFile(g_root + "objects/" + name + ".oam", asw_OAM(mode, keys));
    } else {
      fprintf(stderr, "%s:%d: unknown entry \"%s\"\n", src, n, cmd.c_str());
      return false;
    }
    if (!ok) {
      fprintf(stderr, "%s:%d: cannot write \"%s\"\n", src, n, name.c_str());
      return false;
    }
  }
  return true;
}

// Scene files and object groups from their readable source (see
// data/demo/scene/town.txt for the entries).
bool Scenes(const char* src) {
  std::ifstream in(src);
  if (!in) {
    fprintf(stderr, "scene_assets: cannot read %s\n", src);
    return false;
  }
  std::string line, out_path;
  bool is_group = false;
  asw_Scene scene;
  std::vector<asw_SceneObject> objects;   // the group's records
  asw_SceneObject* last = nullptr;         // last top-level object, for "> " children
  int n = 0;
  auto tops = [&]() -> std::vector<asw_SceneObject>& { return is_group ? objects : scene.roots; };
  auto flush = [&]() {
    if (out_path.empty()) return true;
    std::string full = g_root + out_path;
    std::string dir = full.substr(0, full.rfind('/'));
    std::string mk = "mkdir -p '" + dir + "'";
    if (system(mk.c_str()) != 0) return false;
    bool ok = asw_WriteFile(full, is_group ? asw_OGR(objects) : asw_ED3(scene)) == 1;
    if (!ok) fprintf(stderr, "scene_assets: cannot write %s\n", full.c_str());
    out_path.clear();
    return ok;
  };
  while (std::getline(in, line)) {
    n++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string cmd;
    if (!(ls >> cmd)) continue;
    bool child = false;
    if (cmd == ">") {
      child = true;
      if (!(ls >> cmd)) continue;
    }
    auto bad = [&](const char* what) {
      fprintf(stderr, "%s:%d: %s\n", src, n, what);
      return false;
    };
    if (cmd == "scene" || cmd == "group") {
      if (!flush()) return false;
      if (!(ls >> out_path)) return bad("no file name");
      is_group = cmd == "group";
      scene = asw_Scene{};
      objects.clear();
      last = nullptr;
      continue;
    }
    if (out_path.empty()) return bad("entry before a scene or group");
    if (cmd == "camera-name") {
      ls >> scene.camera;
      continue;
    }
    if (cmd == "ambient") {
      ls >> scene.ambient[0] >> scene.ambient[1] >> scene.ambient[2];
      for (auto& p : scene.phases) p.ambient = scene.ambient;
      continue;
    }
    if (cmd == "fog") {
      std::string rgb;
      ls >> scene.fog_start >> scene.fog_end >> rgb;
      scene.fog_start *= kUnitsPerMetre;
      scene.fog_end *= kUnitsPerMetre;
      scene.clear = Hex(rgb);
      for (auto& p : scene.phases)
        for (auto& f : p.fog)
          f = {(uint8_t)(scene.clear & 255), (uint8_t)(scene.clear >> 8), (uint8_t)(scene.clear >> 16), 0,
               scene.fog_start, scene.fog_end};
      continue;
    }
    if (cmd == "phase") {
      int i = -1;
      asw_Vec a{};
      ls >> i >> a[0] >> a[1] >> a[2];
      if (i < 0 || i > 6) return bad("day phase outside 0..6");
      scene.phases[i].ambient = a;
      continue;
    }
    if (cmd == "view") {
      // view I X Y Z RX RY: side view I (0 left, 1 right, 2 up, 3 down) of
      // the last camera, which the room camera switches to at the screen
      // edges.
      if (!last || last->kind != 3) return bad("view without a camera before it");
      int i = -1;
      asw_Vec pos{};
      float rx = 0, ry = 0;
      if (!(ls >> i >> pos[0] >> pos[1] >> pos[2] >> rx >> ry)) return bad("view needs I X Y Z RX RY");
      if (i < 0 || i > 3) return bad("view outside 0..3");
      pos = Units(pos);
      for (int c = 0; c < 3; c++) last->keys[i][0][c] = pos[(size_t)c];
      last->keys[i][1][0] = rx;
      last->keys[i][1][1] = ry;
      last->keys[i][1][2] = 0;
      continue;
    }
    if (cmd == "light-phases") {
      // light-phases I0 .. I6: the last light's intensity in each day phase
      // (its keys keep the light's other values).
      if (!last || last->kind != 5) return bad("light-phases without a light before it");
      last->light_keys.clear();
      for (int i = 0; i < 7; i++) {
        asw_LightKey k;
        float v = 0;
        if (!(ls >> v)) return bad("light-phases needs 7 intensities");
        k.range = last->params[0], k.range2 = last->params[2];
        k.colour = last->colour, k.pos = last->pos, k.rot = last->rot;
        k.intensity = last->name[0] != 'p' && last->name[0] != 's' ? v * kUnitsPerMetre * kUnitsPerMetre : v;
        last->light_keys.push_back(k);
      }
      continue;
    }
    if (cmd == "supermap") {
      ls >> scene.supermap;
      continue;
    }
    if (cmd == "floor") {
      asw_Floor& f = scene.floor;
      std::string names, t;
      if (!(ls >> f.name >> f.texture_info >> f.spacing >> f.height_scale >> f.origin[0] >> f.origin[1] >>
            f.origin[2] >> names))
        return bad("floor NAME TEXINFO SPACING HEIGHTSCALE X Y Z TEX,TEX,...");
      // The maps keep their points and height bytes; their steps grow.
      f.spacing *= kUnitsPerMetre;
      f.height_scale *= kUnitsPerMetre;
      f.origin = Units(f.origin);
      std::stringstream ns(names);
      for (int i = 0; i < 8 && std::getline(ns, t, ','); i++) f.textures[i] = t;
      scene.has_floor = true;
      continue;
    }
    if (cmd == "water") {
      asw_WaterRegion r;
      if (!scene.has_floor || !(ls >> r.texture)) return bad("water TEXTURE [ALPHA] after a floor");
      int alpha;
      if (ls >> alpha) r.alpha = (uint8_t)alpha;
      scene.floor.water.push_back(r);
      continue;
    }
    if (cmd == "event") {
      asw_SceneEvent e;
      ls >> e.name >> e.text;
      // "> event" belongs to the last top-level object, "event" to the scene.
      if (child && last)
        last->events.push_back(e);
      else
        scene.events.push_back(e);
      continue;
    }
    asw_SceneObject o;
    if (!(ls >> o.name)) return bad("no object name");
    if (cmd == "mesh") {
      std::string stock;
      float ry = 0;
      ls >> stock >> o.pos[0] >> o.pos[1] >> o.pos[2] >> ry;
      o.kind = 4;
      o.stock = {stock};
      o.rot = {0, ry, 0};
    } else if (cmd == "point") {
      // point NAME X Y Z [RADIUS]: a marker the pointer picks within its radius.
      ls >> o.pos[0] >> o.pos[1] >> o.pos[2];
      float r = 0;
      ls >> r;
      o.kind = 0;
      o.radius = r * kUnitsPerMetre;
    } else if (cmd == "dummy" || cmd == "camera") {
      ls >> o.pos[0] >> o.pos[1] >> o.pos[2];
      float rx = 0, ry = 0;
      ls >> rx >> ry;
      o.kind = cmd == "dummy" ? 2 : 3;
      o.rot = {rx, ry, 0};
      if (o.kind == 3 && scene.camera.empty()) scene.camera = o.name;
    } else if (cmd == "light") {
      // light NAME X Y Z R G B RANGE INTENSITY [RX RY]
      ls >> o.pos[0] >> o.pos[1] >> o.pos[2] >> o.colour[0] >> o.colour[1] >> o.colour[2] >> o.params[0] >>
          o.params[1];
      float rx = 0, ry = 0;
      ls >> rx >> ry;
      o.rot = {rx, ry, 0};
      o.kind = 5;
      o.params[0] *= kUnitsPerMetre;   // the reach
      // A point light fades with the square of the distance: the same light
      // over distances a hundred times as long needs the square of the
      // factor as intensity. The sun ("p") and the shadow light ("s") have
      // no distance, their intensity is a level.
      if (o.name[0] != 'p' && o.name[0] != 's') o.params[1] *= kUnitsPerMetre * kUnitsPerMetre;
    } else {
      return bad("unknown entry");
    }
    o.pos = Units(o.pos);
    std::string flag;
    while (ls >> flag) {
      if (flag == "shadow") o.casts_shadow = true;
      else if (flag == "block") o.blocked = 1;
      else if (flag == "path") o.bit3 = 1;
      else if (flag == "hidden") o.hidden = true;
      else if (flag == "off") o.light_off = true;
      else if (flag.rfind("group=", 0) == 0) o.group = atoi(flag.c_str() + 6);
      else if (flag == "pose" && o.kind == 2 && !child) {
        // A camera place: the dummy carries its own world pose as its
        // second transform, which camera flights and jumps head for.
        o.second = true;
        o.second_pos = o.pos;
        o.second_rot = o.rot;
      }
      else return bad("unknown flag");
    }
    if (child) {
      if (!last) return bad("child without a parent");
      last->children.push_back(o);
    } else {
      tops().push_back(o);
      last = &tops().back();
    }
  }
  return flush();
}

// Adds the fast-load chunk through the engine's own writer.
bool FastChunks(const std::vector<std::string>& paths) {
  err_Open(nullptr, nullptr, "scene_assets", 0);
  m_Open(48000);
  if (!vfs_init(g_root.c_str(), 0)) return false;
  bool ok = true;
  for (const auto& p : paths) {
    std::string v = p;
    if (!AddFLChunk(v.c_str(), 1)) {
      fprintf(stderr, "scene_assets: no fast-load chunk written for %s\n", v.c_str());
      ok = false;
    }
  }
  vfs_Close(0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && !strcmp(argv[1], "demo")) {
    g_root = argv[3];
    if (g_root.back() != '/') g_root += '/';
    if (!Demo(argv[2])) return 1;
    if (argc >= 5 && !strcmp(argv[4], "--fast")) {
      std::vector<std::string> all;
      std::ifstream in(argv[2]);
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string cmd, name;
        ls >> cmd >> name;
        if (cmd == "house" || cmd == "box" || cmd == "column" || cmd == "tree" || cmd == "figure" ||
            cmd == "beams" || cmd == "mirror")
          all.push_back("objects/" + name + ".bgf");
      }
      if (!FastChunks(all)) return 1;
    }
    return 0;
  }
  if (argc >= 4 && !strcmp(argv[1], "scenes")) {
    g_root = argv[3];
    if (g_root.back() != '/') g_root += '/';
    return Scenes(argv[2]) ? 0 : 1;
  }
  if (argc >= 4 && !strcmp(argv[1], "fastchunk")) {
    g_root = argv[2];
    if (g_root.back() != '/') g_root += '/';
    return FastChunks(std::vector<std::string>(argv + 3, argv + argc)) ? 0 : 1;
  }
  fprintf(stderr,
          "usage: scene_assets demo <assets.txt> <data root> [--fast]\n"
          "       scene_assets scenes <town.txt> <data root>\n"
          "       scene_assets fastchunk <data root> <virtual path> ...\n");
  return 2;
}
