// The one-shot object sound footsteps play through belongs to the object
// sounds; until it is written there, this weak body reports that and fails.
// The object sounds' own definition replaces it at link time.
#include "err.h"

struct sb_Voice;
struct d3_Object;

// NOT BUILT YET
__attribute__((weak)) int d3snd_PlayAtObject(sb_Voice*, d3_Object*, int, float) {
  static int reported;
  if (!reported++) err_Message("d3snd_PlayAtObject(): not built yet");
  return 0;
}
