// Keeps the GL driver mapped until the process ends, so that the leak
// checker can still name it when it reports the driver's own allocations
// (the suppressions list matches them by library name).
#include <dlfcn.h>

namespace {
struct KeepDriver {
  KeepDriver() {
    const char* drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
    for (const char* d : drivers) dlopen(d, RTLD_LAZY | RTLD_NODELETE);
  }
} g_keep;
}  // namespace
