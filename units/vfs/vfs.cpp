// Virtual file system: the directory tree, its scan, the archive mounts,
// lookups, and the open files over streams, archive members and memory.
#include "vfs.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "err.h"
#include "mem.h"
#include "os.h"

const char* const vfs_ArchiveExt[VFS_ARCHIVE_KINDS] = {".BIN5", ".BIN4", ".BIN3", ".BIN2",
                                                       ".BIN1", ".BIN0", ".BIN"};

t_vfs_dir* vfs_root = nullptr;
int vfs_keep_case = 0;
int vfs_open_files = 0;

// Internal flag of an open memory stream or archive member: its data has ended.
enum { VFS_F_END = 128 };
// Internal flag of an archive member: its inflater is set up (inflateEnd due).
enum { VFS_F_INFLATING = 4 };
// Size of a gzip-opened loose file: found on demand (it is known only when
// the file turns out not to be compressed).
static const int64_t VFS_SIZE_LAZY = -2;
// Bytes a loose gzip read inflates ahead of the caller, and the smallest
// read that goes straight to the caller instead: a reader of whole blocks
// (and every small file read in blocks) needs no buffer of its own. zlib
// reads the compressed file in steps of VFS_GZ_INPUT and inflates a request
// of twice that or more straight into the caller's memory, so the read-ahead
// buffer is that large.
enum { VFS_GZ_INPUT = 16 << 10, VFS_READ_AHEAD = 2 * VFS_GZ_INPUT, VFS_READ_DIRECT = 4 << 10 };
// Operating-system paths may be longer than virtual names.
enum { OS_PATH = 4096 };
enum { SCAN_RECORDS_PER_NODE = 128, FILES_PER_NODE = 16, SKIP_CHUNK = 65536 };

static tp_m_pool g_scan_pool = nullptr;   // vfs_ScanRecord
static tp_m_pool g_file_pool = nullptr;   // t_vfs_file
static int g_scanning = 0;
static char g_root_real[OS_PATH];         // the root as given, '/' separators, final '/'

// ------------------------------------------------------------ name helpers

static inline char up_char(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// Upper-cases in place unless the tree keeps the names' case.
static void upper_name(char* s) {
  if (vfs_keep_case) return;
  for (; *s; s++) *s = up_char(*s);
}

static int ascii_casecmp(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char ca = (unsigned char)up_char(*a), cb = (unsigned char)up_char(*b);
    if (ca != cb || !ca) return (int)ca - (int)cb;
  }
}

// The one comparison of names: byte-wise on the upper-case names, or without
// regard to case in keep-case mode.
static int name_cmp(const char* a, const char* b) {
  return vfs_keep_case ? ascii_casecmp(a, b) : strcmp(a, b);
}

// Bounded copy: 0 (and an error naming func) when src does not fit.
static int copy_name(char* dst, size_t size, const char* src, const char* func) {
  size_t n = strlen(src);
  if (n >= size) {
    err_Messagef("%s(): path too long (%u characters, at most %u): \"%.40s...\"", func,
                 (unsigned)n, (unsigned)(size - 1), src);
    dst[0] = 0;
    return 0;
  }
  memcpy(dst, src, n + 1);
  return 1;
}

static int append(char* dst, size_t size, const char* src) {
  size_t a = strlen(dst), b = strlen(src);
  if (a + b >= size) return 0;
  memcpy(dst + a, src, b + 1);
  return 1;
}

// Copy of a virtual path as the tree names it: upper-case, '/' separators.
static int norm_path(char* dst, const char* src, const char* func) {
  if (!copy_name(dst, VFS_PATH_SIZE, src, func)) return 0;
  upper_name(dst);
  vfs_SlashPath(dst);
  return 1;
}

// Whether a '/'-separated path has a "." or ".." component.
static int has_dot_component(const char* p) {
  while (*p) {
    const char* e = strchr(p, '/');
    size_t n = e ? (size_t)(e - p) : strlen(p);
    if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return 1;
    if (!e) break;
    p = e + 1;
  }
  return 0;
}

// A member name of an archive as the tree holds it: upper-case, '/', no
// leading or doubled separators. 0 for names that could step out of their
// folder ("." or ".." components).
static int norm_member(char* name) {
  upper_name(name);
  vfs_SlashPath(name);
  char* w = name;
  for (const char* r = name; *r; r++) {
    if (*r == '/' && (w == name || w[-1] == '/')) continue;
    *w++ = *r;
  }
  *w = 0;
  return !has_dot_component(name);
}

static int archive_index_of(const char* file_name) {
  const char* dot = strrchr(file_name, '.');
  if (!dot || strlen(dot) > 5) return -1;
  char ext[8];
  size_t i = 0;
  for (; dot[i]; i++) ext[i] = up_char(dot[i]);
  ext[i] = 0;
  for (int k = 0; k < VFS_ARCHIVE_KINDS; k++)
    if (!strcmp(ext, vfs_ArchiveExt[k])) return k;
  return -1;
}

static uint32_t dos_time(int64_t t) {
  os_LocalTime lt;
  os_ToLocalTime(t, &lt);
  if (lt.year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
  if (lt.year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return ((uint32_t)(lt.year - 1980) << 25) | ((uint32_t)lt.month << 21) |
         ((uint32_t)lt.day << 16) | ((uint32_t)lt.hour << 11) | ((uint32_t)lt.minute << 5) |
         ((uint32_t)lt.second / 2);
}

// ------------------------------------------------------------------ tree

static t_vfs_dir* IGetSubDir(t_vfs_dir* parent, const char* name) {
  t_vfs_dir* last = nullptr;
  for (t_vfs_dir* c = parent->child; c; c = c->next) {
    if (!name_cmp(c->name, name)) return c;
    last = c;
  }
  if (strlen(name) > VFS_NAME_MAX) return nullptr;
  t_vfs_dir* d = (t_vfs_dir*)m_alloc_debug(sizeof(t_vfs_dir), "vfs:IGetSubDir");
  if (!d) return nullptr;
  strcpy(d->name, name);
  d->parent = parent;
  // A folder made after the scan is complete at once: no scan will sort it.
  d->sorted = g_scanning ? 0 : 1;
  if (last) last->next = d;
  else parent->child = d;
  return d;
}

// Applies the clash rule of a newcomer to what the tree holds for the name.
template <typename Rec>
static void merge_clash(Rec* r, uint32_t time, t_vfs_dir* archive, uint32_t entry,
                        uint32_t offset, int32_t index) {
  if (time > r->time || time == VFS_TIME_WRITTEN || index < r->archive_index) {
    r->time = time;
    r->archive = archive;
    r->zip_entry = entry;
    r->zip_offset = offset;
    r->archive_index = index;
  } else if (time == r->time && !archive) {
    r->archive = nullptr;
    r->zip_entry = 0;
    r->zip_offset = 0;
    r->archive_index = 0;
  }
}

static vfs_FileEntry* find_entry(t_vfs_dir* d, const char* name) {
  if (!d->sorted || !d->files) return nullptr;
  int lo = 0, hi = d->num_files - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = name_cmp(d->files[mid].name, name);
    if (!c) return &d->files[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Builds the node's entry block anew with one more entry at its sorted place.
static int insert_sorted(t_vfs_dir* d, const char* name, uint32_t time, t_vfs_dir* archive,
                         uint32_t entry, uint32_t offset, int32_t index) {
  int n = d->num_files;
  int at = 0;
  size_t names = strlen(name) + 1;
  for (int i = 0; i < n; i++) {
    names += strlen(d->files[i].name) + 1;
    if (name_cmp(d->files[i].name, name) < 0) at = i + 1;
  }
  size_t bytes = (size_t)(n + 1) * sizeof(vfs_FileEntry) + names;
  vfs_FileEntry* block = (vfs_FileEntry*)m_alloc_debug(
      bytes, n ? "vfs:AddFile(sorted, insert)" : "vfs:AddFile(sorted, first)");
  if (!block) return 0;
  char* text = (char*)(block + n + 1);
  for (int i = 0, j = 0; i <= n; i++) {
    vfs_FileEntry* e = &block[i];
    if (i == at) {
      *e = vfs_FileEntry{text, time, archive, entry, offset, index};
    } else {
      *e = d->files[j++];
      const char* src = e->name;
      e->name = text;
      strcpy(text, src);
      text += strlen(src) + 1;
      continue;
    }
    strcpy(text, name);
    text += strlen(name) + 1;
  }
  m_free(d->files);
  d->files = block;
  d->num_files = n + 1;
  return 1;
}

static int AddFile(t_vfs_dir* d, const char* name, uint32_t time, t_vfs_dir* archive,
                   uint32_t entry, uint32_t offset, int32_t index) {
  if (!d || !name || !*name) return 0;
  if (d->sorted) {
    vfs_FileEntry* e = find_entry(d, name);
    if (e) {
      merge_clash(e, time, archive, entry, offset, index);
      return 1;
    }
    return insert_sorted(d, name, time, archive, entry, offset, index);
  }
  vfs_ScanRecord* last = nullptr;
  for (vfs_ScanRecord* r = d->records; r; r = r->next) {
    if (!name_cmp(r->name, name)) {
      merge_clash(r, time, archive, entry, offset, index);
      return 1;
    }
    last = r;
  }
  vfs_ScanRecord* r = (vfs_ScanRecord*)pool_alloc(&g_scan_pool, (int32_t)sizeof(vfs_ScanRecord),
                                                  SCAN_RECORDS_PER_NODE);
  if (!r) return 0;
  snprintf(r->name, sizeof(r->name), "%s", name);
  r->time = time;
  r->archive = archive;
  r->zip_entry = entry;
  r->zip_offset = offset;
  r->archive_index = index;
  if (last) last->next = r;
  else d->records = r;
  d->num_files++;
  return 1;
}

// Adds a file by its '/'-separated path below node, making the folders on the
// way. Returns the folder that holds it, or null (path ends in '/', has a
// "." or ".." component, or a folder cannot be made).
static t_vfs_dir* vfs_AddPath(t_vfs_dir* node, const char* path, uint32_t time,
                              t_vfs_dir* archive, uint32_t entry, uint32_t offset,
                              int32_t index) {
  size_t len = strlen(path);
  if (!len || path[len - 1] == '/' || len > VFS_NAME_MAX || has_dot_component(path))
    return nullptr;
  char comp[VFS_NAME_SIZE];
  const char* p = path;
  for (;;) {
    const char* slash = strchr(p, '/');
    if (!slash) break;
    size_t n = (size_t)(slash - p);
    if (n) {
      memcpy(comp, p, n);
      comp[n] = '/';
      comp[n + 1] = 0;
      node = IGetSubDir(node, comp);
      if (!node) return nullptr;
    }
    p = slash + 1;
  }
  return AddFile(node, p, time, archive, entry, offset, index) ? node : nullptr;
}

static int entry_cmp(const vfs_FileEntry& a, const vfs_FileEntry& b) {
  return name_cmp(a.name, b.name) < 0;
}

// Turns one node's scan records into its sorted entry block.
static void finish_node(t_vfs_dir* d) {
  int n = 0;
  size_t names = 0;
  for (vfs_ScanRecord* r = d->records; r; r = r->next) {
    n++;
    names += strlen(r->name) + 1;
  }
  d->num_files = 0;
  d->files = nullptr;
  if (n) {
    vfs_FileEntry* block = (vfs_FileEntry*)m_alloc_debug(
        (size_t)n * sizeof(vfs_FileEntry) + names, "vfs:FinishedFiles");
    if (block) {
      char* text = (char*)(block + n);
      int i = 0;
      for (vfs_ScanRecord* r = d->records; r; r = r->next, i++) {
        size_t l = strlen(r->name) + 1;
        memcpy(text, r->name, l);
        block[i] = vfs_FileEntry{text, r->time, r->archive, r->zip_entry, r->zip_offset,
                                 r->archive_index};
        text += l;
      }
      std::sort(block, block + n, entry_cmp);
      d->files = block;
      d->num_files = n;
    }
  }
  for (vfs_ScanRecord* r = d->records; r;) {
    vfs_ScanRecord* next = r->next;
    pool_free(&g_scan_pool, r);
    r = next;
  }
  d->records = nullptr;
  d->sorted = 1;
}

static void FinishedFiles(t_vfs_dir* d) {
  for (; d; d = d->next) {
    finish_node(d);
    FinishedFiles(d->child);
  }
}

static void free_tree(t_vfs_dir* d) {
  while (d) {
    t_vfs_dir* next = d->next;
    free_tree(d->child);
    for (vfs_ScanRecord* r = d->records; r;) {
      vfs_ScanRecord* rn = r->next;
      pool_free(&g_scan_pool, r);
      r = rn;
    }
    m_free(d->files);
    m_free(d);
    d = next;
  }
}

char* vfs_GetDirPath(t_vfs_dir* node, t_vfs_dir* stop, char* buffer, size_t size) {
  if (!buffer || !size) return nullptr;
  buffer[0] = 0;
  size_t total = 0;
  for (t_vfs_dir* d = node; d && d != stop; d = d->parent) total += strlen(d->name);
  if (total >= size) {
    err_Messagef("vfs_GetDirPath(): path too long (%u characters)", (unsigned)total);
    return nullptr;
  }
  buffer[total] = 0;
  for (t_vfs_dir* d = node; d && d != stop; d = d->parent) {
    size_t l = strlen(d->name);
    total -= l;
    memcpy(buffer + total, d->name, l);
  }
  return buffer;
}

// Operating-system path of a virtual path below node: the real root, the
// node's folders below the root, then rel; resolved without regard to case
// (a missing tail is kept as given, which is the name to create).
static int os_path_of(t_vfs_dir* node, const char* rel, char* out, size_t size) {
  char dir[VFS_PATH_SIZE];
  if (!vfs_GetDirPath(node, vfs_root, dir, sizeof(dir))) return 0;
  char full[OS_PATH];
  if (snprintf(full, sizeof(full), "%s%s%s", g_root_real, dir, rel) >= (int)sizeof(full))
    return 0;
  os_ResolvePath(full, out, size);
  return 1;
}

// The real paths of loose files opened for reading. The tree holds names
// upper-cased, so each path is matched against the disk's spelling once
// (a listing of every folder on the way) and then kept until the tree goes.
static std::unordered_map<std::string, std::string> g_real_paths;
enum { REAL_PATHS_MAX = 16384 };

static int loose_real_path(t_vfs_dir* node, const char* rel, char* out, size_t size, int fresh) {
  char dir[VFS_PATH_SIZE];
  if (!vfs_GetDirPath(node, vfs_root, dir, sizeof(dir))) return 0;
  std::string key = std::string(dir) + rel;
  if (!fresh) {
    auto it = g_real_paths.find(key);
    if (it != g_real_paths.end() && it->second.size() < size) {
      memcpy(out, it->second.c_str(), it->second.size() + 1);
      return 1;
    }
  }
  if (!os_path_of(node, rel, out, size)) return 0;
  if (g_real_paths.size() >= REAL_PATHS_MAX) g_real_paths.clear();
  g_real_paths[key] = out;
  return 1;
}

// ------------------------------------------------------------ zip archives
// An archive's directory is read once when it is mounted: every member's
// place and sizes are kept in the archive's table, and the archive file is
// opened once (at the first read of a member) and stays open. A member then
// opens by reading its local header at the stored place and inflating the
// data behind it; its CRC-32 and length are checked when its last byte is in.

enum { MAX_ARCHIVES = 1024, ZIP_IN_CHUNK = 65536, ZIP_TAIL = 65535 + 22 + 20 };
// Deflate cannot expand data by more than about 1032 to 1; a member that
// declares more than this from its compressed size is damaged.
static const uint64_t kMaxDeflateRatio = 1032;

struct ZipMember {
  uint64_t local;      // offset of the local header
  uint64_t c_size;     // compressed bytes
  uint64_t size;       // uncompressed bytes
  uint32_t crc;
  uint32_t cd_offset;  // offset of its central-directory record (0 when beyond 32 bits)
  uint32_t name;       // offset of its normalised name in the names block
  int32_t method;      // 0 or 8; -1 for a record that is not mounted
  uint64_t span_end;   // the next member's local header (or the directory): its data ends before
};

struct vfs_Archive {
  t_vfs_dir* folder;
  int32_t index;
  char* real;          // the archive's real path, resolved at mount
  FILE* fp;            // opened at the first member read, kept open
  uint64_t data_end;   // members' data lies before this offset (the directory)
  uint32_t count;
  ZipMember* members;  // by central-directory entry number
  char* names;
};

static vfs_Archive g_archives[MAX_ARCHIVES];
static int g_num_archives = 0;

static uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static uint64_t le64(const uint8_t* p) { return (uint64_t)le32(p) | ((uint64_t)le32(p + 4) << 32); }

// Reads len bytes at offset; 1 when all of them could be read.
static int read_at(FILE* fp, uint64_t offset, void* out, size_t len) {
  if (offset > (uint64_t)LONG_MAX || fseek(fp, (long)offset, SEEK_SET) != 0) return 0;
  return fread(out, 1, len, fp) == len;
}

static void free_archives() {
  for (int i = 0; i < g_num_archives; i++) {
    vfs_Archive* a = &g_archives[i];
    if (a->fp) fclose(a->fp);
    m_free(a->real);
    m_free(a->members);
    m_free(a->names);
    *a = vfs_Archive{};
  }
  g_num_archives = 0;
}

static vfs_Archive* find_archive(const t_vfs_dir* folder, int32_t index) {
  for (int i = 0; i < g_num_archives; i++)
    if (g_archives[i].folder == folder && g_archives[i].index == index) return &g_archives[i];
  return nullptr;
}

// The end of the central directory: where it starts, how long it is, the
// entry count, and the bytes that precede the archive proper (0 unless data
// was put in front of it). 0 with a message on failure.
struct ZipEnd {
  uint64_t cd_at, cd_size, count, shift;
};

static int read_zip_end(FILE* fp, uint64_t size, const char* real, ZipEnd* out) {
  const char* func = "vfs_MountArchive";
  size_t tail_len = (size_t)std::min<uint64_t>(size, ZIP_TAIL);
  if (tail_len < 22) {
    err_Messagef("%s(): \"%s\" is not a readable zip archive (truncated or corrupt); skipped", func, real);
    return 0;
  }
  uint8_t* tail = (uint8_t*)m_alloc_debug(tail_len, "vfs:MountArchive(tail)");
  if (!tail) return 0;
  int ok = read_at(fp, size - tail_len, tail, tail_len);
  long at = -1;  // end record within tail
  for (long i = (long)tail_len - 22; ok && i >= 0; i--)
    if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6 &&
        (size_t)i + 22 + le16(tail + i + 20) <= tail_len) {
      at = i;
      break;
    }
  if (at < 0) {
    m_free(tail);
    err_Messagef("%s(): \"%s\" is not a readable zip archive (truncated or corrupt); skipped", func, real);
    return 0;
  }
  const uint8_t* e = tail + at;
  uint64_t end_pos = size - tail_len + (uint64_t)at;
  uint64_t on_disk = le16(e + 8), total = le16(e + 10);
  uint64_t cd_size = le32(e + 12), cd_off = le32(e + 16);
  int disk = le16(e + 4) | le16(e + 6);
  uint64_t cd_end = end_pos;  // the directory ends where the end record (or its zip64 form) starts
  if (on_disk == 0xFFFF || total == 0xFFFF || cd_size == 0xFFFFFFFFu || cd_off == 0xFFFFFFFFu) {
    // The 64-bit end record, found through its locator just before.
    uint8_t z[56];
    if (at < 20 || le32(e - 20) != 0x07064B50u) {
      ok = 0;
    } else {
      uint64_t z_at = le64(e - 20 + 8);
      ok = z_at + 56 <= end_pos && read_at(fp, z_at, z, sizeof(z)) && le32(z) == 0x06064B50u;
      if (ok) {
        on_disk = le64(z + 24);
        total = le64(z + 32);
        cd_size = le64(z + 40);
        cd_off = le64(z + 48);
        disk = (int)(le32(z + 16) | le32(z + 20));
        cd_end = z_at;
      }
    }
  }
  m_free(tail);
  if (!ok || cd_size > cd_end) {
    err_Messagef("%s(): \"%s\" is not a readable zip archive (truncated or corrupt); skipped", func, real);
    return 0;
  }
  if (disk || on_disk != total) {
    err_Messagef("%s(): \"%s\" spans several disks or its entry counts disagree (%llu, %llu); skipped",
                 func, real, (unsigned long long)on_disk, (unsigned long long)total);
    return 0;
  }
  uint64_t cd_at = cd_end - cd_size;
  if (cd_off > cd_at) {
    err_Messagef("%s(): \"%s\" is not a readable zip archive (directory offset beyond its data); skipped",
                 func, real);
    return 0;
  }
  *out = ZipEnd{cd_at, cd_size, total, cd_at - cd_off};
  return 1;
}

// The 64-bit sizes and offset of a directory record from its extra field.
static int zip64_extra(const uint8_t* x, size_t len, uint64_t* size, uint64_t* c_size,
                       uint64_t* local) {
  while (len >= 4) {
    uint16_t id = le16(x), n = le16(x + 2);
    if ((size_t)n + 4 > len) return 0;
    if (id == 1) {
      const uint8_t* p = x + 4;
      size_t left = n;
      for (uint64_t* v : {size, c_size, local}) {
        if (*v != 0xFFFFFFFFu) continue;
        if (left < 8) return 0;
        *v = le64(p);
        p += 8;
        left -= 8;
      }
      return 1;
    }
    x += 4 + n;
    len -= 4 + (size_t)n;
  }
  return 1;
}

static void vfs_MountArchive(const char* real_path, const char* file_name, t_vfs_dir* node,
                             int index) {
  const char* func = "vfs_MountArchive";
  FILE* fp = fopen(real_path, "rb");
  long fsize = -1;
  if (fp && fseek(fp, 0, SEEK_END) == 0) fsize = ftell(fp);
  if (!fp || fsize < 0) {
    if (fp) fclose(fp);
    err_Messagef("%s(): \"%s\" cannot be read; skipped", func, real_path);
    return;
  }
  ZipEnd end;
  if (!read_zip_end(fp, (uint64_t)fsize, real_path, &end)) {
    fclose(fp);
    return;
  }
  char base[VFS_NAME_SIZE + 1];
  snprintf(base, sizeof(base) - 1, "%s", file_name);
  char* dot = strrchr(base, '.');
  if (dot) *dot = 0;
  upper_name(base);
  t_vfs_dir* folder = nullptr;
  if (base[0] && strlen(base) < VFS_NAME_MAX) {
    strcat(base, "/");
    folder = IGetSubDir(node, base);
    if (folder && find_archive(folder, index)) {
      // Two archives whose names differ only in case would share one folder.
      err_Messagef("%s(): \"%s\" has the name of an archive already mounted; skipped", func, real_path);
      fclose(fp);
      return;
    }
  }
  if (!folder) {
    fclose(fp);
    return;
  }
  if (g_num_archives == MAX_ARCHIVES) {
    err_Messagef("%s(): Too many archives (%d); \"%s\" skipped", func, MAX_ARCHIVES, real_path);
    fclose(fp);
    return;
  }
  // The directory is read whole: its size is bounded by the file's. Every
  // record takes at least 46 bytes, which bounds the member table too.
  size_t cd_len = (size_t)end.cd_size;
  size_t max_records = cd_len / 46;
  uint8_t* cd = (uint8_t*)m_alloc_debug(cd_len ? cd_len : 1, "vfs:MountArchive(directory)");
  ZipMember* members =
      (ZipMember*)m_alloc_debug((max_records ? max_records : 1) * sizeof(ZipMember), "vfs:MountArchive(members)");
  char* names = (char*)m_alloc_debug(cd_len + 1, "vfs:MountArchive(names)");
  size_t name_used = 0;
  char* real = (char*)m_alloc_debug(strlen(real_path) + 1, "vfs:MountArchive(path)");
  if (!cd || !members || !names || !real || (cd_len && !read_at(fp, end.cd_at, cd, cd_len))) {
    if (cd && members && names && real)
      err_Messagef("%s(): the directory of \"%s\" cannot be read; skipped", func, real_path);
    m_free(cd);
    m_free(members);
    m_free(names);
    m_free(real);
    fclose(fp);
    return;
  }
  fclose(fp);  // opened again, and kept, at the first member read
  strcpy(real, real_path);
  vfs_Archive* a = &g_archives[g_num_archives++];
  *a = vfs_Archive{folder, index, real, nullptr, end.cd_at, 0, members, names};

  size_t pos = 0;
  uint32_t n = 0;
  int skipped = 0, corrupt = 0;
  while (pos < cd_len) {
    const uint8_t* r = cd + pos;
    if (cd_len - pos < 46 || le32(r) != 0x02014B50u) {
      corrupt = 1;
      break;
    }
    size_t name_len = le16(r + 28), extra_len = le16(r + 30), comment_len = le16(r + 32);
    size_t rec_len = 46 + name_len + extra_len + comment_len;
    if (rec_len > cd_len - pos || n == max_records) {
      corrupt = 1;
      break;
    }
    uint16_t flags = le16(r + 8), method = le16(r + 10);
    uint32_t dos = ((uint32_t)le16(r + 14) << 16) | le16(r + 12);
    uint64_t size = le32(r + 24), c_size = le32(r + 20), local = le32(r + 42);
    if (!zip64_extra(r + 46 + name_len, extra_len, &size, &c_size, &local)) {
      corrupt = 1;
      break;
    }
    uint64_t cd_offset = end.cd_at + pos;
    ZipMember* m = &members[n];
    *m = ZipMember{local + end.shift, c_size, size, le32(r + 16),
                   cd_offset <= 0xFFFFFFFFu ? (uint32_t)cd_offset : 0u, 0, -1, end.cd_at};
    const uint8_t* raw_name = r + 46;
    int is_dir = name_len && (raw_name[name_len - 1] == '/' || raw_name[name_len - 1] == '\\');
    if (size != 0 && !is_dir) {
      char name[VFS_NAME_SIZE];
      int usable = name_len && name_len <= VFS_NAME_MAX;
      if (usable) {
        memcpy(name, raw_name, name_len);
        name[name_len] = 0;
        usable = strlen(name) == name_len && norm_member(name) && name[0];
      }
      // Sizes that the data cannot hold: past the directory, stored data of
      // another length, or more than deflate can expand to.
      int sane = m->local < end.cd_at && c_size <= end.cd_at - m->local &&
                 (method == 0 ? c_size == size : method == 8 && size / kMaxDeflateRatio <= c_size + 1);
      if (usable && !(flags & 1) && sane) {
        m->method = method;
        m->name = (uint32_t)name_used;
        size_t l = strlen(name) + 1;
        memcpy(names + name_used, name, l);
        name_used += l;
        if (!vfs_AddPath(folder, name, dos, folder, n, m->cd_offset, index)) skipped++;
      } else {
        skipped++;
      }
    }
    n++;
    pos += rec_len;
  }
  a->count = n;
  m_free(cd);
  // A member's data may not run into the local header of the member after
  // it: each span ends at the next local header in the file.
  if (n > 1) {
    std::vector<uint64_t> starts(n);
    for (uint32_t i = 0; i < n; i++) starts[i] = members[i].local;
    std::sort(starts.begin(), starts.end());
    for (uint32_t i = 0; i < n; i++) {
      auto next = std::upper_bound(starts.begin(), starts.end(), members[i].local);
      members[i].span_end = next == starts.end() ? end.cd_at : std::min<uint64_t>(*next, end.cd_at);
    }
  }
  if (corrupt || n < end.count)
    err_Messagef("%s(): corrupt central directory in \"%s\" (%u of %llu records readable); the members before it are kept",
                 func, real_path, n, (unsigned long long)end.count);
  else if (n != end.count)
    err_Messagef("%s(): \"%s\" declares %llu members but its directory holds %u; all %u are mounted",
                 func, real_path, (unsigned long long)end.count, n, n);
  if (skipped)
    err_Messagef("%s(): %d member(s) of \"%s\" skipped (damaged sizes, encryption, unknown method or unusable names)",
                 func, skipped, real_path);
}

// --------------------------------------------------- zip reader additions

int vfs_ZipGetPos(void* zip, uint32_t* offset, uint32_t* entry) {
  if (offset) *offset = 0;
  if (entry) *entry = 0;
  if (!zip || unzeof((unzFile)zip) != UNZ_PARAMERROR) return UNZ_PARAMERROR;
  unz64_file_pos pos;
  if (unzGetFilePos64((unzFile)zip, &pos) != UNZ_OK) return UNZ_PARAMERROR;
  // A position beyond 32 bits is stored as unknown.
  if (pos.pos_in_zip_directory > 0xFFFFFFFFull || pos.num_of_file > 0xFFFFFFFFull) return 0;
  if (offset) *offset = (uint32_t)pos.pos_in_zip_directory;
  if (entry) *entry = (uint32_t)pos.num_of_file;
  return 0;
}

int vfs_ZipGoToPos(void* zip, uint32_t offset, uint32_t entry) {
  if (!zip || !offset || unzeof((unzFile)zip) != UNZ_PARAMERROR) return UNZ_PARAMERROR;
  unz64_file_pos pos;
  pos.pos_in_zip_directory = offset;
  pos.num_of_file = entry;
  return unzGoToFilePos64((unzFile)zip, &pos);
}

// ------------------------------------------------------------------- scan

struct ScanCtx {
  const char* real;     // real folder path with final '/'
  t_vfs_dir* parent;    // null for the root
  const char* name;     // this folder's node name with '/' (children only)
  t_vfs_dir* node;      // made on the first item
  size_t rel_len;       // length of the folder's virtual path below the root
};

static int scan_folder(const char* real, t_vfs_dir* parent, const char* name, t_vfs_dir* node,
                       size_t rel_len);

static t_vfs_dir* ctx_node(ScanCtx* c) {
  if (!c->node) c->node = IGetSubDir(c->parent, c->name);
  return c->node;
}

static int scan_item(const os_DirItem* item, void* user) {
  ScanCtx* c = (ScanCtx*)user;
  t_vfs_dir* node = ctx_node(c);
  if (!node) return 0;
  char real[OS_PATH];
  if (snprintf(real, sizeof(real), "%s%s%s", c->real, item->name, item->is_dir ? "/" : "") >=
      (int)sizeof(real))
    return 1;
  char name[VFS_NAME_SIZE + 1];
  snprintf(name, sizeof(name), "%s", item->name);
  upper_name(name);
  if (item->is_dir) {
    size_t rel = c->rel_len + strlen(name) + 1;
    if (rel > VFS_NAME_MAX) {
      err_Messagef("vfs_ScanDir(): \"%s\" lies too deep (virtual path over %d characters); skipped",
                   real, VFS_NAME_MAX);
      return 1;
    }
    strcat(name, "/");
    scan_folder(real, node, name, nullptr, rel);
    return 1;
  }
  int index = archive_index_of(item->name);
  if (index >= 0) vfs_MountArchive(real, item->name, node, index);
  else AddFile(node, name, dos_time(item->mtime), nullptr, 0, 0, 0);
  return 1;
}

// Scans one real folder into its node (made as the child name of parent on
// success). -1 when the folder cannot be listed.
static int scan_folder(const char* real, t_vfs_dir* parent, const char* name, t_vfs_dir* node,
                       size_t rel_len) {
  ScanCtx c{real, parent, name, node, rel_len};
  int n = os_ListDir(real, "*", scan_item, &c);
  if (n < 0) return -1;
  if (!ctx_node(&c)) return -1;
  return n;
}

int vfs_init(const char* root, int keep_case) {
  if (vfs_root) vfs_Close(0);
  vfs_open_files = 0;
  vfs_keep_case = keep_case ? 1 : 0;
  if (!root || !*root) return 0;
  char path[VFS_PATH_SIZE + 1];
  if (!copy_name(path, VFS_PATH_SIZE, root, "vfs_init")) return 0;
  vfs_SlashPath(path);
  size_t len = strlen(path);
  if (path[len - 1] != '/') {
    // A path with an extension that is no folder names a file, never a root.
    if (!os_IsDirectory(path)) return 0;
    if (len + 1 > VFS_NAME_MAX) {
      err_Messagef("vfs_init(): root path too long: \"%s\"", path);
      return 0;
    }
    strcat(path, "/");
  }
  t_vfs_dir* r = (t_vfs_dir*)m_alloc_debug(sizeof(t_vfs_dir), "vfs:IGetSubDir");
  if (!r) return 0;
  strcpy(g_root_real, path);
  strcpy(r->name, path);
  upper_name(r->name);
  g_scanning = 1;
  int n = scan_folder(g_root_real, nullptr, nullptr, r, 0);
  if (n < 0) {
    g_scanning = 0;
    free_tree(r);
    free_archives();
    g_root_real[0] = 0;
    return 0;
  }
  FinishedFiles(r);
  g_scanning = 0;
  vfs_root = r;
  return 1;
}

void vfs_Close(int report) {
  if (report && vfs_open_files > 0)
    err_Messagef("%i vfs_file(s) were left open!", vfs_open_files);
  // Always restart from the first record: closing may free the pool node
  // an iterator would stand on.
  tp_m_pool_iter it;
  while (t_vfs_file* f = (t_vfs_file*)pool_First(g_file_pool, &it)) vfs_fclose(f);
  pool_FreeAll(&g_file_pool);
  free_tree(vfs_root);
  vfs_root = nullptr;
  free_archives();
  pool_FreeAll(&g_scan_pool);
  vfs_keep_case = 0;
  vfs_open_files = 0;
  g_root_real[0] = 0;
  g_real_paths.clear();
}

// ----------------------------------------------------------------- lookup

t_vfs_dir* vfs_FindDir(const char* path, t_vfs_dir* start) {
  if (!path || !start) return nullptr;
  char p[VFS_PATH_SIZE + 1];
  if (!norm_path(p, path, "vfs_FindDir")) return nullptr;
  const char* s = p;
  while (*s == '/') s++;
  t_vfs_dir* node = start;
  char comp[VFS_NAME_SIZE + 1];
  while (*s) {
    const char* slash = strchr(s, '/');
    size_t n = slash ? (size_t)(slash - s) : strlen(s);
    memcpy(comp, s, n);
    comp[n] = '/';
    comp[n + 1] = 0;
    t_vfs_dir* c = node->child;
    while (c && name_cmp(c->name, comp)) c = c->next;
    if (!c) return nullptr;
    node = c;
    s += n;
    if (*s == '/') s++;
  }
  return node;
}

static vfs_FileEntry* find_deep(t_vfs_dir* d, const char* name, t_vfs_dir** out) {
  if (vfs_FileEntry* e = find_entry(d, name)) {
    *out = d;
    return e;
  }
  for (t_vfs_dir* c = d->child; c; c = c->next)
    if (vfs_FileEntry* e = find_deep(c, name, out)) return e;
  return nullptr;
}

vfs_FileEntry* vfs_FindFile(const char* path, t_vfs_dir* start, t_vfs_dir** out_dir) {
  if (out_dir) *out_dir = nullptr;
  if (!path || !start) return nullptr;
  char p[VFS_PATH_SIZE + 1];
  if (!norm_path(p, path, "vfs_FindFile")) return nullptr;
  char* s = p;
  while (*s == '/') s++;
  char* slash = strrchr(s, '/');
  t_vfs_dir* dir = start;
  const char* name = s;
  if (slash) {
    char c = slash[1];
    slash[1] = 0;
    dir = vfs_FindDir(s, start);
    slash[1] = c;
    name = slash + 1;
  }
  if (!dir) return nullptr;
  t_vfs_dir* found = dir;
  vfs_FileEntry* e;
  if (name[0] == '*') {
    if (!name[1]) return nullptr;
    e = find_deep(dir, name + 1, &found);
  } else {
    e = find_entry(dir, name);
  }
  if (e && out_dir) *out_dir = found;
  return e;
}

int vfs_FileExists(const char* path) { return vfs_root && vfs_FindFile(path, vfs_root, nullptr); }

char* vfs_GetPath(const char* path, t_vfs_dir* start, t_vfs_dir* stop, char* buffer, size_t size) {
  if (!buffer || !size) return nullptr;
  t_vfs_dir* dir;
  vfs_FileEntry* e = vfs_FindFile(path, start, &dir);
  if (!e) return nullptr;
  if (stop) {
    char rel[VFS_PATH_SIZE];
    if (!vfs_GetDirPath(dir, stop, rel, sizeof(rel))) return nullptr;
    if (snprintf(buffer, size, "%s%s", rel, e->name) >= (int)size) {
      buffer[0] = 0;
      return nullptr;
    }
    return buffer;
  }
  char real[OS_PATH];
  if (!os_path_of(dir, e->name, real, sizeof(real))) return nullptr;
  if (strlen(real) >= size) {
    err_Messagef("vfs_GetPath(): path too long for the buffer: \"%s\"", real);
    buffer[0] = 0;
    return nullptr;
  }
  strcpy(buffer, real);
  return buffer;
}

char* vfs_SlashPath(char* text) {
  if (text)
    for (char* p = text; *p; p++)
      if (*p == '\\') *p = '/';
  return text;
}

char* vfs_BackslashPath(char* text) {
  if (text)
    for (char* p = text; *p; p++)
      if (*p == '/') *p = '\\';
  return text;
}

// ------------------------------------------------------------- open files

struct Mode {
  int write, binary, comp;  // comp: -1 no letter, 0 plain, 1 compressed
};

static Mode parse_mode(const char* m) {
  Mode r{0, 1, -1};
  for (; *m; m++) switch (up_char(*m)) {
      case 'B': r.binary = 1; break;
      case 'T': r.binary = 0; break;
      case 'R': r.write = 0; break;
      case 'W': r.write = 1; break;
      case 'Z': r.comp = 1; break;
      case 'N': r.comp = 0; break;
      default: break;
    }
  return r;
}

static t_vfs_file* new_file(const char* path, void* stream, uint8_t flags) {
  t_vfs_file* f =
      (t_vfs_file*)pool_alloc(&g_file_pool, (int32_t)sizeof(t_vfs_file), FILES_PER_NODE);
  if (!f) return nullptr;
  snprintf(f->path, sizeof(f->path), "%s", path);
  f->stream = stream;
  f->flags = flags;
  f->peek = -1;
  f->size = -1;
  f->ahead = nullptr;
  f->ahead_pos = f->ahead_len = 0;
  f->ahead_err = Z_OK;
  vfs_open_files++;
  return f;
}

// The archive member an entry names: by its stored place, or (none stored)
// the first member of that name. Null when the archive holds no such member.
static const ZipMember* find_member(const vfs_Archive* a, const vfs_FileEntry* e, const char* member) {
  if (e->zip_offset) {
    if (e->zip_entry >= a->count) return nullptr;
    const ZipMember* m = &a->members[e->zip_entry];
    if (m->cd_offset == e->zip_offset && m->method >= 0 && m->size && !name_cmp(a->names + m->name, member))
      return m;
    return nullptr;
  }
  for (uint32_t i = 0; i < a->count; i++) {
    const ZipMember* m = &a->members[i];
    if (m->method >= 0 && m->size && !name_cmp(a->names + m->name, member)) return m;
  }
  return nullptr;
}

// Takes the next piece of the member's compressed data into the input
// buffer. 0 at the end of the data, -1 when the archive cannot be read.
static int member_fill(t_vfs_file* f) {
  vfs_Archive* a = (vfs_Archive*)f->stream;
  uint64_t left = f->c_size - f->c_read;
  if (!left) return 0;
  size_t n = (size_t)std::min<uint64_t>(left, f->in_size);
  if (!read_at(a->fp, f->data_at + f->c_read, f->in, n)) return -1;
  f->c_read += n;
  f->zs.next_in = f->in;
  f->zs.avail_in = (uInt)n;
  return 1;
}

// Back to the member's first byte.
static int member_rewind(t_vfs_file* f) {
  f->zs.avail_in = 0;
  f->c_read = 0;
  f->pos = 0;
  f->crc = 0;
  f->peek = -1;
  f->flags &= (uint8_t)~((int)VFS_F_FAILED | (int)VFS_F_END);
  return f->method == 8 ? inflateReset(&f->zs) == Z_OK : 1;
}

// Reads the member's local header (with the start of its data in the same
// read) and sets up the inflater. 0 with a message on failure.
static int member_begin(t_vfs_file* f, const ZipMember* m) {
  vfs_Archive* a = (vfs_Archive*)f->stream;
  const uint64_t header_at = m->local;
  const uint64_t span_end = std::min<uint64_t>(m->span_end, a->data_end);
  uint64_t avail = span_end > header_at ? span_end - header_at : 0;
  size_t n = (size_t)std::min<uint64_t>(avail, f->in_size);
  if (n < 30 || !read_at(a->fp, header_at, f->in, n) || le32(f->in) != 0x04034B50u) {
    err_Messagef("vfs_Tfopen(): the local header of \"%s\" in \"%s\" is missing or damaged", f->path, a->real);
    return 0;
  }
  // The header must be this member's own: a directory record that points at
  // another member's header would serve that member's bytes.
  const size_t name_len = le16(f->in + 26);
  char local[VFS_NAME_SIZE];
  int same = name_len <= VFS_NAME_MAX && 30 + name_len <= n;
  if (same) {
    memcpy(local, f->in + 30, name_len);
    local[name_len] = 0;
    same = strlen(local) == name_len && norm_member(local) && strcmp(local, a->names + m->name) == 0;
  }
  if (!same) {
    err_Messagef("vfs_Tfopen(): the local header of \"%s\" in \"%s\" names another member", f->path, a->real);
    return 0;
  }
  uint64_t skip = 30 + (uint64_t)name_len + le16(f->in + 28);
  if (skip > avail || f->c_size > avail - skip) {
    err_Messagef("vfs_Tfopen(): the data of \"%s\" runs into the next member of \"%s\"", f->path, a->real);
    return 0;
  }
  f->data_at = header_at + skip;
  if (f->method == 8) {
    if (inflateInit2(&f->zs, -15) != Z_OK) return 0;
    f->flags |= VFS_F_INFLATING;
  }
  if (skip < n) {  // the first piece of the data is in already
    size_t have = (size_t)std::min<uint64_t>(n - skip, f->c_size);
    memmove(f->in, f->in + skip, have);
    f->zs.next_in = f->in;
    f->zs.avail_in = (uInt)have;
    f->c_read = have;
  }
  return 1;
}

static t_vfs_file* open_member(const char* path, uint8_t flags, const vfs_FileEntry* e,
                               t_vfs_dir* dir) {
  vfs_Archive* a = find_archive(e->archive, e->archive_index);
  char member[VFS_PATH_SIZE];
  if (!a || !vfs_GetDirPath(dir, e->archive, member, sizeof(member)) ||
      !append(member, sizeof(member), e->name))
    return nullptr;
  const ZipMember* m = find_member(a, e, member);
  if (!m) {
    err_Messagef("vfs_Tfopen(): member \"%s\" of \"%s\" cannot be found", member, a->real);
    return nullptr;
  }
  if (!a->fp) {
    a->fp = fopen(a->real, "rb");
    if (!a->fp) {
      err_Messagef("vfs_Tfopen(): cannot open the archive \"%s\" for \"%s\"", a->real, path);
      return nullptr;
    }
    // Every read names its place, and each member buffers its own input.
    setvbuf(a->fp, nullptr, _IONBF, 0);
  }
  t_vfs_file* f = new_file(path, a, (uint8_t)(flags | VFS_F_ARCHIVE));
  if (!f) return nullptr;
  f->method = m->method;
  f->size = (int64_t)m->size;
  f->c_size = m->c_size;
  f->want_crc = m->crc;
  // Small members are taken in with their header in one read.
  f->in_size = (uint32_t)std::min<uint64_t>(ZIP_IN_CHUNK, std::max<uint64_t>(1024, 30 + 512 + m->c_size));
  f->in = (uint8_t*)m_alloc_debug(f->in_size, "vfs:Tfopen(member input)");
  if (!f->in || !member_begin(f, m)) {
    vfs_fclose(f);
    return nullptr;
  }
  return f;
}

static t_vfs_file* open_read(const char* path, const Mode& m, t_vfs_dir* start) {
  t_vfs_dir* dir;
  vfs_FileEntry* e = vfs_FindFile(path, start, &dir);
  if (!e) return nullptr;
  int comp = m.comp != 0;
  uint8_t flags = (uint8_t)(VFS_F_READ | (m.binary ? VFS_F_BINARY : 0) | (comp ? VFS_F_COMPRESSED : 0));
  if (!e->archive) {
    char real[OS_PATH];
    if (!loose_real_path(dir, e->name, real, sizeof(real), 0)) return nullptr;
    const char* fm = m.binary ? "rb" : "rt";
    if (comp) {
      gzFile gz = gzopen(real, fm);
      // The file may have changed its spelling on the disk since it was
      // last found: it is looked for once more.
      if (!gz && loose_real_path(dir, e->name, real, sizeof(real), 1)) gz = gzopen(real, fm);
      if (!gz) return nullptr;
      gzbuffer(gz, VFS_GZ_INPUT);
      t_vfs_file* f = new_file(path, gz, flags);
      if (!f) {
        gzclose(gz);
        return nullptr;
      }
      // A file that is not compressed is read as it stands: its length is
      // known, and looked up when it is first asked for.
      f->size = VFS_SIZE_LAZY;
      f->start = start;
      return f;
    }
    FILE* fp = fopen(real, fm);
    if (!fp && loose_real_path(dir, e->name, real, sizeof(real), 1)) fp = fopen(real, fm);
    if (!fp) return nullptr;
    t_vfs_file* f = new_file(path, fp, flags);
    if (!f) {
      fclose(fp);
      return nullptr;
    }
    long end = -1;
    if (fseek(fp, 0, SEEK_END) == 0) end = ftell(fp);
    fseek(fp, 0, SEEK_SET);
    f->size = end;
    return f;
  }
  if (!m.binary) {
    err_Message("Unsupported Read-Mode in vfs:Open (textfile inside zip)");
    return nullptr;
  }
  return open_member(path, flags, e, dir);
}

static t_vfs_file* open_write(const char* path, const Mode& m, t_vfs_dir* start) {
  char given[VFS_PATH_SIZE + 1];
  const char* s = path;
  while (*s == '/' || *s == '\\') s++;
  if (!copy_name(given, VFS_PATH_SIZE, s, "vfs_Tfopen")) return nullptr;
  vfs_SlashPath(given);
  if (has_dot_component(given)) {
    err_Messagef("vfs_Tfopen: Could write to \"%s\"!!", path);
    return nullptr;
  }
  char upper[VFS_PATH_SIZE + 1];
  strcpy(upper, given);
  upper_name(upper);
  t_vfs_dir* dir;
  vfs_FileEntry* e = vfs_FindFile(upper, start, &dir);
  if (!e || e->archive) {
    // The folders of the path, made on disk in the caller's case.
    char* slash = strrchr(given, '/');
    if (slash) {
      *slash = 0;
      char real[OS_PATH];
      int ok = os_path_of(start, given, real, sizeof(real)) && os_MakeDirs(real);
      *slash = '/';
      if (!ok) {
        err_Messagef("vfs_Tfopen(): cannot create the folders of \"%s\"", path);
        return nullptr;
      }
    }
    if (!e) {
      vfs_AddPath(start, upper, VFS_TIME_WRITTEN, nullptr, 0, 0, 0);
      e = vfs_FindFile(upper, start, &dir);
    }
  }
  if (!e) {
    err_Messagef("vfs_Tfopen: Could write to \"%s\"!!", path);
    return nullptr;
  }
  e->time = VFS_TIME_WRITTEN;
  e->archive = nullptr;
  e->zip_entry = 0;
  e->zip_offset = 0;
  e->archive_index = 0;
  char real[OS_PATH];
  if (!os_path_of(start, given, real, sizeof(real))) return nullptr;
  int comp = m.comp != 0;
  const char* fm = m.binary ? "wb" : "wt";
  void* stream = comp ? (void*)gzopen(real, fm) : (void*)fopen(real, fm);
  os_ResolveCacheClear();
  if (!stream) {
    err_Messagef("vfs_Tfopen(): cannot create \"%s\"", real);
    return nullptr;
  }
  t_vfs_file* f = new_file(path, stream, (uint8_t)((m.binary ? VFS_F_BINARY : 0) |
                                                   (comp ? VFS_F_COMPRESSED : 0)));
  if (!f) {
    if (comp) gzclose((gzFile)stream);
    else fclose((FILE*)stream);
  }
  return f;
}

t_vfs_file* vfs_Tfopen(const char* path, const char* mode, t_vfs_dir* start) {
  if (!path || !*path || !mode || !start) return nullptr;
  Mode m = parse_mode(mode);
  return m.write ? open_write(path, m, start) : open_read(path, m, start);
}

t_vfs_file* vfs_OpenMemory(void* buffer, uint32_t length, const char* mode) {
  if (!buffer || !length || !mode) return nullptr;
  Mode m = parse_mode(mode);
  uint8_t* b = (uint8_t*)buffer;
  int comp;
  if (m.write) {
    comp = m.comp != 0;
    if (comp && length < 18) return nullptr;
  } else {
    comp = m.comp == 1 || (m.comp == -1 && length > 10 && b[0] == 0x1F && b[1] == 0x8B);
    if (comp && length < 10) return nullptr;
  }
  char text[VFS_PATH_SIZE];
  snprintf(text, sizeof(text), "0x%08X -> length: %u, read: %u compressed: %u",
           (unsigned)(uintptr_t)buffer, length, m.write ? 0u : 1u, (unsigned)comp);
  uint8_t flags = (uint8_t)(VFS_F_BINARY | VFS_F_MEMORY | (m.write ? 0 : VFS_F_READ) |
                            (comp ? VFS_F_COMPRESSED : 0));
  t_vfs_file* f = new_file(text, nullptr, flags);
  if (!f) return nullptr;
  f->mem = b;
  f->mem_len = length;
  z_stream* z = &f->zs;
  if (m.write) {
    if (comp) {
      static const uint8_t header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 11};
      memcpy(b, header, 10);
      z->next_out = b + 10;
      z->avail_out = length - 10;
      if (deflateInit2(z, -1, 8, -15, 8, 0) != Z_OK) {
        pool_free(&g_file_pool, f);
        vfs_open_files--;
        return nullptr;
      }
    } else {
      z->next_out = b;
      z->avail_out = length;
    }
  } else if (comp) {
    z->next_in = b;  // the header is read with the first read
    z->avail_in = length;
    if (inflateInit2(z, -15) != Z_OK) {
      pool_free(&g_file_pool, f);
      vfs_open_files--;
      return nullptr;
    }
  } else {
    z->next_in = b;
    z->avail_in = length;
    f->size = length;
  }
  return f;
}

// Reports a corrupt stream once; later transfers fail at once.
static int stream_failed(t_vfs_file* f, const char* func, const char* what) {
  if (!(f->flags & VFS_F_FAILED))
    err_Messagef("%s(): corrupt data in \"%s\": %s", func, f->path, what ? what : "error");
  f->flags |= VFS_F_FAILED;
  return -1;
}


// Checks the end of a member whose last declared byte is in: nothing may
// follow in its stream and its CRC-32 must match. -1 with a message.
static int member_finish(t_vfs_file* f, int ended) {
  if (f->method == 8 && !ended) {
    // The stream must end here, without another byte.
    uint8_t extra;
    z_stream* z = &f->zs;
    for (;;) {
      if (z->avail_in == 0 && f->c_read < f->c_size && member_fill(f) < 0)
        return stream_failed(f, "vfs_fread", "the archive cannot be read");
      z->next_out = &extra;
      z->avail_out = 1;
      int ret = inflate(z, Z_NO_FLUSH);
      if (z->avail_out == 0)
        return stream_failed(f, "vfs_fread", "the member holds more data than its declared size");
      if (ret == Z_STREAM_END) break;
      if (ret == Z_OK) continue;
      if (ret == Z_BUF_ERROR)
        return stream_failed(f, "vfs_fread", "the compressed data ends without its end mark");
      return stream_failed(f, "vfs_fread", z->msg ? z->msg : "inflate failed");
    }
  }
  f->flags |= VFS_F_END;
  if (f->crc != f->want_crc)
    return stream_failed(f, "vfs_fread", "CRC-32 of the archive member does not match");
  return 0;
}

// Reads up to n bytes of an archive member: never more than its declared
// size, and an error (not a short read) when its data ends first.
static int member_read(t_vfs_file* f, uint8_t* out, int n) {
  if (f->flags & VFS_F_END) return 0;
  uint64_t left = (uint64_t)f->size - f->pos;
  uInt room = (uInt)std::min<uint64_t>((uint64_t)n, left);
  int ended = 0;
  uInt got = 0;
  if (f->method == 0) {
    while (got < room) {
      if (f->zs.avail_in == 0) {
        int r = member_fill(f);
        if (r < 0) return stream_failed(f, "vfs_fread", "the archive cannot be read");
        if (r == 0) break;
      }
      uInt k = std::min(room - got, f->zs.avail_in);
      memcpy(out + got, f->zs.next_in, k);
      f->zs.next_in += k;
      f->zs.avail_in -= k;
      got += k;
    }
  } else {
    z_stream* z = &f->zs;
    z->next_out = out;
    z->avail_out = room;
    while (z->avail_out > 0) {
      if (z->avail_in == 0 && f->c_read < f->c_size && member_fill(f) < 0)
        return stream_failed(f, "vfs_fread", "the archive cannot be read");
      // With all its input in, the stream is finished in place, without
      // keeping a window.
      int ret = inflate(z, f->c_read == f->c_size ? Z_FINISH : Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        ended = 1;
        break;
      }
      if (ret == Z_OK) continue;
      if (ret == Z_BUF_ERROR && (z->avail_out == 0 || (z->avail_in == 0 && f->c_read == f->c_size)))
        break;  // full, or the data is used up (told below)
      return stream_failed(f, "vfs_fread", z->msg ? z->msg : "inflate failed");
    }
    got = room - z->avail_out;
  }
  f->crc = (uint32_t)crc32(f->crc, out, got);
  f->pos += got;
  if (f->pos == (uint64_t)f->size) {
    if (member_finish(f, ended) < 0) return -1;
  } else if (got < room) {
    char what[96];
    snprintf(what, sizeof(what), "the member ends before its declared size (%llu of %llu bytes)",
             (unsigned long long)f->pos, (unsigned long long)f->size);
    return stream_failed(f, "vfs_fread", what);
  }
  return (int)got;
}

// Steps over a gzip member header at the input: magic, method 8, flags with
// no reserved bit, then the extra field, name, comment and header CRC that
// the flags announce (the header CRC checked). 0 when it is damaged or
// incomplete.
static int gz_skip_header(z_stream* z) {
  const uint8_t* p = z->next_in;
  size_t n = z->avail_in, at = 10;
  if (n < 10 || p[0] != 0x1F || p[1] != 0x8B || p[2] != 8 || (p[3] & 0xE0)) return 0;
  int flg = p[3];
  if (flg & 4) {
    if (n - at < 2) return 0;
    size_t x = le16(p + at);
    at += 2;
    if (n - at < x) return 0;
    at += x;
  }
  for (int bit : {8, 16}) {
    if (!(flg & bit)) continue;
    while (at < n && p[at]) at++;
    if (at == n) return 0;
    at++;
  }
  if (flg & 2) {
    if (n - at < 2 || le16(p + at) != (crc32(0, p, (uInt)at) & 0xFFFF)) return 0;
    at += 2;
  }
  z->next_in += at;
  z->avail_in -= (uInt)at;
  return 1;
}

// Reads a gzip stream over memory the way gzread reads a file: member after
// member, each checked by its trailer; bytes behind the last member that do
// not start another one are ignored.
static int mem_gz_read(t_vfs_file* f, uint8_t* out, int n) {
  z_stream* z = &f->zs;
  if (f->flags & VFS_F_END) return 0;
  int got = 0;
  while (got < n) {
    if (!(f->flags & VFS_F_INFLATING)) {
      if (f->c_read && (z->avail_in < 2 || z->next_in[0] != 0x1F || z->next_in[1] != 0x8B)) {
        f->flags |= VFS_F_END;
        break;
      }
      if (!gz_skip_header(z)) return stream_failed(f, "vfs_fread", "damaged or incomplete gzip header");
      if (inflateReset(z) != Z_OK) return stream_failed(f, "vfs_fread", "inflate failed");
      f->c_read++;  // members begun
      f->member_start = f->pos;
      f->crc = 0;
      f->flags |= VFS_F_INFLATING;
    }
    z->next_out = out + got;
    z->avail_out = (uInt)(n - got);
    int ret = inflate(z, Z_SYNC_FLUSH);
    int k = (n - got) - (int)z->avail_out;
    f->crc = (uint32_t)crc32(f->crc, out + got, (uInt)k);
    f->pos += (uint64_t)k;
    got += k;
    if (ret == Z_STREAM_END) {
      if (z->avail_in < 8)
        return stream_failed(f, "vfs_fread", "unexpected end of data (truncated gzip trailer)");
      if (le32(z->next_in) != f->crc) return stream_failed(f, "vfs_fread", "incorrect data check");
      if (le32(z->next_in + 4) != (uint32_t)(f->pos - f->member_start))
        return stream_failed(f, "vfs_fread", "incorrect length check");
      z->next_in += 8;
      z->avail_in -= 8;
      f->flags &= (uint8_t)~VFS_F_INFLATING;
      continue;
    }
    if (ret == Z_OK) continue;
    if (ret == Z_BUF_ERROR && z->avail_out == 0) break;
    if (ret == Z_BUF_ERROR)
      return stream_failed(f, "vfs_fread", "unexpected end of data (truncated gzip stream)");
    return stream_failed(f, "vfs_fread", z->msg ? z->msg : "inflate failed");
  }
  return got;
}

// One gzread straight into out: bytes, or -1 (or the bytes before it) with
// the stream's error reported.
static int gz_read_direct(t_vfs_file* f, uint8_t* out, int n) {
  gzFile gz = (gzFile)f->stream;
  int r = gzread(gz, out, (unsigned)n);
  int errnum = Z_OK;
  const char* msg = gzerror(gz, &errnum);
  if (r < 0 || (errnum != Z_OK && errnum != Z_STREAM_END)) {
    if (errnum == Z_BUF_ERROR) msg = "unexpected end of file (truncated gzip stream)";
    stream_failed(f, "vfs_fread", msg);
    return r > 0 ? r : -1;
  }
  return r;
}

// Loose gzip reads through the read-ahead buffer. The bytes before a damage
// or a truncation are delivered as a direct read would deliver them; the
// error is reported when the caller reaches it, never earlier and never
// lost: a short or corrupt stream stays an error.
static int gz_read_ahead(t_vfs_file* f, uint8_t* out, int n) {
  int got = 0;
  while (got < n) {
    uint32_t have = f->ahead_len - f->ahead_pos;
    if (have) {
      uint32_t k = std::min<uint32_t>(have, (uint32_t)(n - got));
      memcpy(out + got, f->ahead + f->ahead_pos, k);
      f->ahead_pos += k;
      got += (int)k;
      continue;
    }
    if (f->ahead_err != Z_OK) {
      const char* msg = f->ahead_err == Z_BUF_ERROR ? "unexpected end of file (truncated gzip stream)"
                                                    : gzerror((gzFile)f->stream, nullptr);
      stream_failed(f, "vfs_fread", msg);
      return got > 0 ? got : -1;
    }
    // A large read goes straight to the caller.
    if (n - got >= VFS_READ_DIRECT) {
      int r = gz_read_direct(f, out + got, n - got);
      if (r < 0) return got > 0 ? got : -1;
      return got + r;
    }
    if (!f->ahead) {
      f->ahead = (uint8_t*)m_alloc_debug(VFS_READ_AHEAD, "vfs:fread(read ahead)");
      if (!f->ahead) {
        int r = gz_read_direct(f, out + got, n - got);
        return r < 0 ? (got > 0 ? got : -1) : got + r;
      }
    }
    gzFile gz = (gzFile)f->stream;
    int r = gzread(gz, f->ahead, VFS_READ_AHEAD);
    int errnum = Z_OK;
    gzerror(gz, &errnum);
    f->ahead_pos = 0;
    f->ahead_len = r > 0 ? (uint32_t)r : 0;
    if (r < 0 || (errnum != Z_OK && errnum != Z_STREAM_END)) f->ahead_err = errnum != Z_OK ? errnum : Z_DATA_ERROR;
    if (r == 0 && f->ahead_err == Z_OK) break;  // the end of the stream
  }
  return got;
}

// Reads n bytes from the stream itself (no look-ahead byte); bytes or -1.
static int raw_read(t_vfs_file* f, uint8_t* out, int n) {
  if (f->flags & VFS_F_FAILED) return -1;
  if (f->flags & VFS_F_MEMORY) {
    z_stream* z = &f->zs;
    if (!(f->flags & VFS_F_COMPRESSED)) {
      uint32_t k = std::min<uint32_t>((uint32_t)n, z->avail_in);
      memcpy(out, z->next_in, k);
      z->next_in += k;
      z->avail_in -= k;
      z->total_in += k;
      return (int)k;
    }
    return mem_gz_read(f, out, n);
  }
  if (!f->stream) return -1;
  if (f->flags & VFS_F_ARCHIVE) return member_read(f, out, n);
  if (f->flags & VFS_F_COMPRESSED) return gz_read_ahead(f, out, n);
  return (int)fread(out, 1, (size_t)n, (FILE*)f->stream);
}

// Bytes of a transfer of count elements of size bytes; -1 for negative or
// overflowing requests.
static int transfer_bytes(int size, int count) {
  if (size < 0 || count < 0) return -1;
  int64_t n = (int64_t)size * (int64_t)count;
  return n > INT_MAX ? -1 : (int)n;
}

int vfs_fread(void* buffer, int size, int count, t_vfs_file* file) {
  if (!file || !(file->flags & VFS_F_READ)) return -1;
  int n = transfer_bytes(size, count);
  if (n < 0) return -1;
  if (n == 0) return 0;
  if (!buffer || (!(file->flags & VFS_F_MEMORY) && !file->stream)) return -1;
  uint8_t* out = (uint8_t*)buffer;
  int got = 0;
  if (file->peek >= 0) {
    *out++ = (uint8_t)file->peek;
    file->peek = -1;
    got = 1;
    n--;
  }
  if (n > 0) {
    int r = raw_read(file, out, n);
    if (r < 0 && !got) return -1;
    if (r > 0) got += r;
  }
  int plain = !(file->flags & (VFS_F_MEMORY | VFS_F_ARCHIVE | VFS_F_COMPRESSED));
  return plain ? got / size : got;
}

int vfs_fwrite(const void* buffer, int size, int count, t_vfs_file* file) {
  if (!file || (file->flags & (VFS_F_READ | VFS_F_ARCHIVE))) return -1;
  int n = transfer_bytes(size, count);
  if (n < 0) return -1;
  if (n == 0) return 0;
  if (!buffer) return -1;
  if (file->flags & VFS_F_MEMORY) {
    z_stream* z = &file->zs;
    if (!(file->flags & VFS_F_COMPRESSED)) {
      uint32_t k = std::min<uint32_t>((uint32_t)n, z->avail_out);
      memcpy(z->next_out, buffer, k);
      z->next_out += k;
      z->avail_out -= k;
      z->total_out += k;
      return (int)k;
    }
    z->next_in = (Bytef*)buffer;
    z->avail_in = (uInt)n;
    while (z->avail_in > 0 && z->avail_out > 0)
      if (deflate(z, Z_NO_FLUSH) != Z_OK) break;
    int used = n - (int)z->avail_in;
    file->crc = crc32(file->crc, (const Bytef*)buffer, (uInt)used);
    z->next_in = nullptr;
    z->avail_in = 0;
    return used;
  }
  if (!file->stream) return -1;
  if (file->flags & VFS_F_COMPRESSED) return gzwrite((gzFile)file->stream, buffer, (unsigned)n);
  return (int)fwrite(buffer, (size_t)size, (size_t)count, (FILE*)file->stream);
}

int vfs_fgetc(t_vfs_file* file) {
  uint8_t c;
  return vfs_fread(&c, 1, 1, file) == 1 ? c : -1;
}

char* vfs_fgets(char* buffer, int count, t_vfs_file* file) {
  if (!buffer || !file || count < 0) return nullptr;
  if (count == 0) {
    buffer[0] = 0;
    return buffer;
  }
  int c = vfs_fgetc(file);
  if (c < 0) return nullptr;
  int i = 0;
  for (;;) {
    if (c == '\r' || c == '\n') {
      // A run of line-end characters is one line end; the byte behind it
      // waits for the next read.
      do c = vfs_fgetc(file);
      while (c == '\r' || c == '\n');
      if (c >= 0) file->peek = (int16_t)c;
      break;
    }
    if (i == count) {
      // Full: the line goes on in the next call, unless it ends right here.
      file->peek = (int16_t)c;
      break;
    }
    buffer[i++] = (char)c;
    c = vfs_fgetc(file);
    if (c < 0) break;
  }
  buffer[i] = 0;
  return buffer;
}

long vfs_ftell(t_vfs_file* file) {
  if (!file) return -1;
  long back = file->peek >= 0 ? 1 : 0;
  if (file->flags & VFS_F_MEMORY) {
    const z_stream* z = &file->zs;
    uLong pos;
    if (file->flags & VFS_F_READ) pos = (file->flags & VFS_F_COMPRESSED) ? (uLong)file->pos : z->total_in;
    else pos = (file->flags & VFS_F_COMPRESSED) ? z->total_in : z->total_out;
    return (long)pos - back;
  }
  if (!file->stream) return -1;
  if (file->flags & VFS_F_ARCHIVE)
    return (long)file->pos - back;
  if (file->flags & VFS_F_COMPRESSED) {
    long p = (long)gztell((gzFile)file->stream);
    return p < 0 ? -1 : p - back - (long)(file->ahead_len - file->ahead_pos);
  }
  long p = ftell((FILE*)file->stream);
  return p < 0 ? -1 : p - back;
}

int64_t vfs_Remaining(t_vfs_file* file) {
  if (!file || !(file->flags & VFS_F_READ)) return -1;
  if (file->size == VFS_SIZE_LAZY) {
    file->size = -1;
    char real[OS_PATH];
    if (file->stream && gzdirect((gzFile)file->stream) && file->start &&
        vfs_GetPath(file->path, file->start, nullptr, real, sizeof(real)))
      file->size = os_FileSize(real);
  }
  if (file->size < 0) return -1;
  if ((file->flags & VFS_F_MEMORY))
    return (int64_t)file->zs.avail_in + (file->peek >= 0 ? 1 : 0);
  long pos = vfs_ftell(file);
  if (pos < 0) return -1;
  return file->size > pos ? file->size - pos : 0;
}

// Reads and drops n bytes of an archive member; 0 when all could be read.
static int zip_skip(t_vfs_file* f, int64_t n, m_Tag tag) {
  if (n <= 0) return 0;
  size_t chunk = (size_t)std::min<int64_t>(n, SKIP_CHUNK);
  uint8_t* scratch = (uint8_t*)m_alloc_debug(chunk, tag);
  if (!scratch) return -1;
  int rc = 0;
  while (n > 0) {
    int want = (int)std::min<int64_t>(n, (int64_t)chunk);
    int r = raw_read(f, scratch, want);
    if (r <= 0) {
      rc = -1;
      break;
    }
    n -= r;
  }
  m_free(scratch);
  return rc;
}

static int zip_seek(t_vfs_file* f, long offset, int origin) {
  if (origin == SEEK_END) {
    err_Message("Unsupported vfs_fseek(inzip,SEEK_END)");
    return -1;
  }
  if (origin == SEEK_CUR) {
    if (offset < 0) {
      err_Message("Unsupported vfs_fseek(inzip,SEEK_CUR)");
      return -1;
    }
    if (offset == 0) return 0;
    if (f->peek >= 0) {
      f->peek = -1;
      offset--;
    }
    return zip_skip(f, offset, "vfs:fseek(inzip,SEEK_CUR,skip)");
  }
  if (origin != SEEK_SET || offset < 0) return -1;
  long cur = vfs_ftell(f);
  if (cur < 0) return -1;
  if (offset == cur) return 0;
  if (offset > cur) {
    if (f->peek >= 0) {
      f->peek = -1;
      cur++;
    }
    return zip_skip(f, offset - cur, "vfs:fseek(inzip,SEEK_SET,skip)");
  }
  if (!member_rewind(f)) {
    stream_failed(f, "vfs_fseek", "archive member cannot be started again");
    return -1;
  }
  return zip_skip(f, offset, "vfs:fseek(inzip,SEEK_SET,skip)");
}

int vfs_fseek(t_vfs_file* file, long offset, int origin) {
  if (!file || (file->flags & VFS_F_MEMORY) || !file->stream) return -1;
  if (!(file->flags & VFS_F_READ)) {
    err_Message("Seeking only supported in read-only files");
    return -1;
  }
  if (file->flags & VFS_F_ARCHIVE) return zip_seek(file, offset, origin);
  if (origin == SEEK_CUR && file->peek >= 0) offset--;
  file->peek = -1;
  if (file->flags & VFS_F_COMPRESSED) {
    // The stream stands after what was read ahead.
    if (origin == SEEK_CUR) offset -= (long)(file->ahead_len - file->ahead_pos);
    file->ahead_pos = file->ahead_len = 0;
    file->ahead_err = Z_OK;
    return gzseek((gzFile)file->stream, (z_off_t)offset, origin) == -1 ? -1 : 0;
  }
  return fseek((FILE*)file->stream, offset, origin) ? -1 : 0;
}

static void put_le32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

int vfs_fclose(t_vfs_file* file) {
  if (!file) return 0;
  int result = 0;
  if (file->flags & VFS_F_MEMORY) {
    z_stream* z = &file->zs;
    if (file->flags & VFS_F_READ) {
      if (file->flags & VFS_F_COMPRESSED) inflateEnd(z);
    } else if (file->flags & VFS_F_COMPRESSED) {
      int ret;
      do ret = deflate(z, Z_FINISH);
      while (ret == Z_OK && z->avail_out > 0);
      if (ret != Z_STREAM_END)
        err_Messagef("vfs_fclose(): the memory buffer of %u bytes is too small for the compressed data",
                     file->mem_len);
      result = 10 + (int)z->total_out;
      uint32_t written = (uint32_t)z->total_in;
      if (z->avail_out >= 8) {
        put_le32(z->next_out, file->crc);
        put_le32(z->next_out + 4, written);
        result += 8;
      } else if (ret == Z_STREAM_END) {
        err_Messagef("vfs_fclose(): no room for the gzip trailer in the memory buffer of %u bytes",
                     file->mem_len);
      }
      deflateEnd(z);
    } else {
      result = (int)z->total_out;
    }
  } else if (file->stream) {
    if (file->flags & VFS_F_ARCHIVE) {
      // The archive stays open for its other members.
      if (file->flags & VFS_F_INFLATING) inflateEnd(&file->zs);
      m_free(file->in);
      file->in = nullptr;
    } else if (file->flags & VFS_F_COMPRESSED) {
      // For a written file the close is the final flush of the compressor.
      int r = gzclose((gzFile)file->stream);
      if (r != Z_OK && !(file->flags & VFS_F_READ)) {
        err_Messagef("vfs_fclose(): writing \"%s\" failed (zlib error %d)", file->path, r);
        result = -1;
      }
    } else {
      if (fclose((FILE*)file->stream) != 0 && !(file->flags & VFS_F_READ)) {
        err_Messagef("vfs_fclose(): writing \"%s\" failed", file->path);
        result = -1;
      }
    }
  }
  file->stream = nullptr;
  m_free(file->ahead);
  file->ahead = nullptr;
  pool_free(&g_file_pool, file);
  if (vfs_open_files > 0) vfs_open_files--;
  return result;
}

// ---------------------------------------------------------------- helpers

uint32_t CalcCrc32(const void* buffer, uint32_t length) {
  if (!buffer) return 0;
  return (uint32_t)crc32(0L, (const Bytef*)buffer, (uInt)length);
}

char* GetFileBaseName(char* path) {
  if (!path) return nullptr;
  char* base = path;
  if (char* b = strrchr(base, '\\')) base = b + 1;
  if (char* s = strrchr(base, '/')) base = s + 1;
  if (char* dot = strrchr(path, '.')) *dot = 0;
  return base;
}

char* GetNextTextLine(t_vfs_file* file) {
  static char line[VFS_NAME_SIZE + 1];
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (vfs_fgets(line, VFS_NAME_SIZE, file)) {
    size_t n = strlen(line);
    while (n && blank(line[n - 1])) line[--n] = 0;
    char* s = line;
    while (blank(*s)) s++;
    if (!*s || *s == ';') continue;
    for (char* p = s; *p; p++) *p = up_char(*p);
    return s;
  }
  return nullptr;
}
