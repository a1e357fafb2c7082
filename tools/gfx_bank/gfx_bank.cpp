// gfx_bank demo <out folder> <font folder>
//   writes the demo graphics banks "orvek.gfx" and "orvek_german.gfx" and
//   "no_compression.ini" into the folder; every picture is drawn here.
// gfx_bank groundplans <out folder>
//   writes the demo ground plans of the HUD ("riss_<kind>.bmp") with their
//   marker pictures ("riss_<kind>_C.bmp") into the folder.
// gfx_bank maps <out folder> <town scene source> <town>
//   writes the painted plan "<town>.bmp" of the town map chooser.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "gfxw.h"
#include "map_entries.h"
#include "paint.h"
#include "town_map.h"

namespace {


// A framed panel with a bevel, the base of most interface pieces.
gfxw_Image Panel(int w, int h, uint32_t face, uint32_t light, uint32_t dark) {
  gfxw_Image im = gfxw_MakeImage(w, h, face);
  Rect(im, 0, 0, w, 2, light);
  Rect(im, 0, 0, 2, h, light);
  Rect(im, 0, h - 2, w, h, dark);
  Rect(im, w - 2, 0, w, h, dark);
  return im;
}

gfxw_Image Arrow(int size, uint32_t fill, uint32_t edge) {
  gfxw_Image im = gfxw_MakeImage(size, size);
  for (int y = 0; y < size * 3 / 4; y++)
    for (int x = 0; x <= y * 2 / 3 && x < size; x++)
      im.px[(size_t)y * size + x] = (x == 0 || x == y * 2 / 3 || y == size * 3 / 4 - 1) ? edge : fill;
  return im;
}

gfxw_Image Picture(int w, int h, int seed) {
  gfxw_Image im = gfxw_MakeImage(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float fx = (float)x / w, fy = (float)y / h;
      float wave = 0.5f + 0.5f * std::sin(fx * 12.0f + seed + std::cos(fy * 9.0f) * 2.0f);
      im.px[(size_t)y * w + x] = Rgb((int)(60 + 120 * fy + 40 * wave), (int)(40 + 60 * wave), (int)(90 + 100 * (1 - fy)));
    }
  // A few framed panels, so the picture has edges to look at.
  for (int i = 0; i < 4; i++) {
    int px = w / 10 + i * w / 5, py = h / 3 + (i % 2) * h / 8;
    Rect(im, px, py, px + w / 8, py + h / 5, Rgb(210, 180, 110));
    Rect(im, px + 3, py + 3, px + w / 8 - 3, py + h / 5 - 3, Rgb(90, 60, 30));
  }
  return im;
}

// A window border of 8-pixel pieces: corners top-left, top-right,
// bottom-left, bottom-right (0..3), top edge 5, bottom edge 8, left edge 11,
// right edge 13, and the corner ornament 16; the other numbers are spare
// edge pieces.
std::vector<gfxw_Image> Border(uint32_t face, uint32_t light, uint32_t dark) {
  std::vector<gfxw_Image> v;
  for (int i = 0; i < 17; i++) {
    gfxw_Image p = gfxw_MakeImage(8, 8, face);
    switch (i) {
      case 0: Rect(p, 0, 0, 8, 3, light); Rect(p, 0, 0, 3, 8, light); break;
      case 1: Rect(p, 0, 0, 8, 3, light); Rect(p, 5, 0, 8, 8, dark); break;
      case 2: Rect(p, 0, 0, 3, 8, light); Rect(p, 0, 5, 8, 8, dark); break;
      case 3: Rect(p, 5, 0, 8, 8, dark); Rect(p, 0, 5, 8, 8, dark); break;
      case 4: case 5: case 6: case 7: Rect(p, 0, 0, 8, 3, light); Rect(p, 0, 6, 8, 8, dark); break;
      case 8: case 9: case 10: Rect(p, 0, 0, 8, 2, light); Rect(p, 0, 5, 8, 8, dark); break;
      case 11: case 12: Rect(p, 0, 0, 3, 8, light); Rect(p, 6, 0, 8, 8, dark); break;
      case 13: case 14: case 15: Rect(p, 0, 0, 2, 8, light); Rect(p, 5, 0, 8, 8, dark); break;
      default: p = gfxw_MakeImage(8, 8); Disc(p, 4, 4, 3.6f, light); Disc(p, 4, 4, 1.5f, dark); break;
    }
    v.push_back(p);
  }
  return v;
}

// A text button: left, middle and right pieces, normal then highlighted.
std::vector<gfxw_Image> ButtonPieces(int h, uint32_t face, uint32_t lit, uint32_t edge) {
  std::vector<gfxw_Image> v;
  for (int k = 0; k < 2; k++) {
    uint32_t f = k ? lit : face;
    gfxw_Image l = gfxw_MakeImage(10, h, f), m = gfxw_MakeImage(16, h, f), r = gfxw_MakeImage(10, h, f);
    Rect(l, 0, 0, 10, 2, edge); Rect(l, 0, h - 2, 10, h, edge); Rect(l, 0, 0, 2, h, edge);
    Rect(m, 0, 0, 16, 2, edge); Rect(m, 0, h - 2, 16, h, edge);
    Rect(r, 0, 0, 10, 2, edge); Rect(r, 0, h - 2, 10, h, edge); Rect(r, 8, 0, 10, h, edge);
    v.push_back(l);
    v.push_back(m);
    v.push_back(r);
  }
  return v;
}

// Pads the bank with unused entries up to a fixed index.
void PadTo(std::vector<gfxw_Entry>& e, size_t index) {
  while (e.size() < index) e.push_back(gfxw_Entry{"", 0, 0, 0, 0, 0, {}});
}

std::vector<gfxw_Image> Icons(int n, int size, int seed) {
  std::vector<gfxw_Image> v;
  for (int i = 0; i < n; i++) {
    gfxw_Image p = gfxw_MakeImage(size, size);
    int hue = (i * 47 + seed * 31) % 256;
    uint32_t c = Rgb(80 + hue / 2, 200 - hue / 2, 60 + (hue * 3) % 160);
    switch (i % 4) {
      case 0: Disc(p, size / 2.0f, size / 2.0f, size / 2.0f - 2, c); break;
      case 1: Rect(p, 3, 3, size - 3, size - 3, c); break;
      case 2:
        for (int y = 2; y < size - 2; y++) Rect(p, size / 2 - y / 2, y, size / 2 + y / 2 + 1, y + 1, c);
        break;
      default:
        Rect(p, size / 2 - 2, 2, size / 2 + 2, size - 2, c);
        Rect(p, 2, size / 2 - 2, size - 2, size / 2 + 2, c);
    }
    Disc(p, size / 2.0f, size / 2.0f, 2, Rgb(250, 240, 200));
    v.push_back(p);
  }
  return v;
}

// A frame of two-pixel edges with an open centre.
gfxw_Image FrameRing(int w, int h, uint32_t light, uint32_t dark) {
  gfxw_Image im = gfxw_MakeImage(w, h);
  Rect(im, 0, 0, w, 2, light);
  Rect(im, 0, 0, 2, h, light);
  Rect(im, 0, h - 2, w, h, dark);
  Rect(im, w - 2, 0, w, h, dark);
  return im;
}

// The info panel's picture of a building prototype: a house front whose
// walls and roof tell the kind of building (homes, workshops, the town's
// own buildings, churches, the trading post), 64 x 48.
gfxw_Image BuildingPicture(int prot) {
  gfxw_Image im = gfxw_MakeImage(64, 48, Rgb(120, 150, 190));
  Rect(im, 0, 40, 64, 48, Rgb(90, 120, 60));
  const uint32_t wall = prot >= 4 && prot <= 7 ? Rgb(222, 206, 160) : prot == 71 ? Rgb(200, 180, 230)
                        : prot >= 8 && prot <= 10 ? Rgb(236, 220, 120) : prot >= 20 && prot <= 22 ? Rgb(200, 204, 220)
                                                                             : Rgb(214, 170, 120);
  const uint32_t roof = prot == 71 ? Rgb(90, 60, 150) : prot >= 20 && prot <= 22 ? Rgb(80, 84, 110) : Rgb(160, 50, 36);
  Rect(im, 12, 20, 52, 41, Rgb(40, 28, 20));
  Rect(im, 13, 21, 51, 40, wall);
  for (int y = 4; y < 21; y++) Rect(im, 32 - (y - 4) - 4, y, 32 + (y - 4) + 4, y + 1, roof);
  Rect(im, 28, 29, 36, 40, Rgb(90, 60, 36));
  Rect(im, 17, 25, 23, 31, Rgb(250, 230, 150));
  Rect(im, 41, 25, 47, 31, Rgb(250, 230, 150));
  for (int d = 0; d < prot % 10; d++) Rect(im, 4 + 4 * d, 44, 6 + 4 * d, 46, Rgb(240, 240, 220));
  for (int d = 0; d < prot / 10; d++) Rect(im, 60 - 4 * d, 44, 62 - 4 * d, 46, Rgb(40, 30, 20));
  return im;
}

// The condition slider of the info panel: ends, track, filled track (red
// to green is left to the value text), knob, mark, right end.
std::vector<gfxw_Image> InfoSliderPieces() {
  std::vector<gfxw_Image> v;
  v.push_back(gfxw_MakeImage(3, 10, Rgb(40, 30, 20)));
  v.push_back(gfxw_MakeImage(8, 10, Rgb(70, 55, 40)));
  gfxw_Image fill = gfxw_MakeImage(8, 10, Rgb(200, 160, 60));
  Rect(fill, 0, 0, 8, 3, Rgb(240, 210, 120));
  v.push_back(fill);
  gfxw_Image knob = gfxw_MakeImage(6, 14);
  Rect(knob, 0, 0, 6, 14, Rgb(40, 30, 20));
  Rect(knob, 1, 1, 5, 13, Rgb(240, 225, 180));
  v.push_back(knob);
  v.push_back(gfxw_MakeImage(8, 10, Rgb(120, 90, 60)));
  v.push_back(gfxw_MakeImage(3, 10, Rgb(40, 30, 20)));
  return v;
}

gfxw_Entry Entry(const char* name, int type, std::vector<uint8_t> data, int w = 0, int h = 0, int flags = 0) {
  gfxw_Entry e;
  e.name = name;
  e.type = type;
  e.data = std::move(data);
  e.width = w;
  e.height = h;
  e.flags = flags;
  return e;
}


// A line of round dots from (x0, y0) to (x1, y1).
void Stroke(gfxw_Image& im, float x0, float y0, float x1, float y1, float r, uint32_t c) {
  const int steps = (int)(std::fabs(x1 - x0) + std::fabs(y1 - y0)) + 1;
  for (int i = 0; i <= steps; i++) {
    const float t = (float)i / steps, cx = x0 + (x1 - x0) * t, cy = y0 + (y1 - y0) * t;
    for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; y++)
      for (int x = (int)(cx - r) - 1; x <= (int)(cx + r) + 1; x++)
        if (x >= 0 && y >= 0 && x < im.w && y < im.h && (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r)
          im.px[(size_t)y * im.w + x] = c;
  }
}

// The HUD skin of an 800 x 600 screen: a bar along the top, a column on the
// right and a block in the lower right corner, transparent over the view.
gfxw_Image HudSkin(uint32_t face, uint32_t light, uint32_t dark, uint32_t inset) {
  gfxw_Image im = gfxw_MakeImage(800, 600);
  auto panel = [&](int x0, int y0, int x1, int y1) {
    Rect(im, x0, y0, x1, y1, face);
    Rect(im, x0, y0, x1, y0 + 2, light);
    Rect(im, x0, y0, x0 + 2, y1, light);
    Rect(im, x0, y1 - 3, x1, y1, dark);
    Rect(im, x1 - 3, y0, x1, y1, dark);
  };
  panel(10, 0, 658, 56);            // top bar
  Rect(im, 60, 12, 380, 36, inset);  // the name's field
  Rect(im, 400, 12, 540, 36, inset); // the date's field
  Rect(im, 566, 12, 610, 36, inset); // the action points' field
  panel(694, 0, 800, 600);          // right column and the corner below it
  Rect(im, 686, 0, 694, 472, dark);  // its edge towards the view
  Rect(im, 690, 91, 794, 201, inset);  // crest or ground plan
  Rect(im, 724, 211, 772, 259, inset); // compass
  panel(640, 472, 800, 600);        // the corner block
  Rect(im, 692, 474, 798, 506, inset); // money
  return im;
}

// A clock dial with its minute hand (frame f of 48), or the day hand alone.
gfxw_Image ClockFrame(int f, bool dial) {
  gfxw_Image im = gfxw_MakeImage(48, 48);
  const float a = (float)f / 48.0f * 6.2831853f;
  if (dial) {
    Disc(im, 24, 24, 23, Rgb(70, 50, 30));
    Disc(im, 24, 24, 21, Rgb(230, 214, 170));
    for (int h = 0; h < 12; h++) {
      const float b = h / 12.0f * 6.2831853f;
      Stroke(im, 24 + 17 * std::sin(b), 24 - 17 * std::cos(b), 24 + 20 * std::sin(b), 24 - 20 * std::cos(b), 0.8f, Rgb(60, 40, 20));
    }
    Stroke(im, 24, 24, 24 + 18 * std::sin(a), 24 - 18 * std::cos(a), 1.0f, Rgb(40, 30, 20));
  } else {
    Stroke(im, 24, 24, 24 + 11 * std::sin(a), 24 - 11 * std::cos(a), 1.8f, Rgb(150, 30, 20));
    Disc(im, 24, 24, 3, Rgb(60, 40, 20));
  }
  return im;
}

// The compass rose turned by frame f of 48.
gfxw_Image CompassFrame(int f) {
  gfxw_Image im = gfxw_MakeImage(44, 44);
  Disc(im, 22, 22, 21, Rgb(80, 60, 35));
  Disc(im, 22, 22, 19, Rgb(210, 190, 140));
  const float a = -(float)f / 48.0f * 6.2831853f;
  Stroke(im, 22, 22, 22 + 16 * std::sin(a), 22 - 16 * std::cos(a), 2.0f, Rgb(180, 30, 20));
  Stroke(im, 22, 22, 22 - 16 * std::sin(a), 22 + 16 * std::cos(a), 2.0f, Rgb(40, 40, 60));
  Disc(im, 22, 22, 2.5f, Rgb(250, 240, 200));
  return im;
}

// A town crest: a shield below a free band, where the town's name goes.
gfxw_Image Crest(uint32_t field, uint32_t charge, int kind) {
  gfxw_Image im = gfxw_MakeImage(104, 110);
  for (int y = 26; y < 108; y++) {
    const int half = y < 80 ? 36 : 36 - (y - 80) * 36 / 28;
    Rect(im, 52 - half, y, 52 + half, y + 1, (y < 28 || y > 105) ? Rgb(200, 160, 80) : field);
  }
  if (kind == 0) Disc(im, 52, 62, 14, charge);
  else if (kind == 1) Rect(im, 44, 34, 60, 96, charge);
  else { Rect(im, 24, 56, 80, 68, charge); Rect(im, 46, 34, 58, 96, charge); }
  return im;
}

// A 24-bit BMP of a picture (alpha ignored); 1 on success.
int WriteBmp(const std::string& path, const gfxw_Image& im) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const int row = (im.w * 3 + 3) & ~3;
  const uint32_t data = (uint32_t)row * im.h, size = 54 + data;
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) { for (int k = 0; k < 4; k++) h[at + k] = (uint8_t)(v >> (8 * k)); };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)im.w);
  put32(22, (uint32_t)im.h);
  h[26] = 1;
  h[28] = 24;
  put32(34, data);
  int ok = fwrite(h, 1, 54, f) == 54;
  std::vector<uint8_t> line((size_t)row, 0);
  for (int y = im.h - 1; ok && y >= 0; y--) {
    for (int x = 0; x < im.w; x++) {
      const uint32_t c = im.px[(size_t)y * im.w + x];
      line[(size_t)x * 3] = (uint8_t)c;
      line[(size_t)x * 3 + 1] = (uint8_t)(c >> 8);
      line[(size_t)x * 3 + 2] = (uint8_t)(c >> 16);
    }
    ok = fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  return fclose(f) == 0 && ok;
}

// The marker colours of the ground plans: colour n marks the n-th room.
constexpr uint32_t kPlanMarkers[15] = {0xFFFE05, 0x0525FF, 0xFF2F11, 0x05FF18, 0xFC36E3, 0xFF9905, 0x05FFF6, 0x7A0505,
                                       0xB657FF, 0x3C0550, 0x194805, 0x0BC45E, 0xC50567, 0xEF9C99, 0x050872};

// A ground plan of `rooms` rooms side by side and in rows, and its marker
// picture: each room's area in its colour, a white pixel before the place
// of its icon.
int GroundPlan(const std::string& folder, const char* kind, int rooms) {
  const int w = 120, h = 120;
  gfxw_Image plan = gfxw_MakeImage(w, h, Rgb(214, 196, 150)), marker = gfxw_MakeImage(w, h, 0xFF000000u);
  const int cols = rooms > 2 ? 2 : rooms, rows = (rooms + cols - 1) / cols;
  const int cw = (w - 12) / cols, chh = (h - 12) / rows;
  for (int n = 0; n < rooms; n++) {
    const int x0 = 6 + (n % cols) * cw, y0 = 6 + (n / cols) * chh;
    Rect(plan, x0, y0, x0 + cw, y0 + chh, Rgb(90, 64, 40));
    Rect(plan, x0 + 3, y0 + 3, x0 + cw - 3, y0 + chh - 3, Rgb(232, 220, 186));
    Rect(plan, x0 + cw / 2 - 4, y0 + chh - 3, x0 + cw / 2 + 4, y0 + chh, Rgb(232, 220, 186));  // a door
    Rect(marker, x0 + 3, y0 + 3, x0 + cw - 3, y0 + chh - 3, 0xFF000000u | kPlanMarkers[n]);
    marker.px[(size_t)(y0 + 6) * w + x0 + 5] = 0xFFFFFFFFu;
  }
  return WriteBmp(folder + "/riss_" + kind + ".bmp", plan) && WriteBmp(folder + "/riss_" + kind + "_C.bmp", marker);
}
}  // namespace

namespace {
// The stock picture of network savegames: 160 x 120 pixels of red, green,
// blue bytes, rows from the top, no header. A sky over a green hill with a
// row of gabled houses.
int WriteThumbnail(const char* path) {
  const int w = 160, h = 120;
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t r, g, b;
      const int hill = 78 + (x - 80) * (x - 80) / 400;
      if (y < hill) r = (uint8_t)(110 + y), g = (uint8_t)(150 + y), b = 230;
      else r = 70, g = (uint8_t)(140 - (y - hill)), b = 50;
      for (int k = 0; k < 5; k++) {
        const int x0 = 14 + 28 * k, top = 54 + (k % 2) * 6, base = 84;
        if (x >= x0 && x < x0 + 20 && y >= top && y < base) r = 170, g = 130, b = 90;
        if (y < top && y >= top - 10 && x >= x0 + (top - y) && x < x0 + 20 - (top - y)) r = 160, g = 50, b = 40;
        if (x >= x0 + 8 && x < x0 + 12 && y >= base - 9 && y < base) r = 70, g = 45, b = 30;
      }
      uint8_t* p = &rgb[((size_t)y * w + x) * 3];
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  const bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "thumbnail") == 0) {
    if (WriteThumbnail(argv[2])) return 0;
    fprintf(stderr, "gfx_bank: cannot write the thumbnail %s\n", argv[2]);
    return 1;
  }
  if (argc == 3 && strcmp(argv[1], "groundplans") == 0) {
    const struct { const char* kind; int rooms; } plans[] = {
        {"handwerksbetrieb", 2}, {"rathaus", 3}, {"kirche", 2}, {"lagerhaus", 1}, {"zunfthaus", 2},
        {"wirtshaus", 3}, {"geldleihe", 2}, {"stadtwache", 2},
        // The residences' own plans, a place for each of their six rooms.
        {"Huette", 6}, {"Wohnhaus", 6}, {"Buergerhof", 6}, {"Patrizierhaus", 6}};
    for (const auto& p : plans)
      if (!GroundPlan(argv[2], p.kind, p.rooms)) {
        fprintf(stderr, "gfx_bank: cannot write the ground plan %s\n", p.kind);
        return 1;
      }
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "maps") == 0)
    return tm_WriteTownMap(argv[3], (std::string(argv[2]) + "/" + argv[4] + ".bmp").c_str(), 1024, 768) ? 0 : 1;
  if (argc != 4 || strcmp(argv[1], "demo") != 0) {
    fprintf(stderr, "usage: gfx_bank demo <out folder> <font folder> | gfx_bank groundplans <out folder>\n");
    return 2;
  }
  std::string out = argv[2], fonts = argv[3];
  auto font = [&](const char* file, int px, uint32_t rgb) {
    std::vector<uint8_t> b = gfxw_FontBank((fonts + "/" + file).c_str(), px, rgb);
    if (b.empty()) {
      fprintf(stderr, "gfx_bank: cannot render %s\n", file);
      exit(1);
    }
    return b;
  };
  std::vector<gfxw_Entry> e;
  // Entry 0 is never unloaded: the mouse cursors, loaded at open.
  std::vector<gfxw_Image> cursors;
  for (int i = 0; i < 8; i++) {
    gfxw_Image a = Arrow(32, Rgb(240 - i * 20, 220, 120 + i * 15), Rgb(30, 20, 10));
    cursors.push_back(a);
  }
  // The town's hover shapes go up to 22 (11 a door to use, 22 a place to
  // look at): the arrow's fill with a red rim, so that the pointer never
  // vanishes over a building.
  for (int i = 8; i < 24; i++) cursors.push_back(Arrow(32, Rgb(240, 220, 120), Rgb(150, 30, 20)));
  e.push_back(Entry("_MOUSE_CURSOR", 8, gfxw_ShapeBank(cursors, 1, 0), 32, 32, 1));
  e.push_back(Entry("_FONT", 7, font("DejaVuSans.ttf", 14, 0xF0E8D0)));
  e.push_back(Entry("_FONT_SMALL", 7, font("DejaVuSans.ttf", 10, 0xF0E8D0)));
  e.push_back(Entry("_FONT_SERIF", 7, font("DejaVuSerif-Bold.ttf", 16, 0xF8F0E0)));
  e.push_back(Entry("_FONT_MONO", 7, font("DejaVuSansMono.ttf", 12, 0xE0F0E0)));
  // "_FONT" + 4 is font 'E', in which the family tree, the courting
  // candidates and the player comparison write names under portrait cards
  // 80 to 200 pixels wide; it is a caption face, small enough for a first
  // name to fit such a card. The headline brackets take the entry's shapes
  // 0 and 1, which are empty in a font.
  e.push_back(Entry("_HEADLINE_GOLD_BIG", 7, font("DejaVuSerif-Bold.ttf", 12, 0xF0C050)));
  e.push_back(Entry("_WIN_BORDER", 5, gfxw_ShapeBank(Border(Rgb(90, 70, 50), Rgb(170, 140, 100), Rgb(40, 30, 20)), 1, 0)));
  e.push_back(Entry("_WIN_BORDER_PERGA", 5, gfxw_ShapeBank(Border(Rgb(220, 200, 150), Rgb(250, 235, 190), Rgb(150, 120, 80)), 2, 0)));
  int win_icons = (int)e.size();
  e.push_back(Entry("_WIN_ICONS", 8, gfxw_ShapeBank(Icons(12, 24, 1), 1, 0), 24, 24));
  for (int i = 1; i < 4; i++) {
    gfxw_Entry s;
    s.name = "_WIN_ICONS_" + std::to_string(i);
    s.type = 8;
    s.parent = win_icons;
    s.width = s.height = 24;
    e.push_back(s);
  }
  {
    std::vector<gfxw_Image> v;
    v.push_back(Panel(16, 16, Rgb(70, 60, 50), Rgb(120, 100, 80), Rgb(30, 25, 20)));
    gfxw_Image knob = gfxw_MakeImage(16, 16);
    Disc(knob, 8, 8, 7, Rgb(200, 170, 90));
    v.push_back(knob);
    v.push_back(Panel(16, 16, Rgb(160, 140, 100), Rgb(220, 200, 150), Rgb(80, 60, 40)));
    v.push_back(Arrow(16, Rgb(230, 210, 160), Rgb(40, 30, 20)));
    e.push_back(Entry("_SLIDER_INPUT", 5, gfxw_ShapeBank(v, 1, 0)));
  }
  {
    // Input frames: left end, right end, middle.
    std::vector<gfxw_Image> v;
    v.push_back(Panel(6, 24, Rgb(110, 80, 50), Rgb(180, 150, 100), Rgb(50, 35, 20)));
    v.push_back(Panel(6, 24, Rgb(110, 80, 50), Rgb(180, 150, 100), Rgb(50, 35, 20)));
    gfxw_Image mid = gfxw_MakeImage(14, 24, Rgb(60, 45, 30));
    Rect(mid, 0, 0, 14, 2, Rgb(180, 150, 100));
    Rect(mid, 0, 22, 14, 24, Rgb(50, 35, 20));
    v.push_back(mid);
    e.push_back(Entry("_BUTTON_PULLDOWN", 5, gfxw_ShapeBank(v, 1, 0)));
  }
  e.push_back(Entry("_MISC", 5, gfxw_ShapeBank(Icons(16, 32, 2), 1, 0)));
  e.push_back(Entry("_EXTRA_SYMBOLS", 5, gfxw_ShapeBank(Icons(12, 16, 3), 1, 0)));
  e.push_back(Entry("_CHARACTER_ICONS", 8, gfxw_ShapeBank(Icons(8, 48, 4), 1, 0), 48, 48));
  // The figure choice's buttons to the next and the previous model at 17
  // and 18: a panel with an arrow pointing right or left.
  for (int i = 0; i < 2; i++) {
    gfxw_Image b = Panel(32, 32, Rgb(90, 70, 50), Rgb(170, 140, 100), Rgb(40, 30, 20));
    for (int y = 8; y < 24; y++) {
      int reach = y < 16 ? y - 8 : 23 - y;
      for (int x = 0; x <= reach; x++) {
        int px = i == 0 ? 12 + x : 19 - x;
        b.px[(size_t)y * 32 + px] = Rgb(250, 240, 210);
      }
    }
    e.push_back(Entry(i == 0 ? "_FIGURE_RIGHT" : "_FIGURE_LEFT", 8, gfxw_ShapeBank({b}, 1, 0), 32, 32));
  }
  // The menu background in its three resolution variants.
  e.push_back(Entry("_MENUE_BACKGROUND", 1, gfxw_ShapeBank({Picture(800, 600, 5)}, 1, 0), 800, 600, 2));
  // Entry 20 is the tutorial's pointer, an arrow that moves to what the
  // player should use; the large menu background that stood here follows the
  // red button below.
  e.push_back(Entry("_TUTORIAL_POINTER", 8, gfxw_ShapeBank({Arrow(32, Rgb(250, 230, 90), Rgb(120, 20, 10))}, 1, 0), 32, 32));
  e.push_back(Entry("_MENUE_BACKGROUND_1152", 1, gfxw_ShapeBank({Picture(1152, 864, 5)}, 1, 0), 1152, 864));
  e.push_back(Entry("_BUTTON_MENU", 5, gfxw_ShapeBank(ButtonPieces(32, Rgb(90, 65, 40), Rgb(150, 115, 60), Rgb(40, 28, 15)), 1, 0)));
  {
    gfxw_Image tile = gfxw_MakeImage(32, 32, Rgb(226, 206, 160));
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++)
        if ((x * 7 + y * 13) % 29 == 0) tile.px[(size_t)y * 32 + x] = Rgb(206, 184, 138);
    e.push_back(Entry("_PERGAMENT_TILE", 1, gfxw_ShapeBank({tile}, 1, 0), 32, 32));
    gfxw_Image logo = Picture(320, 120, 9);
    Rect(logo, 0, 0, 320, 4, Rgb(240, 200, 90));
    Rect(logo, 0, 116, 320, 120, Rgb(240, 200, 90));
    e.push_back(Entry("_LOADING_LOGO", 1, gfxw_ShapeBank({logo}, 1, 0), 320, 120));
  }
  {
    // A general slider: ends, track, filled track, knob, mark range, right end, arrow lights.
    std::vector<gfxw_Image> v;
    v.push_back(Arrow(12, Rgb(200, 180, 120), Rgb(40, 30, 20)));
    v.push_back(gfxw_MakeImage(8, 12, Rgb(60, 50, 40)));
    v.push_back(gfxw_MakeImage(8, 12, Rgb(190, 150, 60)));
    gfxw_Image knob = gfxw_MakeImage(10, 16);
    Disc(knob, 5, 8, 5, Rgb(230, 210, 150));
    v.push_back(knob);
    v.push_back(gfxw_MakeImage(8, 12, Rgb(120, 90, 60)));
    v.push_back(Arrow(12, Rgb(200, 180, 120), Rgb(40, 30, 20)));
    v.push_back(Arrow(12, Rgb(255, 240, 180), Rgb(80, 60, 30)));
    v.push_back(Arrow(12, Rgb(255, 240, 180), Rgb(80, 60, 30)));
    e.push_back(Entry("_SLIDER", 5, gfxw_ShapeBank(v, 1, 0)));
  }
  // These two stood before the figure buttons came; they moved here so
  // that the entries from the parchment on kept their numbers (the text
  // caret, say, is a fixed step from the extra symbols).
  e.push_back(Entry("_LOADING_PIC", 1, gfxw_ShapeBank({Picture(800, 600, 1)}, 1, 0), 800, 600));
  e.push_back(Entry("_BUTTON_RED", 5, gfxw_ShapeBank(ButtonPieces(28, Rgb(150, 40, 30), Rgb(200, 70, 50), Rgb(60, 15, 10)), 1, 0)));
  e.push_back(Entry("_MENUE_BACKGROUND_1024", 1, gfxw_ShapeBank({Picture(1024, 768, 5)}, 1, 0), 1024, 768));
  // Fixed places: the dialog fonts at 66 and 68 (a text button made in a
  // window of either font is the OK graphic and reports 1210), the loading
  // bar at 114, the cancel and OK buttons at 1155 and 1210 (their entry
  // numbers are the ids their clicks report) and the plain text button at
  // 1213 for windows of the other fonts.
  PadTo(e, 66);
  e.push_back(Entry("_FONT_DIALOG", 7, font("DejaVuSans.ttf", 14, 0xF0E8D0)));
  // The HUD's clock and town-name fonts sit beside the dialog fonts.
  e.push_back(Entry("_FONT_CLOCK", 7, font("DejaVuSansMono.ttf", 11, 0xF8F0D8)));
  e.push_back(Entry("_FONT_DIALOG_BIG", 7, font("DejaVuSerif-Bold.ttf", 16, 0xF8F0E0)));
  e.push_back(Entry("_FONT_TOWN", 7, font("DejaVuSerif-Bold.ttf", 12, 0xF8E8B0)));
  PadTo(e, 114);
  {
    std::vector<gfxw_Image> v;
    v.push_back(Panel(10, 16, Rgb(90, 70, 50), Rgb(160, 130, 90), Rgb(40, 30, 20)));
    v.push_back(gfxw_MakeImage(16, 16, Rgb(40, 32, 24)));
    gfxw_Image fill = gfxw_MakeImage(16, 16, Rgb(200, 160, 60));
    Rect(fill, 0, 0, 16, 4, Rgb(240, 210, 120));
    v.push_back(fill);
    v.push_back(gfxw_MakeImage(2, 16, Rgb(255, 240, 200)));
    v.push_back(gfxw_MakeImage(16, 16, Rgb(120, 90, 40)));
    v.push_back(Panel(10, 16, Rgb(90, 70, 50), Rgb(160, 130, 90), Rgb(40, 30, 20)));
    e.push_back(Entry("_LOADING_BAR", 5, gfxw_ShapeBank(v, 1, 0)));
  }
  // The tab buttons of the relations chooser at 174: a brown text button.
  PadTo(e, 174);
  e.push_back(Entry("_BUTTON_TAB", 5, gfxw_ShapeBank(ButtonPieces(28, Rgb(110, 80, 45), Rgb(170, 130, 80), Rgb(45, 30, 15)), 1, 0)));
  // The object icons, 206 + object prototype (0..730): a framed tile in a
  // colour of the prototype with one of four marks; clickable, so that a
  // click on an icon reports its entry.
  PadTo(e, 206);
  for (int prot = 0; prot <= 730; prot++) {
    // Prototypes 383..412 are the talents' level badges (five talents, six
    // levels each): the talent dialog shows them as its icon sets 589, 595,
    // 601, 607 and 613. A badge has its talent's colour and symbol and one
    // bar per level along the bottom.
    if (prot >= 383 && prot <= 412) {
      const int talent = (prot - 383) / 6, level = (prot - 383) % 6;
      static const uint32_t kFace[5] = {Rgb(120, 40, 40), Rgb(40, 70, 130), Rgb(40, 110, 50), Rgb(120, 90, 30),
                                        Rgb(90, 40, 110)};
      gfxw_Image b = Panel(46, 46, kFace[talent], Rgb(230, 200, 120), Rgb(30, 20, 10));
      const uint32_t mark = Rgb(250, 235, 190), gold = Rgb(240, 200, 80);
      switch (talent) {
        case 0: Disc(b, 23.0f, 19.0f, 10.0f, mark); Disc(b, 23.0f, 19.0f, 5.0f, kFace[0]); break;
        case 1: Rect(b, 21, 7, 25, 32, mark); Rect(b, 13, 12, 33, 16, mark); break;
        case 2:
          for (int y = 7; y < 31; y++) Rect(b, 23 - (y - 7) / 2, y, 24 + (y - 7) / 2, y + 1, mark);
          break;
        case 3: Rect(b, 12, 9, 34, 31, mark); Rect(b, 17, 14, 29, 26, kFace[3]); break;
        default:
          for (int d = 0; d < 11; d++) Rect(b, 12 + 2 * d, 8 + 2 * d, 15 + 2 * d, 11 + 2 * d, mark);
          for (int d = 0; d < 11; d++) Rect(b, 31 - 2 * d, 8 + 2 * d, 34 - 2 * d, 11 + 2 * d, mark);
      }
      for (int l = 0; l <= level; l++) Rect(b, 6 + 6 * l, 36, 10 + 6 * l, 41, gold);
      e.push_back(Entry("", 8, gfxw_ShapeBank({b}, 1, 0), 46, 46));
      continue;
    }
    const int hue = (prot * 53) % 256;
    gfxw_Image b = Panel(46, 46, Rgb(70 + hue / 3, 60 + (hue * 7) % 90, 40 + (255 - hue) / 4), Rgb(200, 180, 130),
                         Rgb(40, 30, 20));
    const uint32_t mark = Rgb(240, 225, 180);
    switch (prot % 4) {
      case 0: Disc(b, 23.0f, 23.0f, 11.0f, mark); break;
      case 1: Rect(b, 12, 12, 34, 34, mark); break;
      case 2:
        for (int y = 11; y < 35; y++) Rect(b, 23 - (y - 11) / 2, y, 24 + (y - 11) / 2, y + 1, mark);
        break;
      default:
        Rect(b, 20, 10, 26, 36, mark);
        Rect(b, 10, 20, 36, 26, mark);
    }
    // The prototype's number in dots along the bottom edge (units, tens),
    // so that icons of the same colour and mark tell apart.
    for (int d = 0; d < prot % 10; d++) Rect(b, 5 + 4 * d, 39, 7 + 4 * d, 41, mark);
    for (int d = 0; d < (prot / 10) % 10; d++) Rect(b, 5 + 4 * d, 5, 7 + 4 * d, 7, mark);
    e.push_back(Entry(prot == 0 ? "_OBJEKT_ICONS" : "", 8, gfxw_ShapeBank({b}, 1, 0), 46, 46));
  }
  // The info panel's building pictures, 1010 + prototype: a house front in
  // the colour of its kind of building with the prototype's number in
  // notches along the ground.
  PadTo(e, 1010);
  for (int prot = 0; prot < 72; prot++) e.push_back(Entry(prot == 0 ? "_GEBAEUDE_BILDER" : "", 8,
                                                          gfxw_ShapeBank({BuildingPicture(prot)}, 1, 0), 64, 48));
  // The town map's building icons, 1082 + prototype. Entry 1090, which
  // would be the icon of prototype 8 (the market place), is the info
  // panel's condition slider; the market place's map icon is that slider's
  // first piece.
  PadTo(e, TM_BUILDING_ICONS);
  for (gfxw_Entry& x : tm_BuildingIcons()) e.push_back(x);
  e[1090] = Entry("_INFOPANEL_SLIDER", 5, gfxw_ShapeBank(InfoSliderPieces(), 1, 0));
  PadTo(e, 1155);
  {
    gfxw_Image b = Panel(64, 24, Rgb(140, 50, 40), Rgb(200, 100, 80), Rgb(60, 20, 15));
    for (int i = 0; i < 10; i++) {
      Rect(b, 27 + i, 7 + i, 29 + i, 9 + i, Rgb(250, 230, 210));
      Rect(b, 37 - i, 7 + i, 39 - i, 9 + i, Rgb(250, 230, 210));
    }
    e.push_back(Entry("_BUTTON_CANCEL", 8, gfxw_ShapeBank({b}, 1, 0), 64, 24));
  }
  // The talent bar set of the panels at 1162..1167: a full and a half pip
  // in three colour pairs, like the value pips at 1180.
  PadTo(e, 1162);
  {
    const uint32_t kPip[3] = {Rgb(120, 170, 230), Rgb(190, 70, 50), Rgb(90, 190, 90)};
    for (int k = 0; k < 3; k++)
      for (int half = 0; half < 2; half++) {
        gfxw_Image b = gfxw_MakeImage(8, 10);
        Rect(b, 0, 0, half ? 4 : 8, 10, Rgb(30, 30, 40));
        Rect(b, 1, 1, half ? 4 : 7, 9, kPip[k]);
        e.push_back(Entry(k == 0 && half == 0 ? "_TALENT_PIPS" : "", 1, gfxw_ShapeBank({b}, 1, 0), 8, 10));
      }
  }
  // The person information's talent bars at 1168..1173 (the bar set of
  // its value bars): a full and a half pip in the value's, a weakened and a
  // strengthened part's colours. The fighting-talent pips of the combat
  // panels at 1174 (full) and 1175 (half), red.
  PadTo(e, 1168);
  {
    const uint32_t kPip[3] = {Rgb(200, 160, 60), Rgb(190, 70, 50), Rgb(90, 170, 80)};
    for (int k = 0; k < 3; k++)
      for (int half = 0; half < 2; half++) {
        gfxw_Image b = gfxw_MakeImage(8, 10);
        Rect(b, 0, 0, half ? 4 : 8, 10, Rgb(40, 30, 20));
        Rect(b, 1, 1, half ? 4 : 7, 9, kPip[k]);
        e.push_back(Entry(k == 0 && half == 0 ? "_INFO_PIPS" : "", 1, gfxw_ShapeBank({b}, 1, 0), 8, 10));
      }
  }
  PadTo(e, 1174);
  for (int half = 0; half < 2; half++) {
    gfxw_Image b = gfxw_MakeImage(8, 10);
    Rect(b, 0, 0, half ? 4 : 8, 10, Rgb(40, 20, 20));
    Rect(b, 1, 1, half ? 4 : 7, 9, Rgb(220, 60, 40));
    e.push_back(Entry(half ? "" : "_KAMPF_TALENT", 1, gfxw_ShapeBank({b}, 1, 0), 8, 10));
  }
  // The pips of the value bars at 1180..1185: a full and a half pip in
  // three colour pairs (the value, a weakened part, a strengthened part).
  PadTo(e, 1180);
  {
    const uint32_t kPip[3] = {Rgb(230, 190, 80), Rgb(190, 70, 50), Rgb(90, 190, 90)};
    for (int k = 0; k < 3; k++)
      for (int half = 0; half < 2; half++) {
        gfxw_Image b = gfxw_MakeImage(8, 10);
        Rect(b, 0, 0, half ? 4 : 8, 10, Rgb(40, 30, 20));
        Rect(b, 1, 1, half ? 4 : 7, 9, kPip[k]);
        e.push_back(Entry(k == 0 && half == 0 ? "_VALUE_PIPS" : "", 1, gfxw_ShapeBank({b}, 1, 0), 8, 10));
      }
  }
  // The upgrade tree's locked upgrade (a padlock over a dark tile) at 1190
  // and the mark of an upgrade being installed (an hourglass) at 1191.
  PadTo(e, 1190);
  {
    gfxw_Image b = Panel(46, 46, Rgb(60, 54, 50), Rgb(110, 100, 90), Rgb(25, 22, 20));
    Disc(b, 23.0f, 19.0f, 8.0f, Rgb(150, 140, 120));
    Disc(b, 23.0f, 19.0f, 5.0f, Rgb(60, 54, 50));
    Rect(b, 13, 20, 33, 36, Rgb(170, 150, 90));
    Rect(b, 22, 25, 24, 31, Rgb(40, 30, 20));
    e.push_back(Entry("_TECHTREE_LOCKED", 1, gfxw_ShapeBank({b}, 1, 0), 46, 46));
  }
  {
    gfxw_Image b = gfxw_MakeImage(16, 16);
    Rect(b, 2, 1, 14, 3, Rgb(120, 80, 40));
    Rect(b, 2, 13, 14, 15, Rgb(120, 80, 40));
    for (int y = 3; y < 13; y++) {
      int half = y < 8 ? 6 - (y - 3) : 1 + (y - 8);
      Rect(b, 8 - half, y, 8 + half, y + 1, y < 8 ? Rgb(230, 200, 110) : Rgb(250, 240, 210));
    }
    e.push_back(Entry("_TECHTREE_BUSY", 1, gfxw_ShapeBank({b}, 1, 0), 16, 16));
  }
  // A search at work (a lens on a badge) at 1192, and the search for new
  // deposits (a lens over layers of ground) at 1193.
  {
    gfxw_Image b = Panel(24, 24, Rgb(70, 55, 40), Rgb(160, 130, 90), Rgb(30, 22, 15));
    Disc(b, 10.0f, 10.0f, 6.0f, Rgb(220, 220, 200));
    Disc(b, 10.0f, 10.0f, 4.0f, Rgb(90, 130, 170));
    for (int i = 0; i < 5; i++) Rect(b, 14 + i, 14 + i, 17 + i, 17 + i, Rgb(200, 170, 110));
    e.push_back(Entry("_SEARCH_BUSY", 1, gfxw_ShapeBank({b}, 1, 0), 24, 24));
  }
  {
    gfxw_Image b = Panel(46, 46, Rgb(90, 70, 45), Rgb(160, 130, 90), Rgb(30, 22, 15));
    Rect(b, 3, 28, 43, 33, Rgb(120, 90, 50));
    Rect(b, 3, 33, 43, 38, Rgb(100, 100, 100));
    Rect(b, 3, 38, 43, 43, Rgb(70, 60, 55));
    Disc(b, 20.0f, 17.0f, 10.0f, Rgb(230, 225, 200));
    Disc(b, 20.0f, 17.0f, 7.0f, Rgb(110, 150, 190));
    for (int i = 0; i < 8; i++) Rect(b, 27 + i, 24 + i, 31 + i, 28 + i, Rgb(200, 170, 110));
    e.push_back(Entry("_SEARCH_NEW", 1, gfxw_ShapeBank({b}, 1, 0), 46, 46));
  }
  // What a person does and the progress of a building work, 1194..1209:
  // 24-pixel badges (1194 producing and the work in progress, 1195
  // searching, 1196 mining, 1197 robbing, 1198 spying, 1199 .. 1209 the
  // other activities), each its own colour and mark.
  PadTo(e, 1194);
  {
    std::vector<gfxw_Image> badges = Icons(16, 24, 11);
    for (size_t i = 0; i < badges.size(); i++) {
      gfxw_Image b = Panel(24, 24, Rgb(70, 55, 40), Rgb(160, 130, 90), Rgb(30, 22, 15));
      for (int y = 3; y < 21; y++)
        for (int x = 3; x < 21; x++)
          if (badges[i].px[(size_t)y * 24 + x] >> 24) b.px[(size_t)y * 24 + x] = badges[i].px[(size_t)y * 24 + x];
      e.push_back(Entry(i == 0 ? "_ACTIVITY_ICONS" : "", 8, gfxw_ShapeBank({b}, 1, 0), 24, 24));
    }
  }
  PadTo(e, 1210);
  {
    gfxw_Image b = Panel(64, 24, Rgb(50, 120, 50), Rgb(110, 190, 100), Rgb(20, 50, 20));
    for (int i = 0; i < 5; i++) Rect(b, 24 + i, 11 + i, 26 + i, 13 + i, Rgb(240, 250, 220));
    for (int i = 0; i < 10; i++) Rect(b, 29 + i, 15 - i, 31 + i, 17 - i, Rgb(240, 250, 220));
    e.push_back(Entry("_BUTTON_OK", 8, gfxw_ShapeBank({b}, 1, 0), 64, 24));
  }
  // The scroll buttons of the panels' lists: up at 1211, down at 1212.
  for (int down = 0; down < 2; down++) {
    gfxw_Image b = Panel(32, 32, Rgb(90, 70, 50), Rgb(170, 140, 100), Rgb(40, 30, 20));
    for (int i = 0; i < 8; i++) {
      const int y = down ? 20 - i : 12 + i;
      Rect(b, 16 - i - 1, y, 16 + i + 1, y + 1, Rgb(240, 225, 180));
    }
    e.push_back(Entry(down ? "_SCROLL_DOWN" : "_SCROLL_UP", 8, gfxw_ShapeBank({b}, 1, 0), 32, 32));
  }
  PadTo(e, 1213);
  e.push_back(Entry("_BUTTON_TEXT", 8, gfxw_ShapeBank({Panel(64, 24, Rgb(90, 70, 50), Rgb(160, 130, 90), Rgb(40, 30, 20))}, 1, 0), 64, 24));
  // The new-game dialogs: the talent minus and plus buttons and the figure
  // choice's OK at 1214..1216, the eight shields at 1342, the profession
  // groups at 1349 + group.
  PadTo(e, 1214);
  for (int i = 0; i < 3; i++) {
    gfxw_Image b = Panel(24, 24, Rgb(90, 70, 50), Rgb(170, 140, 100), Rgb(40, 30, 20));
    Rect(b, 6, 11, 18, 13, Rgb(250, 240, 210));
    if (i >= 1) Rect(b, 11, 6, 13, 18, Rgb(250, 240, 210));
    static const char* const kNames[3] = {"_TALENT_MINUS", "_TALENT_PLUS", "_FIGURE_OK"};
    e.push_back(Entry(kNames[i], 8, gfxw_ShapeBank({b}, 1, 0), 24, 24));
  }
  // The HUD: the blank header icon at 1221, the compare button at 1223,
  // the four panel skins at 1241, 1245, 1249 and 1253 (each followed, three
  // entries on, by the strip behind an expanded event bar), the event-bar
  // toggle at 1257, the compass at 1270, the clock's dial and day hand at
  // 1318 and 1319, the statistics, inventory and ground-plan buttons at
  // 1320..1322 and the crest of a town without its own at 1362.
  // The player bar's dismiss button at 1218: a door with an arrow out.
  PadTo(e, 1218);
  {
    gfxw_Image b = Panel(64, 24, Rgb(110, 70, 40), Rgb(190, 150, 100), Rgb(45, 28, 15));
    Rect(b, 8, 4, 20, 20, Rgb(60, 40, 25));
    Rect(b, 24, 11, 48, 13, Rgb(250, 240, 210));
    for (int i = 0; i < 6; i++) Rect(b, 48 - i, 6 + i, 50 - i, 18 - i, Rgb(250, 240, 210));
    e.push_back(Entry("_BUTTON_ENTLASSEN", 8, gfxw_ShapeBank({b}, 1, 0), 64, 24));
  }
  PadTo(e, 1221);
  e.push_back(Entry("_ICON_BLANK", 8, gfxw_ShapeBank({Panel(40, 40, Rgb(90, 70, 50), Rgb(160, 130, 90), Rgb(40, 30, 20))}, 1, 0), 40, 40));
  // The face of a person without a portrait at 1222: a head and shoulders
  // in grey.
  {
    gfxw_Image b = Panel(48, 48, Rgb(80, 76, 70), Rgb(150, 145, 135), Rgb(35, 32, 30));
    Disc(b, 24.0f, 19.0f, 9.0f, Rgb(190, 180, 165));
    Disc(b, 24.0f, 46.0f, 17.0f, Rgb(150, 140, 128));
    Rect(b, 0, 46, 48, 48, Rgb(35, 32, 30));
    e.push_back(Entry("_FACE_NONE", 8, gfxw_ShapeBank({b}, 1, 0), 48, 48));
  }
  PadTo(e, 1223);
  {
    gfxw_Image b = Panel(20, 20, Rgb(110, 80, 40), Rgb(200, 170, 100), Rgb(40, 30, 20));
    Rect(b, 5, 9, 15, 11, Rgb(250, 240, 210));
    Rect(b, 5, 5, 7, 15, Rgb(250, 240, 210));
    Rect(b, 13, 5, 15, 15, Rgb(250, 240, 210));
    e.push_back(Entry("_HUD_COMPARE", 8, gfxw_ShapeBank({b}, 1, 0), 20, 20));
  }
  // The tile behind a good on the combat's screens at 1226: a dark shelf
  // the object icon sits on.
  PadTo(e, 1226);
  e.push_back(Entry("_KAMPF_WARE", 1, gfxw_ShapeBank({Panel(56, 56, Rgb(60, 46, 32), Rgb(130, 104, 70), Rgb(26, 18, 10))}, 1, 0), 56, 56));
  // The severity of a law on the criminal actions' parchments at 1227: a
  // red seal.
  PadTo(e, 1227);
  {
    gfxw_Image b = gfxw_MakeImage(16, 16);
    Disc(b, 8.0f, 8.0f, 7.0f, Rgb(120, 20, 20));
    Disc(b, 8.0f, 8.0f, 5.0f, Rgb(200, 40, 30));
    e.push_back(Entry("_SEVERITY", 8, gfxw_ShapeBank({b}, 1, 0), 16, 16));
  }
  // The trade panel's throw-away button at 1228 (a tipped crate) and its
  // inventory switch at 1229 (a purse), 40 x 40.
  {
    gfxw_Image b = Panel(40, 40, Rgb(96, 70, 44), Rgb(190, 160, 110), Rgb(40, 28, 18));
    for (int y = 12; y < 32; y++) Rect(b, 8 + (y - 12) / 3, y, 32 - (y - 12) / 3, y + 1, Rgb(150, 110, 60));
    Rect(b, 6, 10, 34, 13, Rgb(200, 60, 40));
    e.push_back(Entry("_HANDEL_WEGWERFEN", 8, gfxw_ShapeBank({b}, 1, 0), 40, 40));
    gfxw_Image i = Panel(40, 40, Rgb(96, 70, 44), Rgb(190, 160, 110), Rgb(40, 28, 18));
    Disc(i, 20.0f, 24.0f, 11.0f, Rgb(170, 120, 60));
    Rect(i, 15, 9, 25, 14, Rgb(170, 120, 60));
    Disc(i, 20.0f, 25.0f, 3.0f, Rgb(240, 210, 90));
    e.push_back(Entry("_HANDEL_INVENTAR", 8, gfxw_ShapeBank({i}, 1, 0), 40, 40));
  }
  // The frames of the upgrade tree's nodes, 54 x 54 around the icon: 1230
  // installed or being installed (gold), 1231 available (green), 1232
  // locked (grey); their centres are open.
  PadTo(e, 1230);
  {
    const uint32_t kFrame[3][2] = {{Rgb(220, 180, 60), Rgb(120, 90, 20)},
                                   {Rgb(110, 200, 90), Rgb(40, 90, 30)},
                                   {Rgb(130, 124, 118), Rgb(60, 56, 52)}};
    static const char* const kNames[3] = {"_TECHTREE_FRAME_DONE", "_TECHTREE_FRAME_OPEN", "_TECHTREE_FRAME_LOCKED"};
    for (int k = 0; k < 3; k++) {
      gfxw_Image b = gfxw_MakeImage(54, 54);
      Rect(b, 0, 0, 54, 4, kFrame[k][0]);
      Rect(b, 0, 0, 4, 54, kFrame[k][0]);
      Rect(b, 0, 50, 54, 54, kFrame[k][1]);
      Rect(b, 50, 0, 54, 54, kFrame[k][1]);
      e.push_back(Entry(kNames[k], 1, gfxw_ShapeBank({b}, 1, 0), 54, 54));
    }
  }
  // The room camera's view arrows at 1233, 32 x 32, in pairs of a pale
  // and a strong arrow: frames 0, 1 the bottom arrow (down), 2, 3 the left
  // arrow, 4, 5 the right arrow, 6, 7 the top arrow (up).
  PadTo(e, 1233);
  {
    std::vector<gfxw_Image> v;
    // dir: 0 up, 1 down, 2 left, 3 right.
    auto arrow = [](int dir, uint32_t fill, uint32_t edge) {
      gfxw_Image im = gfxw_MakeImage(32, 32);
      for (int a = 0; a < 32; a++)        // along the arrow, tip at a = 2
        for (int b = 0; b < 32; b++) {    // across it
          const int reach = a < 2 ? -1 : a < 18 ? (a - 2) : a < 30 ? 5 : -1;
          const int d = b < 16 ? 15 - b : b - 16;
          if (reach < 0 || d > reach) continue;
          int x = b, y = a;
          if (dir == 1) y = 31 - a;
          if (dir == 2) x = a, y = b;
          if (dir == 3) x = 31 - a, y = b;
          const bool rim = d == reach || a == 2 || a == 29 || (a == 17 && d > 5);
          im.px[(size_t)y * 32 + x] = rim ? edge : fill;
        }
      return im;
    };
    const uint32_t strong = Rgb(240, 200, 90), pale = Rgb(170, 160, 140), edge = Rgb(40, 30, 20);
    for (int dir : {1, 2, 3, 0}) {
      v.push_back(arrow(dir, pale, edge));
      v.push_back(arrow(dir, strong, edge));
    }
    e.push_back(Entry("_VIEW_ARROWS", 8, gfxw_ShapeBank(v, 1, 0), 32, 32));
  }
  PadTo(e, 1241);
  {
    static const int kSkin[4][3] = {{92, 64, 40}, {60, 70, 96}, {70, 90, 56}, {104, 52, 48}};
    for (int k = 0; k < 4; k++) {
      const int* c = kSkin[k];
      gfxw_Image skin = HudSkin(Rgb(c[0], c[1], c[2]), Rgb(c[0] + 70, c[1] + 60, c[2] + 50),
                                Rgb(c[0] / 3, c[1] / 3, c[2] / 3), Rgb(c[0] / 2, c[1] / 2, c[2] / 2));
      e.push_back(Entry(("_HUD_SKIN_" + std::to_string(k + 1)).c_str(), 1, gfxw_ShapeBank({skin}, 1, 0), 800, 600));
      PadTo(e, 1241 + 4 * k + 3);
      gfxw_Image strip = Panel(512, 52, Rgb(c[0], c[1], c[2]), Rgb(c[0] + 70, c[1] + 60, c[2] + 50), Rgb(c[0] / 3, c[1] / 3, c[2] / 3));
      e.push_back(Entry(("_HUD_BAR_STRIP_" + std::to_string(k + 1)).c_str(), 1, gfxw_ShapeBank({strip}, 1, 0), 512, 52));
    }
  }
  PadTo(e, 1257);
  {
    gfxw_Image b = Panel(20, 20, Rgb(110, 80, 40), Rgb(200, 170, 100), Rgb(40, 30, 20));
    for (int i = 0; i < 6; i++) Rect(b, 12 - i, 4 + i, 13 - i, 16 - i, Rgb(250, 240, 210));
    e.push_back(Entry("_HUD_BAR_TOGGLE", 8, gfxw_ShapeBank({b}, 1, 0), 20, 20));
  }
  // The town map's figure marks and its site and ambush icons.
  PadTo(e, TM_MARKS);
  for (gfxw_Entry& x : tm_Marks()) e.push_back(x);
  PadTo(e, 1270);
  {
    std::vector<gfxw_Image> v;
    for (int f = 0; f < 48; f++) v.push_back(CompassFrame(f));
    e.push_back(Entry("_HUD_COMPASS", 4, gfxw_ShapeBank(v, 1, 0), 44, 44));
  }
  PadTo(e, 1318);
  for (int k = 0; k < 2; k++) {
    std::vector<gfxw_Image> v;
    for (int f = 0; f < 48; f++) v.push_back(ClockFrame(f, k == 0));
    e.push_back(Entry(k == 0 ? "_HUD_CLOCK" : "_HUD_CLOCK_DAY", 5, gfxw_ShapeBank(v, 1, 0), 48, 48));
  }
  {
    gfxw_Image stats = Panel(40, 40, Rgb(120, 90, 50), Rgb(200, 170, 110), Rgb(40, 30, 20));
    for (int i = 0; i < 4; i++) Rect(stats, 8 + 7 * i, 30 - 5 * (i + 1), 13 + 7 * i, 32, Rgb(230, 200, 90));
    e.push_back(Entry("_HUD_STATS", 8, gfxw_ShapeBank({stats}, 1, 0), 40, 40));
    gfxw_Image bag = gfxw_MakeImage(36, 36);
    Disc(bag, 18, 21, 13, Rgb(150, 100, 50));
    Rect(bag, 13, 4, 23, 10, Rgb(120, 80, 40));
    Stroke(bag, 12, 10, 24, 10, 1.2f, Rgb(60, 40, 20));
    e.push_back(Entry("_HUD_INVENTORY", 8, gfxw_ShapeBank({bag}, 1, 0), 36, 36));
    gfxw_Image frame = gfxw_MakeImage(52, 52);
    Rect(frame, 0, 0, 52, 3, Rgb(200, 170, 100));
    Rect(frame, 0, 49, 52, 52, Rgb(200, 170, 100));
    Rect(frame, 0, 0, 3, 52, Rgb(200, 170, 100));
    Rect(frame, 49, 0, 52, 52, Rgb(200, 170, 100));
    e.push_back(Entry("_HUD_GROUNDPLAN", 8, gfxw_ShapeBank({frame}, 1, 0), 52, 52));
  }
  // The inventory window's background at 1324, 205 x 196: a leather
  // pouch face with a title band and the six slot wells in two rows.
  PadTo(e, 1324);
  {
    gfxw_Image b = Panel(205, 196, Rgb(92, 64, 40), Rgb(170, 130, 84), Rgb(36, 24, 14));
    Rect(b, 6, 44, 199, 74, Rgb(120, 86, 52));
    for (int j = 0; j < 6; j++) {
      const int x = 19 + 56 * (j % 3), y = 72 + 54 * (j / 3);
      Rect(b, x, y, x + 50, y + 50, Rgb(54, 38, 24));
      Rect(b, x + 2, y + 2, x + 48, y + 48, Rgb(74, 52, 32));
    }
    e.push_back(Entry("_INVENTAR_FENSTER", 8, gfxw_ShapeBank({b}, 1, 0), 205, 196));
  }
  // The category wheel of the person chooser at 1326..1333, 64 x 64: the
  // families, then the office groups 1, 2, 3, 5, 6, 7 and 4 in bank order,
  // each a round seal of its own colour with as many bars as its number.
  PadTo(e, 1326);
  {
    static const int kGroup[8] = {0, 1, 3, 5, 6, 7, 2, 4};  // what each entry stands for
    static const uint32_t kField[8] = {Rgb(150, 120, 60), Rgb(150, 40, 40),  Rgb(60, 110, 160), Rgb(90, 70, 140),
                                       Rgb(80, 80, 80),   Rgb(60, 130, 70),  Rgb(170, 130, 40), Rgb(120, 60, 110)};
    for (int i = 0; i < 8; i++) {
      gfxw_Image b = gfxw_MakeImage(64, 64);
      Disc(b, 32.0f, 32.0f, 31.0f, Rgb(40, 30, 20));
      Disc(b, 32.0f, 32.0f, 28.0f, kField[i]);
      Disc(b, 32.0f, 32.0f, 20.0f, Rgb(230, 214, 170));
      const int g = kGroup[i];
      if (g == 0) {
        Disc(b, 25.0f, 28.0f, 5.0f, kField[i]);
        Disc(b, 39.0f, 28.0f, 5.0f, kField[i]);
        Rect(b, 20, 35, 44, 42, kField[i]);
      } else {
        for (int k = 0; k < g; k++) Rect(b, 18 + 4 * k, 24, 20 + 4 * k, 40, kField[i]);
      }
      e.push_back(Entry(i == 0 ? "_AMT_WHEEL" : "", 8, gfxw_ShapeBank({b}, 1, 0), 64, 64));
    }
  }
  // The town map's office-group filter buttons.
  PadTo(e, TM_FILTER_BUTTONS);
  for (gfxw_Entry& x : tm_FilterButtons()) e.push_back(x);
  PadTo(e, 1342);
  for (int i = 0; i < 8; i++) {
    gfxw_Image b = Panel(40, 44, Rgb(60 + 20 * i, 40, 160 - 15 * i), Rgb(230, 200, 120), Rgb(40, 30, 20));
    e.push_back(Entry(("_WAPPEN_" + std::to_string(i)).c_str(), 8, gfxw_ShapeBank({b}, 1, 0), 40, 44));
  }
  for (int g = 1; g <= 12; g++) {
    gfxw_Image b = Panel(48, 48, Rgb(120, 90 + 10 * g, 60), Rgb(200, 180, 120), Rgb(40, 30, 20));
    e.push_back(Entry(("_BERUFSGRUPPE_" + std::to_string(g)).c_str(), 8, gfxw_ShapeBank({b}, 1, 0), 48, 48));
  }
  PadTo(e, 1362);
  e.push_back(Entry("_HUD_CREST", 8, gfxw_ShapeBank({Crest(Rgb(120, 120, 130), Rgb(230, 230, 230), 2)}, 1, 0), 104, 110));
  // The event bar's buttons: consecutive entries from "_EVENTBUTTONS" on,
  // one icon each (a message, the plague, a feast ...), 32 by 32; found by
  // name, so they follow the last numbered group.
  for (int i = 0; i < 12; i++) {
    gfxw_Image b = Panel(32, 32, Rgb(120, 90, 50), Rgb(190, 160, 110), Rgb(50, 35, 20));
    uint32_t mark = Rgb(200 - 12 * i, 60 + 15 * i, 40);
    Rect(b, 10, 8, 22, 24, mark);
    Rect(b, 10 + i % 4, 10, 12 + i % 4, 22, Rgb(250, 240, 220));
    e.push_back(Entry(i == 0 ? "_EVENTBUTTONS" : "", 8, gfxw_ShapeBank({b}, 1, 0), 32, 32));
  }
  // The function keys F1 to F11 of the hotkey panel: consecutive entries
  // from "_F_TASTEN" on, a key cap each with as many notches as its number.
  for (int i = 0; i < 11; i++) {
    gfxw_Image b = Panel(64, 40, Rgb(70, 60, 50), Rgb(150, 135, 110), Rgb(30, 25, 20));
    for (int n = 0; n <= i; n++) Rect(b, 8 + 4 * n, 28, 10 + 4 * n, 33, Rgb(240, 220, 160));
    e.push_back(Entry(i == 0 ? "_F_TASTEN" : "", 8, gfxw_ShapeBank({b}, 1, 0), 64, 40));
  }
  // The dice of the tavern's dice table: consecutive entries from "_WUERFEL"
  // on, the faces one to six and then a die's back, 48 by 48.
  for (int face = 1; face <= 7; face++) {
    const bool back = face == 7;
    gfxw_Image b = Panel(48, 48, back ? Rgb(120, 40, 30) : Rgb(235, 225, 200), Rgb(250, 245, 230), Rgb(90, 70, 50));
    static const int kPips[7][7][2] = {
        {},
        {{24, 24}},
        {{14, 14}, {34, 34}},
        {{14, 14}, {24, 24}, {34, 34}},
        {{14, 14}, {34, 14}, {14, 34}, {34, 34}},
        {{14, 14}, {34, 14}, {24, 24}, {14, 34}, {34, 34}},
        {{14, 12}, {34, 12}, {14, 24}, {34, 24}, {14, 36}, {34, 36}},
    };
    if (back) {
      Rect(b, 10, 22, 38, 26, Rgb(200, 170, 90));
      Rect(b, 22, 10, 26, 38, Rgb(200, 170, 90));
    } else {
      for (int p = 0; p < face; p++) Disc(b, float(kPips[face][p][0]), float(kPips[face][p][1]), 4.0f, Rgb(40, 30, 25));
    }
    e.push_back(Entry(face == 1 ? "_WUERFEL" : "", 8, gfxw_ShapeBank({b}, 1, 0), 48, 48));
  }
  // The town crests, found by the town's name in capitals.
  {
    struct { const char* name; uint32_t field, charge; int kind; } crests[] = {
        {"_STADTWAPPEN_AUGSBURG", Rgb(170, 30, 30), Rgb(240, 230, 210), 1},
        {"_STADTWAPPEN_MUENCHEN", Rgb(230, 220, 200), Rgb(30, 30, 30), 0},
        {"_STADTWAPPEN_NUERNBERG", Rgb(40, 60, 150), Rgb(230, 190, 60), 2},
        {"_STADTWAPPEN_BERLIN", Rgb(220, 220, 220), Rgb(150, 30, 30), 0}};
    for (const auto& c : crests)
      e.push_back(Entry(c.name, 1, gfxw_ShapeBank({Crest(c.field, c.charge, c.kind)}, 1, 0), 104, 110));
  }
  // The rolls of the parchment scroll, turning in 12 frames.
  {
    std::vector<gfxw_Image> v;
    for (int f = 0; f < 12; f++) {
      gfxw_Image roll = gfxw_MakeImage(500, 24, Rgb(200, 175, 120));
      Rect(roll, 0, 0, 500, 3, Rgb(120, 90, 50));
      Rect(roll, 0, 21, 500, 24, Rgb(120, 90, 50));
      for (int x = f * 4; x < 500; x += 48) Rect(roll, x, 3, x + 3, 21, Rgb(150, 120, 70));
      v.push_back(roll);
    }
    e.push_back(Entry("_PERGAMENT_LADEN", 4, gfxw_ShapeBank(v, 1, 0), 500, 24));
  }
  // The room icons of the ground plan: 35 consecutive entries from
  // "_RAUMICONS" on, one per room kind the plan can show.
  {
    std::vector<gfxw_Image> icons = Icons(35, 16, 7);
    for (size_t i = 0; i < icons.size(); i++)
      e.push_back(Entry(i == 0 ? "_RAUMICONS" : "", 8, gfxw_ShapeBank({icons[i]}, 1, 0), 16, 16));
  }
  // The info panel's pieces: 16 consecutive entries from
  // "_INFOPANEL_BUTTONS" on (+9 the portrait card's frame, +11 the player
  // bar row's frame, +14 and +15 the icons of the two value rows).
  {
    for (int i = 0; i < 16; i++) {
      gfxw_Image b;
      if (i == 9 || i == 10) b = FrameRing(56, 72, Rgb(190, 160, 100), Rgb(80, 60, 35));
      else if (i == 11) b = FrameRing(92, 76, Rgb(150, 120, 80), Rgb(60, 45, 30));
      else if (i == 14 || i == 15) {
        b = Panel(14, 14, Rgb(70, 55, 40), Rgb(160, 130, 90), Rgb(30, 22, 15));
        if (i == 14) Disc(b, 7.0f, 7.0f, 4.0f, Rgb(220, 90, 60));   // strength
        else Rect(b, 4, 4, 10, 10, Rgb(90, 150, 220));           // skill
      } else {
        b = Panel(20, 20, Rgb(90, 70, 50), Rgb(170, 140, 100), Rgb(40, 30, 20));
        Rect(b, 6, 6, 6 + i % 8 + 1, 14, Rgb(240, 225, 180));
      }
      e.push_back(Entry(i == 0 ? "_INFOPANEL_BUTTONS" : "", 8, gfxw_ShapeBank({b}, 1, 0), b.w, b.h));
    }
  }
  // The portrait cards' symbols: 12 entries from "_SPIELERINFOS" on (+1
  // and +2 faith, +3 blackmail, +4 lover, +5 evidence, +6 spying, +7..+10
  // health from good to bad, +11 the enemy marker), 14 x 14.
  {
    static const uint32_t kMark[12] = {Rgb(0, 0, 0),      Rgb(230, 210, 90),  Rgb(170, 170, 200), Rgb(120, 40, 140),
                                       Rgb(220, 60, 120), Rgb(200, 150, 40),  Rgb(80, 80, 90),    Rgb(60, 190, 60),
                                       Rgb(190, 190, 60), Rgb(220, 130, 40),  Rgb(200, 40, 30),   Rgb(30, 30, 30)};
    for (int i = 0; i < 12; i++) {
      gfxw_Image b = Panel(14, 14, Rgb(60, 48, 36), Rgb(150, 125, 90), Rgb(25, 20, 15));
      if (i == 1 || i == 2) {
        Rect(b, 6, 3, 8, 11, kMark[i]);
        Rect(b, 4, 5, 10, 7, kMark[i]);
      } else if (i == 11) {
        for (int k = 0; k < 8; k++) {
          Rect(b, 3 + k, 3 + k, 5 + k, 5 + k, Rgb(220, 40, 30));
          Rect(b, 9 - k, 3 + k, 11 - k, 5 + k, Rgb(220, 40, 30));
        }
      } else if (i > 0) {
        Disc(b, 7.0f, 7.0f, 4.0f, kMark[i]);
      }
      e.push_back(Entry(i == 0 ? "_SPIELERINFOS" : "", 8, gfxw_ShapeBank({b}, 1, 0), 14, 14));
    }
  }
  // The credit box of the money lists: a parchment strip.
  {
    gfxw_Image b = Panel(280, 100, Rgb(215, 195, 150), Rgb(245, 230, 190), Rgb(140, 110, 70));
    e.push_back(Entry("_PERGA_KREDIT", 1, gfxw_ShapeBank({b}, 1, 0), 280, 100));
  }
  // The trade panel's cart pictures, one per cart prototype (308 small, 309
  // middle, 310 big), 200 x 96: a cart seen from the side with a lighter
  // place for each cargo slot where its goods icon goes (x 81; 48, 113;
  // 17, 82, 147 from the left, 46 wide, from y 8 on), and below it a plain
  // band where the panel puts the escort button and the condition bar.
  {
    static const char* const kNames[3] = {"_KARREN_BILDER", "_KARREN_BILDER_2", "_KARREN_BILDER_3"};
    static const int kSlots[3][3] = {{81, -1, -1}, {48, 113, -1}, {17, 82, 147}};
    for (int k = 0; k < 3; k++) {
      gfxw_Image b = gfxw_MakeImage(200, 96);
      Rect(b, 0, 66, 200, 96, Rgb(176, 150, 112));
      Rect(b, 0, 66, 200, 67, Rgb(120, 96, 64));
      Rect(b, 8, 4, 196, 56, Rgb(120, 84, 48));
      Rect(b, 8, 4, 196, 7, Rgb(170, 130, 80));
      Rect(b, 8, 53, 196, 56, Rgb(60, 40, 22));
      for (int s2 = 0; s2 < 3; s2++)
        if (kSlots[k][s2] >= 0) Rect(b, kSlots[k][s2] - 3, 6, kSlots[k][s2] + 49, 55, Rgb(150, 112, 70));
      for (float wx : {44.0f, 160.0f}) {
        Disc(b, wx, 60.0f, 11.5f, Rgb(50, 34, 20));
        Disc(b, wx, 60.0f, 8.0f, Rgb(140, 100, 60));
        Disc(b, wx, 60.0f, 2.5f, Rgb(50, 34, 20));
      }
      Rect(b, 0, 28, 10, 32, Rgb(90, 62, 36));
      e.push_back(Entry(kNames[k], 1, gfxw_ShapeBank({b}, 1, 0), 200, 96));
    }
  }
  // The escort button's pictures by level: a shield with no, one and two
  // crossed blades, 32 x 32; clickable.
  {
    static const char* const kNames[3] = {"_ESKORTE", "_ESKORTE_1", "_ESKORTE_2"};
    for (int k = 0; k < 3; k++) {
      gfxw_Image b = gfxw_MakeImage(32, 32);
      for (int y = 2; y < 30; y++) {
        const int half = y < 18 ? 13 : 13 - (y - 18);
        Rect(b, 16 - half, y, 16 + half, y + 1, k ? Rgb(60, 90, 150) : Rgb(120, 116, 110));
      }
      for (int n = 0; n < k; n++)
        for (int t = 6; t < 26; t++) {
          const int x = n == 0 ? t : 31 - t;
          Rect(b, x - 1, t - 1, x + 1, t + 1, Rgb(230, 230, 220));
        }
      e.push_back(Entry(kNames[k], 8, gfxw_ShapeBank({b}, 1, 0), 32, 32));
    }
  }
  // The fighters' panels (found by name, so they fill the gap before the
  // town map's frame sets): the weapon frame's four pieces (top, bottom,
  // left, right), the metal row frame and the three training pictures
  // (talent 2, talent 3, healing).
  {
    const int sizes[4][2] = {{600, 77}, {600, 80}, {17, 323}, {17, 323}};
    for (int k = 0; k < 4; k++) {
      gfxw_Image b = Panel(sizes[k][0], sizes[k][1], Rgb(80, 70, 60), Rgb(170, 160, 140), Rgb(30, 25, 20));
      e.push_back(Entry(k == 0 ? "_RAHMEN_WAFFEN" : "", 8, gfxw_ShapeBank({b}, 1, 0), sizes[k][0], sizes[k][1]));
    }
    gfxw_Image row = Panel(270, 92, Rgb(96, 96, 104), Rgb(180, 180, 190), Rgb(40, 40, 48));
    e.push_back(Entry("_METALL_PRODUKTION", 8, gfxw_ShapeBank({row}, 1, 0), 270, 92));
    const uint32_t marks[3] = {Rgb(200, 60, 40), Rgb(60, 120, 200), Rgb(240, 240, 240)};
    for (int k = 0; k < 3; k++) {
      gfxw_Image b = Panel(44, 76, Rgb(110, 80, 50), Rgb(200, 170, 120), Rgb(40, 30, 20));
      Disc(b, 22.0f, 38.0f, 12.0f, marks[k]);
      e.push_back(Entry(k == 0 ? "_TRAINING" : "", 8, gfxw_ShapeBank({b}, 1, 0), 44, 76));
    }
  }
  // The combat's pictures, found by their names, at 1900..1904: the plate
  // behind a fighter's portrait and weapon, the two upper corners of the
  // frame around a chosen fighter (gold hooks, open towards the figure), and
  // the marks of a fighter killed (a black cross) and knocked out (a grey
  // star). 1168 is the person information's bar set.
  PadTo(e, 1900);
  {
    gfxw_Image plate = Panel(100, 52, Rgb(70, 52, 36), Rgb(150, 120, 80), Rgb(30, 20, 12));
    e.push_back(Entry("_KAMPF_PLATTE", 1, gfxw_ShapeBank({plate}, 1, 0), 100, 52));
    for (int right = 0; right < 2; right++) {
      gfxw_Image c = gfxw_MakeImage(24, 24);
      Rect(c, 0, 0, 24, 3, Rgb(230, 190, 80));
      Rect(c, right ? 21 : 0, 0, right ? 24 : 3, 24, Rgb(230, 190, 80));
      e.push_back(Entry(right ? "_KAMPF_ECKE_RECHTS" : "_KAMPF_ECKE_LINKS", 1, gfxw_ShapeBank({c}, 1, 0), 24, 24));
    }
    gfxw_Image dead = gfxw_MakeImage(32, 32);
    for (int i = 2; i < 30; i++) {
      Rect(dead, i - 2, i - 2, i + 2, i + 2, Rgb(20, 10, 10));
      Rect(dead, 30 - i, i - 2, 34 - i, i + 2, Rgb(20, 10, 10));
    }
    e.push_back(Entry("_KAMPF_TOT", 1, gfxw_ShapeBank({dead}, 1, 0), 32, 32));
    gfxw_Image out = gfxw_MakeImage(32, 32);
    Disc(out, 16.0f, 16.0f, 10.0f, Rgb(150, 150, 160));
    Disc(out, 16.0f, 16.0f, 5.0f, Rgb(230, 230, 240));
    e.push_back(Entry("_KAMPF_BEWUSSTLOS", 1, gfxw_ShapeBank({out}, 1, 0), 32, 32));
  }
  if (e.size() > TM_FRAME_SETS) {
    fprintf(stderr, "gfx_bank: %zu entries reach into the town map's frame sets\n", e.size());
    return 1;
  }
  // The town map's frame pieces, four sets from 2016 on.
  PadTo(e, TM_FRAME_SETS);
  for (gfxw_Entry& x : tm_FrameSets()) e.push_back(x);
  // The pictures behind the in-game menu and the credits.
  e.push_back(Entry("_OPTIONEN_PIC", 1, gfxw_ShapeBank({Picture(800, 600, 11)}, 1, 0), 800, 600));
  e.push_back(Entry("_CREDITS_BACKGROUND", 1, gfxw_ShapeBank({Picture(800, 600, 17)}, 1, 0), 800, 600));
  // The bars under a store's slot grid, for two, three and four cells of
  // 68 pixels: a dark shelf with a lighter place per cell.
  for (int cells = 2; cells <= 4; cells++) {
    gfxw_Image b = Panel(68 * cells, 88, Rgb(74, 56, 38), Rgb(150, 120, 84), Rgb(36, 26, 16));
    for (int c = 0; c < cells; c++) Rect(b, 68 * c + 4, 4, 68 * c + 64, 84, Rgb(96, 76, 52));
    e.push_back(Entry(cells == 2 ? "_SLOT_BARS" : "", 1, gfxw_ShapeBank({b}, 1, 0), b.w, b.h));
  }
  // The open book's page buttons: forward (right) and back (left).
  for (int back = 0; back < 2; back++) {
    gfxw_Image b = gfxw_MakeImage(32, 32);
    for (int y = 4; y < 28; y++) {
      const int reach = 24 - 2 * std::abs(y - 16);
      for (int x = 4; x < 4 + reach; x++) b.px[(size_t)y * 32 + (back ? 31 - x : x)] = Rgb(200, 170, 100);
    }
    e.push_back(Entry(back ? "" : "_BUCH_BUTTONS", 1, gfxw_ShapeBank({b}, 1, 0), 32, 32));
  }
  // The production form's header pictures, one per kind of workshop: a
  // plaque with its own colours and mark.
  {
    struct Head {
      const char* name;
      uint32_t field, mark;
      int disc;
    };
    const Head heads[] = {{"_RAHMEN_STANDARD", Rgb(120, 95, 60), Rgb(230, 210, 160), 0},
                          {"_HANDEL_KOPF_HANDWERK", Rgb(60, 90, 50), Rgb(210, 230, 150), 1},
                          {"_HANDEL_KOPF_SCHMIEDE", Rgb(70, 70, 80), Rgb(240, 150, 60), 1},
                          {"_HANDEL_KOPF_MUEHLE", Rgb(130, 60, 40), Rgb(240, 220, 120), 0},
                          {"_HANDEL_KOPF_HAFEN", Rgb(40, 70, 120), Rgb(200, 220, 245), 1}};
    for (const Head& h : heads) {
      gfxw_Image b = Panel(40, 32, h.field, h.mark, Rgb(30, 20, 10));
      if (h.disc) Disc(b, 20.0f, 16.0f, 8.0f, h.mark);
      else Rect(b, 12, 8, 28, 24, h.mark);
      e.push_back(Entry(h.name, 8, gfxw_ShapeBank({b}, 1, 0), 40, 32));
    }
  }
  for (const char* name : {"orvek.gfx", "orvek_german.gfx"})
    if (!gfxw_WriteBank((out + "/" + name).c_str(), e)) {
      fprintf(stderr, "gfx_bank: cannot write %s\n", name);
      return 1;
    }
  FILE* f = fopen((out + "/no_compression.ini").c_str(), "w");
  if (!f) return 1;
  fprintf(f, "// Banks whose tiles keep their exact colours.\n\"_win_border_perga\"\n\"_LOADING_PIC\"\n");
  fclose(f);
  return 0;
}
