// Keeps the GL stack mapped until the process ends: SDL unloads it when the
// video part closes, and the leak checker can then no longer name the
// libraries whose own allocations its suppressions list by name.
#include <dlfcn.h>

namespace {
struct KeepGl {
  KeepGl() {
    const char* libs[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                          "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
                          "libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libGLX.so.0", "libGLdispatch.so.0"};
    for (const char* l : libs) dlopen(l, RTLD_LAZY | RTLD_NODELETE);
  }
} g_keep;
}  // namespace
