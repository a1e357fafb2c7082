// The hotkeys' savegame section: a count, then key, building and room of
// each slot. The reader stages what it read and the commit takes it over,
// so a savegame that fails in a later section leaves the keys as they were.
#include <cstring>

#include "err.h"
#include "hk.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {
HotkeySlot s_staged[HK_SLOTS];
bool s_have_staged;

bool Put(t_vfs_file* f, const void* p, int n) { return vfs_fwrite(p, 1, n, f) == n; }
bool Get(t_vfs_file* f, void* p, int n) { return vfs_fread(p, 1, n, f) == n; }
}  // namespace

int hk_Save(t_vfs_file* f) {
  if (!f) return 0;
  const int32_t count = HK_SLOTS;
  if (!Put(f, &count, 4)) return 0;
  for (const HotkeySlot& s : hk_Slots)
    if (!Put(f, &s.key, 1) || !Put(f, &s.building, 4) || !Put(f, &s.room, 4)) return 0;
  return 1;
}

int hk_Load(t_vfs_file* f) {
  s_have_staged = false;
  if (!f) return 0;
  int32_t count = 0;
  if (!Get(f, &count, 4)) return 0;
  // The count is the file's claim; the table has eleven keys and a section
  // that says otherwise is not ours to guess at.
  if (count < 0 || count > HK_SLOTS) {
    err_Messagef("hk_Load(): %i hotkeys in the savegame, at most %i exist", (int)count, (int)HK_SLOTS);
    return 0;
  }
  memcpy(s_staged, hk_Slots, sizeof s_staged);
  for (int i = 0; i < count; i++) {
    HotkeySlot& s = s_staged[i];
    if (!Get(f, &s.key, 1) || !Get(f, &s.building, 4) || !Get(f, &s.room, 4)) return 0;
  }
  s_have_staged = true;
  return 1;
}

void hk_CommitHotkeys() {
  if (!s_have_staged) return;
  memcpy(hk_Slots, s_staged, sizeof hk_Slots);
  s_have_staged = false;
}
