// Fuzz target: the input is a savegame (plain or gzip). It goes through the
// whole reader over a memory file, with the sections of the modules that
// are not built yet standing in as marker words, so that a hostile file
// reaches every section this reader owns. A load that succeeds replaces the
// model; one that fails must leave it as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "ls.h"
#include "ls_world.h"
#include "mem.h"
#include "os.h"
#include "vfs.h"

int fuzz_ls_loaded = 0;
int fuzz_ls_changed_on_failure = 0;

namespace {

int quiet_box(const char*, const char*, int) { return OS_IDOK; }

bool Setup() {
  static bool ok = [] {
    m_Open(48000);
    os_SetMessageBoxHandler(quiet_box);
    const char* d = getenv("ORVEK_DATA");
    char folder[512];
    snprintf(folder, sizeof folder, "%s/data/", d ? d : ".");
    if (gm_LoadTables(folder) != 0) return false;
    cm_Reset();
    lsw::InstallStandIns();
    lsw::BuildWorld();
    return true;
  }();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused inputs report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!Setup() || size == 0 || size > (64u << 20)) return 0;
  uint64_t before = lsw::ModelHash();
  t_vfs_file* f = vfs_OpenMemory(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), "rb");
  if (!f) return 0;
  int ok = ls_ReadGame(f, 0);
  vfs_fclose(f);
  if (ok) fuzz_ls_loaded++;
  else if (lsw::ModelHash() != before) fuzz_ls_changed_on_failure++;
  return 0;
}
