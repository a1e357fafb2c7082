// The interface's hover, camera moves, jumps and choosers come with the
// interface module; until then each entry reports that it is not built yet
// and fails, those the loops call every frame only once. The state stays
// as nothing set it: no hover, no focus, no jump.
#include "sv_hover.h"

#include "err.h"

GebaeudeInst* sv_HoveredGebaeude;
GebaeudeInst* sv_FocusGebaeude;
int sv_BauButton = -1;
int sv_LandkarteButtons[2] = {-1, -1};
sv_QuickJump QuickJump;
d3_Object* sv_ClickedObject;
int32_t sv_CurAccessFlags;
ObjektInst* sv_ClickedRaumObjekt;
PlayerRecord* sv_SelectedWorker;
ObjektInst* sv_SelectedObjekt;
sv_CameraPose sv_StoredCameraPose;
float sv_RoomPan[2];

// NOT BUILT YET
void sv_UpdateHover() {
  static int reported;
  if (!reported++) err_Message("sv_UpdateHover(): not built yet");
}
// NOT BUILT YET
void sv_ResetHover() {
  static int reported;
  if (!reported++) err_Message("sv_ResetHover(): not built yet");
}
// NOT BUILT YET
int sv_EnterGebaeude(GebaeudeInst*, int32_t, const char*) {
  err_Message("sv_EnterGebaeude(): not built yet");
  return 0;
}
// NOT BUILT YET
int ob_ChooseWappen() {
  err_Message("ob_ChooseWappen(): not built yet");
  return -1;
}
