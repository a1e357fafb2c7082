#include "map_entries.h"
#include "paint.h"

#include <cmath>
#include <string>

namespace {


gfxw_Entry Entry(const std::string& name, int type, const gfxw_Image& im) {
  gfxw_Entry e;
  e.name = name;
  e.type = type;
  e.data = gfxw_ShapeBank({im}, 1, 0);
  e.width = im.w;
  e.height = im.h;
  return e;
}

// A wooden frame piece with a transparent opening where the plan shows.
gfxw_Image FramePiece(int w, int h, int hole_x0, int hole_y0, int hole_x1, int hole_y1, uint32_t wood, uint32_t trim) {
  gfxw_Image im = gfxw_MakeImage(w, h, wood);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if ((x * 5 + y * 3) % 23 == 0) im.px[(size_t)y * w + x] = Rgb(((wood >> 16) & 255) - 18, ((wood >> 8) & 255) - 14, (wood & 255) - 10);
  Rect(im, hole_x0 - 3, hole_y0 - 3, hole_x1 + 3, hole_y1 + 3, trim);
  Rect(im, hole_x0, hole_y0, hole_x1, hole_y1, 0);
  return im;
}

}  // namespace

// One house-shaped icon per prototype; the colour says the kind of building
// (homes, workshops, the town's own buildings, the trading post).
std::vector<gfxw_Entry> tm_BuildingIcons() {
  std::vector<gfxw_Entry> v;
  for (int p = 0; p < TM_BUILDING_PROTS; p++) {
    gfxw_Image im = gfxw_MakeImage(24, 24);
    const uint32_t wall = p >= 4 && p <= 7 ? Rgb(222, 206, 160) : p == 71 ? Rgb(200, 180, 230)
                          : p >= 8 && p <= 10 ? Rgb(236, 220, 120) : p >= 20 && p <= 22 ? Rgb(200, 204, 220)
                                                                        : Rgb(214, 170, 120);
    const uint32_t roof = p == 71 ? Rgb(90, 60, 150) : p >= 20 && p <= 22 ? Rgb(80, 84, 110) : Rgb(160, 50, 36);
    Rect(im, 2, 10, 22, 23, Rgb(40, 28, 20));
    Rect(im, 3, 11, 21, 22, wall);
    for (int y = 1; y < 11; y++) Rect(im, 12 - y - 1, y, 12 + y + 1, y + 1, Rgb(40, 28, 20));
    for (int y = 2; y < 11; y++) Rect(im, 12 - y + 1, y, 12 + y - 1, y + 1, roof);
    Rect(im, 10, 15, 14, 22, Rgb(90, 60, 36));
    v.push_back(Entry(p == 0 ? "_LANDKARTE_GEBAEUDE" : "", 8, im));
  }
  return v;
}

// The frame of the map window in four pieces (top with the title band,
// bottom with the filter bar, left, right) for the chooser's modes: the
// ambush places, a person of a building, a titled choice and a plain one.
std::vector<gfxw_Entry> tm_FrameSets() {
  static const uint32_t kWood[4][2] = {{0x5A3C28, 0xC89646}, {0x3C4A5A, 0xB4B4C8}, {0x5A4628, 0xDCB450}, {0x503C2D, 0xA08264}};
  std::vector<gfxw_Entry> v;
  for (int k = 0; k < 4; k++) {
    const uint32_t wood = 0xFF000000u | kWood[k][0], trim = 0xFF000000u | kWood[k][1];
    // The plan shows through 78..588 x 80..430 of the form.
    v.push_back(Entry(k == 0 ? "_LANDKARTE_RAHMEN" : "", 1, FramePiece(664, 120, 78, 80, 586, 120 + 3, wood, trim)));
    v.push_back(Entry("", 1, FramePiece(664, 82, 78, -3, 586, 12, wood, trim)));
    v.push_back(Entry("", 1, FramePiece(78, 298, 78, -3, 81, 301, wood, trim)));
    v.push_back(Entry("", 1, FramePiece(85, 298, -3, -3, 7, 301, wood, trim)));
  }
  return v;
}

// Small coats of arms (the figures' marks, 82 below the persons' coats of
// arms), the free building site and the ambush place.
std::vector<gfxw_Entry> tm_Marks() {
  std::vector<gfxw_Entry> v;
  v.push_back(gfxw_Entry{"", 0, 0, 0, 0, 0, {}});
  v.push_back(gfxw_Entry{"", 0, 0, 0, 0, 0, {}});
  for (int i = 0; i < 8; i++) {
    gfxw_Image im = gfxw_MakeImage(14, 16);
    for (int y = 0; y < 16; y++) {
      const int half = y < 10 ? 7 : 7 - (y - 10) * 7 / 6;
      Rect(im, 7 - half, y, 7 + half, y + 1, Rgb(230, 200, 120));
      if (half > 1) Rect(im, 8 - half, y, 6 + half, y + 1, Rgb(60 + 20 * i, 40, 160 - 15 * i));
    }
    v.push_back(Entry(i == 0 ? "_LANDKARTE_WAPPEN" : "", 8, im));
  }
  gfxw_Image site = gfxw_MakeImage(20, 20);
  for (int i = 0; i < 20; i += 4) {
    Rect(site, i, 0, i + 2, 2, Rgb(250, 240, 200));
    Rect(site, i, 18, i + 2, 20, Rgb(250, 240, 200));
    Rect(site, 0, i, 2, i + 2, Rgb(250, 240, 200));
    Rect(site, 18, i, 20, i + 2, Rgb(250, 240, 200));
  }
  Rect(site, 9, 4, 11, 16, Rgb(240, 220, 90));
  Rect(site, 4, 9, 16, 11, Rgb(240, 220, 90));
  v.push_back(Entry("_LANDKARTE_BAUPLATZ", 8, site));
  gfxw_Image ambush = gfxw_MakeImage(20, 20);
  Disc(ambush, 10, 10, 9.5f, Rgb(40, 20, 16));
  Disc(ambush, 10, 10, 8, Rgb(170, 40, 30));
  for (int i = 0; i < 11; i++) {
    Rect(ambush, 5 + i, 5 + i, 6 + i, 6 + i, Rgb(250, 240, 220));
    Rect(ambush, 15 - i, 5 + i, 16 - i, 6 + i, Rgb(250, 240, 220));
  }
  v.push_back(Entry("_LANDKARTE_HINTERHALT", 8, ambush));
  return v;
}

// The filter buttons of the eight office groups, in the order of their
// entries: a round seal each with as many notches as its group number.
std::vector<gfxw_Entry> tm_FilterButtons() {
  std::vector<gfxw_Entry> v;
  static const int kGroup[8] = {0, 1, 3, 5, 6, 2, 4, 7};  // by entry
  for (int i = 0; i < 8; i++) {
    gfxw_Image im = gfxw_MakeImage(44, 44);
    Disc(im, 22, 22, 21, Rgb(60, 40, 24));
    Disc(im, 22, 22, 19, Rgb(170 - 10 * i, 120 + 12 * i, 70 + 18 * i));
    for (int n = 0; n < kGroup[i]; n++) {
      const float a = n / 7.0f * 6.2831853f;
      Disc(im, 22 + 12 * std::sin(a), 22 - 12 * std::cos(a), 2.5f, Rgb(250, 240, 210));
    }
    if (i == 0) Rect(im, 12, 20, 32, 24, Rgb(250, 240, 210));
    v.push_back(Entry(i == 0 ? "_LANDKARTE_FILTER" : "", 8, im));
  }
  return v;
}
