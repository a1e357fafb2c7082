// The body both savegame fuzz targets share: the input goes through the
// whole reader over a memory file, with the sections of the modules that
// are not built yet standing in as marker words. A load that succeeds
// replaces the model; one that fails must leave it as it was, which the
// changed counter records.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "ls.h"
#include "ls_world.h"
#include "mem.h"
#include "os.h"
#include "vfs.h"

namespace fuzz_ls {

inline int QuietBox(const char*, const char*, int) { return OS_IDOK; }

inline bool Setup() {
  static bool ok = [] {
    m_Open(48000);
    os_SetMessageBoxHandler(QuietBox);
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

// Reads one input with ls_ReadGame(file, mode) and counts the outcome.
inline void Read(const uint8_t* data, size_t size, int mode, int* loaded, int* changed_on_failure) {
  // Refused inputs report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!Setup() || size == 0 || size > (64u << 20)) return;
  uint64_t before = lsw::ModelHash();
  t_vfs_file* f = vfs_OpenMemory(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), "rb");
  if (!f) return;
  int ok = ls_ReadGame(f, mode);
  vfs_fclose(f);
  if (ok) (*loaded)++;
  else if (lsw::ModelHash() != before) (*changed_on_failure)++;
}

}  // namespace fuzz_ls
