// Keeps the GL driver and the EGL libraries that SDL loads for it mapped
// until the process ends: the leak checker can still name the driver when it
// reports the driver's own allocations (the suppressions list matches them by
// library name), and no thread-local block of an unloaded library is left
// for the checker to walk at exit (it crashes on those).
#include <dlfcn.h>

namespace {
struct KeepDriver {
  KeepDriver() {
    const char* drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
                             "libEGL.so.1", "libEGL_mesa.so.0", "libGLdispatch.so.0", "libglapi.so.0"};
    for (const char* d : drivers) dlopen(d, RTLD_LAZY | RTLD_NODELETE);
  }
} g_keep;
}  // namespace
