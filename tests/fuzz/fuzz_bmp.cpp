// Fuzz target: a bitmap file read through the virtual file system by the
// bitmap reader, at every output depth it delivers.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_bmp_loaded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/orvek_fuzz_bmp_XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    dir = tmpl;
  }
  FILE* f = fopen((dir + "/f.bmp").c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  if (!vfs_init(dir.c_str(), 0)) return 0;
  int w, h, bits;
  if (bmp_GetInfo("F.BMP", &w, &h, &bits)) {
    // The caller sizes its buffers from the header, as the floor loader does.
    std::vector<uint8_t> px((size_t)w * h * 4), pal(768);
    for (int flags : {BMP_PIXELS | BMP_PALETTE, BMP_PIXELS | BMP_RGB, BMP_PIXELS | BMP_RGBX | BMP_BGRX})
      fuzz_bmp_loaded += bmp_LoadBMP("F.BMP", px.data(), pal.data(), flags);
  }
  vfs_Close(0);
  m_Stats t;
  m_GetTotals(&t);
  if (t.cur_blocks != 0) __builtin_trap();
  return 0;
}
