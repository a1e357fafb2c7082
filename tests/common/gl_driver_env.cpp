// Every test process runs the GL driver without threads of its own: no
// render threads (LP_NUM_THREADS=0; tests draw small pictures) and no
// shader-cache writer thread (the cache is off, which also keeps tests from
// writing into the home folder and from depending on what an earlier run
// left there). A driver thread leaves dynamic thread-local blocks behind
// that the leak check at exit walks and crashes on, depending on where in
// memory they land, so a passing test could fail by the folder its build
// sits in. Set here, before main and so before any GL library is loaded,
// it holds however the test is started; programs a test starts inherit it.
#include <stdlib.h>

namespace {
struct GlDriverWithoutThreads {
  GlDriverWithoutThreads() {
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  }
} g_gl_driver_without_threads;
}  // namespace
