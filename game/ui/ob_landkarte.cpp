// The town map's plan, its projection of the town onto the plan, the
// scrolling of the map window, its frame and the small queries the chooser
// asks of offices and buildings.
#include "ob_landkarte.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "amt.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "gm_records.h"
#include "io.h"
#include "lc_stadt.h"
#include "os.h"
#include "shp.h"
#include "sv_hud.h"
#include "sv_session.h"

shp_Shape* ob_LandkarteShape;
int ob_LandkarteW, ob_LandkarteH;

namespace {

// The projection's factors, as 32-bit floats.
constexpr float kCellPixels = 5.33f, kHalfCellPixels = 2.665f, kPush = 51.0f;
constexpr float kPostFactor = 0.48f, kOtherFactor = 0.435f;
enum { kTradingPost = 71, kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205, kEdgeStep = 10 };

// The compass offsets of the eight directions; east twice, as the plans
// were drawn with it.
constexpr int kDirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDirY[8] = {-1, 0, 0, 1, 1, 1, 0, -1};

float Sign(float v) { return v < 0 ? -1.0f : v > 0 ? 1.0f : 0.0f; }

float Axis(float cell, int S, int size, int offset) {
  const float d = (cell - (float)(S / 2)) * kCellPixels;
  const float half = (float)(size / 2);
  return half + (float)offset + d + (half > 0 ? Sign(d) * std::fabs(d) / half * kPush : 0.0f);
}

const StadtRecord* CurrentTown() {
  return gm_CurrentTown >= 0 && gm_CurrentTown < LC_TOWNS && init_StadtRecords[gm_CurrentTown].Name[0]
             ? &init_StadtRecords[gm_CurrentTown]
             : nullptr;
}

// A town's name may become part of a file name only as a plain word.
bool PlainName(const char* name, size_t cap) {
  size_t n = 0;
  for (; n < cap && name[n]; n++) {
    const unsigned char c = (unsigned char)name[n];
    if (!isalnum(c) && c != '_' && c != '-') return false;
  }
  return n > 0 && n < cap;
}

int TownSupermapSize() {
  const int s = d3_Universes[0].SupermapSize;
  return s > 0 ? s : 256;
}

// The drag under way: where the pointer and the scroll were when the right
// button went down, and the confinement it had then.
struct Drag {
  int active = 0, window = -1;
  int px = 0, py = 0, sx = 0, sy = 0;
  int area[4] = {};
} s_drag;

}  // namespace

// ------------------------------------------------------------ the plan

void ob_FreeLandkarteBitmap() {
  if (ob_LandkarteShape) shp_FreeShape(ob_LandkarteShape);
  ob_LandkarteShape = nullptr;
  ob_LandkarteW = ob_LandkarteH = 0;
}

int ob_LoadLandkarteBitmap() {
  ob_FreeLandkarteBitmap();
  // A town without a plan has no map shape; the session goes on without it.
  const StadtRecord* t = CurrentTown();
  if (!t || !PlainName(t->Name, sizeof t->Name)) return 1;
  char path[400], real[512];
  if (snprintf(path, sizeof path, "%sgfx\\bmp\\maps\\%s.bmp", sv_HudDataPath, t->Name) >= (int)sizeof path) return 1;
  if (!os_ResolvePath(path, real, sizeof real)) return 1;
  gfx_Surface* s = gfx_LoadBmpSurface(real);
  if (!s) {
    err_Messagef("ob_LoadLandkarteBitmap(): %s is no picture the town map can show", path);
    return 1;
  }
  ob_LandkarteShape = shp_CreateShapeFromSurface(0, 0, s->width, s->height, s, 256);
  if (ob_LandkarteShape) {
    ob_LandkarteW = s->width;
    ob_LandkarteH = s->height;
  } else {
    err_Messagef("ob_LoadLandkarteBitmap(): the picture of %s could not be made", path);
  }
  gfx_KillSurface(s);
  return 1;
}

// ------------------------------------------------------------ projection

void ob_ProjectLandkarte(float cx, float cy, int S, int W, int H, int ox, int oy, float* x, float* y) {
  *x = Axis(cx, S, W, ox);
  *y = Axis(cy, S, H, oy);
}

void ob_LandkartePosition(float cx, float cy, float* x, float* y) {
  const StadtRecord* t = CurrentTown();
  ob_ProjectLandkarte(cx, cy, TownSupermapSize(), ob_LandkarteW, ob_LandkarteH, t ? t->KartenOffset[0] : 0,
                      t ? t->KartenOffset[1] : 0, x, y);
}

int ob_LandkarteOffMap(int d, int prot, int S, float* x, float* y) {
  if (d < 0 || d > 7) return 0;
  const float f = prot == kTradingPost ? kPostFactor : kOtherFactor;
  *x = (float)S * (float)kDirX[d] * kCellPixels * f + (float)S * kHalfCellPixels;
  *y = (float)S * (float)kDirY[d] * kCellPixels * f + (float)S * kHalfCellPixels;
  return 1;
}

// The trading posts keep the direction of their town in the byte before
// their flag word.
int ob_LandkarteDirection(const GebaeudeInst* g) { return g ? g->v89 : 0; }

// ------------------------------------------------------------ scrolling

void ob_ClampLandkarteScroll(int* x, int* y) {
  const int mx = ob_LandkarteW > OB_LK_VIEW_W ? ob_LandkarteW - OB_LK_VIEW_W : 0;
  const int my = ob_LandkarteH > OB_LK_VIEW_H ? ob_LandkarteH - OB_LK_VIEW_H : 0;
  *x = *x < 0 ? 0 : *x > mx ? mx : *x;
  *y = *y < 0 ? 0 : *y > my ? my : *y;
}

void ob_GetLandkarteScroll(int window, int* x, int* y) {
  const bool ok = window >= 0 && window < D2_MAX_WINDOWS && d2_Windows[window].in_use;
  *x = ok ? d2_Windows[window].scroll_x : 0;
  *y = ok ? d2_Windows[window].scroll_y : 0;
}

int ob_SetLandkarteScroll(int window, int x, int y) {
  if (window < 0 || window >= D2_MAX_WINDOWS || !d2_Windows[window].in_use) return 0;
  ob_ClampLandkarteScroll(&x, &y);
  d2_Window& w = d2_Windows[window];
  if (w.scroll_x == x && w.scroll_y == y) return 0;
  // The window moves its objects by the difference to what it drew last.
  w.scroll_x = x;
  w.scroll_y = y;
  w.pending_x = w.pending_y = 0;
  d2_StepWindowScroll(window);
  return 1;
}

void ob_EndLandkarteDrag() {
  if (!s_drag.active) return;
  s_drag.active = 0;
  di_SetCursorArea(s_drag.area[0], s_drag.area[1], s_drag.area[2], s_drag.area[3]);
  di_SetCursorPos(s_drag.px, s_drag.py);
}

int ob_DragLandkarte(int window) {
  if (!di_Buttons[DI_RHELD]) {
    ob_EndLandkarteDrag();
    return 0;
  }
  int sx, sy;
  ob_GetLandkarteScroll(window, &sx, &sy);
  if (!s_drag.active || s_drag.window != window) {
    s_drag = Drag{1, window, di_CursorX, di_CursorY, sx, sy,
                  {di_CursorMinX, di_CursorMinY, di_CursorMaxX, di_CursorMaxY}};
    // The pointer may go only as far as the plan can follow it.
    const int left = s_drag.px - sx, top = s_drag.py - sy;
    const int right = (ob_LandkarteW > OB_LK_VIEW_W ? ob_LandkarteW - OB_LK_VIEW_W : 0) + left;
    const int bottom = (ob_LandkarteH > OB_LK_VIEW_H ? ob_LandkarteH - OB_LK_VIEW_H : 0) + top;
    di_SetCursorArea(left, top, right, bottom);
    return 0;
  }
  return ob_SetLandkarteScroll(window, s_drag.sx + (di_CursorX - s_drag.px), s_drag.sy + (di_CursorY - s_drag.py));
}

int ob_ScrollLandkarte(int window) {
  int sx, sy;
  ob_GetLandkarteScroll(window, &sx, &sy);
  int dx = 0, dy = 0;
  if (di_CursorX <= di_CursorMinX) dx = -kEdgeStep;
  else if (di_CursorX >= di_CursorMaxX) dx = kEdgeStep;
  if (di_CursorY <= di_CursorMinY) dy = -kEdgeStep;
  else if (di_CursorY >= di_CursorMaxY) dy = kEdgeStep;
  if (di_KeyHeld[kKeyUp]) dy = -kEdgeStep;
  else if (di_KeyHeld[kKeyDown]) dy = kEdgeStep;
  else if (di_KeyHeld[kKeyLeft]) dx = -kEdgeStep;
  else if (di_KeyHeld[kKeyRight]) dx = kEdgeStep;
  if (!dx && !dy) return 0;
  return ob_SetLandkarteScroll(window, sx + dx, sy + dy);
}

// ------------------------------------------------------------ frame, offices, labels

void ob_LandkarteRahmen(int window, int first, int* out) {
  static const int kAt[4][2] = {{0, 0}, {0, 418}, {0, 120}, {579, 120}};
  for (int i = 0; i < 4; i++) {
    const int o = d2_AddWindowObject(kAt[i][0], kAt[i][1], first + i, window, 0);
    if (o >= 0) d2_ObjectToFront(o);
    if (out) out[i] = o;
  }
}

int ob_ListAmtsinhaber(int n, int group, PlayerRecord** out) {
  if (n <= 0 || !out) return 0;
  OfficeSlot seats[OB_LK_SEATS];
  int found = amt_ListSlotsByGroup(group, OB_LK_SEATS, seats);
  if (found > OB_LK_SEATS) found = OB_LK_SEATS;
  int count = 0;
  for (int i = 0; i < found && count < n; i++) {
    PlayerRecord* p = seats[i].holder >= 0 ? gm_GetPlayerById(seats[i].holder) : nullptr;
    if (p) out[count++] = p;
  }
  return count;
}

void ob_LandkarteLabel(const GebaeudeInst* g, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!g) return;
  if (g->Occupant != GM_NO_SLOT && gm_GetPlayerBySlot(g->Occupant))
    io_TextToBufferN(out, size, io_Literal("%1G~ %2N3"), (const void*)g, (int)g->Occupant);
  else io_TextToBufferN(out, size, io_Literal("%1G"), (const void*)g);
}


