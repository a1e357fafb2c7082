// tls_probe <library> <blocks> [leak]: makes <blocks> small heap blocks,
// loads <library>, touches its thread-local block and prints where the block
// begins within its page; with "leak" it also drops a block of 55 bytes.
// Then it ends normally, so the leak check runs at exit.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void* g_keep[4096];
void* volatile g_sink;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int blocks = atoi(argv[2]);
  if (blocks < 0 || blocks > 4096) return 2;
  // Blocks of the thread-local block's size class move where it lands.
  for (int i = 0; i < blocks; i++) g_keep[i] = malloc(8);
  void* lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  auto touch = reinterpret_cast<void* (*)()>(dlsym(lib, "tls_probe_touch"));
  if (!touch) return 2;
  void* block = touch();
  printf("page offset %lu\n", static_cast<unsigned long>(reinterpret_cast<unsigned long>(block) % 4096));
  fflush(stdout);
  if (argc > 3 && strcmp(argv[3], "leak") == 0) {
    g_sink = malloc(55);
    g_sink = nullptr;
  }
  return 0;
}
