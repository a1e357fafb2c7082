// Forms: groups of windows with their objects loaded together from a
// ".form" layout file and shown, enabled, aligned and closed as one. The
// book's surface forms, drawn into textures, belong to each display
// (d2_form_d8.cpp, d2_form_dx6.cpp).
#include <cstdio>
#include <cstring>

#include "d2_internal.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Builds a group of windows from a layout file and then acts on the group through its slot in
// d2_Forms. d2_LoadForm reads the records into memory, checks them against the free slots and
// opens the windows in file order, so that a parent exists before its children; setup, objects and
// caption follow for the window just opened. The form number is stamped on the objects, which
// d2_ShowForm relies on, while closing, enabling and aligning go through the form's list of
// windows.
int d2_CurrentForm;
int (*d2_TextLabelLookup)(const char* label, const char** text);

// Put directly in front of the name, so it has to end in its own separator.
static char s_FormsFolder[64] = "forms\\";

void d2_SetFormsFolder(const char* folder) {
  snprintf(s_FormsFolder, sizeof(s_FormsFolder), "%s", folder ? folder : "");
}


// Yields a number from 0 up together with a text, or -1 with a null text, so callers can test the
// number alone.
static int LookupLabel(const char* label, const char** text) {
  *text = nullptr;
  if (!label[0] || !d2_TextLabelLookup) return -1;
  int id = d2_TextLabelLookup(label, text);
  if (id < 0) *text = nullptr;
  return *text ? id : -1;
}

// A name in the file may fill its field to the last byte; this cuts it so that it can be read as a
// string.
static void Terminate(char* s, size_t n) { s[n - 1] = 0; }

// Reads the whole file; the records are checked before anything is made.
struct FormFile {
  int version;
  int count;
  size_t record_size;
  // Allocated by ReadFormFile and freed by d2_LoadForm, on its failure paths too.
  uint8_t* records;
};

// On success the caller owns ff->records; on failure no file stays open and nothing is left to
// free.
static int ReadFormFile(const char* name, FormFile* ff) {
  char path[VFS_PATH_SIZE];
  snprintf(path, sizeof(path), "%s%s.form", s_FormsFolder, name);
  t_vfs_file* f = vfs_root ? vfs_Tfopen(path, "RB", vfs_root) : nullptr;
  if (!f) {
    err_Messagef("Konnte die Form\n %s\nnicht laden...", name);
    return 0;
  }
  uint8_t head[4];
  int32_t count = 0;
  int ok = vfs_fread(head, 1, 4, f) == 4;
  // A fourth byte of '2' marks version 2, whose count comes in the next four bytes; otherwise
  // these four are the count. The two cannot be confused: in a little-endian count that byte would
  // mean over 800 million windows.
  ff->version = ok && head[3] == '2' ? 2 : 0;
  if (ok && ff->version == 2) ok = vfs_fread(&count, 1, 4, f) == 4;
  else memcpy(&count, head, 4);
  if (!ok) {
    vfs_fclose(f);
    err_Messagef("d2_LoadForm(): %s is cut short", path);
    return 0;
  }
  if (count < 0 || count > D2_MAX_WINDOWS) {
    vfs_fclose(f);
    err_Messagef("d2_LoadForm(): %s holds %i window records (at most 96)", path, (int)count);
    return 0;
  }
  ff->count = count;
  ff->record_size = ff->version == 2 ? sizeof(d2_FormRecord2) : sizeof(d2_FormRecord0);
  size_t bytes = ff->record_size * (size_t)count;
  // An empty form asks for one byte, so that null still means a failed allocation.
  ff->records = (uint8_t*)m_alloc_debug(bytes ? bytes : 1, "d2:formfile");
  if (!ff->records) {
    vfs_fclose(f);
    return 0;
  }
  if (bytes && vfs_fread(ff->records, 1, (int)bytes, f) != (int)bytes) {
    vfs_fclose(f);
    m_free(ff->records);
    err_Messagef("d2_LoadForm(): the window records of %s are cut short", path);
    return 0;
  }
  vfs_fclose(f);
  return 1;
}

static d2_FormRecordCommon* Common(const FormFile& ff, int i) {
  return (d2_FormRecordCommon*)(ff.records + ff.record_size * (size_t)i);
}

// Parents count from 1: 0 is none, and p names record p - 1.
static int ParentOf(const FormFile& ff, int i) {
  if (ff.version == 2) return ((d2_FormRecord2*)Common(ff, i))->parent;
  return ((d2_FormRecord0*)Common(ff, i))->parent;
}

static int FreeObjects() {
  int n = 0;
  for (int i = 0; i < D2_MAX_OBJECTS - 1; i++) n += !d2_Objects[i].in_use;
  return n;
}

// Refuses a bad form before a window is opened and ends the name fields in place, so the later
// steps can use counts, parents and strings without tests of their own.
static int CheckRecords(const char* name, FormFile& ff) {
  int windows = 0, objects = 0, inputs = 0;
  for (int i = 0; i < ff.count; i++) {
    d2_FormRecordCommon* c = Common(ff, i);
    if (c->obj_count < 0 || c->obj_count > 48) {
      err_Messagef("d2_LoadForm(): window %i of %s has %i objects (at most 48)", i, name, c->obj_count);
      return 0;
    }
    int p = ParentOf(ff, i);
    // For record 3 the values 0 to 3 pass, 3 being record 2; record 0 can have no parent.
    if (p < 0 || p > i) {
      err_Messagef("d2_LoadForm(): window %i of %s names parent %i, which is no earlier window", i, name, p);
      return 0;
    }
    if (c->width <= 0 || c->height <= 0) {
      err_Messagef("d2_LoadForm(): window %i of %s is %i x %i", i, name, c->width, c->height);
      return 0;
    }
    for (auto& n : c->obj_name) Terminate(n, sizeof(n));
    Terminate(c->caption, sizeof(c->caption));
    if (ff.version == 2) {
      d2_FormRecord2* r = (d2_FormRecord2*)c;
      Terminate(r->font, sizeof(r->font));
      Terminate(r->background, sizeof(r->background));
      Terminate(r->texture, sizeof(r->texture));
      Terminate(r->border, sizeof(r->border));
    }
    windows++;
    // A window with 5 objects is counted as needing 9 free slots.
    objects += 1 + 3 + c->obj_count;
    for (int j = 0; j < c->obj_count; j++) inputs += c->obj_kind[j] == D2_KIND_INPUT;
  }
  int free_windows = 0;
  for (auto& w : d2_Windows) free_windows += !w.in_use;
  int free_inputs = 0;
  for (int i = 1; i < D2_MAX_INPUTS; i++) free_inputs += !d2_Inputs[i].in_use;
  if (windows > free_windows || objects > FreeObjects() || inputs > free_inputs) {
    err_Messagef("d2_LoadForm(): no room for the %i windows of %s", windows, name);
    return 0;
  }
  return 1;
}

static int FontOr(int e) { return d2_ValidEntry(e) && d2_FileObjs[e].type == D2_TYPE_FONT ? e : d2_BankFont; }

// Makes the objects of record i in window w. A kind not handled here, or a text whose label has no
// text, is passed over without failing the form.
static void MakeObjects(int form, const FormFile& ff, int i, int w) {
  d2_FormRecordCommon* c = Common(ff, i);
  for (int j = 0; j < c->obj_count; j++) {
    int kind = c->obj_kind[j], x = c->obj_x[j], y = c->obj_y[j], o = -1;
    const uint8_t* st = c->obj_style[j];
    const char* name = c->obj_name[j];
    if (kind < 64) {
      o = d2_AddObject(x, y, d2_FindBank(name), w);
      // Style 18 sets member and 8 sets button, each clearing the other; other styles keep what
      // d2_AddObject gave.
      if (o >= 0 && st[0] == 18) d2_Objects[o].member = 1, d2_Objects[o].button = 0;
      if (o >= 0 && st[0] == 8) d2_Objects[o].member = 0, d2_Objects[o].button = 1;
    } else if (kind == D2_KIND_TEXT && name[0]) {
      const char* text;
      int id = LookupLabel(name, &text);
      if (id >= 0) {
        o = ShowTxt(x, y, text, w);
        if (o >= 0) d2_Objects[o].bank_entry = id;
      }
    } else if (kind == D2_KIND_INPUT) {
      o = d2_OpenInputIconOnWindow(x, y, st[1], st[2], st[0], w);
    } else if (kind == D2_KIND_SLIDER) {
      // Version 0 records carry no slider length.
      int len = ff.version == 2 ? ((d2_FormRecord2*)c)->slider_length[j] : 100;
      o = d2_OpenSlider(x, y, len, 0, 100, d2_FindBank(name), st[0], w);
    }
    if (o >= 0) d2_Objects[o].form = form;
  }
}

// Version 2 names its font and banks, version 0 gives entry numbers; an unusable font becomes
// d2_BankFont in both.
static void SetupWindow(const FormFile& ff, int i, int w) {
  d2_Window& win = d2_Windows[w];
  d2_FormRecordCommon* c = Common(ff, i);
  int16_t* margins;
  if (ff.version == 2) {
    d2_FormRecord2* r = (d2_FormRecord2*)c;
    if (r->texture[0]) d2_SetBackgroundTexture(r->texture, w);
    win.alpha = r->alpha;
    // A translucent window whose record has alpha 0 gets 0.65.
    if ((c->flags & D2_WIN_TRANSLUCENT) && r->alpha == 0) win.alpha = 0.65f;
    win.font = r->font[0] ? FontOr(d2_FindBank(r->font)) : d2_BankFont;
    int bg = r->background[0] ? d2_FindBank(r->background) : -1;
    if (bg >= 0) {
      win.background = bg;
      d2_AddRefcount(bg);
    }
    if (c->flags & D2_WIN_BORDER) {
      int b = r->border[0] ? d2_FindBank(r->border) : -1;
      win.border = b >= 0 ? b : d2_BankWinBorder;
    }
    margins = r->margins;
  } else {
    d2_FormRecord0* r = (d2_FormRecord0*)c;
    win.font = r->font ? FontOr(r->font) : d2_BankFont;
    // The window drops a reference on its background when it closes, so
    // it holds one here too.
    if (r->background > 0 && d2_ValidEntry(r->background)) {
      win.background = r->background;
      d2_AddRefcount(r->background);
    }
    margins = r->margins;
  }
  win.margin_left = margins[0];
  win.margin_right = margins[1];
  win.margin_top = margins[2];
  win.margin_bottom = margins[3];
}

static void Caption(const FormFile& ff, int i, int w) {
  d2_Window& win = d2_Windows[w];
  const char* text;
  int id = LookupLabel(Common(ff, i)->caption, &text);
  win.caption = id;
  if (id >= 0 && win.text) snprintf(win.text, D2_WINDOW_TEXT, "%s", text);
}

// Returns the form number, or -1 with no window left open. Numbers start at 1, since 0 stands for
// no form in d2_CurrentForm.
int d2_LoadForm(int x, int y, const char* name) {
  if (!name) return -1;
  FormFile ff = {};
  if (!ReadFormFile(name, &ff)) return -1;
  int form = -1;
  for (int i = 1; i < D2_MAX_FORMS && form < 0; i++)
    if (!d2_Forms[i].in_use && !d2_Forms[i].window_count) form = i;
  if (form < 0) {
    m_free(ff.records);
    err_Messagef("d2_LoadForm(): Too many forms open for %s", name);
    return -1;
  }
  if (!CheckRecords(name, ff)) {
    m_free(ff.records);
    return -1;
  }
  d2_Form& f = d2_Forms[form];
  memset(&f, 0, sizeof(f));
  f.handle = form;
  for (int i = 0; i < ff.count; i++) {
    d2_FormRecordCommon* c = Common(ff, i);
    int p = ParentOf(ff, i), w;
    if (p == 0) {
      w = d2_OpenWindow(c->x, c->y, c->width, c->height, c->flags);
    } else {
      const d2_Window& pw = d2_Windows[f.windows[p - 1]];
      // Record positions share one origin, while a child window is opened relative to its parent:
      // a child at 130 in a parent at 100 is opened at 30.
      w = d2_OpenChildWindow(c->x - pw.x, c->y - pw.y, c->width, c->height, c->flags, f.windows[p - 1]);
    }
    if (w < 0) {
      // Nothing of a form that cannot be made whole stays behind.
      for (int k = f.window_count - 1; k >= 0; k--) d2_CloseWindow(f.windows[k]);
      memset(&f, 0, sizeof(f));
      m_free(ff.records);
      err_Messagef("d2_LoadForm(): window %i of %s could not be opened", i, name);
      return -1;
    }
    f.windows[f.window_count] = w;
    SetupWindow(ff, i, w);
    d2_Objects[d2_Windows[w].object].form = form;
    for (int k = 0; k < d2_Windows[w].decorations; k++) d2_Objects[d2_Windows[w].objects[k]].form = form;
    f.window_count++;
    MakeObjects(form, ff, i, w);
    Caption(ff, i, w);
  }
  m_free(ff.records);
  f.in_use = 1;
  f.enabled = 1;
  f.shown = 1;
  snprintf(f.name, sizeof(f.name), "%s", name);
  d2_CurrentForm = form;
  if (f.window_count) {
    const d2_Window& w0 = d2_Windows[f.windows[0]];
    // A position of 0, 0 keeps the one from the file; otherwise the first window is moved. The
    // right edge is checked after the move: a window 200 wide at 500 on a 640-pixel screen is
    // pulled back to 440.
    if (x || y) d2_SetObjectPos(x, y, w0.object);
    if (w0.x + w0.width > d2_ScreenWidth) d2_SetObjectPos(d2_ScreenWidth - w0.width, w0.y, w0.object);
  }
  return form;
}

void d2_CloseForm(int form) {
  if (!d2_ValidForm(form)) return;
  d2_Form& f = d2_Forms[form];
  // Last to first, so that children close before their parents.
  for (int i = f.window_count - 1; i >= 0; i--) d2_CloseWindow(f.windows[i]);
  for (int p = 0; p < 2; p++) {
    if (f.page[p]) gfx_KillSurface(f.page[p]);
    if (f.page_background[p]) gfx_KillSurface(f.page_background[p]);
  }
  // Zeroes in_use and window_count, both of which d2_LoadForm needs to be 0 to give the slot out
  // again.
  memset(&f, 0, sizeof(f));
  if (d2_CurrentForm == form) d2_CurrentForm = 0;
}

// Form 0 means the current form, and another number becomes the current one. Its window n then
// becomes d2_CurrentWindow.
int d2_SetForm(int form, int n) {
  if (form) d2_CurrentForm = form;
  form = d2_CurrentForm;
  if (!d2_ValidForm(form) || n < 0 || n >= d2_Forms[form].window_count) {
    err_Message("d2_SetForm(): invalid win number");
    return 0;
  }
  d2_CurrentWindow = d2_Forms[form].windows[n];
  return 1;
}

int d2_GetFormWindow(int form, int n) {
  if (!d2_ValidForm(form) || n < 0 || n >= d2_Forms[form].window_count) return -1;
  return d2_Forms[form].windows[n];
}

// With form -1, n is a window number itself; otherwise it is a position in the form's list.
int d2_GetWindowObject(int form, int n, int i) {
  int w = form == -1 ? n : d2_GetFormWindow(form, n);
  if (!d2_ValidWindow(w) || i < 0 || i >= d2_Windows[w].object_count) return -1;
  return d2_Windows[w].objects[i];
}

// Goes by the form number on the objects, so an object added to a window later without that number
// keeps its state.
void d2_ShowForm(int form, int show) {
  if (!d2_ValidForm(form)) return;
  for (auto& o : d2_Objects)
    if (o.in_use && o.form == form) o.hidden = !show;
  d2_Forms[form].shown = show != 0;
}

// Goes through the windows' object lists, so objects that have joined them since loading are
// reached as well.
void d2_EnableForm(int form, int enable) {
  if (!d2_ValidForm(form)) return;
  const d2_Form& f = d2_Forms[form];
  for (int i = 0; i < f.window_count; i++) {
    const d2_Window& w = d2_Windows[f.windows[i]];
    for (int k = 0; k < w.object_count; k++) d2_EnableObject(w.objects[k], enable);
  }
  d2_Forms[form].enabled = enable != 0;
}

// Child windows are placed relative to their parent, so aligning one by itself would pull it out
// of its place.
static int TopLevel(int w) { return d2_ValidWindow(w) && d2_Objects[d2_Windows[w].object].parent < 0; }

void d2_CenterForm(int form) {
  if (!d2_ValidForm(form)) return;
  const d2_Form& f = d2_Forms[form];
  for (int i = 0; i < f.window_count; i++)
    if (TopLevel(f.windows[i])) d2_AlignWindow(f.windows[i], 3);
}

void d2_AlignForm(int form, int flags) {
  if (!d2_ValidForm(form)) return;
  const d2_Form& f = d2_Forms[form];
  for (int i = 0; i < f.window_count; i++)
    if (TopLevel(f.windows[i])) d2_AlignWindow(f.windows[i], flags);
}

void d2_AlignFormScaled(int form, int flags) {
  if (d2_ValidForm(form) && d2_Forms[form].window_count) d2_AlignWindowScaled(d2_Forms[form].windows[0], flags);
}

// Runs in load order, so the window loaded last ends up in front of the others.
void d2_FormToFront(int form) {
  if (!d2_ValidForm(form)) return;
  const d2_Form& f = d2_Forms[form];
  for (int i = 0; i < f.window_count; i++) d2_WindowToFront(f.windows[i]);
}
