// Shared pieces of the savegame writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ls.h"
#include "vfs.h"

// The name of the town of the file being read, from the moment its town
// records are read until the read ends (empty otherwise). A section whose
// reader looks up data of the town (the chronicle's text) takes the town
// from here: the running game may hold another town, or none at all.
extern char ls_ReadTown[32];

// Writes fields of fixed width, one vfs_fwrite each; the first failure is
// kept and every later put does nothing.
struct ls_Writer {
  t_vfs_file* f;
  bool ok = true;
  bool put(const void* p, int n) {
    if (ok && vfs_fwrite(p, 1, n, f) != n) ok = false;
    return ok;
  }
  bool u8(int v) {
    uint8_t b = static_cast<uint8_t>(v);
    return put(&b, 1);
  }
  bool u16(int v) {
    uint16_t w = static_cast<uint16_t>(v);
    return put(&w, 2);
  }
  bool i32(int32_t v) { return put(&v, 4); }
  bool f32(float v) { return put(&v, 4); }
  // n bytes of a record at an offset.
  bool at(const void* rec, int offset, int n) {
    return put(static_cast<const uint8_t*>(rec) + offset, n);
  }
};

// Reads fields of fixed width; a short read, a corrupt stream or more bytes
// than LS_MAX_BYTES fail the reader once, with the section in the message.
// The message begins with fn: the reader of a section that another module
// owns names its own function there.
struct ls_Reader {
  t_vfs_file* f;
  const char* section = "header";
  uint64_t total = 0;
  bool ok = true;
  const char* fn = "ls_LoadGame";
  // The common case inline: the bytes lie in the file's read-ahead buffer.
  bool get(void* p, int n) {
    if (ok && p && n > 0 && total + static_cast<uint64_t>(n) <= LS_MAX_BYTES && f && f->peek < 0 &&
        (f->flags & VFS_F_READ) && f->ahead_len - f->ahead_pos >= static_cast<uint32_t>(n)) {
      memcpy(p, f->ahead + f->ahead_pos, static_cast<size_t>(n));
      f->ahead_pos += static_cast<uint32_t>(n);
      total += static_cast<uint64_t>(n);
      return true;
    }
    return get_slow(p, n);
  }
  bool get_slow(void* p, int n);
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  uint8_t u8() {
    uint8_t v = 0;
    get(&v, 1);
    return v;
  }
  uint16_t u16() {
    uint16_t v = 0;
    get(&v, 2);
    return v;
  }
  int32_t i32() {
    int32_t v = 0;
    get(&v, 4);
    return v;
  }
  float f32() {
    float v = 0;
    get(&v, 4);
    return v;
  }
  bool at(void* rec, int offset, int n) { return get(static_cast<uint8_t*>(rec) + offset, n); }
  // A count read from the file, refused outside 0..max.
  int32_t count(int32_t max, const char* what);
};

// The 4-byte family fields in the order of the file.
inline constexpr uint8_t k_dyn_words[20] = {20, 40, 28, 32, 44, 48, 52, 56, 64, 68,
                                            72, 76, 80, 84, 88, 92, 60, 96, 100, 104};

// Opinions by version; the section readers use it too.
int ls_OpinionPersons(uint32_t version);

// The town scene's links to the buildings. In memory a building's scene
// objects point at its record; in the file they hold its GebID, and every
// other object 0, so that no address ever reaches a file and a link read
// from one is only ever an id, looked up in the building table.
struct d3_Object;
struct ls_SceneLinks {
  std::vector<std::pair<d3_Object*, void*>> kept;  // object, link before the swap
};
// Every object of the town universe gets its building's GebID or 0; the
// links as they were go into kept.
void ls_LinksToIds(ls_SceneLinks* kept);
// Puts the links kept by ls_LinksToIds back.
void ls_RestoreLinks(ls_SceneLinks* kept);
// Turns the GebIDs in the links of the town universe's objects back into
// their buildings (the building's scene object is its mesh, hidden or dummy
// object); a link that names no building becomes none. The number of
// buildings that got their scene object.
int ls_RelinkGebaeudeObjects();
