// The upgrade tree dialog's drawing: its form with the title and the tree
// area (a paintbox, so that the lines between the nodes lie under their
// boxes), the node boxes with their frame by state, the upgrade's icon
// (the locked picture while locked) and, while an upgrade is being
// installed, its progress; and whether another dialog drew a node's icon
// dark (a room upgrade waits while its prerequisites' icons are dark).
#include <cstring>

#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm_relations.h"
#include "io.h"
#include "sv_control.h"

namespace {

// Windows of the tree form: 0 the frame, 1 the title, 2 the tree area.
enum { WIN_TITLE = 1, WIN_AREA = 2 };
// Bank entries of the node pieces.
enum {
  FRAME_INSTALLED = 1230, FRAME_AVAILABLE = 1231, FRAME_LOCKED = 1232,
  ICON_LOCKED = 1190, ICON_PROGRESS = 1191, ICON_FIRST = 206, ICON_LAST_PROT = 730,
};
enum { BOX = 54, ICON = 46, BAR_H = 4 };

int s_form;   // the open tree form, 0 none

int area_window() {
  if (!s_form) return -1;
  return d2_GetFormWindow(s_form, WIN_AREA);
}

// 16-bit pixels of a filled rectangle.
uint16_t rgb565(int r, int g, int b) { return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

void kill_node_objects(gm_TechNode* node, int area) {
  for (int32_t& h : node->objects) {
    // Only objects of this tree's area: after the form was closed the
    // handles may name other dialogs' objects.
    if (h >= 0 && h < D2_MAX_OBJECTS && d2_Objects[h].in_use && d2_Objects[h].parent == area) d2_KillObject(h);
    h = -1;
  }
}

}  // namespace

int sv_OpenTechTreeForm(const char* form, const char* title, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  if (s_form) sv_CloseTechTreeForm();   // one tree at a time
  int f = d2_LoadForm(0, 0, form);
  if (f <= 0) {
    err_Messagef("sv_OpenTechTreeForm(): cannot open the form %s", form ? form : "(none)");
    return -1;
  }
  int area = d2_GetFormWindow(f, WIN_AREA);
  if (area < 0 || !d2_Windows[area].paintbox || d2_GetFormWindow(f, WIN_TITLE) < 0) {
    err_Messagef("sv_OpenTechTreeForm(): the form %s has no title window and tree area", form);
    d2_CloseForm(f);
    return -1;
  }
  s_form = f;
  d2_SetForm(f, WIN_TITLE);
  // The title carries a name that may come from a player: inserted as
  // plain text, never read as a format.
  io_Text("%s", title ? title : "");
  d2_SetForm(f, WIN_AREA);
  d2_ClearPaintbox();
  if (w) *w = d2_Windows[area].width;
  if (h) *h = d2_Windows[area].height;
  return f;
}

void sv_CloseTechTreeForm() {
  if (s_form) d2_CloseForm(s_form);
  s_form = 0;
}

int sv_DrawTechTreeLine(int x0, int y0, int x1, int y1, int r, int g, int b) {
  int area = area_window();
  if (area < 0) return 0;
  int keep = d2_CurrentWindow;
  d2_CurrentWindow = area;
  d2_Line(x0, y0, x1, y1, r, g, b);
  d2_CurrentWindow = keep;
  return 1;
}

int sv_SetTechTreeNode(gm_TechNode* node, int state, float progress) {
  int area = area_window();
  if (!node || area < 0) return 0;
  kill_node_objects(node, area);
  const int x = node->x, y = node->y;
  {
    uint16_t px[BOX * BOX];
    const uint16_t fill = state == GM_TECH_LOCKED ? rgb565(48, 40, 34) : rgb565(72, 56, 40);
    for (uint16_t& p : px) p = fill;
    node->objects[0] = d2_AddSurfaceObject(x - 4, y - 4, BOX, BOX, px, area);
  }
  const int frame = state == GM_TECH_AVAILABLE ? FRAME_AVAILABLE : state == GM_TECH_LOCKED ? FRAME_LOCKED
                                                                                            : FRAME_INSTALLED;
  node->objects[1] = d2_AddObject(x - 4, y - 4, frame, area);
  int icon = ICON_FIRST + (node->prot >= 0 && node->prot <= ICON_LAST_PROT ? node->prot : 0);
  if (state == GM_TECH_LOCKED) icon = ICON_LOCKED;
  node->objects[2] = d2_AddObject(x, y, icon, area);
  if (state == GM_TECH_BUILDING) {
    float p = progress < 0 ? 0 : progress > 1 ? 1 : progress;
    node->objects[3] = d2_AddObject(x + ICON - 16, y, ICON_PROGRESS, area);
    uint16_t px[ICON * BAR_H];
    const int done = (int)(p * (float)ICON);
    for (int r = 0; r < BAR_H; r++)
      for (int c = 0; c < ICON; c++) px[r * ICON + c] = c < done ? rgb565(90, 200, 70) : rgb565(30, 24, 20);
    node->objects[4] = d2_AddSurfaceObject(x, y + ICON, ICON, BAR_H, px, area);
  }
  if (node->objects[2] < 0) {
    err_Messagef("sv_SetTechTreeNode(): no icon for the upgrade %i", (int)node->prot);
    return 0;
  }
  return 1;
}

int sv_IsObjectDark(int32_t object) {
  if (object < 0 || object >= D2_MAX_OBJECTS || !d2_Objects[object].in_use) return 0;
  return d2_Objects[object].dark != 0 ? 1 : 0;
}
