// The game model's tables from the demo data tree, loaded once per
// benchmark binary (ORVEK_DATA, else the tree of the build).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "gm.h"
#include "mem.h"

inline void bench_LoadModel() {
  static bool once = [] {
    m_Open(48000);
    const char* d = getenv("ORVEK_DATA");
    char folder[512];
    snprintf(folder, sizeof folder, "%s/data/", d ? d : ORVEK_DATA_DIR_DEFAULT);
    gm_LoadTables(folder);
    return true;
  }();
  (void)once;
}
