// Geometry files: the chunk walker over the geometry stream, the build of a
// stock object from it (welding, axis change, material merge, UV transform),
// and the fast-load chunk that caches the result at the end of the file.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

// Geometry files above this size are refused before they are read.
const uint32_t kMaxFile = 32u << 20;

// ------------------------------------------------------------ the reader

int Token(d3_ParseContext* c) {
  // The end of the data reads as token 43, so a truncated stream and a stored 43 look alike to
  // Walk.
  if (c->Pos >= c->Size) return 43;
  uint8_t b = c->Data[c->Pos++];
  // Bytes of 59 and up are no known token and become 39, which ends the current level in Walk.
  return b >= 59 ? 39 : b;
}
// Pos never passes Size, so the unsigned subtraction cannot wrap. After the first failure every
// later call fails as well, which is why the readers below can run in a row and Bad be tested once
// at the end.
bool Need(d3_ParseContext* c, size_t n) {
  if (c->Bad) return false;
  if (c->Size - c->Pos < n) {
    c->Bad = 1;
    snprintf(c->Error, sizeof(c->Error), "the file ends inside a chunk at byte %zu", c->Pos);
    return false;
  }
  return true;
}
void Fail(d3_ParseContext* c, const char* why) {
  // Only the first failure writes its message; later ones are usually consequences of it and would
  // hide the real position.
  if (!c->Bad) snprintf(c->Error, sizeof(c->Error), "%s (at byte %zu)", why, c->Pos);
  c->Bad = 1;
}
// Returns 0 once the context is bad, so a caller that uses the value as a count or index must look
// at Bad first. The copy through memcpy is needed because values sit at unaligned offsets; the
// bytes are taken in the machine's own order.
int32_t I32(d3_ParseContext* c) {
  if (!Need(c, 4)) return 0;
  int32_t v;
  memcpy(&v, c->Data + c->Pos, 4);
  c->Pos += 4;
  return v;
}
float F32(d3_ParseContext* c) {
  if (!Need(c, 4)) return 0;
  float v;
  memcpy(&v, c->Data + c->Pos, 4);
  c->Pos += 4;
  return v;
}
uint8_t U8(d3_ParseContext* c) {
  if (!Need(c, 1)) return 0;
  return c->Data[c->Pos++];
}
// A terminated string, cut to 63 characters.
void Str(d3_ParseContext* c, char* out) {
  memset(out, 0, 64);  // whole records are compared when materials merge
  if (c->Bad) return;
  size_t n = 0;
  while (c->Pos + n < c->Size && c->Data[c->Pos + n]) n++;
  if (c->Pos + n >= c->Size) {
    Fail(c, "a name runs past the end of the file");
    return;
  }
  // Only the copy is cut, not the step through the stream: a name of 70 characters yields 63,
  // while Pos moves on by 71 to pass the terminator as well.
  size_t k = std::min<size_t>(n, 63);
  memcpy(out, c->Data + c->Pos, k);
  out[k] = 0;
  c->Pos += n + 1;
}
// Cuts the name at its last dot, so "wall.bmp" is kept as "wall".
void MapName(d3_ParseContext* c, char* out) {
  Str(c, out);
  if (char* dot = strrchr(out, '.')) *dot = 0;
}
void Vec3(d3_ParseContext* c, float* v) {
  for (int i = 0; i < 3; i++) v[i] = F32(c);
}

// -------------------------------------------------------------- handlers

d3_GeoMaterial* CurMat(d3_ParseContext* c) {
  // MatEnd may leave CurMaterial one past the last material. That is harmless until another data
  // chunk arrives, and it is refused here.
  if (!c->Materials || c->CurMaterial < 0 || c->CurMaterial >= c->MaterialCount) {
    Fail(c, "material data beyond the declared material count");
    return nullptr;
  }
  return &c->Materials[c->CurMaterial];
}
d3_StockFace* CurFace(d3_ParseContext* c) {
  // The record returned is the one after the last finished face. Since only FaceMaterial raises
  // FacesRead, the index, UV and material chunks of one face all land in the same record.
  if (!c->Faces || c->FacesRead >= c->MeshFaces) {
    Fail(c, "more faces than the mesh declares");
    return nullptr;
  }
  return &c->Faces[c->FaceTotal + c->FacesRead];
}

void SkipI32(d3_ParseContext* c) { I32(c); }
// Makes room for want records and keeps the old contents. The buffer and cap change only after the
// allocation succeeded, so on failure the context still owns its old buffer. A want of 0 still
// allocates one record, which leaves the pointer non-null for the checks in Vertices and CurFace.
bool Grow(void** buf, size_t rec, int32_t& cap, int32_t want, const char* tag) {
  if (*buf && want <= cap) return true;
  int32_t n = std::max(want, 1);
  void* b = m_alloc_debug(rec * (size_t)n, tag);
  if (!b) return false;
  if (*buf) memcpy(b, *buf, rec * (size_t)cap);
  m_free(*buf);
  *buf = b;
  cap = n;
  return true;
}
// Bit 0 is the local-space flag and bit 1 the animated flag, so a byte of 3 sets both.
// d3_BgfIsStatic tests the same bit 1 straight from the file and has to change along with this.
void Space(d3_ParseContext* c) {
  uint8_t b = U8(c);
  c->LocalSpace = b & 1;
  c->Animated = (b >> 1) & 1;
}
void NamedPoints(d3_ParseContext* c) {
  // The 28 bytes are three single bytes that are read and dropped, one terminator for an empty
  // name, and two vectors of 12 bytes.
  int32_t n = I32(c);
  // Each point takes at least 28 bytes: a count beyond the file is refused.
  if (n < 0 || (size_t)n > (c->Size - c->Pos) / 28) return Fail(c, "bad named-point count");
  for (int32_t i = 0; i < n && !c->Bad; i++) {
    d3_NamedPoint p = {};
    U8(c);
    Str(c, p.Name);
    U8(c);
    Vec3(c, p.First);
    U8(c);
    Vec3(c, p.Second);
    // Points beyond the array's limit are still read in full, so the stream stays in step, but
    // they are not stored.
    if (c->NamedCount < D3_MAX_NAMED_POINTS) c->Named[c->NamedCount++] = p;
  }
}
void NumMaterials(d3_ParseContext* c) {
  int32_t n = I32(c);
  if (c->Bad) return;
  if (n < 0 || n > D3_MAX_GEOMETRY_MATERIALS) return Fail(c, "bad material count");
  // A second count chunk throws away the materials read so far and starts again at index 0. The
  // count must precede the faces, because FaceMaterial takes the width of its field from it.
  m_free(c->Materials);
  c->Materials = n ? (d3_GeoMaterial*)m_alloc_debug(sizeof(d3_GeoMaterial) * n, "d3_io:ParseGeometry(materials)")
                   : nullptr;
  if (n && !c->Materials) return Fail(c, "out of memory for the materials");
  c->MaterialCount = n;
  c->CurMaterial = 0;
}
void MatBase(d3_ParseContext* c) {
  char s[64];
  MapName(c, s);
  if (auto* m = CurMat(c)) memcpy(m->Base, s, 64);
}
void MatBump(d3_ParseContext* c) {
  char s[64];
  MapName(c, s);
  if (auto* m = CurMat(c)) memcpy(m->Bump, s, 64);
}
void MatEnv(d3_ParseContext* c) {
  char s[64];
  MapName(c, s);
  if (auto* m = CurMat(c)) memcpy(m->Env, s, 64);
}
void MatAlphaType(d3_ParseContext* c) {
  uint8_t b = U8(c);
  if (auto* m = CurMat(c)) m->AlphaType = b;
}
void MatAlphaValue(d3_ParseContext* c) {
  uint8_t b = U8(c);
  if (auto* m = CurMat(c)) m->AlphaValue = b;
}
void MatColorKey(d3_ParseContext* c) {
  // One byte packs four fields. For example 0x4D gives ColorKey 1, TwoSided 0, AnimSpeed 3 and
  // Mirror 1. AddFLChunk packs them the same way and ChunkFromMemory unpacks them again, so the
  // three must agree.
  uint8_t b = U8(c);
  if (auto* m = CurMat(c)) {
    m->ColorKey = b & 1;
    m->TwoSided = (b >> 1) & 1;
    m->AnimSpeed = (b >> 2) & 15;
    m->Mirror = (b >> 6) & 1;
  }
}
void MatNoMipmap(d3_ParseContext* c) {
  uint8_t b = U8(c);
  if (auto* m = CurMat(c)) {
    m->NoMipmap = b & 1;
    // The upper seven bits stay where they are instead of being shifted down: 0x81 gives NoMipmap
    // 1 and Tint 0x80.
    m->Tint = b & 0xFE;
  }
}
void MatScrollX(d3_ParseContext* c) {
  uint8_t b = U8(c);
  if (auto* m = CurMat(c)) m->ScrollX = b;
}
void MatScrollY(d3_ParseContext* c) {
  uint8_t b = U8(c);
  if (auto* m = CurMat(c)) m->ScrollY = b;
}
#define MAT_FLOAT(fn, field)                   \
  void fn(d3_ParseContext* c) {                \
    float v = F32(c);                          \
    if (auto* m = CurMat(c)) m->field = v;     \
  }
MAT_FLOAT(MatUTile, UTile)
MAT_FLOAT(MatVTile, VTile)
MAT_FLOAT(MatUOffset, UOffset)
MAT_FLOAT(MatVOffset, VOffset)
MAT_FLOAT(MatRotate, Rotate)
#undef MAT_FLOAT
void MatEnd(d3_ParseContext* c) { c->CurMaterial++; }
void SkipStr(d3_ParseContext* c) {
  char s[64];
  Str(c, s);
}
void TimeIndex(d3_ParseContext* c) { c->TimeIndex = I32(c); }
void NumVertices(d3_ParseContext* c) {
  int32_t n = I32(c);
  if (c->Bad) return;
  // Comparing against what is left of the limit, rather than adding n to PointBase, keeps a huge
  // count from overflowing the sum.
  if (n < 0 || n > D3_MAX_GEOMETRY_POINTS - c->PointBase) return Fail(c, "too many points");
  // The buffers grow to what the meshes declare, within the limits above.
  if (!Grow((void**)&c->Points, sizeof(d3_StockPoint), c->PointCap, c->PointBase + n, "d3_io:ParseGeometry(points)"))
    return Fail(c, "out of memory for the points");
  // Declares the points of the current mesh only; PointBase counts those of the meshes already
  // closed by MeshEnd.
  c->MeshPoints = n;
  c->PointsRead = 0;
}
void NumFaces(d3_ParseContext* c) {
  int32_t n = I32(c);
  if (c->Bad) return;
  if (n < 0 || n > D3_MAX_GEOMETRY_FACES - c->FaceTotal) return Fail(c, "too many faces");
  if (!Grow((void**)&c->Faces, sizeof(d3_StockFace), c->FaceCap, c->FaceTotal + n, "d3_io:ParseGeometry(faces)"))
    return Fail(c, "out of memory for the faces");
  c->MeshFaces = n;
  c->FacesRead = 0;
}
// One chunk carries all points the mesh declares. A second one in the same mesh fails, because
// PointsRead already equals MeshPoints, unless the mesh declares none.
void Vertices(d3_ParseContext* c) {
  int32_t n = c->MeshPoints;
  if (!c->Points || c->PointsRead + n > c->MeshPoints) return Fail(c, "more points than the mesh declares");
  // The whole block is checked before the loop, so a short file leaves PointsRead unchanged.
  if (!Need(c, (size_t)n * 12)) return;
  for (int32_t i = 0; i < n; i++) {
    d3_StockPoint& p = c->Points[c->PointBase + c->PointsRead + i];
    Vec3(c, p.Pos);
  }
  c->PointsRead += n;
}
void FaceIndex(d3_ParseContext* c) {
  int32_t a = I32(c), b = I32(c), d = I32(c);
  if (auto* f = CurFace(c)) {
    // Indices in the file count from the start of their mesh; adding PointBase makes them count
    // over the whole object. With 100 points in earlier meshes, index 5 becomes 105. The range is
    // checked in d3_ParseGeometry, as the points may not have been read yet.
    f->Point[0] = a + c->PointBase;
    f->Point[1] = b + c->PointBase;
    f->Point[2] = d + c->PointBase;
  }
}
void FaceUV(d3_ParseContext* c) {
  // Three U values, then three V values; the last three floats are read only to move past them.
  float v[9];
  for (float& x : v) x = F32(c);
  if (auto* f = CurFace(c)) {
    memcpy(f->U, v, 12);
    memcpy(f->V, v + 3, 12);
  }
}
// The stored normal is dropped. AddFLChunk computes normals from the final positions, after the
// axes have changed.
void FaceNormal(d3_ParseContext* c) {
  F32(c);
  F32(c);
  F32(c);
}
void FaceMaterial(d3_ParseContext* c) {
  int32_t m;
  // The field is one byte wide while the declared material count is below 255, with 255 meaning no
  // material, and four bytes wide otherwise. Reading the wrong width would put every later token
  // out of step.
  if (c->MaterialCount < 255) {
    uint8_t b = U8(c);
    m = b == 255 ? -1 : b;
  } else {
    m = I32(c);
  }
  if (auto* f = CurFace(c)) {
    f->Material = m;
    f->TextureSlot = -1;
    // This finishes the face, so the material has to be the last chunk of each face that fills the
    // record.
    c->FacesRead++;
  }
}
void MeshEnd(d3_ParseContext* c) {
  // The bases advance by what was read, not by what was declared, so a mesh that delivers less
  // than it promised leaves no gap of unset records. A mesh whose end chunk never comes is not
  // counted at all.
  c->PointBase += c->PointsRead;
  c->FaceTotal += c->FacesRead;
  c->MeshPoints = c->PointsRead = c->MeshFaces = c->FacesRead = 0;
}

// One row of a chunk table. A row with a handler calls it; a row without one makes Walk descend,
// using sub and count as the table of the inner level. Rows are searched by id, so their order
// does not matter.
struct Entry {
  int id;
  void (*fn)(d3_ParseContext*);
  const Entry* sub;
  int count;
};
const Entry kFaces[] = {{29, FaceIndex, nullptr, 0}, {30, FaceUV, nullptr, 0}, {31, FaceNormal, nullptr, 0},
                        {32, FaceMaterial, nullptr, 0}, {40, nullptr, nullptr, 0}};
// Each count beside a sub table repeats that table's length by hand. If a row is added without
// raising it, the last row is no longer found; here that is MeshEnd, and the mesh's points and
// faces would never be added to the totals.
const Entry kMesh[] = {{24, TimeIndex, nullptr, 0}, {25, NumVertices, nullptr, 0}, {26, NumFaces, nullptr, 0},
                       {27, Vertices, nullptr, 0},  {28, nullptr, kFaces, 5},       {40, MeshEnd, nullptr, 0}};
const Entry kObject[] = {{21, SkipStr, nullptr, 0}, {22, SkipI32, nullptr, 0}, {23, nullptr, kMesh, 6},
                         {40, nullptr, nullptr, 0}};
const Entry kMaterial[] = {{6, SkipI32, nullptr, 0},       {7, MatBase, nullptr, 0},       {9, MatBump, nullptr, 0},
                           {8, MatEnv, nullptr, 0},        {10, MatAlphaType, nullptr, 0}, {38, MatAlphaValue, nullptr, 0},
                           {11, MatColorKey, nullptr, 0},  {12, MatNoMipmap, nullptr, 0},  {13, MatScrollX, nullptr, 0},
                           {14, MatScrollY, nullptr, 0},   {15, MatUTile, nullptr, 0},     {16, MatVTile, nullptr, 0},
                           {17, MatUOffset, nullptr, 0},   {18, MatVOffset, nullptr, 0},   {19, MatRotate, nullptr, 0},
                           {40, MatEnd, nullptr, 0}};
const Entry kMaterials[] = {{4, NumMaterials, nullptr, 0}, {5, nullptr, kMaterial, 16}, {40, nullptr, nullptr, 0}};
// The length of this table is passed by d3_ParseGeometry as the literal 7, which must follow any
// change here.
const Entry kTop[] = {{0, SkipI32, nullptr, 0},        {1, SkipI32, nullptr, 0},  {2, Space, nullptr, 0},
                      {3, nullptr, kMaterials, 3},     {20, nullptr, kObject, 4}, {55, NamedPoints, nullptr, 0},
                      {40, nullptr, nullptr, 0}};

// False when the end of the file ended the level (every enclosing level ends too).
bool Walk(d3_ParseContext* c, const Entry* table, int count, int depth) {
  // The recursion follows the nesting in the file, so this bounds the stack that a damaged file
  // can use.
  if (depth > 16) {
    Fail(c, "chunks nested too deeply");
    return false;
  }
  for (;;) {
    if (c->Bad) return false;
    int t = Token(c);
    // Both tokens end just this level without running its end handler, and the caller goes on with
    // the next token. AddFLChunk writes 47 as the last byte of the file.
    if (t == 39 || t == 47) return true;
    if (t == 43) return false;
    const Entry* e = nullptr;
    for (int i = 0; i < count && i < 64; i++)
      if (table[i].id == t) {
        e = &table[i];
        break;
      }
    // Token 40 closes the level in each table; its handler, where there is one, does the
    // bookkeeping of MatEnd or MeshEnd first.
    if (t == 40) {
      if (e && e->fn) e->fn(c);
      return true;
    }
    // Chunks on these levels carry no size, so an unlisted token is passed over as a single byte
    // and the next byte is taken as a token.
    if (!e) continue;
    if (e->fn) {
      e->fn(c);
    } else if (!Walk(c, e->sub ? e->sub : table, e->sub ? e->count : count, depth + 1)) {
      return false;
    }
  }
}

// The whole file in memory; null when missing, too large or unreadable.
uint8_t* ReadWhole(const char* path, size_t* size, const char* tag) {
  *size = 0;
  if (!vfs_root || !path) return nullptr;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return nullptr;
  // The buffer starts at 64 KiB and doubles whenever it is full, so the file's size need not be
  // known beforehand. After nine doublings it holds 32 MiB, and a file that fills that too is
  // refused. An empty file gives a valid buffer with size 0; the caller frees the result.
  size_t room = 1 << 16, have = 0;
  uint8_t* buf = (uint8_t*)m_alloc_debug(room, tag);
  while (buf) {
    int got = vfs_fread(buf + have, 1, (int)(room - have), f);
    if (got <= 0) break;
    have += (size_t)got;
    if (have < room) continue;
    if (room >= kMaxFile) {
      err_Messagef("LoadAGF(): \"%s\" is larger than %u bytes", path, kMaxFile);
      m_free(buf);
      buf = nullptr;
      break;
    }
    uint8_t* bigger = (uint8_t*)m_alloc_debug(room * 2, tag);
    // If the larger buffer cannot be had, the old one is still freed, and the null pointer ends
    // the loop and becomes the result.
    if (bigger) memcpy(bigger, buf, have);
    m_free(buf);
    buf = bigger;
    room *= 2;
  }
  vfs_fclose(f);
  *size = have;
  return buf;
}

}  // namespace

// Data is not freed, since the context merely borrows it. The pointers are cleared so that a
// second call finds nothing left to release.
void d3_FreeParseContext(d3_ParseContext* c) {
  m_free(c->Materials);
  m_free(c->Faces);
  m_free(c->Points);
  c->Materials = nullptr;
  c->Faces = nullptr;
  c->Points = nullptr;
}

// Expects a zeroed context with Data and Size set. True means that nothing was malformed, not that
// there is geometry: a file whose first token is not 46 passes with zero faces, so callers check
// FaceTotal and PointBase themselves.
bool d3_ParseGeometry(d3_ParseContext* c) {
  c->Pos = 0;
  I32(c);
  if (Token(c) == 46) {
    I32(c);
    Walk(c, kTop, 7, 0);
  }
  if (c->Bad) return false;
  // Every face must address points and materials that exist.
  for (int32_t f = 0; f < c->FaceTotal; f++) {
    const d3_StockFace& face = c->Faces[f];
    for (int k = 0; k < 3; k++)
      if (face.Point[k] < 0 || face.Point[k] >= c->PointBase) {
        Fail(c, "a face refers to a point that does not exist");
        return false;
      }
    if (face.Material < -1 || face.Material >= c->MaterialCount) {
      Fail(c, "a face refers to a material that does not exist");
      return false;
    }
  }
  return true;
}

// Reads the animated flag from its fixed place without parsing the file: bytes 0 to 3 are the
// header, 4 a token, 5 to 8 a size, 9 a token, 10 to 13 an integer, 14 the token 2 and 15 the
// flags. A missing, short or differently ordered file counts as static.
bool d3_BgfIsStatic(const char* path) {
  if (!vfs_root || !path) return true;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return true;
  uint8_t b[16] = {};
  int got = vfs_fread(b, 1, 16, f);
  vfs_fclose(f);
  // header, token, size, token, int32, token, byte
  if (got < 16) return true;
  if (b[14] != 2) return true;
  return !((b[15] >> 1) & 1);
}

// ------------------------------------------------------------ the build

namespace {

// Welding, axis change, material merge and order, UV transform; in place
// on the parse context. The materials end up in their final order.
bool BuildGeometry(d3_ParseContext* c, bool weld) {
  // Works in place and must run once per context, since a second pass would turn the axes and
  // transform the UVs again. On false the context still owns its buffers and the caller frees
  // them.
  int32_t np = c->PointBase, nf = c->FaceTotal;
  if (weld && np > 1) {
    // Points are visited in order; each kept point removes the later points
    // within 0.001 on every axis. Candidates are found along x.
    int32_t* order = (int32_t*)m_alloc_debug(sizeof(int32_t) * np, "d3_io:Weld");
    int32_t* rank = (int32_t*)m_alloc_debug(sizeof(int32_t) * np, "d3_io:Weld");
    int32_t* map = (int32_t*)m_alloc_debug(sizeof(int32_t) * np, "d3_io:Weld");
    if (!order || !rank || !map) {
      m_free(order);
      m_free(rank);
      m_free(map);
      return false;
    }
    // A map entry of -1 means undecided; later it holds the index of the kept point that stands
    // for this one, which is the point itself if it is kept.
    for (int32_t i = 0; i < np; i++) order[i] = i, map[i] = -1;
    const d3_StockPoint* p = c->Points;
    std::stable_sort(order, order + np, [&](int32_t a, int32_t b) { return p[a].Pos[0] < p[b].Pos[0]; });
    // Rank is the inverse of order: it tells where a point stands in the sequence sorted by x, so
    // the search can start there and go outwards both ways.
    for (int32_t i = 0; i < np; i++) rank[order[i]] = i;
    auto close = [&](int32_t a, int32_t b) {
      for (int k = 0; k < 3; k++)
        if (!(std::fabs(p[a].Pos[k] - p[b].Pos[k]) <= 0.001f)) return false;
      return true;
    };
    for (int32_t i = 0; i < np; i++) {
      if (map[i] >= 0) continue;
      map[i] = i;
      for (int dir = -1; dir <= 1; dir += 2)
        for (int32_t r = rank[i] + dir; r >= 0 && r < np; r += dir) {
          int32_t j = order[r];
          // The sequence is sorted by x, so once one neighbour is too far away, all beyond it in
          // that direction are too.
          if (std::fabs(p[j].Pos[0] - p[i].Pos[0]) > 0.001f) break;
          // Only kept points remove others, so merging does not chain. With x at 0, 0.0008 and
          // 0.0016, the second point joins the first, but the third stays because it is 0.0016
          // from the first.
          if (j > i && map[j] < 0 && close(i, j)) map[j] = i;
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < np; i++)
      if (map[i] == i) {
        // Kept never exceeds i, so moving points down overwrites none that is still needed. Rank
        // is reused from here on for the new index of each kept point.
        c->Points[kept] = c->Points[i];
        rank[i] = kept++;
      }
    // Two lookups: the old index to its kept point, then that to its new index. If point 2 of four
    // merged into point 0, map is 0, 1, 0, 3 and the new indices of 0, 1, 3 are 0, 1, 2, so a face
    // (2, 1, 3) becomes (0, 1, 2).
    for (int32_t f = 0; f < nf; f++)
      for (int k = 0; k < 3; k++) c->Faces[f].Point[k] = rank[map[c->Faces[f].Point[k]]];
    c->PointBase = np = kept;
    m_free(order);
    m_free(rank);
    m_free(map);
  }
  for (int32_t i = 0; i < np; i++) {
    float* v = c->Points[i].Pos;
    float x = v[0], y = v[1], z = v[2];
    // The point (1, 2, 3) becomes (-1, 3, -2). This mapping mirrors as well as turns, so the
    // handedness of the model changes.
    v[0] = -x;
    v[1] = z;
    v[2] = -y;
  }
  // Identical materials merge into the first; materials no face uses go;
  // the rest are numbered in the order faces first use them.
  int32_t nm = c->MaterialCount;
  if (nm > 0) {
    int32_t* same = (int32_t*)m_alloc_debug(sizeof(int32_t) * nm * 2, "d3_io:Materials");
    d3_GeoMaterial* mats = (d3_GeoMaterial*)m_alloc_debug(sizeof(d3_GeoMaterial) * nm, "d3_io:ParseGeometry(materials)");
    if (!same || !mats) {
      m_free(same);
      m_free(mats);
      return false;
    }
    // Both arrays share one allocation: same gives the first identical material, number its final
    // index or -1 while no face has used it.
    int32_t* number = same + nm;
    for (int32_t m = 0; m < nm; m++) {
      same[m] = m;
      number[m] = -1;
      for (int32_t k = 0; k < m; k++)
        if (memcmp(&c->Materials[k], &c->Materials[m], sizeof(d3_GeoMaterial)) == 0) {
          same[m] = k;
          break;
        }
    }
    int32_t used = 0;
    for (int32_t f = 0; f < nf; f++) {
      int32_t m = c->Faces[f].Material;
      if (m < 0) continue;
      // With materials 0 and 2 identical and faces using 2, 1, 2, the faces end up with 0, 1, 0
      // and two materials remain. Face indices and the material table change together here, and
      // anything that uses one must use the other from the same stage.
      m = same[m];
      if (number[m] < 0) {
        number[m] = used;
        mats[used++] = c->Materials[m];
      }
      c->Faces[f].Material = number[m];
    }
    m_free(c->Materials);
    c->Materials = mats;
    c->MaterialCount = used;
    m_free(same);
  }
  for (int32_t f = 0; f < nf; f++) {
    d3_StockFace& face = c->Faces[f];
    if (face.Material < 0) continue;
    const d3_GeoMaterial& m = c->Materials[face.Material];
    float ca = cosf(m.Rotate), sa = sinf(m.Rotate), cb = cosf(m.Rotate + (float)M_PI), sb = sinf(m.Rotate + (float)M_PI);
    for (int k = 0; k < 3; k++) {
      // Tiling scales about the middle of the texture: with a tile of 2, the coordinates 0, 0.5
      // and 1 become -0.5, 0.5 and 1.5. Both inputs are computed before either coordinate is
      // overwritten.
      float q = face.U[k] * m.UTile + 0.5f - m.UTile * 0.5f;
      float r = face.V[k] * m.VTile + 0.5f - m.VTile * 0.5f;
      face.U[k] = ca * q - sa * r + m.UOffset;
      // The extra half turn in cb and sb negates the rotated V before the offset is added. Without
      // rotation and offset and with a tile of 1, V 0.25 becomes -0.25.
      face.V[k] = cb * r + sb * q + m.VOffset;
    }
  }
  return true;
}

d3_StockObject* NewStock(const char* name, int32_t np, int32_t nf, const char* tag) {
  d3_StockObject* so = (d3_StockObject*)m_alloc_debug(sizeof(d3_StockObject), tag);
  if (!so) return nullptr;
  snprintf(so->Name, sizeof(so->Name), "%.63s", name ? name : "");
  // The eight extra points hold the corners of the bounding box, which d3_FastChunkBounds writes
  // behind the real points and the fast-load chunk stores with them. PointCount does not include
  // them.
  so->Points = (d3_StockPoint*)m_alloc_debug(sizeof(d3_StockPoint) * (np + 8), "d3_io:Stock(points)");
  so->Faces = (d3_StockFace*)m_alloc_debug(sizeof(d3_StockFace) * (nf ? nf : 1), "d3_io:Stock(faces)");
  if (!so->Points || !so->Faces) {
    m_free(so->Points);
    m_free(so->Faces);
    m_free(so);
    return nullptr;
  }
  so->PointCount = np;
  so->FaceCount = nf;
  return so;
}

// The set table: adopted when it fits the materials, else one set made of
// each material's own map name.
void ChooseSets(d3_StockObject* so, char (*sets)[64], int set_count, int per_set, const d3_GeoMaterial* mats,
                int32_t nm, bool* adopted) {
  *adopted = false;
  if (sets && set_count > 0 && per_set == nm) {
    // The caller's table is referenced, not copied, so it has to outlive the object. The flag lets
    // the caller know that the names are not the object's own.
    so->Sets = sets;
    so->SetCount = set_count;
    *adopted = true;
    return;
  }
  so->SetCount = 1;
  so->Sets = (char(*)[64])m_alloc_debug(64 * (size_t)(nm ? nm : 1), "d3_io:Stock(sets)");
  // Sets stays null here although SetCount is 1; LoadTextures and ChunkFromMemory test the pointer
  // for this case.
  if (!so->Sets) return;
  if (mats)
    for (int32_t m = 0; m < nm; m++) {
      // The environment map comes first, then the base map, then the bump map, which may be empty.
      const char* n = mats[m].Env[0] ? mats[m].Env : mats[m].Base[0] ? mats[m].Base : mats[m].Bump;
      snprintf(so->Sets[m], 64, "%s", n);
    }
}

// Each material's texture is set-0 entry m; from the fast-load chunk a
// material without an environment or base map of its own loads nothing.
void LoadTextures(d3_StockObject* so, const d3_GeoMaterial* mats, bool with_tint, bool own_map_only) {
  for (int32_t m = 0; m < so->MaterialCount; m++) {
    const d3_GeoMaterial& g = mats[m];
    // The low byte is the opacity, 255 when AlphaType is 0. AlphaType 1 with value 128 and a
    // colour key gives 0x20080; a tint of 0x80, where it is included, makes that 0x28080.
    uint32_t word = (g.AlphaType ? g.AlphaValue : 255u) | (g.AlphaType == 2 ? (uint32_t)D3TS_ADDITIVE : 0u) |
                    ((uint32_t)(g.ColorKey & 1) << 17);
    if (with_tint) word |= (uint32_t)g.Tint << 8;
    // The layout follows the byte unpacked in MatColorKey, except that bit 0 says whether there is
    // an environment map.
    uint8_t format = (uint8_t)((g.Mirror & 1) << 6 | (g.AnimSpeed & 15) << 2 | (g.TwoSided & 1) << 1 | (g.Env[0] ? 1 : 0));
    // One nibble for each direction: ScrollX 3 and ScrollY 5 give 0x35, and higher bits are
    // dropped.
    uint8_t scroll = (uint8_t)((g.ScrollX & 15) << 4 | (g.ScrollY & 15));
    d3_Texture* t = nullptr;
    bool wanted = !own_map_only || g.Env[0] || g.Base[0];
    if (wanted && so->Sets && so->Sets[m][0]) t = d3ts_Load(so->Sets[m], word, format, scroll);
    int slot = d3ts_Index(t);
    for (int32_t f = 0; f < so->FaceCount; f++)
      if (so->Faces[f].Material == m) so->Faces[f].TextureSlot = slot;
  }
}

d3_StockObject* SlowFromContext(d3_ParseContext* c, const char* stock_name, char (*sets)[64], int set_count,
                                int per_set, bool* adopted) {
  *adopted = false;
  if (c->FaceTotal <= 0 || c->PointBase <= 0) return nullptr;
  bool animated = c->Animated != 0;
  // Welding renumbers points, so it is left out for animated geometry, whose points keep the order
  // of the file.
  if (!BuildGeometry(c, !animated)) return nullptr;
  d3_StockObject* so = NewStock(stock_name, c->PointBase, c->FaceTotal, "d3_io:LoadAGF(obj)");
  if (!so) return nullptr;
  if (animated) so->Flags |= D3SO_ANIMATED;
  memcpy(so->Points, c->Points, sizeof(d3_StockPoint) * c->PointBase);
  memcpy(so->Faces, c->Faces, sizeof(d3_StockFace) * c->FaceTotal);
  // MaterialCount and the faces must be in place before LoadTextures, which loops over both.
  so->MaterialCount = c->MaterialCount;
  ChooseSets(so, sets, set_count, per_set, c->Materials, c->MaterialCount, adopted);
  LoadTextures(so, c->Materials, true, false);
  so->NamedCount = (uint8_t)c->NamedCount;
  memcpy(so->NamedPoints, c->Named, sizeof(c->Named));
  d3_FinishStockObject(so, 1);
  return so;
}

// Offset of the chunk's data after its id, or 0 when the file has none;
// *end receives the end of the chunk as its size declares it.
size_t FindChunk(const uint8_t* d, size_t size, size_t* end) {
  // After the four header bytes the file is a row of records, each a token, a four-byte size and
  // that many bytes. The geometry itself is one such record, so the search jumps over it by its
  // declared size without parsing it.
  size_t pos = 4;
  while (pos < size) {
    uint8_t t = d[pos++];
    if (size - pos < 4) return 0;
    uint32_t len;
    memcpy(&len, d + pos, 4);
    pos += 4;
    if (t == 45) {
      if (len < 4 || size - pos < 4) return 0;
      uint32_t id;
      memcpy(&id, d + pos, 4);
      if (id == D3_FASTCHUNK_ID) {
        if (len > size - pos) return 0;
        *end = pos + len;
        // The declared size includes the id, so the end is counted from the id while the data
        // starts four bytes later. A real offset is at least 13, which leaves 0 free to mean none.
        return pos + 4;
      }
      if (len > size - pos) return 0;
      pos += len;
    } else if (t == 43) {
      return 0;
    } else {
      if (len > size - pos) return 0;
      pos += len;
    }
  }
  return 0;
}

d3_StockObject* ChunkFromMemory(const uint8_t* d, size_t size, const char* stock_name, char (*sets)[64],
                                int set_count, int per_set, bool* adopted, const char* what) {
  *adopted = false;
  size_t end = 0;
  size_t at = FindChunk(d, size, &end);
  if (!at) return nullptr;
  d3_ParseContext c = {};
  c.Data = d;
  // The reader is bounded by the chunk, not by the file, so a chunk with wrong counts cannot read
  // on into what follows it.
  c.Size = end;
  c.Pos = at;
  int32_t nm = I32(&c), np = I32(&c), nf = I32(&c);
  // The walker's limits: an object has at least one face and one point.
  if (c.Bad || nm < 0 || nm > D3_MAX_GEOMETRY_MATERIALS || np < 1 || np > D3_MAX_GEOMETRY_POINTS || nf < 1 ||
      nf > D3_MAX_GEOMETRY_FACES || (size_t)(np + 8) * 24 > end - c.Pos ||
      (size_t)nf * 49 > end - c.Pos) {
    err_Messagef("LoadFastChunk(): the fast-load chunk of \"%s\" has bad counts", what);
    return nullptr;
  }
  d3_StockObject* so = NewStock(stock_name, np, nf, "d3_io_fl:LoadFastChunk(obj)");
  if (!so) return nullptr;
  d3_GeoMaterial* mats = nm ? (d3_GeoMaterial*)m_alloc_debug(sizeof(d3_GeoMaterial) * nm, "d3_io_fl:Materials") : nullptr;
  // The points were written as raw records, box corners included, so this relies on d3_StockPoint
  // being exactly 24 bytes.
  memcpy(so->Points, d + c.Pos, (size_t)(np + 8) * 24);
  c.Pos += (size_t)(np + 8) * 24;
  so->Radius = F32(&c);
  for (int32_t f = 0; f < nf && !c.Bad; f++) {
    d3_StockFace& face = so->Faces[f];
    for (int k = 0; k < 3; k++) face.Point[k] = I32(&c);
    for (int k = 0; k < 3; k++) face.U[k] = F32(&c);
    for (int k = 0; k < 3; k++) face.V[k] = F32(&c);
    Vec3(&c, face.Normal);
    // The width follows the count stored in the chunk, which is the count after merging and can be
    // smaller than the one the geometry declares.
    if (nm < 255) {
      uint8_t b = U8(&c);
      face.Material = b == 255 ? -1 : b;
    } else {
      face.Material = I32(&c);
    }
    face.TextureSlot = -1;
    for (int k = 0; k < 3; k++)
      if (face.Point[k] < 0 || face.Point[k] >= np) Fail(&c, "a face refers to a point that does not exist");
    if (face.Material < -1 || face.Material >= nm) Fail(&c, "a face refers to a material that does not exist");
  }
  for (int32_t m = 0; m < nm && !c.Bad && mats; m++) {
    d3_GeoMaterial& g = mats[m];
    Str(&c, g.Base);
    Str(&c, g.Env);
    Str(&c, g.Bump);
    g.AlphaType = U8(&c);
    g.AlphaValue = U8(&c);
    uint8_t b = U8(&c);
    g.ColorKey = b & 1;
    g.TwoSided = (b >> 1) & 1;
    g.AnimSpeed = (b >> 2) & 15;
    g.Mirror = (b >> 6) & 1;
    b = U8(&c);
    g.NoMipmap = b & 1;
    g.Tint = b & 0xFE;
    g.ScrollX = U8(&c);
    g.ScrollY = U8(&c);
  }
  int32_t named = I32(&c);
  if (named < 0 || named > D3_MAX_NAMED_POINTS) Fail(&c, "bad named-point count");
  for (int32_t i = 0; i < named && !c.Bad; i++) {
    Str(&c, so->NamedPoints[i].Name);
    Vec3(&c, so->NamedPoints[i].First);
    Vec3(&c, so->NamedPoints[i].Second);
  }
  // Sets has not been allocated yet at this point, so freeing these four blocks releases
  // everything.
  if (c.Bad || (nm && !mats)) {
    err_Messagef("LoadFastChunk(): the fast-load chunk of \"%s\" is damaged: %s", what, c.Error);
    m_free(mats);
    m_free(so->Points);
    m_free(so->Faces);
    m_free(so);
    return nullptr;
  }
  so->NamedCount = (uint8_t)named;
  so->MaterialCount = nm;
  // The materials are withheld, so ChooseSets only provides the table; the names are filled in
  // below if the caller's table was not adopted.
  ChooseSets(so, sets, set_count, per_set, nullptr, nm, adopted);
  if (!*adopted && so->Sets)
    for (int32_t m = 0; m < nm; m++) {
      const char* n = mats[m].Env[0] ? mats[m].Env : mats[m].Base[0] ? mats[m].Base : mats[m].Bump;
      snprintf(so->Sets[m], 64, "%s", n);
    }
  LoadTextures(so, mats, false, true);
  m_free(mats);
  return so;
}

}  // namespace

// ------------------------------------------------------------ the chunk

int32_t d3_FastChunkSize(const d3_StockObject* so, const d3_ParseContext* c) {
  // The 24 bytes are the id, three counts, the radius and the named-point count; eight box corners
  // of 24 bytes make it 216. Three points and one face without materials or named points give 216
  // + 72 + 49 = 337. The result must match what AddFLChunk writes to the byte, or the file is not
  // replaced.
  int64_t n = so->PointCount > 0 ? 216 + 24 * (int64_t)so->PointCount : 24;
  n += (int64_t)(c->MaterialCount >= 255 ? 52 : 49) * so->FaceCount;
  for (int32_t m = 0; m < c->MaterialCount; m++) {
    const d3_GeoMaterial& g = c->Materials[m];
    n += 6 + strlen(g.Base) + strlen(g.Env) + strlen(g.Bump) + 3;
  }
  n += 24 * (int64_t)c->NamedCount;
  for (int32_t i = 0; i < c->NamedCount; i++) n += strlen(c->Named[i].Name) + 1;
  return (int32_t)n;
}

// Needs room for eight points behind PointCount, as NewStock provides. The radius is measured from
// the origin, not from the middle of the box; with no points the radius and box are zero.
void d3_FastChunkBounds(d3_StockObject* so) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  so->Radius = 0;
  for (int32_t i = 0; i < so->PointCount; i++) {
    const float* p = so->Points[i].Pos;
    so->Radius = std::max(so->Radius, sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    for (int k = 0; k < 3; k++) {
      lo[k] = i ? std::min(lo[k], p[k]) : p[k];
      hi[k] = i ? std::max(hi[k], p[k]) : p[k];
    }
  }
  for (int k = 0; k < 8; k++) {
    // The bits of k choose the low or high side for x, y and z: corner 5 is high x, low y, high z.
    so->Box[k][0] = (k & 1) ? hi[0] : lo[0];
    so->Box[k][1] = (k & 2) ? hi[1] : lo[1];
    so->Box[k][2] = (k & 4) ? hi[2] : lo[2];
    if (so->Points) {
      memcpy(so->Points[so->PointCount + k].Pos, so->Box[k], 12);
      memset(so->Points[so->PointCount + k].Normal, 0, 12);
    }
  }
}

// Face and point normals from the positions.
void d3_ComputeStockNormals(d3_StockObject* so) {
  for (int32_t i = 0; i < so->PointCount; i++) memset(so->Points[i].Normal, 0, 12);
  for (int32_t f = 0; f < so->FaceCount; f++) {
    d3_StockFace& face = so->Faces[f];
    d3_TriangleNormal(so->Points[face.Point[0]].Pos, so->Points[face.Point[1]].Pos, so->Points[face.Point[2]].Pos,
                      face.Normal);
    // Each point gathers the normals of all faces that share it, and the sum is normalized at the
    // end. Points welded together therefore shade smoothly across their faces.
    for (int k = 0; k < 3; k++)
      for (int a = 0; a < 3; a++) so->Points[face.Point[k]].Normal[a] += face.Normal[a];
  }
  for (int32_t i = 0; i < so->PointCount; i++) d3_VecNormalize(so->Points[i].Normal);
}

namespace {

struct Out {
  uint8_t* p;
  size_t n, cap;
  void Put(const void* d, size_t k) {
    // A write that does not fit is left out but still counted, so n ends up equal to cap only if
    // the size was computed exactly.
    if (n + k <= cap) memcpy(p + n, d, k);
    n += k;
  }
  void I(int32_t v) { Put(&v, 4); }
  void F(float v) { Put(&v, 4); }
  void B(uint8_t v) { Put(&v, 1); }
  void S(const char* s) { Put(s, strlen(s) + 1); }
};

}  // namespace

bool AddFLChunk(const char* path, int is_static) {
  size_t size = 0;
  uint8_t* data = ReadWhole(path, &size, "d3_io_fl:NotMyChunkBufferStart");
  if (!data) return false;
  d3_ParseContext c = {};
  c.Data = data;
  c.Size = size;
  bool ok = d3_ParseGeometry(&c);
  if (!ok) err_Messagef("AddFLChunk(): \"%s\" is damaged: %s", path, c.Error);
  // The loader refuses chunks without a face or a point, so none is written for such geometry.
  if (!ok || c.FaceTotal < 1 || c.PointBase < 1) {
    d3_FreeParseContext(&c);
    m_free(data);
    return false;
  }
  // The new file keeps just the bytes the parser consumed. Whatever came after them, an older
  // chunk included, is replaced.
  size_t parsed = c.Pos;
  bool result = false;
  d3_StockObject* so = nullptr;
  // Welds only when both the parsed flag and the caller say static. The name stays empty because
  // this object serves only to fill the chunk.
  if (BuildGeometry(&c, !c.Animated && is_static)) so = NewStock("", c.PointBase, c.FaceTotal, "d3_io_fl:AddFLChunk(obj)");
  if (so) {
    memcpy(so->Points, c.Points, sizeof(d3_StockPoint) * c.PointBase);
    memcpy(so->Faces, c.Faces, sizeof(d3_StockFace) * c.FaceTotal);
    so->MaterialCount = c.MaterialCount;
    d3_FastChunkBounds(so);
    d3_ComputeStockNormals(so);
    int32_t chunk = d3_FastChunkSize(so, &c);
    // Behind the parsed bytes come the token 45, the four-byte size, the chunk and the closing 47.
    size_t total = parsed + 1 + 4 + (size_t)chunk + 1;
    Out o{(uint8_t*)m_alloc_debug(total, "d3_io_fl:ChunkBuffer"), 0, total};
    if (o.p) {
      o.Put(data, parsed);
      o.B(45);
      o.I(chunk);
      // From here on the order of the fields is the format that ChunkFromMemory reads; a change
      // must be made in both and in d3_FastChunkSize.
      o.I((int32_t)D3_FASTCHUNK_ID);
      o.I(c.MaterialCount);
      o.I(so->PointCount);
      o.I(so->FaceCount);
      if (so->PointCount > 0) o.Put(so->Points, sizeof(d3_StockPoint) * (so->PointCount + 8));
      o.F(so->Radius);
      for (int32_t f = 0; f < so->FaceCount; f++) {
        const d3_StockFace& face = so->Faces[f];
        for (int k = 0; k < 3; k++) o.I(face.Point[k]);
        for (int k = 0; k < 3; k++) o.F(face.U[k]);
        for (int k = 0; k < 3; k++) o.F(face.V[k]);
        for (int k = 0; k < 3; k++) o.F(face.Normal[k]);
        if (c.MaterialCount < 255)
          o.B(face.Material < 0 ? 255 : (uint8_t)face.Material);
        else
          o.I(face.Material);
      }
      for (int32_t m = 0; m < c.MaterialCount; m++) {
        const d3_GeoMaterial& g = c.Materials[m];
        o.S(g.Base);
        o.S(g.Env);
        o.S(g.Bump);
        o.B(g.AlphaType);
        o.B(g.AlphaValue);
        o.B((uint8_t)((g.ColorKey & 1) | (g.TwoSided & 1) << 1 | (g.AnimSpeed & 15) << 2 | (g.Mirror & 1) << 6));
        o.B((uint8_t)((g.NoMipmap & 1) | (g.Tint & 0xFE)));
        o.B(g.ScrollX);
        o.B(g.ScrollY);
      }
      o.I(c.NamedCount);
      for (int32_t i = 0; i < c.NamedCount; i++) {
        o.S(c.Named[i].Name);
        for (int k = 0; k < 3; k++) o.F(c.Named[i].First[k]);
        for (int k = 0; k < 3; k++) o.F(c.Named[i].Second[k]);
      }
      o.B(47);
      // The new file is written beside the old one and renamed over it, so
      // a failed write never damages the geometry.
      t_vfs_dir* dir = nullptr;
      vfs_FileEntry* e = vfs_FindFile(path, vfs_root, &dir);
      char real[1024];
      // Only a file that lies on disk by itself can be replaced, not one inside an archive. The
      // eight bytes held back from real, with the larger tmp, leave space for the suffix.
      if (o.n == total && e && !e->archive && vfs_GetPath(path, vfs_root, nullptr, real, sizeof(real) - 8)) {
        char tmp[1032];
        snprintf(tmp, sizeof(tmp), "%s.%d.new~", real, (int)getpid());
        FILE* f = fopen(tmp, "wb");
        if (f) {
          bool written = fwrite(o.p, 1, o.n, f) == o.n;
          // The result of fclose counts too, because buffered data may fail to reach the disk only
          // then.
          written = (fclose(f) == 0) && written;
          if (written && rename(tmp, real) == 0)
            result = true;
          else
            remove(tmp);
        }
      }
      m_free(o.p);
    }
    m_free(so->Points);
    m_free(so->Faces);
    m_free(so);
  }
  d3_FreeParseContext(&c);
  m_free(data);
  return result;
}

// Gives back an object on which d3_FinishStockObject has not been called yet; LoadAGF does that
// after setting the flags. The object keeps nothing from the file buffer, which is freed here.
d3_StockObject* LoadFastChunk(const char* path, const char* stock_name, char (*sets)[64], int set_count, int per_set) {
  size_t size = 0;
  uint8_t* data = ReadWhole(path, &size, "d3_io_fl:LoadFastChunk(file)");
  if (!data) return nullptr;
  bool adopted;
  d3_StockObject* so = ChunkFromMemory(data, size, stock_name, sets, set_count, per_set, &adopted, path);
  m_free(data);
  return so;
}

d3_StockObject* LoadAGF(const char* path, const char* stock_name, char (*sets)[64], int set_count, int per_set) {
  if (!path) return nullptr;
  char upper[VFS_PATH_SIZE];
  snprintf(upper, sizeof(upper), "%s", path);
  for (char* p = upper; *p; p++) *p = (char)toupper((unsigned char)*p);
  // The upper-case copy serves only this test, which accepts the extension in any case; the file
  // is opened under the path as given.
  if (!strstr(upper, ".BGF")) return nullptr;
  bool is_static = d3_BgfIsStatic(path);
  d3_StockObject* so = LoadFastChunk(path, stock_name, sets, set_count, per_set);
  // When there is no usable chunk, one is added and the file is read again, so later loads take
  // the short way. If it cannot be added, as for a file in an archive, the object is built in
  // memory further down.
  if (!so && AddFLChunk(path, is_static)) so = LoadFastChunk(path, stock_name, sets, set_count, per_set);
  if (so) {
    // The chunk does not store the animated flag, so it comes from the file's first bytes, read
    // before AddFLChunk could replace the file.
    if (is_static)
      so->Flags &= (uint8_t)~D3SO_ANIMATED;
    else
      so->Flags |= D3SO_ANIMATED;
    d3_FinishStockObject(so, 0);
    return so;
  }
  size_t size = 0;
  uint8_t* data = ReadWhole(path, &size, "d3_io:LoadAGF(file)");
  if (!data) return nullptr;
  d3_ParseContext c = {};
  c.Data = data;
  c.Size = size;
  if (!d3_ParseGeometry(&c)) {
    err_Messagef("LoadAGF(): \"%s\" is damaged: %s", path, c.Error);
  } else {
    bool adopted;
    so = SlowFromContext(&c, stock_name, sets, set_count, per_set, &adopted);
  }
  d3_FreeParseContext(&c);
  m_free(data);
  return so;
}

// The data stays with the caller. A chunk is used if there is one, otherwise the geometry is built
// in memory and nothing is written. Without a set table each object gets one set of its materials'
// own map names.
d3_StockObject* d3_StockFromMemory(const uint8_t* data, size_t size, const char* stock_name) {
  if (!data) return nullptr;
  bool adopted;
  d3_StockObject* so = ChunkFromMemory(data, size, stock_name, nullptr, 0, 0, &adopted, "memory");
  if (so) {
    d3_FinishStockObject(so, 0);
    return so;
  }
  d3_ParseContext c = {};
  c.Data = data;
  c.Size = size;
  if (d3_ParseGeometry(&c)) so = SlowFromContext(&c, stock_name, nullptr, 0, 0, &adopted);
  d3_FreeParseContext(&c);
  return so;
}

// Unlike d3_StockFromMemory, this returns null when the data holds no usable chunk instead of
// building from the geometry.
d3_StockObject* d3_FastChunkFromMemory(const uint8_t* data, size_t size, const char* stock_name) {
  if (!data) return nullptr;
  bool adopted;
  d3_StockObject* so = ChunkFromMemory(data, size, stock_name, nullptr, 0, 0, &adopted, "memory");
  if (so) d3_FinishStockObject(so, 0);
  return so;
}
