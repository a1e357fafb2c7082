// Fuzz target: a graphics bank file (index and entry data) read through the
// bank cache, every entry loaded once. Runs without a display device, so
// shape banks are parsed but make no textures.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "d2.h"
#include "err.h"
#include "mem.h"

int fuzz_gfx_entries_loaded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/orvek_fuzz_gfx_XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    dir = tmpl;
    mkdir((dir + "/gfx").c_str(), 0755);
  }
  std::string file = dir + "/gfx/f.gfx";
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  if (d2_OpenBankIndex((dir + "/").c_str(), "f.gfx")) {
    for (int i = 0; i < d2_FileObjCount; i++) fuzz_gfx_entries_loaded += d2_Show(i, nullptr);
    d2_CloseBankIndex();
  }
  m_Stats t;
  m_GetTotals(&t);
  if (t.cur_blocks != 0) __builtin_trap();  // everything loaded must be freed again
  return 0;
}
