// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "txt.h"

#include "err.h"

// NOT BUILT YET
int txt_LoadDefinition(const char*) {
  err_Message("txt_LoadDefinition(): not built yet");
  return 0;
}
// NOT BUILT YET
int txt_OpenText(const char*, int) {
  err_Message("txt_OpenText(): not built yet");
  return 0;
}
// NOT BUILT YET
void txt_CloseText() {
  err_Message("txt_CloseText(): not built yet");
}
// NOT BUILT YET
const char* txt_Get(int) {
  static int reported;
  if (!reported++) err_Message("txt_Get(): not built yet");
  return "";
}
