// The text tables and the loading of compiled text resource files. Resource
// files come from outside, so every count, range, offset and label is checked
// before it touches a table.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "os.h"
#include "txt.h"
#include "txt_mem.h"
#include "vfs.h"

const char* txt_Texts[TXT_MAX_TEXTS];
char txt_Labels[TXT_MAX_TEXTS][TXT_LABEL_SIZE];
uint32_t txt_Flags[TXT_MAX_TEXTS];
txt_TextFile txt_Files[TXT_MAX_FILES];
int txt_TextCount;
int txt_IsOpen;
char txt_BasePath[260];
char txt_LanguageName[64] = "german";
char txt_BuildOutputPath[260];

void* txt_Alloc(size_t size, m_Tag tag) {
  if (m_IsOpen()) return m_alloc_debug(size ? size : 1, tag);
  return calloc(1, size ? size : 1);
}

void txt_Free(void* p) {
  if (!p) return;
  // The allocator hands out untracked heap blocks when its table is full.
  if (m_IsOpen() && m_IsValidPointer(p)) m_free(p);
  else free(p);
}

static int txt_SameName(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) return 0;
  return *a == *b;
}

static int32_t txt_Int(const unsigned char* p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

// Reads and checks one resource file; fills the tables and the slot's range
// and block only when the whole file is sound. 1 on success.
static int txt_ReadResource(const char* func, const char* name, txt_TextFile* slot) {
  char path[256];
  snprintf(path, sizeof(path), "textbin_%s\\%s.res", txt_LanguageName, name);
  t_vfs_file* f = vfs_root ? vfs_Tfopen(path, "rb", vfs_root) : nullptr;
  if (!f) {
    err_Messagef("%s: Could not open textfile:%s", func, path);
    return 0;
  }
  unsigned char head[12];
  int ok = vfs_fread(head, 1, 12, f) == 12;
  int32_t n = ok ? txt_Int(head) : 0, first = txt_Int(head + 4), last = txt_Int(head + 8);
  if (ok && (n < 0 || first < 0 || first > TXT_MAX_TEXTS || n > TXT_MAX_TEXTS - first ||
             last != first + n - 1)) {
    err_Messagef("%s: %s: range %d..%d of %d texts is not valid", func, path, first, last, n);
    vfs_fclose(f);
    return 0;
  }
  size_t tables = (size_t)n * (4 + TXT_LABEL_SIZE + 1) + 4;
  const bool reload = strcmp(func, "txt_ReloadTextFile()") == 0;
  unsigned char* table = ok ? (unsigned char*)txt_Alloc(tables, reload ? "txt_txt:txt_ReloadTextFile:PointerTable"
                                                                       : "txt_txt:txt_loadTextFile:PointerTable")
                            : nullptr;
  ok = table && vfs_fread(table, 1, (int)tables, f) == (int)tables;
  int32_t size = ok ? txt_Int(table + (size_t)n * 85) : 0;
  char* block = nullptr;
  // No text of the builder passes 4096 characters, so no sound block passes
  // the table's worth of them; a larger claim is refused before allocating.
  if (ok && (size < 0 || (int64_t)size > (int64_t)TXT_MAX_TEXTS * 4096)) ok = 0;
  int64_t left = ok ? vfs_Remaining(f) : -1;
  if (ok && left >= 0 && left < size) ok = 0;
  if (ok)
    block = (char*)txt_Alloc((size_t)size + TXT_FORM_PAD,
                             reload ? "txt_txt:txt_ReloadTextFile:Pointer" : "txt_txt:txt_loadTextFile:Pointer");
  // The padding of NULs lets a form lookup of the last text step over forms
  // the text does not have without leaving the block.
  if (ok && block) memset(block + (size > 0 ? size : 0), 0, TXT_FORM_PAD);
  if (ok && size > 0) ok = block && vfs_fread(block, 1, size, f) == size;
  // Every text must start inside the block and the block must end in a NUL,
  // so no string read from it runs past its end.
  if (ok && n > 0 && (size == 0 || block[size - 1] != 0)) ok = 0;
  for (int32_t i = 0; ok && i < n; i++) {
    int32_t off = txt_Int(table + 4 * i);
    if (off < 0 || off >= size) ok = 0;
  }
  vfs_fclose(f);
  if (!ok) {
    err_Messagef("%s: %s is cut short or its offsets lie past its end", func, path);
    txt_Free(table);
    txt_Free(block);
    return 0;
  }
  for (int32_t i = 0; i < n; i++) {
    memcpy(txt_Labels[first + i], table + 4 * n + (size_t)TXT_LABEL_SIZE * i, TXT_LABEL_SIZE);
    txt_Labels[first + i][TXT_LABEL_SIZE - 1] = 0;
    txt_Flags[first + i] = table[(size_t)84 * n + i];
    txt_Texts[first + i] = block + txt_Int(table + 4 * i);
  }
  txt_LabelsChanged();
  txt_Free(table);
  slot->first = first;
  slot->last = last;
  slot->block = block;
  return 1;
}

int txt_loadTextFile(const char* name) {
  int s = 0;
  while (s < TXT_MAX_FILES && txt_Files[s].name[0]) s++;
  if (s == TXT_MAX_FILES) {
    err_Messagef("txt_loadTextFile(): no free slot for %s", name);
    return 0;
  }
  txt_TextFile* slot = &txt_Files[s];
  if (!txt_ReadResource("txt_loadTextFile()", name, slot)) return 0;
  snprintf(slot->name, sizeof(slot->name), "%s", name);
  if (slot->last + 1 > txt_TextCount) txt_TextCount = slot->last + 1;
  return 1;
}

int txt_ReloadTextFile(const char* name) {
  int s = txt_FindTextFile(name);
  if (s < 0) return 0;
  return txt_ReadResource("txt_ReloadTextFile()", txt_Files[s].name, &txt_Files[s]);
}

void txt_FreeTextFile(const char* name) {
  int s = txt_FindTextFile(name);
  if (s < 0) return;
  txt_Free(txt_Files[s].block);
  txt_Files[s].block = nullptr;
  // The slot keeps its name and range for a later reload, but its texts are
  // gone: no table entry may keep pointing into the freed block.
  for (int32_t i = txt_Files[s].first; i <= txt_Files[s].last && i < TXT_MAX_TEXTS; i++)
    if (i >= 0) txt_Texts[i] = nullptr;
}

int txt_FindTextFile(const char* name) {
  for (int s = 0; s < TXT_MAX_FILES; s++)
    if (txt_Files[s].name[0] && txt_SameName(txt_Files[s].name, name)) return s;
  return -1;
}

void txt_CloseText() {
  for (int s = 0; s < TXT_MAX_FILES; s++) {
    if (!txt_Files[s].block) continue;
    txt_Free(txt_Files[s].block);
    // As for a single file: no table entry may point into a freed block.
    for (int32_t i = txt_Files[s].first; i <= txt_Files[s].last && i < TXT_MAX_TEXTS; i++)
      if (i >= 0) txt_Texts[i] = nullptr;
    memset(&txt_Files[s], 0, sizeof(txt_Files[s]));
  }
}

int txt_LoadDefinition(const char* def_path) {
  txt_TextCount = 0;
  const char* cut = nullptr;
  for (const char* p = def_path; *p; p++)
    if (*p == '\\' || *p == '/') cut = p;
  size_t base = cut ? (size_t)(cut - def_path + 1) : 0;
  if (base >= sizeof(txt_BasePath)) base = 0;
  memcpy(txt_BasePath, def_path, base);
  txt_BasePath[base] = 0;

  FILE* f = fopen(def_path, "r");
  if (!f) {
    os_MessageBox("Could not open Textfiledefinition!", "Error", OS_MB_OK | OS_MB_ICONWARNING | OS_MB_SYSTEMMODAL);
    // The log keeps it too, unless the error handler shows its own boxes.
    if (!(err_GetFlags() & ERR_MESSAGEBOX)) err_Message("txt_LoadDefinition(): Could not open Textfiledefinition!");
    return 0;
  }
  static char names[TXT_MAX_FILES][TXT_NAME_SIZE];
  int count = 0, ok = 1;
  char line[200];
  while (ok && fgets(line, sizeof(line), f)) {
    if (strstr(line, "//")) continue;
    const char* inc = strstr(line, "#include");
    if (!inc) continue;
    const char* q1 = strchr(inc, '"');
    const char* q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
    if (!q2 || count == TXT_MAX_FILES) {
      ok = 0;
      break;
    }
    size_t len = (size_t)(q2 - q1 - 1);
    for (size_t i = len; i > 0; i--)
      if (q1[i] == '.') {
        len = i - 1;
        break;
      }
    if (len >= TXT_NAME_SIZE) len = TXT_NAME_SIZE - 1;
    memcpy(names[count], q1 + 1, len);
    names[count][len] = 0;
    count++;
  }
  fclose(f);
  if (!ok) {
    err_Messagef("txt_LoadDefinition(): malformed or too many #include lines in %s", def_path);
    return 0;
  }
  for (int i = 0; i < count; i++)
    if (!txt_loadTextFile(names[i])) return 0;
  txt_IsOpen = 1;
  return 1;
}

// The label lookup: an open-addressed hash of every non-empty label, keyed
// case-blind like txt_SameName. Slots go in in ascending order and nothing is
// ever taken out, so along one probe run the lower of two equal labels comes
// first and the lookup answers as a scan of the table from its start would.
constexpr uint32_t TXT_HASH_SIZE = 32768;  // a power of two, under 0.6 full at most
static_assert(TXT_HASH_SIZE > (uint32_t)TXT_MAX_TEXTS && (TXT_HASH_SIZE & (TXT_HASH_SIZE - 1)) == 0,
              "the label hash must hold every slot");
static uint16_t txt_HashSlot[TXT_HASH_SIZE];  // label slot + 1; 0: empty
static int txt_HashStale = 1;

static uint32_t txt_LabelHash(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; s++) h = (h ^ (uint32_t)toupper((unsigned char)*s)) * 16777619u;
  return h;
}

void txt_LabelsChanged() { txt_HashStale = 1; }

static void txt_BuildLabelHash() {
  memset(txt_HashSlot, 0, sizeof(txt_HashSlot));
  for (int i = 0; i < TXT_MAX_TEXTS; i++) {
    if (!txt_Labels[i][0]) continue;
    uint32_t at = txt_LabelHash(txt_Labels[i]) & (TXT_HASH_SIZE - 1);
    while (txt_HashSlot[at]) at = (at + 1) & (TXT_HASH_SIZE - 1);
    txt_HashSlot[at] = (uint16_t)(i + 1);
  }
  txt_HashStale = 0;
}

int txt_GetLabelIndex(const char* label) {
  if (!label) return -1;
  if (txt_HashStale) txt_BuildLabelHash();
  uint32_t at = txt_LabelHash(label) & (TXT_HASH_SIZE - 1);
  for (; txt_HashSlot[at]; at = (at + 1) & (TXT_HASH_SIZE - 1)) {
    int i = txt_HashSlot[at] - 1;
    if (txt_SameName(txt_Labels[i], label)) return i;
  }
  return -1;
}

// The text of a number without one: empty, with the padding a block has
// behind its last text, so that asking it for a later form stays inside.
static const char kNoText[TXT_FORM_PAD + 1] = {};

static const char* txt_Form(const char* text, int n) {
  // No text has more forms than the padding behind a block covers.
  if (n > TXT_FORM_PAD) return kNoText;
  for (int i = 1; i < n; i++) text += strlen(text) + 1;
  return text;
}

const char* txt_GetVariant(const char* text, int n, int mode) {
  if (!text) return nullptr;
  if (mode == TXT_PLURAL) {
    const char* form = txt_Form(text, n + 4);
    if (*form) return form;
    if (n + 4 == 8 && *txt_Form(text, 7)) return txt_Form(text, 7);
    return txt_Form(text, 5);
  }
  if (mode == TXT_SINGULAR) {
    if (n <= 1) return text;
    const char* form = txt_Form(text, n);
    return *form ? form : text;
  }
  return txt_Form(text, n);
}

const char* txt_Get(int text_id) {
  if (text_id < 0 || text_id >= TXT_MAX_TEXTS || !txt_Texts[text_id]) return kNoText;
  return txt_Texts[text_id];
}
