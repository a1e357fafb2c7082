/*
 * Turns bitmaps, models, animations and scenes held in memory into the bytes of their files. Each
 * writer fills one `W` from front to back and returns its buffer; `asw_WriteFile` alone touches
 * the disk. Geometry and morph files are streams of one-byte tags with their values, while scene
 * files carry no tags, so there the version number alone decides which fields are present and
 * their order must stay exact. `asw_ED3` and `asw_OGR` share `Record`, which walks the object tree
 * and calls `Body` for each stored object. The mesh builders append to a mesh and never clear it.
 */
#include "asw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Growing output buffer. Integers go out low byte first whatever the host (0x1234 becomes 34 12),
// and floats take the same route through their bit pattern.
struct W {
  asw_Bytes b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
  void I(int32_t v) {
    uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; i++) U8((uint8_t)(u >> (8 * i)));
  }
  void F(float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    I(v);
  }
  void V(const asw_Vec& v) { F(v[0]), F(v[1]), F(v[2]); }
  // The closing zero is the only end mark, so an empty string still takes one byte, and a name
  // must not hold a zero itself.
  void S(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    U8(0);
  }
  // Overwrites four bytes already written, in the host's byte order; `at + 4` must not pass the
  // end of the buffer.
  void Patch(size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
};

// The pixel data starts after 14 + 40 bytes of headers and 4 bytes per palette entry: 1078 for 256
// colours. A negative height marks rows stored top first.
asw_Bytes BmpHeader(int w, int h, int bits, int colours, uint32_t data_size, int comp, bool top_down) {
  W o;
  uint32_t off = 54 + 4 * colours;
  o.U8('B'), o.U8('M'), o.I((int32_t)(off + data_size)), o.I(0), o.I((int32_t)off);
  o.I(40), o.I(w), o.I(top_down ? -h : h), o.U16(1), o.U16((uint16_t)bits), o.I(comp), o.I((int32_t)data_size);
  // A full palette is given as 0, which a bitmap reader takes as the maximum for the bit depth,
  // here 256.
  o.I(2835), o.I(2835), o.I(colours == 256 ? 0 : colours), o.I(0);
  return o.b;
}

}  // namespace

asw_Bytes asw_BMP24(int w, int h, const std::vector<uint8_t>& rgb, bool top_down) {
  // Rows are padded to a multiple of four bytes: 5 pixels are 15 bytes, so the stride is 16 and
  // one zero follows each row.
  int stride = (w * 3 + 3) & ~3;
  asw_Bytes out = BmpHeader(w, h, 24, 0, (uint32_t)(stride * h), 0, top_down);
  for (int r = 0; r < h; r++) {
    // The input has its top row first, the usual bitmap its bottom row, so with h = 4 the first
    // row written is y = 3.
    int y = top_down ? r : h - 1 - r;
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgb[((size_t)y * w + x) * 3];
      out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
    }
    for (int k = w * 3; k < stride; k++) out.push_back(0);
  }
  return out;
}

// The pixel data is built before the header, because the size of run-length data is known only
// once it is encoded. Every index must lie below the number of palette entries.
asw_Bytes asw_BMP8(int w, int h, const std::vector<uint8_t>& idx, const std::vector<uint8_t>& pal, bool rle,
                   bool top_down) {
  int colours = (int)(pal.size() / 3);
  asw_Bytes data;
  for (int r = 0; r < h; r++) {
    int y = top_down ? r : h - 1 - r;
    const uint8_t* row = &idx[(size_t)y * w];
    if (!rle) {
      data.insert(data.end(), row, row + w);
      for (int k = w; k < ((w + 3) & ~3); k++) data.push_back(0);
      continue;
    }
    for (int x = 0; x < w;) {
      // A run is stored as a count byte and a value byte, hence the limit of 255: 300 equal pixels
      // become (255, v) and (45, v). Runs stop at the row's end.
      int n = 1;
      while (x + n < w && n < 255 && row[x + n] == row[x]) n++;
      data.push_back((uint8_t)n), data.push_back(row[x]);
      x += n;
    }
    // The pair 0, 0 ends a row. Encoded rows need no padding.
    data.push_back(0), data.push_back(0);
  }
  // The pair 0, 1 ends the whole picture.
  if (rle) data.push_back(0), data.push_back(1);
  asw_Bytes out = BmpHeader(w, h, 8, colours, (uint32_t)data.size(), rle ? 1 : 0, top_down);
  // Palette entries are stored blue, green, red and a zero byte, the reverse of the RGB triplets
  // passed in.
  for (int i = 0; i < colours; i++) out.push_back(pal[3 * i + 2]), out.push_back(pal[3 * i + 1]), out.push_back(pal[3 * i]), out.push_back(0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The inverse of the reader's turn: (1, 2, 3) is stored as (-1, -3, 2), which the reader brings
// back to (1, 2, 3).
asw_Vec asw_ToFile(const asw_Vec& e) { return {-e[0], -e[2], e[1]}; }

// Writes tags followed by their values; tag 40 closes the innermost open block, so each material,
// the material list, and the three levels of every mesh need their own. Leaving one out would
// shift the nesting of all that follows.
asw_Bytes asw_BGF(const asw_Model& m) {
  W o;
  o.I(0x46474221);  // header, read and ignored
  o.U8(46);
  // The stream's length is not known yet; its place is remembered here and filled in at the end.
  size_t size_at = o.b.size();
  o.I(0);
  o.U8(0), o.I(1);
  o.U8(2), o.U8(m.animated ? 2 : 0);
  o.U8(3);
  o.U8(4), o.I((int32_t)m.materials.size());
  for (const auto& mat : m.materials) {
    o.U8(5);
    o.U8(6), o.I(0);
    // A map that is not set gets no tag at all, rather than an empty name.
    if (!mat.base.empty()) o.U8(7), o.S(mat.base);
    if (!mat.bump.empty()) o.U8(9), o.S(mat.bump);
    if (!mat.env.empty()) o.U8(8), o.S(mat.env);
    o.U8(10), o.U8(mat.alpha_type);
    o.U8(38), o.U8(mat.alpha_value);
    o.U8(11), o.U8(mat.colorkey_byte);
    o.U8(12), o.U8(mat.nomip_byte);
    o.U8(13), o.U8(mat.scroll_x);
    o.U8(14), o.U8(mat.scroll_y);
    o.U8(15), o.F(mat.u_tile);
    o.U8(16), o.F(mat.v_tile);
    o.U8(17), o.F(mat.u_offset);
    o.U8(18), o.F(mat.v_offset);
    o.U8(19), o.F(mat.rotate);
    o.U8(40);
  }
  o.U8(40);
  // In the one-byte form 255 means no material. From 255 materials on, indices take four bytes and
  // -1 is written as it is.
  bool wide = m.materials.size() >= 255;
  for (const auto& mesh : m.meshes) {
    o.U8(20);
    o.U8(21), o.S("mesh");
    o.U8(22), o.I(0);
    o.U8(23);
    o.U8(24), o.I(0);
    o.U8(25), o.I((int32_t)mesh.points.size());
    o.U8(26), o.I((int32_t)mesh.faces.size());
    o.U8(27);
    for (const auto& p : mesh.points) o.V(asw_ToFile(p));
    o.U8(28);
    for (const auto& f : mesh.faces) {
      // Point indices count from 0 within their own mesh, not across the model.
      o.U8(29), o.I(f.p[0]), o.I(f.p[1]), o.I(f.p[2]);
      o.U8(30);
      // All three u values come first, then all three v values, not pairs.
      for (float u : f.u) o.F(u);
      for (float v : f.v) o.F(v);
      o.F(0), o.F(0), o.F(0);
      o.U8(32);
      if (wide)
        o.I(f.material);
      else
        o.U8(f.material < 0 ? 255 : (uint8_t)f.material);
    }
    o.U8(40);  // faces
    o.U8(40);  // mesh
    o.U8(40);  // object
  }
  if (!m.named.empty()) {
    o.U8(55), o.I((int32_t)m.named.size());
    for (const auto& n : m.named) {
      // Named points are written as given, without the change of axes that mesh points get.
      o.U8(0), o.S(n.name), o.U8(0), o.V(n.first), o.U8(0), o.V(n.second);
    }
  }
  o.U8(40);  // top level
  // The length leaves out everything up to and including its own field: a stream of 100 bytes with
  // the field at 5 stores 91. This must stay after the last write.
  o.Patch(size_at, (int32_t)(o.b.size() - size_at - 4));
  return o.b;
}

asw_Bytes asw_TXS(const std::vector<std::vector<std::string>>& sets) {
  W o;
  o.I((int32_t)0x23F209AE);
  o.I((int32_t)sets.size());
  // Only the first set's length is stored, so all sets must hold the same number of names.
  o.I(sets.empty() ? 0 : (int32_t)sets[0].size());
  for (const auto& s : sets)
    for (const auto& n : s) {
      // Each name fills a fixed 64-byte field, padded with zeros; longer names are cut to 63
      // characters so that the closing zero stays.
      char field[64] = {};
      snprintf(field, sizeof(field), "%s", n.c_str());
      o.b.insert(o.b.end(), field, field + 64);
    }
  return o.b;
}

asw_Bytes asw_BAF(const asw_Anim& a) {
  W o;
  o.I(0);
  o.U8(48), o.I(0);
  o.U8(1), o.I((int32_t)a.version);
  o.U8(35), o.I((int32_t)a.frames.size());
  o.U8(51), o.U8(1);
  o.U8(36), o.U8(0);
  o.U8(55), o.I((int32_t)a.named_names.size());
  o.U8(54), o.I(1);
  // Frame 0 is a valid value, so only negative numbers count as not set.
  if (a.first >= 0) o.U8(41), o.I(a.first);
  if (a.last >= 0) o.U8(42), o.I(a.last);
  for (const auto& f : a.frames) {
    o.U8(24), o.I(f.time);
    o.U8(25), o.I((int32_t)f.points.size());
    o.U8(33);
    // Unlike in the geometry file, points are not turned into file axes here.
    for (const auto& p : f.points) o.V(p);
    o.U8(40);
    o.U8(49), o.V(f.root_pos), o.V(f.root_rot);
    // A frame has room for four named points, so `named_names` must not hold more than four.
    for (size_t i = 0; i < a.named_names.size(); i++) {
      o.U8(56), o.S(a.named_names[i]);
      // The first three values are the place, the next three the rotation.
      o.U8(57), o.F(f.named[i][0]), o.F(f.named[i][1]), o.F(f.named[i][2]);
      o.U8(58), o.F(f.named[i][3]), o.F(f.named[i][4]), o.F(f.named[i][5]);
    }
  }
  o.U8(50), o.V({0, 0, 0}), o.V({0, 0, 0});
  o.U8(47);
  return o.b;
}

asw_Bytes asw_OAM(uint32_t mode, const std::vector<asw_Key>& keys) {
  W o;
  o.I((int32_t)0x3A610001);
  o.I((int32_t)keys.size());
  o.I((int32_t)mode);
  o.I((int32_t)keys.size());
  // Size of one key record, which the loop below must match: 4 for the duration, 12 for the
  // position, 4, 12 for the rotation and 14 x 4 of zeros make 88.
  o.I(88);
  for (const auto& k : keys) {
    o.I(k.duration);
    o.V(k.pos);
    o.I(0);
    o.V(k.rot);
    for (int i = 0; i < 14; i++) o.I(0);  // tangents and reserved words: computed by the engine
  }
  return o.b;
}

// ------------------------------------------------------------ builders

static void Quad(asw_Mesh& m, asw_Vec a, asw_Vec b, asw_Vec c, asw_Vec d, float uw, float vh, int mat) {
  // The corners become the triangles a, b, c and a, c, d. On a mesh with 8 points they are 8, 9,
  // 10 and 8, 10, 11. The texture runs from a to b in u, and v is `vh` along a-b and 0 along c-d.
  int base = (int)m.points.size();
  m.points.insert(m.points.end(), {a, b, c, d});
  m.faces.push_back({{base, base + 1, base + 2}, {0, uw, uw}, {vh, vh, 0}, mat});
  m.faces.push_back({{base, base + 2, base + 3}, {0, uw, 0}, {vh, 0, 0}, mat});
}

// `s` is the number of texture repeats per unit of length: a wall 8 long at 0.25 shows the picture
// twice. Every side gets four points of its own, 24 in all.
void asw_AddBox(asw_Mesh& m, asw_Vec lo, asw_Vec hi, int mat, float s) {
  float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  float w = (x1 - x0) * s, d = (z1 - z0) * s, h = (y1 - y0) * s;
  Quad(m, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, w, h, mat);  // front
  Quad(m, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, w, h, mat);  // back
  Quad(m, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, d, h, mat);  // left
  Quad(m, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, d, h, mat);  // right
  Quad(m, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, w, d, mat);  // top
  Quad(m, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}, w, d, mat);  // bottom
}

// The ridge runs along x above the middle of the depth, and the eaves lie at `hi[1]`; `lo[1]`
// plays no part. The underside stays open.
void asw_AddPrismRoof(asw_Mesh& m, asw_Vec lo, asw_Vec hi, float height, int mat) {
  float x0 = lo[0], x1 = hi[0], y = hi[1], z0 = lo[2], z1 = hi[2], zm = (z0 + z1) / 2, top = y + height;
  // Length of the slope from eaves to ridge, used as its v range so the texture is not stretched:
  // height 3 over half a depth of 4 gives 5.
  float slope = sqrtf(height * height + (zm - z0) * (zm - z0));
  Quad(m, {x0, y, z0}, {x1, y, z0}, {x1, top, zm}, {x0, top, zm}, x1 - x0, slope, mat);
  Quad(m, {x1, y, z1}, {x0, y, z1}, {x0, top, zm}, {x1, top, zm}, x1 - x0, slope, mat);
  int b = (int)m.points.size();
  m.points.insert(m.points.end(), {{x0, y, z1}, {x0, y, z0}, {x0, top, zm}, {x1, y, z0}, {x1, y, z1}, {x1, top, zm}});
  m.faces.push_back({{b, b + 1, b + 2}, {0, 1, 0.5f}, {1, 1, 0}, mat});
  m.faces.push_back({{b + 3, b + 4, b + 5}, {0, 1, 0.5f}, {1, 1, 0}, mat});
}

void asw_AddColumn(asw_Mesh& m, asw_Vec c, float r, float h, int sides, int mat, float top_r) {
  // A negative top radius asks for straight sides, while 0 is kept and makes a cone.
  if (top_r < 0) top_r = r;
  for (int i = 0; i < sides; i++) {
    float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
    asw_Vec p0 = {c[0] + r * cosf(a0), c[1], c[2] + r * sinf(a0)};
    asw_Vec p1 = {c[0] + r * cosf(a1), c[1], c[2] + r * sinf(a1)};
    asw_Vec q0 = {c[0] + top_r * cosf(a0), c[1] + h, c[2] + top_r * sinf(a0)};
    asw_Vec q1 = {c[0] + top_r * cosf(a1), c[1] + h, c[2] + top_r * sinf(a1)};
    // u goes once round the column: with 6 sides the last one spans 5/6 to 1 and does not fall
    // back to 0.
    float u0 = (float)i / sides, u1 = (float)(i + 1) / sides;
    int b = (int)m.points.size();
    m.points.insert(m.points.end(), {p0, p1, q1, q0});
    m.faces.push_back({{b, b + 2, b + 1}, {u0, u1, u1}, {1, 0, 1}, mat});
    m.faces.push_back({{b, b + 3, b + 2}, {u0, u0, u1}, {1, 0, 0}, mat});
    // A cone ends in a point and needs no lid. Otherwise each side adds one wedge of it, with the
    // texture laid as a circle around (0.5, 0.5). There is no bottom face.
    if (top_r > 0) {
      int t = (int)m.points.size();
      m.points.insert(m.points.end(), {{c[0], c[1] + h, c[2]}, q0, q1});
      m.faces.push_back({{t, t + 2, t + 1}, {0.5f, 0.5f + 0.5f * cosf(a1), 0.5f + 0.5f * cosf(a0)},
                         {0.5f, 0.5f + 0.5f * sinf(a1), 0.5f + 0.5f * sinf(a0)}, mat});
    }
  }
}

int asw_WriteFile(const std::string& path, const asw_Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // `fclose` comes first in the test so the file is closed even after a failed write, and an error
  // while flushing also counts as failure.
  return (fclose(f) == 0 && ok) ? 1 : 0;
}

// ------------------------------------------------------------ scene files

int asw_DayPhaseCount(uint32_t v) {
  // Tested from the newest version down: 0x3A6C00A1 to A4 have 4 phases, A5 to B9 have 6, later
  // ones 7. The largest result must not exceed the `phases` array of `asw_Scene`.
  if (v >= 0x3A6C00BA) return 7;
  if (v >= 0x3A6C00A5) return 6;
  if (v < 0x3A6C00A1) return 0;
  return 4;
}

namespace {

int32_t OldKind(int32_t k) {
  // The stored kinds of old files: 2 is a camera, 3 a mesh, any other a dummy.
  switch (k) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    case 4: return 4;
    // A dummy cannot keep its number, since a stored 2 would be read as a camera.
    case 2: return 9;
    default: return k;
  }
}

void Events(W& o, const std::vector<asw_SceneEvent>& ev) {
  o.I((int32_t)ev.size());
  for (const auto& e : ev) o.S(e.name), o.S(e.text);
}

void Body(W& o, const asw_SceneObject& s, uint32_t v) {
  o.S(s.name);
  if (v >= 0x3A6C00B2) o.I(s.game_record);
  if (v >= 0x3A6C00AB) o.I(s.group);
  o.I(v >= 0x3A6C00A6 ? s.kind : OldKind(s.kind));
  if (v >= 0x3A6C00A6) o.U8(s.hidden ? 1 : 0);
  // The branches below follow the engine's kind, even where a translated one was stored. Kinds 1
  // and 4 write their mesh part and then share the transform part with 2 and 3; whatever is left
  // is written as a light.
  const int k = s.kind;
  if (k == 0) {
    if (v >= 0x3A6C00A0) o.U8(s.second ? 1 : 0);
    o.F(s.radius), o.V(s.pos), o.V(s.second_pos), o.V(s.second_rot);
    return;
  }
  if (k == 1 || k == 4) {
    o.U8(s.absolute), o.U8(1);
    if (v >= 0x3A6C000D) o.U8(s.casts_shadow);
    if (v >= 0x3A6C00A6) {
      o.U8(s.transient), o.U8(s.blocked);
      if (v >= 0x3A6C00B4) o.U8(s.bit3);
      if (v >= 0x3A6C00B9) o.U8(s.bit4);
    }
    o.I(0);
    if (v >= 0x3A6C00A4) {
      // Newer files take a single name, so further entries of `stock` are dropped; older ones
      // store the count and every name.
      o.I(s.stock.empty() ? 0 : 1);
      if (!s.stock.empty()) o.S(s.stock[0]);
    } else {
      o.I((int32_t)s.stock.size());
      for (const auto& n : s.stock) o.S(n);
      // Together with the outer test this holds for version 0x3A6C00A3 alone.
      if (v >= 0x3A6C00A3) {
        o.U8(s.shadow_stock.empty() ? 0 : 1);
        if (!s.shadow_stock.empty()) o.S(s.shadow_stock);
      }
    }
  }
  if (k >= 1 && k <= 4) {
    o.V(s.pos), o.V(s.rot), o.U8(s.second ? 1 : 0);
    if (s.second) o.V(s.second_pos), o.V(s.second_rot);
    if (v >= 0x3A6C00AF)
      for (const auto& pair : s.keys)
        for (const auto& vec : pair) o.F(vec[0]), o.F(vec[1]), o.F(vec[2]);
    return;
  }
  // lights
  const int n = asw_DayPhaseCount(v);
  // Fills up short key lists: with 3 keys given and 7 phases, keys 3 to 6 are copies of the
  // light's own values. Their spare fields keep the defaults of `asw_LightKey`.
  auto key = [&](int i) {
    if (i < (int)s.light_keys.size()) return s.light_keys[(size_t)i];
    asw_LightKey d;
    d.range = s.params[0], d.intensity = s.params[1], d.range2 = s.params[2];
    d.colour = s.colour, d.pos = s.pos, d.rot = s.rot;
    return d;
  };
  o.U8(1);
  if (v >= 0x3A6C00A8) {
    if (v >= 0x3A6C00A9) o.U8(s.light_off);
    o.F(s.params[0]), o.F(s.params[1]), o.F(s.params[2]);
    o.V(s.colour), o.V(s.pos), o.V(s.rot);
    if (v >= 0x3A6C00AC) o.F(s.flicker_depth), o.I(s.flicker_period);
    for (int i = 0; i < n; i++) {
      asw_LightKey q = key(i);
      o.F(q.range), o.F(q.intensity), o.F(q.range2), o.V(q.colour), o.V(q.pos), o.V(q.rot);
      if (v >= 0x3A6C00AC) o.F(q.spare), o.I(q.spare_int);
    }
  } else {
    // The older layout has no rotation, neither for the light nor for its keys.
    o.F(s.params[0]), o.F(s.params[1]);
    if (v >= 0x3A6C000C) o.F(s.params[2]);
    o.V(s.colour), o.V(s.pos);
    if (v >= 0x3A6C00A1)
      for (int i = 0; i < n; i++) {
        asw_LightKey q = key(i);
        o.F(q.range), o.F(q.intensity), o.F(q.range2), o.V(q.colour), o.V(q.pos);
      }
  }
}

// One record of a chain: the object, its children (the first child's
// record carries the rest as its siblings), the following siblings, then
// the object's events.
void Record(W& o, const std::vector<asw_SceneObject>& chain, size_t i, uint32_t v) {
  const asw_SceneObject& s = chain[i];
  // A placeholder writes just this zero flag in place of its body; its children, siblings and
  // events still follow.
  o.U8(s.stored ? 1 : 0);
  if (s.stored) Body(o, s, v);
  o.U8(s.children.empty() ? 0 : 1);
  if (!s.children.empty()) Record(o, s.children, 0, v);
  o.U8(i + 1 < chain.size() ? 1 : 0);
  // Siblings nest, so the recursion is as deep as the chain is long. For a chain A, B the order is
  // body A, body B, events B, events A.
  if (i + 1 < chain.size()) Record(o, chain, i + 1, v);
  if (v >= 0x3A6C00A7) Events(o, s.events);
}

// The floor block at the file's version; maps stored with size 0, so the
// floor takes them from its bitmaps.
void FloorBlock(W& o, const asw_Floor& f, uint32_t v) {
  auto empty_array = [&] { o.I(0), o.I(0); };
  o.S(f.name);
  // An unnamed floor has no map fields at all, not empty ones.
  if (!f.name.empty() && v >= 0x3A6C00AD) {
    o.I(0);
    empty_array();
    if (v >= 0x3A6C00BB) empty_array();
  }
  if (v >= 0x3A6C00AA) {
    o.U8(f.water.empty() ? 0 : 1);
    if (!f.water.empty()) {
      o.I((int32_t)f.water.size());
      if (v >= 0x3A6C00AD) empty_array();
      for (const asw_WaterRegion& r : f.water) {
        o.S(r.texture);
        // The two low bits of `flags` go out as separate bytes: 2 becomes 0, 1.
        for (uint8_t b : {(uint8_t)0, r.format, r.texture_flag, r.alpha, r.spare, (uint8_t)(r.flags & 1),
                          (uint8_t)((r.flags >> 1) & 1)})
          o.U8(b);
        if (v >= 0x3A6C00B6) o.F(r.view_alpha);
        o.F(r.u_speed), o.F(r.v_speed);
        // Older files kept the wave speeds three times larger.
        for (float p : r.phase_speed) o.F(v < 0x3A6C00AC ? p * 3 : p);
        for (float a : r.amplitude) o.F(a);
        if (v >= 0x3A6C00B9) o.I(r.sound_kind);
      }
    }
  }
  o.S(f.texture_info);
  if (!f.texture_info.empty() && v >= 0x3A6C00AD) empty_array();
  if (v <= 0x3A6C000F)
    for (int i = 0; i < 5; i++) o.S("");
  // Files before 0x3A6C00B0 have six texture slots, so the last two names are lost there.
  const int names = v < 0x3A6C00B0 ? 6 : 8;
  for (int i = 0; i < names; i++) o.S(f.textures[i]);
  o.F(f.spacing), o.F(f.height_scale);
  if (v <= 0x3A6C000F)
    for (int i = 0; i < 256; i++) o.S("");
  if (v >= 0x3A6C000E) o.V(f.origin);
}

}  // namespace

asw_Bytes asw_ED3(const asw_Scene& sc, uint32_t v) {
  W o;
  o.I((int32_t)v);
  o.S(sc.camera);
  o.I(0);
  o.V(sc.ambient);
  if (v >= 0x3A6C00B5) o.V(sc.second);
  if (v >= 0x3A6C00B3) {
    if (v >= 0x3A6C00B7) o.I(sc.supermap);
    o.I((int32_t)sc.clear), o.F(sc.fog_start), o.F(sc.fog_end);
  }
  // At 0x3A6C00A1 lights already carry four keys, but the scene's own phases begin one version
  // later.
  if (v >= 0x3A6C00A2)
    for (int i = 0; i < asw_DayPhaseCount(v); i++) {
      const asw_DayPhase& p = sc.phases[i];
      o.V(p.ambient);
      if (v >= 0x3A6C00B3) {
        if (v >= 0x3A6C00B5) o.V(p.second);
        for (const auto& f : p.fog) o.U8(f.b), o.U8(f.g), o.U8(f.r), o.U8(f.a), o.F(f.start), o.F(f.end);
      }
    }
  o.I((int32_t)sc.roots.size());
  for (const auto& r : sc.roots) {
    // Each root is passed as a chain of one. The count above separates the roots; in a shared
    // chain the first record would already contain all the others as siblings.
    std::vector<asw_SceneObject> alone{r};
    Record(o, alone, 0, v);
  }
  o.U8(sc.has_floor ? 1 : 0);
  if (sc.has_floor) FloorBlock(o, sc.floor, v);
  if (v >= 0x3A6C00A7) Events(o, sc.events);
  return o.b;
}

asw_Bytes asw_OGR(const std::vector<asw_SceneObject>& objects, uint32_t v) {
  W o;
  o.I((int32_t)v);
  // Older groups have no count and hold one object, so only the first is written; an empty list
  // leaves just the version number.
  if (v >= 0x3A6C00AE) {
    o.I((int32_t)objects.size());
    for (const auto& r : objects) {
      std::vector<asw_SceneObject> alone{r};
      Record(o, alone, 0, v);
    }
  } else if (!objects.empty()) {
    std::vector<asw_SceneObject> alone{objects[0]};
    Record(o, alone, 0, v);
  }
  return o.b;
}
