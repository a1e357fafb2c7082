// Helpers shared by the vfs tests, the fuzz corpus test and the benchmark:
// temp folders, files with a given DOS date, zip archives with explicit dates.
#pragma once

#include <minizip/zip.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "err.h"
#include "mem.h"

namespace vfs_test {

namespace fs = std::filesystem;

// The static local runs its initialiser on the first call alone, so every fixture may call this
// freely and the services are still opened once per process.
inline void OpenBaseServices() {
  static bool once = [] {
    m_Open(48000);
    err_Open(nullptr, nullptr, "vfs test", 0);
    return true;
  }();
  (void)once;
}

// Packs the fields from the top down: years since 1980 from bit 25, month from 21, day from 16,
// hour from 11, minute from 5, then seconds halved, so an odd second is rounded down. Dos(2001, 1,
// 1) is 21, 1, 1, 12, 0, 0, which gives 0x2A216000.
inline uint32_t Dos(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return ((uint32_t)(year - 1980) << 25) | ((uint32_t)month << 21) | ((uint32_t)day << 16) |
         ((uint32_t)hour << 11) | ((uint32_t)minute << 5) | ((uint32_t)second / 2);
}

// A fresh folder under /tmp, removed with the object.
struct TempDir {
  std::string path;  // with a final '/'
  TempDir() {
    // Has to be a writable array, because mkdtemp puts the chosen name over the X's in place.
    char tmpl[] = "/tmp/vfs_test_XXXXXX";
    char* p = mkdtemp(tmpl);
    path = std::string(p ? p : "/tmp/vfs_test_failed") + "/";
  }
  ~TempDir() {
    // With an error code passed in, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& rel) const { return path + rel; }
};

inline void SetDosTime(const std::string& file, uint32_t dos) {
  std::tm tm{};
  // DOS years count from 1980 and tm_year from 1900, hence 80; months go from 1-based to 0-based.
  tm.tm_year = (int)(dos >> 25) + 80;
  tm.tm_mon = (int)((dos >> 21) & 15) - 1;
  tm.tm_mday = (int)((dos >> 16) & 31);
  tm.tm_hour = (int)((dos >> 11) & 31);
  tm.tm_min = (int)((dos >> 5) & 63);
  tm.tm_sec = (int)(dos & 31) * 2;
  // Lets mktime work out daylight saving for that date, so the hour stays the local hour that was
  // asked for.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

inline void WriteFile(const std::string& file, const std::string& data, uint32_t dos = 0) {
  fs::create_directories(fs::path(file).parent_path());
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  if (dos) SetDosTime(file, dos);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadDisk(const std::string& file) {
  std::string r;
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) r.append(buf, n);
  fclose(f);
  return r;
}

struct Member {
  std::string name;
  std::string data;
  uint32_t dos = Dos(2001, 1, 1);
  int method = Z_DEFLATED;  // 0 stored
};

// Writes a zip archive with the members in the given order.
inline bool WriteZip(const std::string& file, const std::vector<Member>& members) {
  fs::create_directories(fs::path(file).parent_path());
  zipFile zf = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  bool ok = true;
  for (const Member& m : members) {
    zip_fileinfo zi{};
    zi.dosDate = m.dos;
    if (zipOpenNewFileInZip(zf, m.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, m.method,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK) {
      ok = false;
      break;
    }
    // An empty member is opened and closed without a write. After a failed write the entry is
    // still closed and the remaining members are still written, but the result is false.
    if (!m.data.empty() && zipWriteInFileInZip(zf, m.data.data(), (unsigned)m.data.size()) != ZIP_OK)
      ok = false;
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
  return ok;
}

}  // namespace vfs_test
