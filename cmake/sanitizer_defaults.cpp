// Defaults of the address sanitizer for every program of the sanitizer
// build: the tests, the programs they start, the tools that make the data.
//
// The runtime's interception of __tls_get_addr records where each dynamic
// thread-local block begins, and for a block that starts 16 bytes into a
// page it reads a size and start from the 16 bytes before it, a header that
// an old C library put there and ours does not. There it reads the
// allocator's own chunk header instead, and the leak check at exit scans the
// nonsense range and dies ("Tracer caught signal 11"). Whether a block lands
// there depends only on the order and sizes of earlier allocations, so a
// passing test failed by the folder its build sat in (the GL driver and SDL
// load libraries with such blocks). Without the interception the blocks are
// ordinary heap blocks that the check reaches through the thread's block
// vector, so nothing they hold is lost from the check and real leaks are
// still reported (tests/sanitizer shows both).
//
// Weak, so that a test binary that needs options of its own defines them
// (and repeats this one).
extern "C" __attribute__((weak)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
