// A library with a small thread-local block, as the GL driver and SDL's
// video drivers have: the C library allocates the block from the heap when
// the library is loaded after start-up and a thread first touches it.
#include <stdlib.h>

extern "C" {
__thread void* tls_probe_slot;

// Keeps a heap block reachable only through the thread-local block.
void* tls_probe_touch() {
  tls_probe_slot = malloc(77);
  return &tls_probe_slot;
}
}
