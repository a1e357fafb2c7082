/*
 * Keeps the open movies in a doubly linked list, oldest first, and hands decoding and display to
 * the pmv calls. mov_Open checks the file and window, links a record, opens the video, works out
 * the picture rectangle and gives the id by which later calls find the record. mov_Play blocks
 * until pmv_Run returns; it then closes a movie with MOV_OWNWINDOW, or queues a completion event
 * for one in the caller's window. With MOV_NOTIFY a posted message leads mov_WindowProc to take
 * that event and close the movie.
 */
#include "mov.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "os.h"
#include "pi.h"
#include "pmv.h"
#include "pw.h"

namespace {

enum { MOV_MAX_EVENTS = 8 };

struct mov_Movie {
  mov_Movie* prev;
  mov_Movie* next;
  int32_t id;
  int32_t flags;
  char* fileName;
  void* window;
  pmv_Movie* video;
  // Right and bottom are exclusive: mov_Play passes right - left and bottom - top as the size.
  int left, top, right, bottom;
  int events[MOV_MAX_EVENTS];
  int eventCount;
};

mov_Movie* s_first = nullptr;
mov_Movie* s_last = nullptr;
int32_t s_nextId = 666;
// An empty string means that no last picture is written.
char s_lastFramePath[1024];

mov_Movie* mov_FindById(int id) {
  // A record has id 0 from the moment mov_Open links it until it is numbered, so 0 must not match.
  if (id == 0) return nullptr;
  for (mov_Movie* m = s_first; m; m = m->next)
    if (m->id == id) return m;
  return nullptr;
}

mov_Movie* mov_FindByWindow(void* window) {
  for (mov_Movie* m = s_first; m; m = m->next)
    if (m->window == window) return m;
  return nullptr;
}

// Takes the record out of the list without freeing it; this has to come before mov_Free, or the
// list would point at released memory.
void mov_Unlink(mov_Movie* m) {
  if (m->prev) m->prev->next = m->next; else s_first = m->next;
  if (m->next) m->next->prev = m->prev; else s_last = m->prev;
  m->prev = m->next = nullptr;
}

void mov_ReleaseInterfaces(mov_Movie* m) {
  pmv_Close(m->video);
  m->video = nullptr;
}

void mov_Free(mov_Movie* m) {
  mov_ReleaseInterfaces(m);
  free(m->fileName);
  free(m);
}

// When the array is full the newest code replaces the last slot, so the first seven and the latest
// survive.
void mov_PushEvent(mov_Movie* m, int code) {
  if (m->eventCount < MOV_MAX_EVENTS) m->events[m->eventCount++] = code;
  else m->events[MOV_MAX_EVENTS - 1] = code;
}

void mov_ClientSize(void* window, int vw, int vh, int* cw, int* ch) {
  if (window && pw_HasWindow()) {
    pw_GetClientSize(cw, ch);
  } else {
    *cw = vw;  // no window at all: the picture's own size
    *ch = vh;
  }
}

// The picture rectangle in the client area, as the flags ask.
void mov_Place(mov_Movie* m, int x, int y, int w, int h, int vw, int vh) {
  int cw = 0, ch = 0;
  mov_ClientSize(m->window, vw, vh, &cw, &ch);
  int l, t, r, b;
  if (m->flags & MOV_FILL) {
    l = 0; t = 0; r = cw; b = ch;
    if ((m->flags & MOV_ASPECT) && vw > 0) {
      // A 352x240 video in an 800x600 client area gets height 800 * 240 / 352 = 545, top 27 and
      // bottom 572. The product is 64-bit so that large sizes cannot overflow. If the height
      // exceeds the client area, top goes negative and the picture is cut evenly at both edges.
      int hh = (int)((int64_t)cw * vh / vw);
      t = (ch - hh) / 2;
      b = t + hh;
    }
  } else if (w > 0 && h > 0) {
    // The given h is replaced here, yet it must be positive for this branch to be reached.
    if ((m->flags & MOV_ASPECT) && vw > 0) h = (int)((int64_t)w * vh / vw);
    l = x; t = y; r = x + w; b = y + h;
    if (m->flags & MOV_CENTER) {
      l = (cw - w) / 2; t = (ch - h) / 2; r = l + w; b = t + h;
    }
  } else {
    // Without a usable size the picture keeps its own size, centred; x and y are ignored.
    l = (cw - vw) / 2; t = (ch - vh) / 2; r = l + vw; b = t + vh;
  }
  m->left = l; m->top = t; m->right = r; m->bottom = b;
}

}  // namespace

void mov_Startup() {
  s_nextId = 666;
}

void mov_Shutdown() {
  // Unlinking moves s_first on, so the loop ends with an empty list.
  while (s_first) {
    mov_Movie* m = s_first;
    mov_Unlink(m);
    mov_Free(m);
  }
}

void mov_Close() { mov_Shutdown(); }

int mov_Open(const char* path, void* window, void* instance, int x, int y, int w, int h, int flags) {
  (void)instance;
  if (!path || !path[0]) {
    err_Message("mov_Open(): no file name");
    return 0;
  }
  // Movie paths are written like every path of the data tree: backslashes,
  // any letter case.
  char real[1024];
  // An unresolved path is tried as given, and the fopen below then reports the failure.
  if (!os_ResolvePath(path, real, sizeof real)) snprintf(real, sizeof real, "%s", path);
  FILE* f = fopen(real, "rb");
  if (!f) {
    err_Messagef("mov_Open(): cannot open \"%s\"", path);
    return 0;
  }
  fclose(f);
  if (!window) {
    // The player's own window is the main window (or none when there is
    // none: the movie is then decoded at its pace without a picture).
    window = pw_HasWindow() ? pw_NativeWindow() : nullptr;
    flags |= MOV_OWNWINDOW;
  } else if (!pw_HasWindow() || window != pw_NativeWindow()) {
    err_Messagef("mov_Open(): hwnd ungültig !\nfilename: %s\nHWND:%p", path, window);
    return 0;
  }
  mov_Movie* m = (mov_Movie*)calloc(1, sizeof(mov_Movie));
  char* name = (char*)malloc(strlen(path) + 1);
  if (!m || !name) {
    free(m);
    free(name);
    err_Message("mov_Open(): out of memory");
    return 0;
  }
  strcpy(name, path);
  m->fileName = name;
  m->window = window;
  m->flags = flags;
  // The record joins the list before the video is opened, so the failure path below has to unlink
  // it before freeing it.
  m->prev = s_last;
  if (s_last) s_last->next = m; else s_first = m;
  s_last = m;

  m->video = pmv_Open(real);
  if (!m->video) {
    err_Messagef("mov_Open(): %s", pmv_Error());
    mov_Unlink(m);
    mov_Free(m);
    return 0;
  }
  int vw = 0, vh = 0;
  pmv_Size(m->video, &vw, &vh);
  mov_Place(m, x, y, w, h, vw, vh);
  // Numbered last, so a failed open uses up no id.
  m->id = s_nextId++;
  return m->id;
}

int mov_Play(int id) {
  mov_Movie* m = mov_FindById(id);
  if (!m) return 0;
  if (m->window) {
    pw_Show();
    pw_Raise();
  }
  int hideCursor = (m->flags & MOV_OWNWINDOW) && (m->flags & MOV_FULLSCREEN);
  // The earlier state is restored afterwards, so a cursor that was already hidden stays hidden.
  int cursorWas = pi_CursorShown();
  if (hideCursor) pi_ShowCursor(0);
  int rc = pmv_Run(m->video, m->window != nullptr, m->left, m->top, m->right - m->left, m->bottom - m->top);
  if (hideCursor) pi_ShowCursor(cursorWas);
  // Must run before mov_Close, which releases the video. A failed save is reported but does not
  // change the result.
  if (rc != PMV_FAILED && s_lastFramePath[0] && !pmv_SaveLastFrame(m->video, s_lastFramePath))
    err_Messagef("mov_Play(): %s", pmv_Error());
  if (rc == PMV_FAILED) {
    err_Messagef("mov_Play(): %s (%s)", pmv_Error(), m->fileName);
    if (m->flags & MOV_OWNWINDOW) mov_Close(id);
    return 0;
  }
  if (m->flags & MOV_OWNWINDOW) {
    // The player's window is done with the movie, whether it ended or a key stopped it.
    mov_Close(id);
    return 1;
  }
  // A movie stopped by a key gets no event and stays open until it is closed by id.
  if (rc == PMV_ENDED) {
    mov_PushEvent(m, MOV_EVENT_COMPLETE);
    if (m->flags & MOV_NOTIFY) pw_PostMessage(MOV_MSG_EVENT, 0, m->id);
  }
  return 1;
}

int mov_Close(int id) {
  mov_Movie* m = mov_FindById(id);
  if (!m) return 0;
  mov_Unlink(m);
  mov_Free(m);
  return 1;
}

int mov_GetEvent(int id, intptr_t* p1, intptr_t* p2) {
  if (p1) *p1 = 0;
  if (p2) *p2 = 0;
  mov_Movie* m = mov_FindById(id);
  if (!m) return 0;
  int code = 0;
  for (int i = 0; i < m->eventCount; i++) {
    code = m->events[i];
    if (code == MOV_EVENT_COMPLETE || code == MOV_EVENT_PAUSED) break;
  }
  // Codes behind the one returned are dropped too: with 14 and 1 queued, the call gives 14 and the
  // next call gives 0.
  m->eventCount = 0;
  return code;
}

intptr_t mov_WindowProc(int msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == PW_MSG_DESTROY) {
    // Several movies can share the window, so the search repeats until none is left.
    void* win = pw_NativeWindow();
    while (mov_Movie* m = mov_FindByWindow(win)) mov_Close(m->id);
    return 0;
  }
  if (msg == MOV_MSG_EVENT) {
    // If the event was already taken through mov_GetEvent, the result is 0 and the movie stays
    // open.
    if (mov_GetEvent((int)lparam, nullptr, nullptr) == MOV_EVENT_COMPLETE) mov_Close((int)lparam);
    return 0;
  }
  return pw_DefWindowProc(msg, wparam, lparam);
}

int mov_GetPlacement(int id, int* left, int* top, int* right, int* bottom) {
  mov_Movie* m = mov_FindById(id);
  if (!m) return 0;
  if (left) *left = m->left;
  if (top) *top = m->top;
  if (right) *right = m->right;
  if (bottom) *bottom = m->bottom;
  return 1;
}

int mov_OpenCount() {
  int n = 0;
  for (mov_Movie* m = s_first; m; m = m->next) n++;
  return n;
}

void mov_SetSound(int on) { pmv_SetSound(on); }

void mov_SetLastFramePath(const char* path) {
  snprintf(s_lastFramePath, sizeof s_lastFramePath, "%s", path ? path : "");
}
