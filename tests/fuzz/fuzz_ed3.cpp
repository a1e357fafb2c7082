// Fuzz target: bytes as a scene file through the scene loader, and as an
// object group, into a universe that holds a scene already; a refused file
// must leave that scene as it was, and nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "d3.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_ed3_loaded;

namespace {
int RootCount() {
  int n = 0;
  d3_StoreWorkingLists();
  for (d3_Object* o = d3_CurUniversePtr->FirstObject; o && o != &d3_ListTail; o = o->Next)
    if (o->Flags & D3F_ISROOT) n++;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  d3_ResetUniverses();
  m_Stats before;
  m_GetTotals(&before);
  d3_CreateDefaultCameras();
  d3_Object* keep = SpawnObject(D3_KIND_DUMMY, "keep");
  d3_LinkObject(keep);
  const int roots = RootCount();
  if (size > 0 && size < (1u << 24)) {
    uint8_t* copy = static_cast<uint8_t*>(malloc(size));
    memcpy(copy, data, size);
    if (t_vfs_file* f = vfs_OpenMemory(copy, (uint32_t)size, "RN")) {
      if (d3_LoadScene(nullptr, f, nullptr)) {
        fuzz_ed3_loaded++;
#ifdef FUZZ_INJECTED_FAULT
        // Test builds only: a root the loader names "Fehl..." writes through
        // a null pointer, a fault the fuzzer must find by way of the loader.
        d3_StoreWorkingLists();
        for (d3_Object* o = d3_CurUniversePtr->FirstObject; o && o != &d3_ListTail; o = o->Next)
          if (strncmp(o->Name, "Fehl", 4) == 0) *(volatile int*)(uintptr_t)(fuzz_ed3_loaded & 0) = 1;
#endif
      }
      else if (RootCount() != roots || d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "keep") != keep)
        __builtin_trap();
      vfs_fclose(f);
    }
    if (t_vfs_file* f = vfs_OpenMemory(copy, (uint32_t)size, "RN")) {
      d3_Object* site = SpawnObject(D3_KIND_DUMMY, "site");
      d3_LinkObject(site);
      d3_LoadObjectGroup(nullptr, f, site);
      vfs_fclose(f);
    }
    free(copy);
  }
  d3_ResetUniverses();
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();
  return 0;
}
