// Fuzz target: the input is a savegame (plain or gzip), so that a hostile
// file reaches every section this reader owns.
#include "fuzz_ls_read.h"

int fuzz_ls_loaded = 0;
int fuzz_ls_changed_on_failure = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_ls::Read(data, size, 0, &fuzz_ls_loaded, &fuzz_ls_changed_on_failure);
  return 0;
}
