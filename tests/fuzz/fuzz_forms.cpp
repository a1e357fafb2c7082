// Fuzz target: a form file (either version) loaded by the form loader over
// the demo graphics bank, without a display device, then closed. A form
// that is refused must leave no window or object behind, and one that loads
// must leave none once closed; nothing may stay allocated.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_forms_loaded;

namespace {
std::string g_dir;

bool Setup() {
  char tmpl[] = "/tmp/orvek_fuzz_forms_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = std::string(tmpl) + "/";
  mkdir((g_dir + "forms").c_str(), 0755);
  // The bank the forms' objects name their pictures and fonts in.
  const char* data = getenv("ORVEK_DATA");
  std::string root = std::string(data ? data : ".") + "/";
  if (d2_OpenBankIndex(root.c_str(), "orvek.gfx") != 1) return false;
  // The window and object tables as d2_Open leaves them, without a device.
  d2_ScreenWidth = 1024;
  d2_ScreenHeight = 768;
  d2_OpenInterface();
  return true;
}

int InUse() {
  int n = 0;
  for (auto& w : d2_Windows) n += w.in_use;
  for (auto& o : d2_Objects) n += o.in_use;
  for (auto& i : d2_Inputs) n += i.in_use;
  for (auto& f : d2_Forms) n += f.in_use;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  static bool ready = Setup();
  if (!ready || size > (1u << 20)) return 0;
  FILE* f = fopen((g_dir + "forms/f.form").c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (vfs_init(g_dir.c_str(), 0) != 1) return 0;
  m_Stats before;
  m_GetTotals(&before);
  const int used = InUse();
  int form = d2_LoadForm(0, 0, "f");
  if (form >= 1) {
    fuzz_forms_loaded++;
    d2_CloseForm(form);
  }
  if (InUse() != used) __builtin_trap();
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();
  vfs_Close(0);
  return 0;
}
