// Fuzz target: a sample bank file through the bank loader; every entry is
// loaded, every name opened as a sample and as its variations, and a few
// ticks of audio are mixed with them playing. Closing the banks must free
// everything.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "err.h"
#include "mem.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "tb.h"

int fuzz_sbf_loaded;

namespace {
std::string g_dir;

bool Setup() {
  char tmpl[] = "/tmp/orvek_fuzz_sbf_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  pa_SetDriver("manual");
  return sfx_Startup() == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(4096);
  static bool ready = Setup();
  if (!ready || size > (4u << 20)) return 0;
  FILE* f = fopen((g_dir + "/f.sbf").c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  m_Stats before;
  m_GetTotals(&before);
  if (sb_Init(1 << 22, 48, 2, 16, 44100) != 0) return 0;
  sb_SetDirectory(g_dir.c_str());
  tb_Ticks = 1000;
  if (sb_Bank* bank = sb_LoadSampleBank("f.sbf", size & 1)) {
    fuzz_sbf_loaded++;
    if (bank->count < 0) __builtin_trap();
    for (int i = 0; i < bank->count && i < 64; i++) {
      sb_Entry* e = &bank->entries[i];
      sb_LoadEntry(bank, e);
      if (sb_Voice* v = sb_PlaySample(bank, e->name, 1, 63, 100, 0, 0)) (void)v;
      for (int k = 0; k < 3; k++)
        if (sb_Voice* v = sb_OpenVariation(bank, e->name, k)) sb_StartSample(v, 0, 0);
    }
    int16_t out[2 * 600];
    for (int t = 0; t < 4; t++) {
      pa_Mix(out, 600);
      tb_Ticks = tb_Ticks + 1;
      sb_Update();
    }
  }
  sb_Close();
  m_Stats t;
  m_GetTotals(&t);
  if (t.cur_blocks != before.cur_blocks) __builtin_trap();
  return 0;
}
