// Fuzz target: the floor block of a scene file read at two file versions
// and the floor made from it; nothing may stay allocated afterwards.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "d3fl.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_floor_made;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  m_Stats before;
  m_GetTotals(&before);
  for (uint32_t version : {(uint32_t)D3FL_FILE_VERSION, 0x3A6C00ACu, 0x3A6C000Fu}) {
    t_vfs_file* f = vfs_OpenMemory(const_cast<uint8_t*>(data), (uint32_t)size, "RN");
    if (!f) return 0;
    d3_FloorDesc* d = d3fl_ReadDesc(f, version);
    vfs_fclose(f);
    if (!d) continue;
    d3_Floor* floor = d3fl_Load(d);
    d3fl_FreeDesc(d);
    if (floor) {
      fuzz_floor_made++;
      d3fl_FreeFloor(floor);
    }
  }
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();
  return 0;
}
