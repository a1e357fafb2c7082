// Virtual file system: every game file is opened by a virtual path below the
// data root. vfs_init scans the whole tree below the root once into directory
// nodes with sorted file entries; zip archives named *.BIN5 .. *.BIN appear
// as folders named after the archive, merged with a real folder of that name.
// Open files are plain streams, gzip streams, archive members or memory
// buffers. Writes are gzip-compressed unless the mode asks for plain output.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// A name (one path component, or a whole virtual path) holds at most 255
// characters and a terminator; longer paths are refused with an error.
enum { VFS_NAME_MAX = 255, VFS_NAME_SIZE = 256, VFS_PATH_SIZE = 256 };

// Archive extensions by archive index: a lower index is a higher archive
// number and wins a clash of the same file.
enum { VFS_ARCHIVE_KINDS = 7 };
extern const char* const vfs_ArchiveExt[VFS_ARCHIVE_KINDS];  // ".BIN5" .. ".BIN"

// DOS date/time of a file created by a write through the system.
enum : uint32_t { VFS_TIME_WRITTEN = 0xFFFFFFFFu };

struct t_vfs_dir;

// One file of a directory, after the scan (sorted by name).
struct vfs_FileEntry {
  char* name;              // points into the node's entry block
  uint32_t time;           // DOS date/time, VFS_TIME_WRITTEN for a written file
  t_vfs_dir* archive;      // the archive's folder node; null for a loose file
  uint32_t zip_entry;      // member's entry number in the central directory
  uint32_t zip_offset;     // member's central-directory offset (0 = unknown)
  int32_t archive_index;   // 0 for a loose file
};

// One file of a directory during the scan, from the scan-record pool.
struct vfs_ScanRecord {
  char name[VFS_NAME_SIZE];
  uint32_t time;
  t_vfs_dir* archive;
  uint32_t zip_entry;
  uint32_t zip_offset;
  int32_t archive_index;
  vfs_ScanRecord* next;
};

// One node per directory. Children are kept in order of creation.
struct t_vfs_dir {
  char name[VFS_NAME_SIZE];    // upper-case, ends with '/'; the root's is the whole root path
  int32_t num_files;           // entries in files (valid once sorted)
  vfs_FileEntry* files;        // sorted entries, names in the same block
  vfs_ScanRecord* records;     // unsorted scan records (during the scan)
  t_vfs_dir* next;             // next sibling
  t_vfs_dir* child;            // first child
  t_vfs_dir* parent;
  int32_t sorted;
};

// Flag bits of an open file.
enum {
  VFS_F_READ = 1,         // opened for reading
  VFS_F_BINARY = 2,
  VFS_F_COMPRESSED = 8,   // gzip stream or deflate over memory
  VFS_F_ARCHIVE = 16,     // member of a zip archive
  VFS_F_MEMORY = 32,      // over a caller's buffer
  VFS_F_FAILED = 64,      // the stream reported corrupt data (reported once)
};

struct t_vfs_file {
  char path[VFS_PATH_SIZE];   // as given to vfs_Tfopen, or the memory description
  void* stream;               // FILE*, gzFile, or the mounted archive of a member
  z_stream zs;                // memory files and deflated members: the zlib stream
  uint32_t crc;               // running CRC-32 of the data written or inflated
  uint8_t flags;
  int16_t peek;               // one byte read ahead by vfs_fgets, -1 when none
  uint8_t* mem;               // memory files: the caller's buffer
  uint32_t mem_len;
  int64_t size;               // data length when known (plain, uncompressed, member), else < 0
  t_vfs_dir* start;           // loose gzip reads: the folder the path was resolved from
  uint64_t pos;               // memory gzip and members: bytes delivered so far
  uint64_t member_start;      // memory gzip: pos at the start of the current gzip member
  // Archive members: where the data lies and how much of it was taken in.
  uint8_t* in;                // input buffer
  uint32_t in_size;
  uint32_t want_crc;          // CRC-32 the directory declares
  uint64_t data_at;           // file offset of the member's data
  uint64_t c_size;            // compressed bytes the directory declares
  uint64_t c_read;            // compressed bytes taken from the file so far
  int32_t method;             // 0 stored, 8 deflated
  // Loose gzip reads: bytes inflated ahead of the caller, so that the many
  // small reads of a field reader cost a copy each, not a call into zlib.
  uint8_t* ahead;
  uint32_t ahead_pos, ahead_len;
  int32_t ahead_err;          // zlib error met while reading ahead, reported when reached
};

// The root of the tree (null before vfs_init and after vfs_Close).
extern t_vfs_dir* vfs_root;
extern int vfs_keep_case;
extern int vfs_open_files;

// Scans the tree below root; keep_case 0 upper-cases every name (the game's
// use), 1 keeps names and compares them without regard to case.
// 1 when the root could be scanned, else 0.
int vfs_init(const char* root, int keep_case);
// Frees the tree, closes every file still open (reporting them when report is set).
void vfs_Close(int report);

// Mode letters: "B" binary (default), "T" text, "R" read (default), "W" write,
// "Z" compressed (default), "N" plain; the last of a pair wins.
t_vfs_file* vfs_Tfopen(const char* path, const char* mode, t_vfs_dir* start);
// The byte count of a memory file opened for writing, else 0; -1 when a
// file written to disk could not be completed (its last bytes, the
// compressor's final flush included, were not written).
int vfs_fclose(t_vfs_file* file);
// Bytes moved (memory, gzip, archive member) or whole elements (plain stream);
// -1 on error, 0 when nothing is to be moved.
int vfs_fread(void* buffer, int size, int count, t_vfs_file* file);
int vfs_fwrite(const void* buffer, int size, int count, t_vfs_file* file);
// vfs_fread of n bytes for the many small reads of a field reader: straight
// from the read-ahead buffer when it holds them all, else through vfs_fread.
inline int vfs_ReadBytes(void* buffer, int n, t_vfs_file* file) {
  if (file && buffer && n > 0 && file->peek < 0 && (file->flags & VFS_F_READ) &&
      file->ahead_len - file->ahead_pos >= static_cast<uint32_t>(n)) {
    memcpy(buffer, file->ahead + file->ahead_pos, static_cast<size_t>(n));
    file->ahead_pos += static_cast<uint32_t>(n);
    return n;
  }
  return vfs_fread(buffer, 1, n, file);
}
// The next byte 0..255, -1 at the end or on error.
int vfs_fgetc(t_vfs_file* file);
// Up to count characters of one line and a terminator (buffer holds count + 1);
// null when the file is already at its end.
char* vfs_fgets(char* buffer, int count, t_vfs_file* file);
int vfs_fseek(t_vfs_file* file, long offset, int origin);
long vfs_ftell(t_vfs_file* file);
// Bytes left to read when the stream knows its length, else -1. For an
// archive member this is what its directory declares: a claim that mounting
// checked against its compressed size, proved only as the data is read.
int64_t vfs_Remaining(t_vfs_file* file);

// A file over a caller's buffer; letters "R", "W", "Z", "N".
t_vfs_file* vfs_OpenMemory(void* buffer, uint32_t length, const char* mode);

vfs_FileEntry* vfs_FindFile(const char* path, t_vfs_dir* start, t_vfs_dir** out_dir);
int vfs_FileExists(const char* path);
t_vfs_dir* vfs_FindDir(const char* path, t_vfs_dir* start);
// The real path of a file: below stop, or (stop null) the full operating-system
// path. Null when the file is missing or the path does not fit size bytes.
char* vfs_GetPath(const char* path, t_vfs_dir* start, t_vfs_dir* stop, char* buffer,
                  size_t size = VFS_PATH_SIZE);
// The node's name preceded by its ancestors' names up to, not including, stop.
// Null when it does not fit size bytes.
char* vfs_GetDirPath(t_vfs_dir* node, t_vfs_dir* stop, char* buffer, size_t size = VFS_PATH_SIZE);
char* vfs_SlashPath(char* text);
char* vfs_BackslashPath(char* text);

// Zip reader additions: the current member's central-directory position.
// 0, or -102 (both outputs 0) for no handle, no current member or a member
// open for reading.
int vfs_ZipGetPos(void* zip, uint32_t* offset, uint32_t* entry);
// Makes the member at that position current: 0 or an error (-102 for no
// handle, offset 0 or a member open for reading).
int vfs_ZipGoToPos(void* zip, uint32_t offset, uint32_t entry);

uint32_t CalcCrc32(const void* buffer, uint32_t length);
// The part after the last '\' and then the last '/'; the last '.' of the
// whole text is cut off in place.
char* GetFileBaseName(char* path);
// The next line that is not empty and not a ';' comment, trimmed and
// upper-cased, in a buffer of its own; null at the end.
char* GetNextTextLine(t_vfs_file* file);
