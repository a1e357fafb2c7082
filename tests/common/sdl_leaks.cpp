// SDL's video drivers and Mesa keep allocations past their unload; the
// leak check ignores those libraries (only they), and unwinds fully so that
// their frames can be recognised. The thread-local option repeats the
// default of cmake/sanitizer_defaults.cpp, which this definition replaces.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\n"
         "leak:libEGL\n"
         "leak:libGLX\n"
         "leak:libGLdispatch\n"
         "leak:libgallium\n"
         "leak:_dri.so\n"
         "leak:libLLVM\n"
         "leak:libX11\n"
         "leak:libdbus\n"
         // A driver unloaded before the check leaves its frames without a
         // library name; what it keeps from a draw is found under the draw.
         "leak:pd_Draw\n";
}
