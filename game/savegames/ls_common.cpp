// Globals of the savegame module, the owners' section table and the field reader.
#include <cstdarg>
#include <cstdio>

#include "ai_fio.h"
#include "cm.h"
#include "cut_fio.h"
#include "err.h"
#include "he_fio.h"
#include "ls_internal.h"
#include "scene_fio.h"
#include "sim_fio.h"
#include "ui_fio.h"

// Holds the savegame module's shared state and the parts of ls_Reader that its inline fast path
// falls back on. Loading goes through ls_Owned, whose entries can be replaced at run time and
// restored from the constant k_owners. A reader failure is sticky: it is reported once, and later
// reads deliver zeros.
char ls_Description[LS_DESC_SIZE];
// ls_ReadGame sets this to the file's version before the owners' readers run, and puts the old
// value back when the load fails.
uint32_t ls_Version = LS_VERSION;
ls_HeaderRec ls_Header;
uint8_t ls_RestoreMode = 0;
ls_SessionState ls_Session = {0xFFFF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0};
ls_HeldGlobals ls_Held = {0, {}, 0};
int32_t ls_Judges[2] = {-1, -1};
int32_t ls_TempPersons[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Rows are found by their LS_SEC_ index, so their order must follow that enum: LS_SEC_WEATHER is 8
// and needs the ninth row.
static const ls_SectionIO k_owners[LS_SEC_COUNT] = {
    {"offices", amt_fio_SaveAemter, amt_fio_LoadAemter, amt_fio_CommitAemter},
    {"town scene", scn_SaveTownScene, scn_LoadTownScene, scn_CommitTownScene},
    {"crimes", gs_SaveStraftaten, gs_LoadStraftaten, gs_CommitStraftaten},
    {"town simulation", sim_SaveState, sim_LoadState, sim_CommitState},
    {"avatars", av_SaveAvatars, av_LoadAvatars, av_CommitAvatars},
    {"actions", he_SaveHandlungen, he_LoadHandlungen, he_CommitHandlungen},
    {"cutscenes", cut_SaveQueue, cut_LoadQueue, cut_CommitQueue},
    {"chronicle", hst_SaveHistorie, hst_LoadHistorie, hst_CommitHistorie},
    {"weather", sv_SaveWetter, sv_LoadWetter, sv_CommitWetter},
    {"figures", ch_SaveFigures, ch_LoadFigures, ch_CommitFigures},
    {"missions", auf_SaveAuftraege, auf_LoadAuftraege, auf_CommitAuftraege},
    {"hotkeys", hk_Save, hk_Load, hk_CommitHotkeys},
};
char ls_ReadTown[32];

ls_SectionIO ls_Owned[LS_SEC_COUNT] = {
    k_owners[0], k_owners[1], k_owners[2], k_owners[3], k_owners[4],  k_owners[5],
    k_owners[6], k_owners[7], k_owners[8], k_owners[9], k_owners[10], k_owners[11],
};

void ls_ResetSections() {
  for (int i = 0; i < LS_SEC_COUNT; ++i) ls_Owned[i] = k_owners[i];
}

static int default_step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
  return 1;
}
int (*ls_Step)() = default_step;

bool ls_Read(void* buffer, int size, int count, t_vfs_file* file) {
  // Dividing the limit by count keeps size * count from overflowing and caps one read at 16 MiB.
  if (!buffer || !file || size <= 0 || count <= 0 || size > (1 << 24) / count) return false;
  int n = size * count;
  return vfs_ReadBytes(buffer, n, file) == n;
}

// Clears the target on every failure, so callers can read several fields and test ok once
// afterwards. The byte limit is checked before reading, and total grows only after a success.
bool ls_Reader::get_slow(void* p, int n) {
  if (!ok) {
    memset(p, 0, static_cast<size_t>(n));
    return false;
  }
  if (total + static_cast<uint64_t>(n) > LS_MAX_BYTES) {
    memset(p, 0, static_cast<size_t>(n));
    return fail("more than %i bytes", (int)LS_MAX_BYTES);
  }
  if (!ls_Read(p, n, 1, f)) {
    memset(p, 0, static_cast<size_t>(n));
    return fail("the file ends early or its data is corrupt");
  }
  total += static_cast<uint64_t>(n);
  return true;
}

// Always returns false, so a caller can report and leave in one statement.
bool ls_Reader::fail(const char* fmt, ...) {
  if (!ok) return false;
  ok = false;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  err_Messagef("%s(): %s: %s in section %s", fn, f ? f->path : "?", text, section);
  return false;
}

// A refused count comes back as 0, so a loop over it does not run.
int32_t ls_Reader::count(int32_t max, const char* what) {
  int32_t n = i32();
  if (!ok) return 0;
  if (n < 0 || n > max) {
    fail("%s %i outside 0..%i", what, (int)n, (int)max);
    return 0;
  }
  return n;
}

// The width of the opinion tables by file version: 0x10039 gives 256, 0x1003A to 0x10041 give 512,
// and 0x10042 onwards 768.
int ls_OpinionPersons(uint32_t v) {
  if (v >= 0x10042) return 768;
  if (v > 0x10039) return 512;
  return 256;
}
