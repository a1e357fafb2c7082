// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "sv_box.h"

#include "err.h"

// NOT BUILT YET
int sv_QuestionBox(intptr_t, int) {
  err_Message("sv_QuestionBox(): not built yet");
  return 0;
}
// NOT BUILT YET
void sv_ShowWaitBox(intptr_t, int) {
  err_Message("sv_ShowWaitBox(): not built yet");
}
// NOT BUILT YET
void sv_CloseWaitBox() {
  err_Message("sv_CloseWaitBox(): not built yet");
}
