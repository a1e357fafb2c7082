/*
 * Paints a plan of the town seen from above and saves it as a 24-bit BMP. Mesh positions are read
 * from the scene text, turned from world metres into picture pixels by one shared projection, and
 * drawn into a pixel buffer in memory. There is no depth: what is painted later covers what came
 * before, so the order of the steps in tm_WriteTownMap decides what stays visible. The output file
 * is opened after the painting, so an unreadable scene leaves an existing plan untouched.
 */
#include "town_map.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfxw.h"

namespace {

// The town floor of the demo scenes: 256 points a metre apart with point
// (0, 0) at x -128, z 128, and the supermap of 256 cells laid over it. The
// plan uses the chooser's own projection of a cell onto the picture.
constexpr float kFloorX = -128.0f, kFloorZ = 128.0f, kCells = 256.0f;
// Metres per cell, about 1.003: the 255 metres between the first and last point are spread over
// 254.25 cells.
constexpr float kStep = 255.0f / (256.0f - 1.75f);

struct Plan {
  int w, h;
  std::vector<uint32_t> px;
  // Clips to the picture, so shapes may hang over the edge without checks of their own.
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
  }
};

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// Stretches the distance from the centre by the factor 1 + 51 / half: with half 510, a distance of
// 100 becomes 110, and a point on the edge moves out by 51 pixels.
float Push(float d, float half) { return d + (d < 0 ? -1.0f : d > 0 ? 1.0f : 0.0f) * std::fabs(d) / half * 51.0f; }

// World x, z to picture x, y.
void Project(const Plan& p, float wx, float wz, float* x, float* y) {
  // z is subtracted because picture rows grow downwards while z grows upwards on the plan. World
  // (0, 0) falls on cell 127.62 both ways, about 2 pixels left of and above the picture's centre.
  const float cx = (wx - kFloorX) / kStep, cy = (kFloorZ - wz) / kStep;
  *x = p.w / 2.0f + Push((cx - kCells / 2) * 5.33f, p.w / 2.0f);
  *y = p.h / 2.0f + Push((cy - kCells / 2) * 5.33f, p.h / 2.0f);
}

void Disc(Plan& p, float cx, float cy, float r, uint32_t c) {
  for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; y++)
    for (int x = (int)(cx - r) - 1; x <= (int)(cx + r) + 1; x++)
      if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r) p.Put(x, y, c);
}

// A road or wall between two world points, `r` pixels wide each side.
void Line(Plan& p, float ax, float az, float bx, float bz, float r, uint32_t c) {
  // The step count is the horizontal plus the vertical distance plus 1, so it is never 0 and the
  // discs lie less than a pixel apart. From (10, 10) to (13, 14) it is 8, which paints 9 discs.
  float x0, y0, x1, y1;
  Project(p, ax, az, &x0, &y0);
  Project(p, bx, bz, &x1, &y1);
  const int steps = (int)(std::fabs(x1 - x0) + std::fabs(y1 - y0)) + 1;
  for (int i = 0; i <= steps; i++) {
    const float t = (float)i / steps;
    Disc(p, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, c);
  }
}

// A house seen from above: a roof turned by the heading, ridge and outline.
void House(Plan& p, float wx, float wz, float heading, float half, uint32_t roof) {
  float cx, cy;
  Project(p, wx, wz, &cx, &cy);
  // Half the roof's length in pixels; a half of 4.5 gives about 26. The scan below reaches 2 * s
  // each way, enough for the corners at any heading, which lie about 1.22 * s from the centre.
  const float s = half * 5.33f * 1.1f, ca = std::cos(heading), sa = std::sin(heading);
  for (int y = (int)(cy - 2 * s); y <= (int)(cy + 2 * s); y++)
    for (int x = (int)(cx - 2 * s); x <= (int)(cx + 2 * s); x++) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // Turns the pixel's offset back into the roof's own axes, u along the ridge and v across it.
      // Testing each picture pixel this way leaves no holes in a turned roof.
      const float u = dx * ca - dy * sa, v = dx * sa + dy * ca;
      const float au = std::fabs(u), av = std::fabs(v);
      if (au > s || av > s * 0.7f) continue;
      const bool edge = au > s - 2.0f || av > s * 0.7f - 2.0f;
      const bool ridge = std::fabs(v) < 1.0f;
      const int shade = v < 0 ? 18 : -12;
      const uint32_t c = edge ? Rgb(60, 36, 24) : ridge ? Rgb(90, 50, 32)
                                                        : Rgb((int)(roof >> 16 & 255) + shade, (int)(roof >> 8 & 255) + shade,
                                                              (int)(roof & 255) + shade);
      p.Put(x, y, c);
    }
}

int WriteBmp(const char* path, const Plan& p) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const int row = (p.w * 3 + 3) & ~3;
  const uint32_t data = (uint32_t)row * p.h;
  uint8_t hd[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; k++) hd[at + k] = (uint8_t)(v >> (8 * k));
  };
  put32(2, 54 + data);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)p.w);
  // A positive height means that the bottom row comes first, which is why the loop below runs from
  // the last row up.
  put32(22, (uint32_t)p.h);
  hd[26] = 1;
  hd[28] = 24;
  put32(34, data);
  bool ok = fwrite(hd, 1, 54, f) == 54;
  std::vector<uint8_t> line((size_t)row, 0);
  for (int y = p.h - 1; ok && y >= 0; y--) {
    for (int x = 0; x < p.w; x++) {
      const uint32_t c = p.px[(size_t)y * p.w + x];
      line[(size_t)x * 3] = (uint8_t)c;
      line[(size_t)x * 3 + 1] = (uint8_t)(c >> 8);
      line[(size_t)x * 3 + 2] = (uint8_t)(c >> 16);
    }
    ok = fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  return fclose(f) == 0 && ok;
}

struct Mesh {
  std::string name;
  float x, z, heading;
};

// The top-level meshes of the first scene of the source.
bool ReadMeshes(const char* path, std::vector<Mesh>* out) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  char line[512];
  int scenes = 0;
  while (fgets(line, sizeof line, f)) {
    if (!strncmp(line, "scene ", 6) && ++scenes > 1) break;
    char name[128], stock[128];
    float x, y, z, ry = 0;
    // The heading may be missing and is then 0, hence 5 fields are enough. The pattern has no
    // leading blank, so indented mesh lines do not match and are passed over.
    if (sscanf(line, "mesh %127s %127s %f %f %f %f", name, stock, &x, &y, &z, &ry) >= 5)
      out->push_back(Mesh{name, x, z, ry});
  }
  fclose(f);
  return scenes >= 1;
}

}  // namespace

int tm_WriteTownMap(const char* scene_txt, const char* out, int w, int h) {
  std::vector<Mesh> meshes;
  if (!ReadMeshes(scene_txt, &meshes)) {
    fprintf(stderr, "gfx_bank: cannot read the town scene %s\n", scene_txt);
    return 0;
  }
  Plan p{w, h, std::vector<uint32_t>((size_t)w * h)};
  // Meadow with a little grain, a river in the south-east, fields outside.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float n = std::sin(x * 0.13f + std::cos(y * 0.07f) * 3.0f) * std::sin(y * 0.11f + x * 0.02f);
      p.px[(size_t)y * w + x] = Rgb(150 + (int)(n * 10), 170 + (int)(n * 12), 104 + (int)(n * 8));
    }
  for (int k = 0; k < 6; k++) {
    // Six fields in two rows of three, the second row starting 140 pixels above the bottom edge.
    // Stripes four pixels high are painted along a field's borders, leaving its middle as meadow.
    const float fx = (k % 3) * (w / 3.0f) + 20, fy = (k / 3) * (h - 150.0f) + 10;
    for (int y = (int)fy; y < (int)fy + 120; y++)
      for (int x = (int)fx; x < (int)fx + w / 3 - 40; x++)
        if ((x - (int)fx) < 60 || (y - (int)fy) < 20 || (y - (int)fy) > 100 || x > (int)fx + w / 3 - 100)
          if ((y / 4 + k) % 2) p.Put(x, y, Rgb(176 + 8 * (k % 2), 164, 96));
    }
  for (int i = 0; i < w; i++) {
    const float cy = h * 0.93f + std::sin(i * 0.012f) * 18.0f - i * 0.03f;
    Disc(p, (float)i, cy, 14.0f, Rgb(70, 110, 160));
    Disc(p, (float)i, cy - 3.0f, 6.0f, Rgb(96, 140, 190));
  }
  // The town wall round the town, the gates' roads and the market's cross.
  const uint32_t road = Rgb(196, 176, 130), wall = Rgb(112, 100, 90);
  // Road ends are world metres, but the width is in pixels. The roads come before the wall, so the
  // wall ring crosses over them and the gate discs then mark where the two main roads pass
  // through.
  Line(p, 0, -95, 0, 95, 5.0f, road);
  Line(p, -95, 0, 95, 0, 5.0f, road);
  Line(p, -45, -34, 40, -36, 3.0f, road);
  Line(p, -30, 22, 30, 24, 3.0f, road);
  Line(p, 46, 40, 95, 90, 3.0f, road);
  const float R = 62.0f;
  for (int i = 0; i < 64; i++) {
    const float a0 = i / 64.0f * 6.2831853f, a1 = (i + 1) / 64.0f * 6.2831853f;
    Line(p, R * std::cos(a0), R * std::sin(a0), R * std::cos(a1), R * std::sin(a1), 3.0f, wall);
  }
  for (int i = 0; i < 4; i++) {
    float x, y;
    Project(p, R * std::cos(i * 1.5707963f), R * std::sin(i * 1.5707963f), &x, &y);
    Disc(p, x, y, 9.0f, Rgb(90, 80, 72));
  }
  // The market square, the buildings and the trees.
  float mx, my;
  Project(p, -8, 2, &mx, &my);
  Disc(p, mx, my, 26.0f, Rgb(206, 190, 150));
  for (const Mesh& m : meshes) {
    if (!m.name.compare(0, 3, "gb_")) {
      const bool big = m.name.find("KIRCHE") != std::string::npos || m.name.find("RATHAUS") != std::string::npos;
      const uint32_t roof = m.name.find("KIRCHE") != std::string::npos ? Rgb(120, 120, 136) : Rgb(176, 84, 56);
      // The market square is already painted as a disc above, so its mesh gets no roof.
      if (m.name.find("MARKTPLATZ") != std::string::npos) continue;
      House(p, m.x, m.z, m.heading, big ? 7.0f : 4.5f, roof);
    } else if (m.name == "baum") {
      float x, y;
      Project(p, m.x, m.z, &x, &y);
      Disc(p, x, y, 9.0f, Rgb(70, 110, 60));
      Disc(p, x - 2, y - 2, 5.0f, Rgb(96, 140, 80));
    } else if (m.name == "brunnen") {
      float x, y;
      Project(p, m.x, m.z, &x, &y);
      Disc(p, x, y, 7.0f, Rgb(110, 110, 110));
      Disc(p, x, y, 4.0f, Rgb(80, 130, 190));
    }
  }
  // A frame line, so that the edge of the plan shows when scrolled there.
  for (int x = 0; x < w; x++) p.Put(x, 0, Rgb(90, 70, 40)), p.Put(x, h - 1, Rgb(90, 70, 40));
  // Drawn last, so that no field, river or house covers the border.
  for (int y = 0; y < h; y++) p.Put(0, y, Rgb(90, 70, 40)), p.Put(w - 1, y, Rgb(90, 70, 40));
  if (!WriteBmp(out, p)) {
    fprintf(stderr, "gfx_bank: cannot write the town map %s\n", out);
    return 0;
  }
  return 1;
}
