// Fuzz target: the input is a world file (a savegame of the town without
// its players' game, plain or gzip) as a peer sends it over the network:
// through the whole reader under the transfer's rules.
#include "fuzz_ls_read.h"

int fuzz_ls_world_loaded = 0;
int fuzz_ls_world_changed_on_failure = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_ls::Read(data, size, 1, &fuzz_ls_world_loaded, &fuzz_ls_world_changed_on_failure);
  return 0;
}
