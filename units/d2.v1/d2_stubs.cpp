// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d2.h"

#include "err.h"

// NOT BUILT YET
void d2_SetWindowHandle(void*) {
  err_Message("d2_SetWindowHandle(): not built yet");
}
// NOT BUILT YET
int d2_OpenCursor() {
  err_Message("d2_OpenCursor(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_CloseCursor() {
  err_Message("d2_CloseCursor(): not built yet");
}
// NOT BUILT YET
void d2_SetFormsFolder(const char*) {
  err_Message("d2_SetFormsFolder(): not built yet");
}
// NOT BUILT YET
void d2_ClearScreen() {
  err_Message("d2_ClearScreen(): not built yet");
}
// NOT BUILT YET
int d2_LoadForm(const char*) {
  err_Message("d2_LoadForm(): not built yet");
  return -1;
}
// NOT BUILT YET
void d2_CloseForm(int) {
  err_Message("d2_CloseForm(): not built yet");
}
// NOT BUILT YET
void d2_AlignWindow(int, int, int) {
  err_Message("d2_AlignWindow(): not built yet");
}
// NOT BUILT YET
int d2_GetWindowRect(int, int, int*, int*, int*, int*) {
  err_Message("d2_GetWindowRect(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_MoveWindow(int, int, int, int) {
  err_Message("d2_MoveWindow(): not built yet");
}
// NOT BUILT YET
int d2_StartFade(int) {
  err_Message("d2_StartFade(): not built yet");
  return 0;
}
// NOT BUILT YET
int d2_FadeDone() {
  err_Message("d2_FadeDone(): not built yet");
  return 1;
}
// NOT BUILT YET
void d2_EndFade() {
  err_Message("d2_EndFade(): not built yet");
}
// NOT BUILT YET
void d2_UpdateFades() {
  static int reported;
  if (!reported++) err_Message("d2_UpdateFades(): not built yet");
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
void d2_SetMouseCursor(int, int) {
  static int reported;
  if (!reported++) err_Message("d2_SetMouseCursor(): not built yet");
}
// NOT BUILT YET
int d2_GetCursorKind() {
  static int reported;
  if (!reported++) err_Message("d2_GetCursorKind(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_SetCursorOffset(int, int) {
  static int reported;
  if (!reported++) err_Message("d2_SetCursorOffset(): not built yet");
}
// NOT BUILT YET
void d2_SetScreenCentre(int, int) {
  static int reported;
  if (!reported++) err_Message("d2_SetScreenCentre(): not built yet");
}
// NOT BUILT YET
void d2_SetDrawInfoTextAllowed(int) {
  static int reported;
  if (!reported++) err_Message("d2_SetDrawInfoTextAllowed(): not built yet");
}
// NOT BUILT YET
void d2_DrawAll(int) {
  static int reported;
  if (!reported++) err_Message("d2_DrawAll(): not built yet");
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
