// Fuzz target: a geometry file through the stock loader (fast-load chunk,
// or the chunk walker and build when there is none; a chunk is then
// appended to the file and read back), with the texture stock open.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_bgf_loaded;
std::string fuzz_bgf_file;  // the file the last run loaded from

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/orvek_fuzz_bgf_XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    dir = tmpl;
    mkdir((dir + "/objects").c_str(), 0755);
  }
  fuzz_bgf_file = dir + "/objects/f.bgf";
  FILE* f = fopen(fuzz_bgf_file.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  if (!vfs_init(dir.c_str(), 0)) return 0;
  InitTextures(32, 1);
  d3_SetStockPath("objects/");
  if (d3_StockObject* so = d3_LoadStockObject("f", nullptr)) {
    fuzz_bgf_loaded++;
    if (so->FaceCount <= 0 || !so->FaceMaterials) __builtin_trap();
  }
  // The same bytes from memory, without the file.
  if (d3_StockObject* so = d3_StockFromMemory(data, size, "m")) d3_FreeStockObject(so);
  d3_FreeAllStockObjects();
  d3ts_Shutdown();
  vfs_Close(0);
  m_Stats t;
  m_GetTotals(&t);
  if (t.cur_blocks != 0) __builtin_trap();
  return 0;
}
