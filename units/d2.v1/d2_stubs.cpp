// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d2.h"

#include "err.h"

// NOT BUILT YET
void d2_SetWindowHandle(void*) {
  err_Message("d2_SetWindowHandle(): not built yet");
}
// NOT BUILT YET
void d2_UpdatePointer() {
  static int reported;
  if (!reported++) err_Message("d2_UpdatePointer(): not built yet");
}
// NOT BUILT YET
void d2_SetPointerPos(int, int) {
  static int reported;
  if (!reported++) err_Message("d2_SetPointerPos(): not built yet");
}
// NOT BUILT YET
void d2_SetInfoText(const char*) {
  static int reported;
  if (!reported++) err_Message("d2_SetInfoText(): not built yet");
}
// NOT BUILT YET
int d2_GetCursorKind() {
  static int reported;
  if (!reported++) err_Message("d2_GetCursorKind(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_SetDrawInfoTextAllowed(int) {
  static int reported;
  if (!reported++) err_Message("d2_SetDrawInfoTextAllowed(): not built yet");
}
// NOT BUILT YET
void d2_DrawInfoText(int) {
  static int reported;
  if (!reported++) err_Message("d2_DrawInfoText(): not built yet");
}
// NOT BUILT YET
int d2_HasInputFocus() {
  static int reported;
  if (!reported++) err_Message("d2_HasInputFocus(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_LayoutWindowText(int, gfx_Surface*) {
  static int reported;
  if (!reported++) err_Message("d2_LayoutWindowText(): not built yet");
}
