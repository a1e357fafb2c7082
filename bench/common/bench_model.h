// The game model's tables from the demo data tree, loaded once per
// benchmark binary (ORVEK_DATA, else the tree of the build).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gm.h"
#include "mem.h"

// The demo data tree with its trailing '/'.
inline std::string bench_DemoRoot() {
  const char* d = getenv("ORVEK_DATA");
  return std::string(d ? d : ORVEK_DATA_DIR_DEFAULT) + "/";
}

// Opens the memory pool and loads the model's tables from the demo tree;
// says so on stderr under the benchmark's name when they do not load.
inline bool bench_OpenModel(const char* bench) {
  m_Open(48000);
  const std::string folder = bench_DemoRoot() + "data/";
  if (gm_LoadTables(folder.c_str()) != 0) {
    fprintf(stderr, "%s: cannot load the prototype tables from %s\n", bench, folder.c_str());
    return false;
  }
  return true;
}

inline void bench_LoadModel() {
  static bool once = bench_OpenModel("bench");
  (void)once;
}
