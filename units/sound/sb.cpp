// Banks are read as plain files (never through the virtual file system), and
// every number taken from a bank file is checked against the file's size
// before it is used: a broken bank is reported and skipped, the game goes on
// without its sounds.
#include "sb.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "err.h"
#include "mem.h"
#include "os.h"
#include "tb.h"

namespace {

// A bank table larger than this is taken for a broken file.
constexpr int32_t kMaxEntries = 65536;

// Null means that sound is closed. Most calls then return a dummy object or a neutral value, so
// callers need no check of their own.
sfx_DigOutput* g_output;
sb_Voice* g_voices;
int g_voice_count;
int32_t g_budget;
// Counts sizes as they are in the bank files, headers and tables included, not the bytes really
// allocated. Each amount added on loading must be subtracted in the same form on freeing.
int32_t g_used;
// Kept in load order, which is also the order of searches across all banks.
sb_Bank* g_banks;
char g_folder[SB_PATH_LEN];

sb_Voice g_dummy_voice;
sb_Entry g_dummy_entry;
sb_Bank g_dummy_bank;

// One tick counts as 13, so fades, intervals and age stamps move in steps of 13.
uint32_t now_ms() { return (uint32_t)tb_Ticks * 13u; }

// Reads byte by byte, so neither alignment nor the byte order of the machine matters. The unsigned
// casts keep the shift by 24 defined for bytes of 128 and above.
int32_t rd32(const uint8_t* p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

bool playing(const sb_Voice* v) {
  int s = sfx_SampleStatus(v->handle);
  return s == SFX_PLAYING || s == SFX_PLAYING_RELEASED;
}

// Leaves the file at its start, which sb_LoadSampleBank relies on for reading the header next. A
// failure gives -1, or passes on the one from ftell, which callers catch in their size checks.
long file_size(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  long n = ftell(f);
  if (fseek(f, 0, SEEK_SET) != 0) return -1;
  return n;
}

// Ends and detaches every voice that plays the entry, then frees its data.
void drop_entry(sb_Entry* e) {
  // Voices go first: their streams were given pointers into the data freed below.
  for (int i = 0; i < g_voice_count; ++i) {
    sb_Voice* v = &g_voices[i];
    if (v->entry != e) continue;
    sfx_EndSample(v->handle);
    v->flags |= SB_STOPPED;
    v->entry = nullptr;
  }
  if (e->data) {
    g_used -= SB_DATA_HEAD + e->data->size;
    m_free(e->data);
    e->data = nullptr;
  }
}

// The bank must already be out of the list, since this does not unlink it. Its entry table lies in
// the same block, so one m_free releases both.
void free_bank(sb_Bank* b) {
  for (int k = 0; k < b->count; ++k) drop_entry(&b->entries[k]);
  g_used -= SB_FILE_HEAD + SB_FILE_ENTRY * b->count;
  m_free(b);
}

}  // namespace

sb_Voice* sb_DummyVoice() { return &g_dummy_voice; }
sb_Entry* sb_DummyEntry() { return &g_dummy_entry; }
sb_Bank* sb_DummyBank() { return &g_dummy_bank; }
int32_t sb_MemoryUsed() { return g_used; }
int32_t sb_MemoryBudget() { return g_budget; }
int sb_VoiceCount() { return g_voice_count; }
sb_Voice* sb_GetVoice(int i) { return i >= 0 && i < g_voice_count ? &g_voices[i] : nullptr; }
sfx_DigOutput* sb_Output() { return g_output; }
int sb_IsOpen() { return g_output != nullptr; }

int sb_Init(int budget, int voices, int channels, int bits, int rate) {
  if (g_output) return -1;
  g_dummy_voice.entry = &g_dummy_entry;
  if (voices < 0) voices = 0;
  sfx_DigOutput* out = nullptr;
  if (sfx_OpenDigOutput(&out, channels, (unsigned)bits, rate) != 0) return -1;
  g_output = out;
  g_budget = budget ? budget : SB_DEFAULT_BUDGET;
  g_used = 0;
  // At least one voice is allocated, so that a request for none is not taken for a failed
  // allocation.
  g_voices = (sb_Voice*)m_alloc_debug(sizeof(sb_Voice) * (size_t)(voices ? voices : 1), "sb_Init");
  if (!g_voices) {
    sfx_CloseDigOutput(g_output);
    g_output = nullptr;
    return -1;
  }
  g_voice_count = voices;
  int r = 0;
  // A voice without a handle makes the result -1, but the output and the voices stay open until
  // sb_Close.
  for (int i = 0; i < voices; ++i)
    if (sfx_AllocSample(g_output, &g_voices[i].handle) != 0) r = -1;
  RandomSeed(os_TimeMs());
  return r;
}

// Banks close first because dropping their entries still ends samples on the voice handles; the
// handles go next, and the output they belong to last.
void sb_Close() {
  if (!g_output) return;
  sb_CloseAllBanks();
  for (int i = 0; i < g_voice_count; ++i) sfx_ReleaseSample(g_voices[i].handle);
  m_free(g_voices);
  g_voices = nullptr;
  g_voice_count = 0;
  sfx_CloseDigOutput(g_output);
  g_output = nullptr;
  g_used = 0;
}

void sb_SetDirectory(const char* folder) {
  if (!folder) folder = "";
  size_t n = strlen(folder);
  // Two bytes are kept back for the separator and the terminator; a longer folder is cut. A null
  // or empty folder becomes a single backslash.
  if (n > SB_PATH_LEN - 2) n = SB_PATH_LEN - 2;
  memcpy(g_folder, folder, n);
  if (n == 0 || g_folder[n - 1] != '\\') g_folder[n++] = '\\';
  g_folder[n] = 0;
}

// Looks for the name anywhere in the stored path, because that path has the folder in front.
sb_Bank* sb_FindBankByFile(const char* file) {
  if (!file) return nullptr;
  for (sb_Bank* b = g_banks; b; b = b->next)
    if (strstr(b->path, file)) return b;
  return nullptr;
}

sb_Bank* sb_LastBank() {
  sb_Bank* b = g_banks;
  while (b && b->next) b = b->next;
  return b;
}

// Loading the same file again only raises refs and ignores preload, so each load needs its own
// sb_UnloadSampleBank. Returns null on failure, and the dummy bank while sound is closed.
sb_Bank* sb_LoadSampleBank(const char* file, int preload) {
  if (!g_output) return &g_dummy_bank;
  if (!file) return nullptr;
  if (sb_Bank* b = sb_FindBankByFile(file)) {
    b->refs++;
    return b;
  }
  char path[SB_PATH_LEN];
  // snprintf returns the length it wanted, so a value that reaches the buffer size means the path
  // was cut.
  if ((size_t)snprintf(path, sizeof(path), "%s%s", g_folder, file) >= sizeof(path)) {
    err_Messagef("sb_LoadSampleBank: path too long: %s%s", g_folder, file);
    return nullptr;
  }
  FILE* f = os_fopen(path, "rb");
  if (!f) {
    err_Messagef("sb_LoadSampleBank: cannot open %s", path);
    return nullptr;
  }
  long size = file_size(f);
  uint8_t head[SB_FILE_HEAD];
  if (size < SB_FILE_HEAD || fread(head, 1, SB_FILE_HEAD, f) != SB_FILE_HEAD) {
    fclose(f);
    err_Messagef("sb_LoadSampleBank: %s is shorter than a bank header", path);
    return nullptr;
  }
  int32_t count = rd32(head + 308);
  // The limit on count comes before the multiplication and keeps the product small; the last test
  // makes sure that the whole table lies inside the file.
  if (count < 0 || count > kMaxEntries ||
      (long)count * SB_FILE_ENTRY > size - SB_FILE_HEAD) {
    fclose(f);
    err_Messagef("sb_LoadSampleBank: %s: entry count %d does not fit the file", path, (int)count);
    return nullptr;
  }
  // Bank and entry table share one block, the entries starting right behind the bank.
  auto* b = (sb_Bank*)m_alloc_debug(sizeof(sb_Bank) + sizeof(sb_Entry) * (size_t)count,
                                    "sb_LoadSampleBank");
  if (!b) {
    fclose(f);
    err_Messagef("sb_LoadSampleBank: out of memory for %s", path);
    return nullptr;
  }
  memcpy(b->name, head, SB_NAME_LEN);
  b->name[SB_NAME_LEN - 1] = 0;
  snprintf(b->path, sizeof(b->path), "%s", path);
  b->count = count;
  b->entries = (sb_Entry*)(b + 1);
  for (int32_t k = 0; k < count; ++k) {
    uint8_t rec[SB_FILE_ENTRY];
    if (fread(rec, 1, sizeof(rec), f) != sizeof(rec)) {
      fclose(f);
      m_free(b);
      err_Messagef("sb_LoadSampleBank: %s: entry table cut short", path);
      return nullptr;
    }
    sb_Entry* e = &b->entries[k];
    e->offset = rd32(rec);
    memcpy(e->name, rec + 4, SB_NAME_LEN);
    e->name[SB_NAME_LEN - 1] = 0;
    e->kind = rec[54];
    // The file's loaded-data field is never trusted: nothing is loaded yet.
    e->data = nullptr;
    e->last_use = 0;
  }
  fclose(f);
  // The bank joins the list only after all its entries were read, so a failed load leaves nothing
  // behind for searches to find.
  if (sb_Bank* last = sb_LastBank()) last->next = b;
  else g_banks = b;
  g_used += SB_FILE_HEAD + SB_FILE_ENTRY * count;
  b->refs = 1;
  // An entry that fails here does not fail the bank; sb_StartSample tries again when the entry is
  // played.
  if (preload)
    for (int32_t k = 0; k < count; ++k) sb_LoadEntry(b, &b->entries[k]);
  return b;
}

int sb_UnloadSampleBank(sb_Bank* bank) {
  if (!g_output) return 1;
  if (!bank || !g_banks) return -1;
  // link points at the pointer that leads to the bank, so removing the first bank needs no special
  // case. The search only compares addresses, so a bank that is not listed is never read.
  sb_Bank** link = &g_banks;
  while (*link && *link != bank) link = &(*link)->next;
  if (!*link) return 0;
  // With two loads refs is 2: the first unload leaves 1 and keeps the bank, the second frees it.
  if (--bank->refs > 0) return 0;
  *link = bank->next;
  free_bank(bank);
  return 0;
}

// Ignores the reference counts: pointers to banks and entries held elsewhere are invalid
// afterwards.
void sb_CloseAllBanks() {
  while (g_banks) {
    sb_Bank* b = g_banks;
    g_banks = b->next;
    b->refs = 0;
    free_bank(b);
  }
}

sb_Bank* sb_FindSampleBank(const char* name) {
  if (!g_output) return &g_dummy_bank;
  if (!name) return nullptr;
  for (sb_Bank* b = g_banks; b; b = b->next)
    if (strncasecmp(b->name, name, SB_NAME_LEN) == 0) return b;
  return nullptr;
}

sb_Entry* sb_FindEntry(sb_Bank* bank, const char* name) {
  if (!g_output) return &g_dummy_entry;
  if (!name) return nullptr;
  // A given bank is searched alone, as the step then ends the loop; null searches all banks, and
  // the first match in load order wins.
  for (sb_Bank* b = bank ? bank : g_banks; b; b = bank ? nullptr : b->next)
    for (int32_t k = 0; k < b->count; ++k)
      if (strncasecmp(b->entries[k].name, name, SB_NAME_LEN) == 0) return &b->entries[k];
  return nullptr;
}

int sb_IsVariationEntry(sb_Bank* bank, const char* name) {
  if (!g_output) return 1;
  sb_Entry* e = sb_FindEntry(bank, name);
  return e && e->kind == SB_KIND_VARIATIONS;
}

// Compares addresses only, which works because each bank's entries are one array. The dummy entry
// belongs to none and gives null.
sb_Bank* sb_FindBankOfEntry(const sb_Entry* e) {
  for (sb_Bank* b = g_banks; b; b = b->next)
    if (e >= b->entries && e < b->entries + b->count) return b;
  return nullptr;
}

// Repeated calls with the same pos visit each voice of the entry. With matches at 2 and 5 of 8
// voices, pos goes from 0 to 3, then 6, and the third call returns null with pos 8.
sb_Voice* sb_FindVoiceOfEntry(const sb_Entry* e, int* pos) {
  for (int i = pos ? *pos : 0; i < g_voice_count; ++i) {
    if (g_voices[i].entry == e) {
      if (pos) *pos = i + 1;
      return &g_voices[i];
    }
  }
  if (pos) *pos = g_voice_count;
  return nullptr;
}

// Picks the loaded entry with the smallest last_use; on a tie the one found first stays. It does
// more than search: the idle voices of the chosen entry are detached, so the caller is expected to
// drop it.
sb_Entry* sb_FindEvictable() {
  sb_Entry* cand = nullptr;
  for (sb_Bank* b = g_banks; b; b = b->next)
    for (int32_t k = 0; k < b->count; ++k) {
      sb_Entry* e = &b->entries[k];
      if (e->data && (!cand || e->last_use < cand->last_use)) cand = e;
    }
  if (!cand) return nullptr;
  // Only the oldest entry is considered: when a voice still needs it,
  // nothing goes now.
  for (int i = 0; i < g_voice_count; ++i)
    if (g_voices[i].entry == cand && (playing(&g_voices[i]) || (g_voices[i].flags & SB_LOCKED)))
      return nullptr;
  for (int i = 0; i < g_voice_count; ++i)
    if (g_voices[i].entry == cand) g_voices[i].entry = nullptr;
  return cand;
}

// Drops one entry after another until need bytes are free. With a budget of 1000, 900 used and 300
// needed, dropping entries that count 150 and 80 leaves 670 used and 330 free. On -1 the entries
// dropped so far stay dropped.
int sb_MakeRoom(int32_t need) {
  while ((int64_t)g_budget - g_used < need) {
    sb_Entry* e = sb_FindEvictable();
    if (!e) return -1;
    drop_entry(e);
  }
  return 0;
}

// An entry that is already loaded also gives -1, so callers check data first. On failure the entry
// stays unloaded and g_used does not count it.
int sb_LoadEntry(sb_Bank* bank, sb_Entry* e) {
  if (!bank || !e || e->data) return -1;
  if (e->kind != SB_KIND_SINGLE && e->kind != SB_KIND_VARIATIONS) {
    err_Messagef("sb_LoadEntry: %s: unknown entry kind %d in %s", e->name, e->kind, bank->path);
    return -1;
  }
  FILE* f = os_fopen(bank->path, "rb");
  if (!f) {
    err_Messagef("sb_LoadEntry: cannot open %s", bank->path);
    return -1;
  }
  long size = file_size(f);
  uint8_t head[SB_DATA_HEAD];
  if (size < 0 || e->offset < 0 || (long)e->offset > size - SB_DATA_HEAD ||
      fseek(f, e->offset, SEEK_SET) != 0 || fread(head, 1, sizeof(head), f) != sizeof(head)) {
    fclose(f);
    err_Messagef("sb_LoadEntry: %s: data offset %d lies outside %s", e->name, (int)e->offset,
                 bank->path);
    return -1;
  }
  // The data head depends on the kind: a single sound has its format in byte 0 and its size at 4,
  // a set of variations its count at 0 and its size at 8.
  int32_t n = e->kind == SB_KIND_SINGLE ? rd32(head + 4) : rd32(head + 8);
  int32_t vcount = e->kind == SB_KIND_VARIATIONS ? rd32(head) : 0;
  // The bytes left behind the data head, and so the most that n may claim.
  long room = size - e->offset - SB_DATA_HEAD;
  // The memory counter is an int32: a block it cannot count is refused.
  if (n < 0 || n > room || vcount < 0 || (int64_t)vcount * 12 > n ||
      (int64_t)g_used + SB_DATA_HEAD + n > INT32_MAX) {
    fclose(f);
    err_Messagef("sb_LoadEntry: %s: data size %d does not fit %s", e->name, (int)n, bank->path);
    return -1;
  }
  // Room is made before this entry has data, so it cannot be chosen for eviction itself.
  if ((int64_t)g_budget - g_used < SB_DATA_HEAD + n) sb_MakeRoom(SB_DATA_HEAD + n);
  // The budget is soft: without room the entry is loaded all the same.
  size_t bytes = sizeof(sb_SampleData) + sizeof(sb_Variation) * (size_t)vcount + (size_t)n;
  auto* d = (sb_SampleData*)m_alloc_debug(bytes, "sb_LoadEntry");
  if (!d) {
    fclose(f);
    err_Messagef("sb_LoadEntry: out of memory for %s", e->name);
    return -1;
  }
  // One block holds the head, the variation table and the raw bytes in that order, so a single
  // m_free releases all of it.
  d->variations = (sb_Variation*)(d + 1);
  uint8_t* raw = (uint8_t*)(d->variations + vcount);
  d->size = n;
  if (n > 0 && fread(raw, 1, (size_t)n, f) != (size_t)n) {
    fclose(f);
    m_free(d);
    err_Messagef("sb_LoadEntry: %s: data cut short in %s", e->name, bank->path);
    return -1;
  }
  fclose(f);
  if (e->kind == SB_KIND_SINGLE) {
    d->format = head[0];
    d->image = raw;
    d->count = 0;
  } else {
    d->count = vcount;
    d->image = raw;
    // The raw data begins with 12 bytes per variation, and the images follow without gaps. Two
    // variations of 100 and 50 bytes have their images at 24 and 124 and need n to be at least
    // 174.
    int64_t at = (int64_t)vcount * 12;
    for (int32_t i = 0; i < vcount; ++i) {
      sb_Variation* v = &d->variations[i];
      v->format = raw[12 * i];
      v->size = rd32(raw + 12 * i + 4);
      // n - at cannot go negative: the table was checked against n above, and each size accepted
      // fits into what was left.
      if (v->size < 0 || v->size > n - at) {
        m_free(d);
        err_Messagef("sb_LoadEntry: %s: variation %d does not fit its entry", e->name, (int)i);
        return -1;
      }
      v->image = raw + at;
      at += v->size;
    }
  }
  g_used += SB_DATA_HEAD + n;
  // Stamped on loading too, so that a preloaded entry does not count as the oldest before its
  // first play.
  e->last_use = now_ms();
  e->data = d;
  return 0;
}

// Takes the idle voice that started longest ago and never cuts off a playing one; null when all
// are busy. An opened voice that is neither playing nor locked still counts as free, so start or
// lock it before asking for another.
sb_Voice* sb_AllocVoice() {
  sb_Voice* best = nullptr;
  for (int i = 0; i < g_voice_count; ++i) {
    sb_Voice* v = &g_voices[i];
    if ((v->flags & SB_LOCKED) || playing(v)) continue;
    if (!best || v->start_time < best->start_time) best = v;
  }
  if (!best) return nullptr;
  sfx_InitSample(best->handle);
  // Clearing the flags removes the fade, stop and fixed-variation marks of the previous use.
  // Entry, pan and volume stay as they were until the caller sets them.
  best->flags = 0;
  best->interval = 0;
  best->loop_count = 1;
  best->end_seen = 0;
  return best;
}

static void set_defaults(sb_Voice* v) {
  v->loop_count = 1;
  // 63 is the middle of the 0..127 range.
  v->pan = 63;
  v->volume = 127;
  sfx_SetSampleVolume(v->handle, v->volume);
  sfx_SetSamplePan(v->handle, v->pan);
  sfx_SetSampleLoopCount(v->handle, v->loop_count);
}

// Prepares a voice without loading or playing anything; missing data is read when sb_StartSample
// runs.
sb_Voice* sb_OpenSample(sb_Bank* bank, const char* name) {
  if (!g_output) return &g_dummy_voice;
  sb_Entry* e = sb_FindEntry(bank, name);
  if (!e) return nullptr;
  sb_Voice* v = sb_AllocVoice();
  if (!v) return nullptr;
  v->entry = e;
  set_defaults(v);
  return v;
}

sb_Voice* sb_OpenVariation(sb_Bank* bank, const char* name, int index) {
  if (!g_output) return &g_dummy_voice;
  sb_Entry* e = sb_FindEntry(bank, name);
  if (!e || e->kind != SB_KIND_VARIATIONS) return nullptr;
  // The number of variations is known only from the data, so it has to be loaded before the index
  // can be checked.
  if (!e->data) {
    sb_Bank* b = sb_FindBankOfEntry(e);
    if (!b || sb_LoadEntry(b, e) != 0) return nullptr;
  }
  if (index < 0 || index >= e->data->count) return nullptr;
  sb_Voice* v = sb_AllocVoice();
  if (!v) return nullptr;
  v->entry = e;
  set_defaults(v);
  // Set after sb_AllocVoice, which clears the flags; sb_StartSample then plays this index instead
  // of drawing one.
  v->flags |= SB_FIXED_VARIATION;
  v->variation = index;
  return v;
}

// Only stores the settings in the voice; sb_StartSample passes them to the stream. The voice is
// returned even when the start fails.
sb_Voice* sb_PlaySample(sb_Bank* bank, const char* name, int loops, int pan, int volume,
                        int fade_in, int interval) {
  if (!g_output) return &g_dummy_voice;
  sb_Entry* e = sb_FindEntry(bank, name);
  if (!e) return nullptr;
  sb_Voice* v = sb_AllocVoice();
  if (!v) return nullptr;
  v->entry = e;
  v->loop_count = loops;
  v->pan = pan;
  v->volume = volume;
  sb_StartSample(v, fade_in, interval);
  return v;
}

int sb_StartSample(sb_Voice* v, int fade_in, int interval) {
  if (!g_output) return 0;
  if (!v || !v->entry || v == &g_dummy_voice) return -1;
  sb_Entry* e = v->entry;
  // Loads on demand, so an entry that was evicted, or never preloaded, is read here.
  if (!e->data) {
    sb_Bank* b = sb_FindBankOfEntry(e);
    if (!b) return -1;
    int r = sb_LoadEntry(b, e);
    if (r != 0) return r;
  }
  const sb_SampleData* d = e->data;
  uint8_t format;
  const uint8_t* image;
  int32_t size;
  if (e->kind == SB_KIND_SINGLE) {
    format = d->format;
    image = d->image;
    size = d->size;
  } else if (e->kind == SB_KIND_VARIATIONS) {
    if (d->count <= 0) return -1;
    // Which variation sounds is this machine's affair: drawing from the shared
    // generator here would put the machines of a network game out of step.
    int i = (v->flags & SB_FIXED_VARIATION) ? v->variation : LocalRandomInt(d->count);
    if (i < 0 || i >= d->count) return -1;
    format = d->variations[i].format;
    image = d->variations[i].image;
    size = d->variations[i].size;
  } else {
    return -1;
  }
  // The suffix tells the stream how to decode the image in memory; a format without one is
  // refused.
  const char* suffix = format == SB_FORMAT_WAVE ? ".wav" : format == SB_FORMAT_MP3 ? ".mp3" : nullptr;
  if (!suffix || sfx_SetSampleFile(v->handle, suffix, image, size) != 0) return -1;
  uint32_t now = now_ms();
  if (fade_in) {
    v->fade_start = now;
    v->flags |= SB_FADE_IN;
    // Starts silent; sb_Update raises the volume step by step.
    sfx_SetSampleVolume(v->handle, 0);
  } else {
    sfx_SetSampleVolume(v->handle, v->volume);
  }
  sfx_SetSamplePan(v->handle, v->pan);
  // Without an interval the stream repeats by itself. With one, the stream plays once per start
  // and sb_Update starts it again after each pause, so loop_count then counts the plays left. A
  // fixed variation always takes the first way.
  if ((v->flags & SB_FIXED_VARIATION) || interval == 0) {
    sfx_SetSampleLoopCount(v->handle, v->loop_count);
    v->interval = 0;
  } else {
    sfx_SetSampleLoopCount(v->handle, 1);
    v->end_seen = 0;
    v->interval = interval;
  }
  v->start_time = now;
  e->last_use = now;
  // While this mark is set, sb_Update would not start the voice again after a pause.
  v->flags &= ~(uint32_t)SB_STOPPED;
  sfx_StartSample(v->handle);
  return 0;
}

// A stop with fade only marks the voice; sb_Update lowers the volume and ends the sample. In the
// pause between two plays the mark is still useful, as it keeps sb_Update from starting the next
// one.
void sb_StopSample(sb_Voice* v, int fade) {
  if (!g_output || !v || v == &g_dummy_voice) return;
  if (fade) {
    // A fade-out already running goes on: starting it again would first
    // jump back up to the full volume.
    if (v->flags & SB_FADE_OUT) return;
    uint32_t now = now_ms();
    if ((v->flags & SB_FADE_IN) && now - v->fade_start < SB_FADE_MS) {
      // Fading in: fall from the level reached, not from silence back up.
      v->flags &= ~(uint32_t)SB_FADE_IN;
      // Moves the start back so that the fade-out begins at the level reached. A quarter of the
      // way in, the start is set three quarters back, which leaves a quarter of the volume.
      v->fade_start = now - (SB_FADE_MS - (now - v->fade_start));
    } else {
      v->flags &= ~(uint32_t)SB_FADE_IN;
      v->fade_start = now;
    }
    v->flags |= SB_FADE_OUT;
  } else {
    sfx_EndSample(v->handle);
    v->flags |= SB_STOPPED;
  }
}

void sb_ResumeSample(sb_Voice* v) {
  if (!g_output || !v || !v->entry || v == &g_dummy_voice) return;
  // Without data there is no position to go on from, so the sample starts from the beginning.
  if (!v->entry->data) sb_StartSample(v, 0, 0);
  else sfx_ResumeSample(v->handle);
}

// Playing gives -1 and closed sound gives 1, so test the result against 0. Unlike playing(), a
// released sample counts as not playing.
int sb_SamplePlaying(sb_Voice* v) {
  if (!g_output) return 1;
  if (!v || !v->handle) return 0;
  return sfx_SampleStatus(v->handle) == SFX_PLAYING ? -1 : 0;
}

void sb_SetVolume(sb_Voice* v, int volume) {
  // Values outside 0..127 are ignored, not clamped.
  if (!g_output || !v || volume < 0 || volume > 127 || volume == v->volume) return;
  v->volume = volume;
  sfx_SetSampleVolume(v->handle, volume);
}

void sb_SetPan(sb_Voice* v, int pan) {
  if (!g_output || !v || pan < 0 || pan > 127 || pan == v->pan) return;
  v->pan = pan;
  sfx_SetSamplePan(v->handle, pan);
}

void sb_SetLoopCount(sb_Voice* v, int count) {
  if (!g_output || !v) return;
  v->loop_count = count;
  sfx_SetSampleLoopCount(v->handle, count);
}

void sb_SetMasterVolume(int volume) {
  if (g_output) sfx_SetMasterVolume(g_output, volume);
}

// A locked voice is not handed out by sb_AllocVoice, and sb_FindEvictable does not give up its
// entry.
void sb_SetSampleLocked(sb_Voice* v, int on) {
  if (!g_output || !v || v == &g_dummy_voice) return;
  if (on) v->flags |= SB_LOCKED;
  else v->flags &= ~(uint32_t)SB_LOCKED;
}

// Drives what the streams do not do themselves, fades and pauses between repeats, so it has to be
// called regularly while sound is open.
void sb_Update() {
  if (!g_output) return;
  uint32_t now = now_ms();
  for (int i = 0; i < g_voice_count; ++i) {
    sb_Voice* v = &g_voices[i];
    if (!v->entry) continue;
    if (v->flags & SB_LOCKED) {
      // A locked voice and its entry are kept young, so they do not become the first choice right
      // after unlocking.
      v->start_time = now;
      v->entry->last_use = now;
    }
    bool on = playing(v);
    if (on && (v->flags & (SB_FADE_IN | SB_FADE_OUT))) {
      uint32_t elapsed = now - v->fade_start;
      if (elapsed < SB_FADE_MS) {
        const double fade = static_cast<double>(SB_FADE_MS);
        double part = (double)elapsed / fade;
        // Fading out runs the other way, from 1 down to 0. At a quarter of the time a volume of
        // 100 is set to 25 when fading in and to 75 when fading out.
        if (!(v->flags & SB_FADE_IN)) part = (double)(SB_FADE_MS - elapsed) / fade;
        sfx_SetSampleVolume(v->handle, (int)(part * v->volume));
      } else {
        if (v->flags & SB_FADE_OUT) {
          sfx_EndSample(v->handle);
          v->flags |= SB_STOPPED;
        } else {
          sfx_SetSampleVolume(v->handle, v->volume);
        }
        v->flags &= ~(uint32_t)(SB_FADE_IN | SB_FADE_OUT);
        v->fade_start = 0;
      }
    } else if (!on && v->interval && v->loop_count != 1 &&
               !(v->flags & (SB_FADE_OUT | SB_FIXED_VARIATION | SB_STOPPED))) {
      if (!v->end_seen) {
        // 0 stands for an end not yet seen, so an end at time 0 is stored as 1.
        v->end_seen = now ? now : 1;
      } else if (v->end_seen + (uint32_t)v->interval < now) {
        // A loop_count of 0 repeats without end. A count of 3 drops to 2 and then 1 with each
        // restart, and at 1 the outer test stops it after three plays.
        if (v->loop_count != 0) v->loop_count--;
        sb_StartSample(v, 0, v->interval);
      }
    }
  }
}
