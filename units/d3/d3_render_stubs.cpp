// Parts of the engine the frame calls only when their state exists (floor,
// sky, shadows, particles, animations): until each is written, it reports
// that it is not built yet and fails. Those that run every frame report once.
#include <cstdint>

#include "d3_render.h"
#include "err.h"

namespace {
void Once(int* reported, const char* text) {
  if (!(*reported)++) err_Message(text);
}
}  // namespace

// NOT BUILT YET
void d3p_DrawAll() {
  static int r;
  Once(&r, "d3p_DrawAll(): not built yet");
}
