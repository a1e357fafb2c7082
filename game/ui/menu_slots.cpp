// The files behind the slot menus: which savegames a folder lists, which
// slot each takes, and the thumbnail files.
#include "menu_slots.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "err.h"
#include "main_device.h"
#include "mem.h"
#include "sv_session.h"
#include "ui_fio.h"
#include "vfs.h"

// Reads through the virtual file system: a folder's files become FileListEntry records, such an
// entry claims one SaveSlot, and a picture file is converted into the shared menu_Thumbnail. The
// slot table must come in with window -1 in its free slots, since that mark alone decides whether
// an entry may claim one. Failures come back as 0 or -1.
int menu_ListFiles(const char* directory, const char* extension, FileListEntry out[MENU_LIST_MAX]) {
  if (!directory || !extension || !out) return 0;
  t_vfs_dir* dir = vfs_FindDir(directory, vfs_root);
  if (!dir) return 0;
  int n = 0;
  for (int i = 0; i < dir->num_files && n < MENU_LIST_MAX; ++i) {
    const char* file = dir->files[i].name;
    if (!file) continue;
    const char* dot = strrchr(file, '.');
    if (!dot || strcasecmp(dot, extension) != 0) continue;
    const size_t base = static_cast<size_t>(dot - file);
    FileListEntry& e = out[n];
    // A base name of 127 characters still fits with its terminator; one of 128 is skipped.
    if (base >= sizeof e.name) continue;
    memcpy(e.name, file, base);
    e.name[base] = 0;
    const int w = snprintf(e.path, sizeof e.path, "%s/%s", directory, file);
    // snprintf returns the length it wanted, so a cut path shows here; n stays put and the next
    // file overwrites the half-filled entry.
    if (w < 0 || w >= static_cast<int>(sizeof e.path)) continue;
    ++n;
  }
  return n;
}

int menu_SaveSlotIndex(SaveSlot slots[MENU_SLOTS], int header_slot, const FileListEntry* entry) {
  if (!slots || !entry) return -1;
  int n;
  // The two reserved names win over header_slot; any other file with 0 or 1 in its header gets -1.
  if (strcasecmp(entry->name, "QUICKSAVE") == 0) n = 1;
  else if (strcasecmp(entry->name, "AUTOSAVE") == 0) n = 0;
  else if (header_slot >= 2 && header_slot < MENU_SLOTS) n = header_slot;
  else return -1;
  SaveSlot& s = slots[n];
  if (s.window != -1) return -1;
  s.number = static_cast<uint8_t>(n);
  s.window = 0;
  s.file = *entry;
  return n;
}

int menu_LoadThumbnail(const char* path) {
  if (!path) return 0;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return 0;
  uint8_t* rgb = static_cast<uint8_t*>(m_alloc_debug(MENU_THUMB_FILE_BYTES, "ls:tmp"));
  if (!rgb) {
    vfs_fclose(f);
    err_Message("menu_LoadThumbnail(): no memory for the picture");
    return 0;
  }
  // A short file leaves the rest of the buffer black.
  vfs_fread(rgb, 1, MENU_THUMB_FILE_BYTES, f);
  vfs_fclose(f);
  for (int y = 0; y < MENU_THUMB_H; ++y)
    for (int x = 0; x < MENU_THUMB_W; ++x) {
      // Three bytes a pixel, row by row: x 1, y 1 starts at byte 3 * (160 + 1) = 483.
      const uint8_t* p = rgb + 3 * (y * MENU_THUMB_W + x);
      menu_Thumbnail[y][x] = static_cast<uint16_t>(dd_MakeColor(p[0], p[1], p[2]));
    }
  m_free(rgb);
  return 1;
}
