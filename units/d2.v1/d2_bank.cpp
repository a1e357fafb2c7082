// The graphics bank index, the bank cache and the opening and closing of
// the 2D engine.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "d2.h"
#include "err.h"
#include "gfx.h"
#include "mem.h"
#include "os.h"
#include "shp.h"
#include "tb.h"

// Caches the entries of one graphics bank file: the index is read once, and an entry's block is
// read from disk when it is first asked for. A lookup goes from the requested entry to its
// resolution variant, then to the parent that holds a sub-entry's data, and then to d2_Show, which
// unloads older entries to make room. Index records, s_Data and d2_BytesLoaded describe the same
// loaded state and have to change together. d2_OpenBankIndex must succeed before anything can be
// found or loaded, and d2_CloseBankIndex must run before another bank can be opened.
d2_FileObj* d2_FileObjs;
int d2_FileObjCount;
int d2_BytesLoaded;
int d2_Budget = D2_BANK_BUDGET;
int d2_CurrentShape;
int d2_ResIndex;
float d2_Scale = 1.0f;
int d2_ScreenWidth, d2_ScreenHeight;
gfx_Surface* d2_ScreenSurface;
gfx_Surface* d2_WhiteSurface;
int d2_BankWinIcons = -1, d2_BankSliderInput = -1, d2_BankFont = -1, d2_BankButtonPulldown = -1,
    d2_BankWinBorder = -1, d2_BankWinBorderPerga = -1, d2_BankMisc = -1, d2_BankMouseCursor = -1,
    d2_BankExtraSymbols = -1, d2_BankHeadlineGoldBig = -1;

enum { PATH_MAX_LEN = 512, NAME_LEN = 48 };
static char s_BankPath[PATH_MAX_LEN];
static char (*s_NoComp)[NAME_LEN];
static int s_NoCompCount;
// Loaded data by entry index, null while unloaded. Types below 16 hold a shp_ShapeBank and the
// others a plain m_alloc_debug buffer, so whoever frees a slot must check the type first.
static void* s_Data[D2_MAX_BANK_ENTRIES];

static int ValidEntry(int e) { return d2_FileObjs && e >= 0 && e < d2_FileObjCount; }

// A sub-entry has no block of its own, which its zero offset marks; its picture is one shape
// inside the parent's bank.
static int IsSubEntry(const d2_FileObj& o) {
  return (o.type == D2_TYPE_ICONS || o.type == D2_TYPE_CLICK_ICONS) && o.offset == 0;
}

// The first pass only counts the quoted names so that the table can be allocated at its exact
// size, and the second copies them. One name is taken per line, cut to 47 characters; a missing
// file leaves the list empty.
static void ReadNoCompression(const char* game_path) {
  char path[PATH_MAX_LEN];
  snprintf(path, sizeof(path), "%sgfx\\no_compression.ini", game_path);
  for (int pass = 0; pass < 2; pass++) {
    FILE* f = os_fopen(path, "rb");
    if (!f) return;
    char line[512];
    int n = 0;
    while (fgets(line, sizeof(line), f)) {
      char* a = strchr(line, '"');
      if (!a) continue;
      // A line without its closing quote contributes nothing.
      char* b = strchr(a + 1, '"');
      if (!b) continue;
      if (pass == 1 && n < s_NoCompCount) {
        size_t len = (size_t)(b - a - 1);
        if (len > NAME_LEN - 1) len = NAME_LEN - 1;
        memcpy(s_NoComp[n], a + 1, len);
        s_NoComp[n][len] = 0;
      }
      n++;
    }
    fclose(f);
    if (pass == 0) {
      if (!n) return;
      s_NoComp = (char(*)[NAME_LEN])m_alloc_debug((size_t)n * NAME_LEN, "d2:compinfo");
      if (!s_NoComp) return;
      s_NoCompCount = n;
    }
  }
}

static int OnNoCompressionList(const char* name) {
  for (int i = 0; i < s_NoCompCount; i++)
    if (!strcasecmp(s_NoComp[i], name)) return 1;
  return 0;
}

int d2_OpenBankIndex(const char* game_path, const char* gfx_bank) {
  if (d2_FileObjs) {
    err_Message("d2_Open(): a graphics bank is already open");
    return 0;
  }
  snprintf(s_BankPath, sizeof(s_BankPath), "%sgfx\\%s", game_path ? game_path : "", gfx_bank ? gfx_bank : "");
  FILE* f = os_fopen(s_BankPath, "rb");
  if (!f) {
    err_Messagef("Could not open graphicfile:%s", s_BankPath);
    return 0;
  }
  int32_t n = 0;
  if (fread(&n, 4, 1, f) != 1 || n < 0) {
    fclose(f);
    err_Messagef("d2_Open(): graphics bank %s has no index", s_BankPath);
    return 0;
  }
  if (n > D2_MAX_BANK_ENTRIES) {
    fclose(f);
    err_Message("d2_Open:Too many Objects in GFX-File...");
    return 0;
  }
  d2_FileObjs = (d2_FileObj*)m_alloc_debug(sizeof(d2_FileObj) * D2_MAX_BANK_ENTRIES, "d2:fileobj");
  if (!d2_FileObjs) {
    fclose(f);
    return 0;
  }
  if (n && fread(d2_FileObjs, sizeof(d2_FileObj), (size_t)n, f) != (size_t)n) {
    fclose(f);
    m_free(d2_FileObjs);
    d2_FileObjs = nullptr;
    err_Messagef("d2_Open(): the index of %s is cut short", s_BankPath);
    return 0;
  }
  fclose(f);
  // The run-time fields come from the file with whatever was stored there, so they are reset. The
  // forced terminator keeps later string compares inside the name.
  for (int i = 0; i < n; i++) {
    d2_FileObj& o = d2_FileObjs[i];
    o.name[NAME_LEN - 1] = 0;
    o.data = 0;
    o.refcount = 0;
    o.last_use = 0;
  }
  d2_FileObjCount = n;
  d2_BytesLoaded = 0;
  memset(s_Data, 0, sizeof(s_Data));
  ReadNoCompression(game_path ? game_path : "");
  return 1;
}

void d2_CloseBankIndex() {
  if (d2_FileObjs) {
    // Everything is released here, referenced or pinned alike, so pointers handed out earlier
    // become invalid. The index must be freed last because the type and size of each entry are
    // read from it.
    for (int i = 0; i < D2_MAX_BANK_ENTRIES; i++) {
      if (!s_Data[i]) continue;
      if (d2_FileObjs[i].type < 16) shp_FreeShapeBank((shp_ShapeBank*)s_Data[i]);
      else m_free(s_Data[i]);
      s_Data[i] = nullptr;
      d2_FileObjs[i].data = 0;
      d2_BytesLoaded -= d2_FileObjs[i].size;
    }
    m_free(d2_FileObjs);
  }
  d2_FileObjs = nullptr;
  d2_FileObjCount = 0;
  d2_BytesLoaded = 0;
  if (s_NoComp) m_free(s_NoComp);
  s_NoComp = nullptr;
  s_NoCompCount = 0;
  s_BankPath[0] = 0;
}

// The match is exact and case-sensitive, and the first of several equal names wins.
int d2_FindBank(const char* name) {
  if (!d2_FileObjs || !name) return -1;
  for (int i = 0; i < d2_FileObjCount; i++)
    if (d2_FileObjs[i].name[0] && !strcmp(d2_FileObjs[i].name, name)) return i;
  return -1;
}

void d2_FindInterfaceBanks() {
  d2_FontEntry = -1;
  d2_SetFont(d2_FindBank("_FONT"));
  d2_BlackTexture = shp_LoadNamedTexture("BLACK", 0);
  if (!d2_BlackTexture) err_Message("d2_Open: Could not init transparency...");
  d2_BankWinIcons = d2_FindBank("_WIN_ICONS");
  d2_BankSliderInput = d2_FindBank("_SLIDER_INPUT");
  d2_BankFont = d2_FindBank("_FONT");
  d2_BankButtonPulldown = d2_FindBank("_BUTTON_PULLDOWN");
  d2_BankWinBorder = d2_FindBank("_WIN_BORDER");
  d2_BankWinBorderPerga = d2_FindBank("_WIN_BORDER_PERGA");
  d2_BankMisc = d2_FindBank("_MISC");
  d2_BankMouseCursor = d2_FindBank("_MOUSE_CURSOR");
  d2_BankExtraSymbols = d2_FindBank("_EXTRA_SYMBOLS");
  d2_BankHeadlineGoldBig = d2_FindBank("_HEADLINE_GOLD_BIG");
}

// With d2_ResIndex 2, a flagged entry 10 becomes entry 12. If that index would run past the bank,
// the entry itself is used.
static int ApplyVariant(int e) {
  if (ValidEntry(e) && (d2_FileObjs[e].flags & D2_ENTRY_VARIANTS) && ValidEntry(e + d2_ResIndex))
    return e + d2_ResIndex;
  return e;
}

// Opens the file and checks that the entry's block lies within it.
static FILE* OpenEntry(const char* fn, int e, const char* path) {
  const d2_FileObj& o = d2_FileObjs[e];
  FILE* f = os_fopen(path ? path : s_BankPath, "rb");
  if (!f) {
    err_Messagef("%s(): could not open %s", fn, path ? path : s_BankPath);
    return nullptr;
  }
  fseek(f, 0, SEEK_END);
  long len = ftell(f);
  // The size is compared with what remains after the offset, which avoids a sum that could
  // overflow. In a file of 1000 bytes, offset 900 with size 101 is refused because only 100 bytes
  // remain.
  if (o.offset <= 0 || o.size <= 0 || (long)o.offset > len || (long)o.size > len - o.offset) {
    fclose(f);
    err_Messagef("%s(): entry %i (%s) lies past the end of its file", fn, e, o.name);
    return nullptr;
  }
  fseek(f, o.offset, SEEK_SET);
  return f;
}

int d2_Show(int e, const char* path) {
  if (!ValidEntry(e)) return 0;
  d2_FileObj& o = d2_FileObjs[e];
  if (s_Data[e]) return 1;
  if (o.size <= 0) return 0;
  // The block is checked against the file before anything is allocated.
  FILE* f = OpenEntry("d2_Show", e, path);
  if (!f) return 0;
  // The budget is a soft limit. With 9,500,000 bytes loaded, an entry of 800,000 forces unloading
  // until at least 300,000 are gone, but when nothing more can be unloaded the entry is loaded
  // anyway.
  while ((long)d2_BytesLoaded + o.size > d2_Budget)
    if (!d2_UnloadLeastRecent()) break;
  uint8_t* buf = (uint8_t*)m_alloc_debug((size_t)o.size, "d2:d2_LoadObj");
  if (!buf) {
    fclose(f);
    err_Messagef("d2_Show: Memory could not be allocated for objectID(%i):%s", e, o.name);
    return 0;
  }
  size_t got = fread(buf, 1, (size_t)o.size, f);
  fclose(f);
  if (got != (size_t)o.size) {
    m_free(buf);
    err_Messagef("d2_Show(): entry %i (%s) could not be read", e, o.name);
    return 0;
  }
  if (o.type < 16) {
    // shp_Compression is global, so it is put back right after this bank is built; otherwise one
    // listed name would affect every later bank.
    int saved = shp_Compression;
    if (OnNoCompressionList(o.name)) shp_Compression = 0;
    shp_ShapeBank* bank = shp_CreateShapeBank(buf, (size_t)o.size);
    shp_Compression = saved;
    m_free(buf);
    if (!bank) return 0;
    s_Data[e] = bank;
  } else {
    s_Data[e] = buf;
  }
  o.data = (uint32_t)e + 1;
  // The size in the file is what gets counted, not the memory the shape bank takes. Unloading
  // subtracts the same figure, which keeps the total balanced.
  d2_BytesLoaded += o.size;
  return 1;
}

void* d2_EntryData(int e) { return ValidEntry(e) ? s_Data[e] : nullptr; }

// A sub-entry's parent, or -1 when the entry is none or its parent is bad.
static int ParentOf(int e) {
  const d2_FileObj& o = d2_FileObjs[e];
  if (!IsSubEntry(o)) return -1;
  // A bad parent gives -2, so callers can tell it from the -1 of an ordinary entry. The parent
  // must come earlier and not be a sub-entry itself, so one step always reaches the data.
  if (!ValidEntry(o.parent) || o.parent >= e || IsSubEntry(d2_FileObjs[o.parent])) return -2;
  return o.parent;
}

// The result is 1 even when nothing could be loaded, so callers have to test the data pointer. No
// reference is taken: a later load may unload this entry unless d2_AddRefcount holds it.
int d2_GetBankEx(int entry, void** data, int* used) {
  int e = ApplyVariant(entry);
  if (data) *data = nullptr;
  if (used) *used = e;
  if (!ValidEntry(e)) return 1;
  int p = ParentOf(e);
  if (p == -2) {
    err_Messagef("d2_GetBank(): sub-entry %i (%s) has no valid parent", e, d2_FileObjs[e].name);
    return 1;
  }
  if (p >= 0) {
    d2_Show(p, nullptr);
    // The shape number is the distance from the parent: entry 14 with parent 10 selects shape 4.
    // Sub-entries therefore have to follow their parent in shape order.
    d2_CurrentShape = e - p;
    if (data) *data = s_Data[p];
    return 1;
  }
  d2_CurrentShape = 0;
  d2_Show(e, nullptr);
  if (data) *data = s_Data[e];
  return 1;
}

void* d2_GetBank(int entry) {
  void* d = nullptr;
  d2_GetBankEx(entry, &d, nullptr);
  return d;
}

// Bypasses the cache and its budget by reading a fresh copy each time. A sub-entry yields null, as
// it has no block.
void* d2_LoadObj(int entry, const char* path, size_t* size) {
  if (size) *size = 0;
  int e = ApplyVariant(entry);
  if (!ValidEntry(e) || d2_FileObjs[e].size <= 0) return nullptr;
  FILE* f = OpenEntry("d2_LoadObj", e, path);
  if (!f) return nullptr;
  uint8_t* buf = (uint8_t*)m_alloc_debug((size_t)d2_FileObjs[e].size, "d2:d2_LoadObj");
  if (!buf) {
    fclose(f);
    return nullptr;
  }
  size_t got = fread(buf, 1, (size_t)d2_FileObjs[e].size, f);
  fclose(f);
  if (got != (size_t)d2_FileObjs[e].size) {
    m_free(buf);
    return nullptr;
  }
  if (size) *size = got;
  return buf;
}

// References to a sub-entry are counted on its parent, whose data must stay loaded.
static int RefTarget(int e) {
  if (!ValidEntry(e)) return -1;
  int p = ParentOf(e);
  return p >= 0 ? p : (p == -2 ? -1 : e);
}

void d2_AddRefcount(int entry) {
  int e = RefTarget(entry);
  if (e < 0) return;
  d2_FileObjs[e].refcount++;
  d2_FileObjs[e].last_use = (int32_t)(uint32_t)tb_Ticks;
  // The entry actually drawn may be a resolution variant: it must not be
  // unloaded while the reference is held either.
  int v = ApplyVariant(e);
  if (v != e) {
    d2_FileObjs[v].refcount++;
    d2_FileObjs[v].last_use = d2_FileObjs[e].last_use;
  }
}

void d2_SubRefcount(int entry) {
  int e = RefTarget(entry);
  if (e < 0) return;
  if (d2_FileObjs[e].refcount <= 0) {
    err_Message("d2_SubRefcount: invalid refcount!");
    return;
  }
  d2_FileObjs[e].refcount--;
  // The variant is worked out again here, so d2_ResIndex must be the same as when the reference
  // was taken, or another entry's count drops.
  int v = ApplyVariant(e);
  if (v != e && d2_FileObjs[v].refcount > 0) d2_FileObjs[v].refcount--;
}

int d2_UnloadLeastRecent() {
  if (!d2_FileObjs || d2_FileObjCount < 2) return 0;
  int32_t now = (int32_t)(uint32_t)tb_Ticks;
  int best = -1;
  for (int i = 1; i < d2_FileObjCount; i++) {
    const d2_FileObj& o = d2_FileObjs[i];
    if (o.refcount > 0 || (o.flags & D2_ENTRY_PINNED) || !s_Data[i] || o.size <= 0) continue;
    // Entries referenced during the current tick are kept. At tick 100, with last uses of 40, 70
    // and 100, the entry at 40 goes first; on a tie the lower index goes. Entry 0 is never a
    // candidate, since the loop starts at 1.
    if (o.last_use >= now) continue;
    if (best < 0 || o.last_use < d2_FileObjs[best].last_use) best = i;
  }
  if (best < 0) return 0;
  if (d2_FileObjs[best].type < 16) shp_FreeShapeBank((shp_ShapeBank*)s_Data[best]);
  else m_free(s_Data[best]);
  s_Data[best] = nullptr;
  d2_FileObjs[best].data = 0;
  d2_BytesLoaded -= d2_FileObjs[best].size;
  return 1;
}
