// Windows of the 2D interface: a rectangle owning a list of objects, with a
// border, a background, a text buffer, a paintbox and scrolling content.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "d2_internal.h"
#include "err.h"
#include "mem.h"

// Keeps the interface's windows in a fixed table whose index is the handle the functions take.
// d2_OpenWindow claims a free slot, builds its surfaces, object list and text, and gives it a
// window object; d2_DestroyWindow releases what the slot holds. Scrolling has two halves:
// d2_ScrollWindow queues a distance, and repeated calls of d2_StepWindowScroll use it up and shift
// the listed objects by what changed since the last step. Resizing and aligning also go to the
// window's object, which has bounds of its own.
d2_Window d2_Windows[D2_MAX_WINDOWS];
// Set to each newly opened window; destroying that window puts it back to -1, not to an earlier
// window.
int d2_CurrentWindow = -1;
int d2_LayoutOnly;

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
static void FreeSurface(gfx_Surface*& s) {
  if (s) gfx_KillSurface(s);
  s = nullptr;
}

static gfx_Surface* NewSurface(int w, int h, int bpp, uint32_t flags) {
  gfx_Surface t = {};
  t.width = w;
  t.height = h;
  t.bpp = (uint8_t)bpp;
  return gfx_CreateSurface(&t, flags);
}

// Index fields get -1 after the memset because 0 is a usable object, window or entry number. The
// zeroed in_use is what makes the slot free again.
static void ClearRecord(d2_Window& w, int index) {
  memset(&w, 0, sizeof(w));
  w.index = index;
  w.object = -1;
  w.border = -1;
  w.font = -1;
  w.background = -1;
  w.background_shape = -1;
  w.caption = -1;
  w.page_next = w.page_prev = w.page_text = -1;
}

// Returns the lowest free slot, or -1 with the slot still free. Whatever was made before a failing
// step is released here.
int d2_OpenWindow(int x, int y, int width, int height, int flags) {
  int h = -1;
  for (int i = 0; i < D2_MAX_WINDOWS && h < 0; i++)
    if (!d2_Windows[i].in_use) h = i;
  if (h < 0) {
    err_Message("d2_OpenWindow(): Too many windows");
    return -1;
  }
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    err_Messagef("d2_OpenWindow(): bad size %i x %i", width, height);
    return -1;
  }
  d2_Window& w = d2_Windows[h];
  ClearRecord(w, h);
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.flags = flags;
  w.margin_left = w.margin_right = w.margin_top = w.margin_bottom = 4;
  w.scroll_speed = 4;
  if (flags & D2_WIN_SCROLLING) {
    w.content_height = height;
    // Both values start equal, so the first d2_StepWindowScroll sees no difference to apply and
    // leaves the objects where they were placed.
    w.scroll_y = w.drawn_scroll_y = -height;
  }
  w.alpha = (flags & D2_WIN_TRANSLUCENT) ? 0.65f : 1.0f;
  if (flags & D2_WIN_BORDER) w.border = d2_BankWinBorder;
  int ok = 1;
  if (flags & D2_WIN_SURFACES) {
    w.surface = NewSurface(width, height, 0, GFX_DISPLAY_FORMAT);
    ok = w.surface != nullptr;
    if (ok && (flags & D2_WIN_TRANSLUCENT)) ok = (w.shade_surface = NewSurface(width, height, 0, GFX_DISPLAY_FORMAT)) != nullptr;
  }
  if (ok && (flags & D2_WIN_PAINTBOX)) {
    w.paintbox = NewSurface(width, height, 32, 0);
    ok = w.paintbox && gfx_ClearSurface(w.paintbox);
  }
  // After a failed surface this allocation is skipped, and the null list leads into the shared
  // cleanup below.
  w.objects = ok ? (int32_t*)m_alloc_debug(sizeof(int32_t) * D2_MAX_WIN_OBJECTS, "d2:win_obj") : nullptr;
  if (ok && (flags & D2_WIN_TEXT)) {
    w.text = (char*)m_alloc_debug(D2_WINDOW_TEXT, "d2_t:w->txt");
    ok = w.text != nullptr;
  }
  if (!ok || !w.objects) {
    FreeSurface(w.surface);
    FreeSurface(w.shade_surface);
    FreeSurface(w.paintbox);
    if (w.objects) m_free(w.objects);
    if (w.text) m_free(w.text);
    ClearRecord(w, h);
    err_Message("d2_OpenWindow(): could not create the window's surfaces");
    return -1;
  }
  // The window object stands for the window in the z-order.
  w.object = d2_NewWindowObject(h);
  if (w.object < 0) {
    FreeSurface(w.surface);
    FreeSurface(w.shade_surface);
    FreeSurface(w.paintbox);
    m_free(w.objects);
    if (w.text) m_free(w.text);
    ClearRecord(w, h);
    return -1;
  }
  // Set only now that everything exists: the failure returns above leave the slot unclaimed. The
  // handle has to be a live window before objects are added to it.
  w.in_use = 1;
  w.font = d2_BankFont;
  // Title icon and arrows are added before any content and counted, because d2_StepWindowScroll
  // starts its loop at this count and so keeps them still while the content moves.
  if (flags & D2_WIN_TITLE_ICON) {
    if (d2_AddObject(3, 3, d2_BankWinIcons, h) >= 0) w.decorations++;
  }
  if (flags & D2_WIN_SCROLL_ARROWS) {
    if (d2_AddObject(width - 12, 3, d2_BankWinIcons + 1, h) >= 0) w.decorations++;
    if (d2_AddObject(width - 12, height - 10, d2_BankWinIcons + 2, h) >= 0) w.decorations++;
  }
  d2_CurrentWindow = h;
  return h;
}

// x and y are relative to the parent's scrolled content: a parent at 100 scrolled by 5 puts a
// child with x 20 at 115. The parent's list is checked for room first, so that no finished window
// has to be undone.
int d2_OpenChildWindow(int x, int y, int width, int height, int flags, int parent) {
  if (!d2_ValidWindow(parent)) return -1;
  d2_Window& p = d2_Windows[parent];
  if (p.object_count >= D2_MAX_WIN_OBJECTS) {
    err_Message("Too many objects on window!");
    return -1;
  }
  int h = d2_OpenWindow(p.x + x - p.scroll_x, p.y + y - p.scroll_y, width, height, flags);
  if (h < 0) return -1;
  d2_Object& o = d2_Objects[d2_Windows[h].object];
  // Being listed here makes the child go when the parent is destroyed, since d2_DestroyWindow
  // kills every valid object in the list.
  p.objects[p.object_count++] = o.index;
  o.parent = parent;
  if (d2_ValidObject(p.object)) o.form = d2_Objects[p.object].form;
  // The parent's scroll range grows to reach the child's lower edge; it never shrinks here.
  if (y + height > p.content_height) p.content_height = y + height;
  return h;
}

// Releases what the window owns but does not kill its window object; d2_CloseWindow starts from
// that object when it is still valid.
void d2_DestroyWindow(int h) {
  if (!d2_ValidWindow(h)) return;
  d2_Window& w = d2_Windows[h];
  while (w.object_count > 0) {
    int before = w.object_count;
    int o = w.objects[w.object_count - 1];
    if (d2_ValidObject(o)) d2_KillObject(o);
    // Killing an object may already have shortened the list. If the count did not change, the
    // entry is dropped here, or the loop would not end.
    if (w.object_count == before) w.object_count--;   // not listed any more
  }
  m_free(w.objects);
  FreeSurface(w.surface);
  FreeSurface(w.shade_surface);
  FreeSurface(w.paintbox);
  if (w.background_texture) shp_FreeNamedTexture(w.background_texture);
  if (d2_ValidEntry(w.background)) d2_SubRefcount(w.background);
  if (w.text) m_free(w.text);
  ClearRecord(w, h);
  if (d2_CurrentWindow == h) d2_CurrentWindow = -1;
}

int d2_CloseWindow(int h) {
  if (!d2_ValidWindow(h)) return 0;
  int o = d2_Windows[h].object;
  if (d2_ValidObject(o)) d2_KillObject(o);
  else d2_DestroyWindow(h);
  return 1;
}

// Empties the window but keeps it open with its surfaces. Child windows survive unless children is
// set.
int d2_ClearWindow(int h, int children) {
  if (!d2_ValidWindow(h)) return 0;
  d2_Window& w = d2_Windows[h];
  for (int i = w.object_count - 1; i >= 0; i--) {
    // One kill can remove several entries, so the index may now lie past the end of the list.
    if (i >= w.object_count) continue;
    int o = w.objects[i];
    if (!d2_ValidObject(o)) continue;
    if (d2_Objects[o].kind == D2_KIND_WINDOW && !children) continue;
    d2_KillObject(o);
  }
  if (w.text) w.text[0] = 0;
  // The values belong to the codes of the text that is gone.
  w.value_count = 0;
  w.equalised = 0;
  w.scroll_y = w.pending_y = w.drawn_scroll_y = 0;
  w.content_height = 0;
  return 1;
}

// Only queues the distance; d2_StepWindowScroll does the moving. Vertical requests are held to the
// content, horizontal ones are added without a limit.
void d2_ScrollWindow(int dx, int dy, int h) {
  if (!d2_ValidWindow(h)) return;
  d2_Window& w = d2_Windows[h];
  w.pending_x += dx;
  if (dy < 0) {
    if (w.scroll_y + w.pending_y > 0) w.pending_y = dy > -(w.scroll_y + w.pending_y) ? dy : -(w.scroll_y + w.pending_y);
  } else if (dy > 0) {
    // What is left below, counting distance already queued. With content 500, height 200, scroll
    // 250 and 20 pending the room is 30, so a request of 48 adds 30.
    int room = w.content_height - w.height - w.scroll_y - w.pending_y;
    if (w.scroll_y + w.pending_y + w.height < w.content_height) w.pending_y += dy < room ? dy : room;
  }
}

// The signed part of pending to move in one step. At speed 8 a pending 20 is used up as 8, 8 and
// 4; a pending -3 goes at once.
static int Toward(int pending, int speed) {
  if (pending > 0) return pending < speed ? pending : speed;
  if (pending < 0) return -pending < speed ? pending : -speed;
  return 0;
}

void d2_StepWindowScroll(int h) {
  if (!d2_ValidWindow(h)) return;
  d2_Window& w = d2_Windows[h];
  int s = w.scroll_step;
  // Picks the largest of 8, 6, 4 and 2 that divides the scroll step, so a whole step ends without
  // a shorter last move: 48 gives 8, 12 gives 6. An odd step keeps the present speed, and a step
  // of 0 gives 8.
  if (s % 8 == 0) w.scroll_speed = 8;
  else if (s % 6 == 0) w.scroll_speed = 6;
  else if (s % 4 == 0) w.scroll_speed = 4;
  else if (s % 2 == 0) w.scroll_speed = 2;
  int my = Toward(w.pending_y, w.scroll_speed), mx = Toward(w.pending_x, w.scroll_speed);
  if (my) {
    w.scroll_y += my;
    w.pending_y -= my;
    // At either end the rest of the queued distance is dropped, or later steps would keep pushing
    // against the limit.
    if (w.scroll_y < 0) w.scroll_y = 0, w.pending_y = 0;
    if (w.scroll_y > w.content_height) w.scroll_y = w.content_height, w.pending_y = 0;
  }
  if (mx) {
    w.scroll_x += mx;
    w.pending_x -= mx;
  }
  // Objects hold absolute positions, so they are shifted by the change since the drawn values.
  // Those are then brought level, which keeps the same change from being applied twice.
  int dy = w.scroll_y - w.drawn_scroll_y, dx = w.scroll_x - w.drawn_scroll_x;
  if (dy || dx) {
    for (int i = w.decorations; i < w.object_count; i++) {
      int o = w.objects[i];
      if (!d2_ValidObject(o)) continue;
      d2_SetObjectPos(d2_Objects[o].x - dx, d2_Objects[o].y - dy, o);
      if (d2_Objects[o].kind == D2_KIND_RAW) d2_Objects[o].number = 2;
    }
    w.drawn_scroll_y = w.scroll_y;
    w.drawn_scroll_x = w.scroll_x;
  }
  // The page buttons follow the scroll range.
  if (d2_ValidObject(w.page_next)) d2_EnableObject(w.page_next, w.scroll_y + w.pending_y + w.height < w.content_height);
  if (d2_ValidObject(w.page_prev)) d2_EnableObject(w.page_prev, w.scroll_y != 0);
  if (d2_ValidObject(w.page_text) && w.scroll_step > 0) {
    char t[16];
    // Content height in scroll steps, rounded to the nearest whole number: 500 / 48 gives 10, 120
    // / 48 gives 3.
    snprintf(t, sizeof(t), "%i", (int)((double)w.content_height / w.scroll_step + 0.5));
    d2_SetTxt(w.page_text, t);
  }
}

// Rounds a bordered window down to its border's tile grid.
static void BorderGrid(const d2_Window& w, int* width, int* height) {
  int cw = 8, ch = 8, tw = 8, th = 8;
  if (w.border != d2_BankWinBorder && w.border != d2_BankWinBorderPerga) {
    d2_ShapeSize(w.border, 0, &cw, &ch);
    int a;
    d2_ShapeSize(w.border + 4, 0, &tw, &a);
    d2_ShapeSize(w.border + 10, 0, &a, &th);
  }
  // An entry without a usable tile size leaves the window's size alone and avoids dividing by
  // zero.
  if (tw <= 0 || th <= 0) return;
  // The two corners stay and the middle is cut to whole tiles: with 8-pixel corners and tiles, 103
  // becomes 16 + 80 = 96.
  if (*width > 2 * cw) *width = 2 * cw + (*width - 2 * cw) / tw * tw;
  if (*height > 2 * ch) *height = 2 * ch + (*height - 2 * ch) / th * th;
}

// The size asked for is a wish: the height first grows to hold the listed objects, then both sides
// are cut to the border grid and the screen.
void d2_ResizeWindow(int width, int height, int h) {
  if (!d2_ValidWindow(h) || width <= 0 || height <= 0) return;
  d2_Window& w = d2_Windows[h];
  for (int i = 0; i < w.object_count; i++) {
    int o = w.objects[i];
    if (!d2_ValidObject(o)) continue;
    int bottom = d2_Objects[o].y + d2_Objects[o].height;
    // bottom is a screen coordinate, so w.y is taken off again; 8 more pixels are left under the
    // object.
    if (bottom > w.y + height) height = bottom - w.y + 8;
  }
  FreeSurface(w.surface);
  FreeSurface(w.shade_surface);
  if (w.paintbox) {
    gfx_Surface* n = NewSurface(width, height, 32, 0);
    // The old paintbox is replaced only once the new one is cleared and locked; otherwise it
    // stays. The overlapping part is copied at 4 bytes a pixel, and any added area stays zero.
    if (n && gfx_ClearSurface(n) && gfx_LockSurface(n)) {
      if (gfx_LockSurface(w.paintbox)) {
        int cw = width < w.paintbox->width ? width : w.paintbox->width;
        int chh = height < w.paintbox->height ? height : w.paintbox->height;
        for (int r = 0; r < chh; r++)
          memcpy(n->pixels + (size_t)r * n->pitch, w.paintbox->pixels + (size_t)r * w.paintbox->pitch, (size_t)cw * 4);
        gfx_UnlockSurface(w.paintbox);
      }
      gfx_UnlockSurface(n);
      FreeSurface(w.paintbox);
      w.paintbox = n;
    } else if (n) {
      gfx_KillSurface(n);
    }
  }
  if (w.flags & D2_WIN_BORDER) BorderGrid(w, &width, &height);
  if (w.x + width > d2_ScreenWidth) width = d2_ScreenWidth - w.x;
  if (w.y + height > d2_ScreenHeight) height = d2_ScreenHeight - w.y;
  // The cut to the screen can break the grid, so it is applied again. At x 100 on a 640-wide
  // screen, 600 is cut to 540 and then to 536 with 8-pixel tiles.
  if (w.flags & D2_WIN_BORDER) BorderGrid(w, &width, &height);
  // A window placed beyond the right or lower edge would otherwise get a zero or negative size.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  w.width = width;
  w.height = height;
  if (d2_ValidObject(w.object)) {
    d2_Object& o = d2_Objects[w.object];
    o.width = width;
    o.height = height;
    o.clip_right = w.x + width;
    o.clip_bottom = w.y + height;
  }
  for (int i = 0; i < w.object_count; i++)
    if (d2_ValidObject(w.objects[i])) {
      d2_Objects[w.objects[i]].clip_right = w.x + width;
      d2_Objects[w.objects[i]].clip_bottom = w.y + height;
    }
}

// The buttons sit in window h but scroll target, which remembers them so that its own
// d2_StepWindowScroll can enable and disable them. With both coordinates -1 in a 200-wide window,
// next is at 168 and prev at 136.
d2_ButtonPair d2_CreateTitleButtons(int x, int y, int h, int target, int entry) {
  if (!d2_ValidWindow(h) || !d2_ValidWindow(target)) return {-1, -1};
  d2_Window& w = d2_Windows[h];
  if (x == -1 && y == -1) {
    x = w.width - 32;
    y = w.height - 32;
  }
  int next = d2_AddObject(x, y, entry, h);
  int prev = d2_AddObject(x - 32, y, entry + 1, h);
  for (int o : {next, prev})
    if (d2_ValidObject(o)) {
      d2_Objects[o].options = D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
      d2_Objects[o].scroll_target = target;
      d2_Objects[o].button = 1;
    }
  d2_Windows[target].page_next = next;
  d2_Windows[target].page_prev = prev;
  d2_Windows[target].scroll_step = 48;
  w.scroll_y = 0;
  return {d2_ValidObject(next) ? next : -1, d2_ValidObject(prev) ? prev : -1};
}

// Stores the pointer only. d2_DestroyWindow does not free the image, so it stays the caller's and
// must outlive its use here.
void d2_SetWindowImage(int h, shp_Shape* image) {
  if (d2_ValidWindow(h)) d2_Windows[h].background_image = image;
}

// The window owns the loaded texture, so the old one is freed before it is replaced. A null or
// empty name just removes it.
void d2_SetBackgroundTexture(const char* name, int h) {
  if (!d2_ValidWindow(h)) return;
  d2_Window& w = d2_Windows[h];
  if (w.background_texture) shp_FreeNamedTexture(w.background_texture);
  w.background_texture = nullptr;
  if (!name || !name[0]) return;
  w.background_texture = shp_LoadNamedTexture(name, 1);
  if (!w.background_texture) err_Messagef("d2_SetBackgroundTexture(): Could not open %s.BMP name", name);
  w.alpha = 0.5f;
}

// Flag 1 centres across, flag 2 centres down; an axis without its flag keeps its place. The move
// is made through the window object.
void d2_AlignWindow(int h, int flags) {
  if (!d2_ValidWindow(h)) return;
  const d2_Window& w = d2_Windows[h];
  int x = w.x, y = w.y;
  if (flags & 1) x = d2_CentreX - w.width / 2;
  if (flags & 2) y = d2_CentreY - w.height / 2;
  d2_SetObjectPos(x, y, w.object);
}

void d2_AlignWindowScaled(int h, int flags) {
  if (!d2_ValidWindow(h)) return;
  const d2_Window& w = d2_Windows[h];
  float s = d2_Scale > 0 ? d2_Scale : 1.0f;
  float x = (float)w.x, y = (float)w.y;
  if (flags & 1) x = w.x + d2_CentreX - d2_CentreX / s;
  // Scales the window's middle line, then goes back up half its unscaled height: y 100, height 50
  // and scale 2 give 125 * 2 - 25 = 225.
  if (flags & 2) y = (w.y + w.height / 2) * s - w.height / 2;
  // The right and bottom limits hold whatever the flags are.
  if (x > d2_ScreenWidth - w.width) x = (float)(d2_ScreenWidth - w.width);
  if (y > d2_ScreenHeight - w.height) y = (float)(d2_ScreenHeight - w.height);
  d2_SetObjectPos((int)x, (int)y, w.object);
}
