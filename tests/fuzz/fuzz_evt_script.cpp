// Fuzz target: a script source loaded, prepared and run for a bounded
// number of frames with the core commands, then the script system closed.
// Everything it allocated must be freed again.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "d3.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

int fuzz_evt_started;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/orvek_fuzz_evt_XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    dir = tmpl;
    mkdir((dir + "/scripts").c_str(), 0755);
  }
  std::string file = dir + "/scripts/f.esc";
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  m_Stats before;
  m_GetTotals(&before);
  if (!vfs_init((dir + "/").c_str(), 1)) return 0;
  d3_ResetUniverses();
  d3_CreateDefaultCameras();
  evt_Open();
  ecmd_ImportBase();
  snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
  evt_t* s = evt_LoadScriptFile("f.esc");
  if (s && evt_StartScript(s)) {
    fuzz_evt_started++;
    for (int frame = 0; frame < 8; frame++) {
      tb_Ticks = tb_Ticks + 3;
      evt_Update();
    }
  }
  evt_Close();
  d3_ResetUniverses();
  vfs_Close(0);
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();  // everything must be freed again
  return 0;
}
