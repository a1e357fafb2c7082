// The entry points of combat, which is not built yet: each reports through
// err_Message that it is not built yet and fails.

#include "cmb.h"
#include "cmb_cut.h"
#include "cmb_frame.h"
#include "cmb_units.h"
#include "err.h"

// NOT BUILT YET
int cmb_IsWeapon(int) {
  err_Message("cmb_IsWeapon(): not built yet");
  return -1;
}
// NOT BUILT YET
int cmb_GetUnitPose(int32_t, float*, float*, int32_t*) {
  err_Message("cmb_GetUnitPose(): not built yet");
  return -1;
}

// NOT BUILT YET
int cmb_CutMain(CutsceneEntry*) {
  err_Message("cmb_CutMain(): not built yet");
  return 0;
}
// NOT BUILT YET
int cmb_CutChoice(CutInfo*, void*) {
  err_Message("cmb_CutChoice(): not built yet");
  return 0;
}
// NOT BUILT YET
int cmb_CutAnnounce(CutsceneEntry*) {
  err_Message("cmb_CutAnnounce(): not built yet");
  return 0;
}

// NOT BUILT YET
int cmb_InitTuning() {
  err_Message("cmb_InitTuning(): not built yet");
  return 0;
}
// NOT BUILT YET
void cmb_UpdateCamera() {
  static int reported;
  if (!reported++) err_Message("cmb_UpdateCamera(): not built yet");
}

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

// NOT BUILT YET
uint8_t* cmb_GetUnitById(int32_t) {
  not_built("cmb_GetUnitById");
  return nullptr;
}
// NOT BUILT YET
uint8_t* cmb_CombatSlot(uint8_t*, int32_t) {
  not_built("cmb_CombatSlot");
  return nullptr;
}
// NOT BUILT YET
int cmb_ShowDamage(int32_t, int32_t) { return not_built("cmb_ShowDamage"); }
// NOT BUILT YET
int cmb_SetUnitPose(int32_t, const float*, const float*) { return not_built("cmb_SetUnitPose"); }
// NOT BUILT YET
int cmb_ExecCheer(const void*) { return not_built("cmb_ExecCheer"); }
// NOT BUILT YET
int cmb_ExecHit(const void*) { return not_built("cmb_ExecHit"); }
// NOT BUILT YET
int cmb_ExecConquer(const void*) { return not_built("cmb_ExecConquer"); }
// NOT BUILT YET
int cmb_ExecPickUpWare(const void*) { return not_built("cmb_ExecPickUpWare"); }
// NOT BUILT YET
int cmb_ExecDropWare(const void*) { return not_built("cmb_ExecDropWare"); }
// NOT BUILT YET
int cmb_ExecStopUnit(const void*) { return not_built("cmb_ExecStopUnit"); }
// NOT BUILT YET
int cmb_ExecFlagMessage(const void*) { return not_built("cmb_ExecFlagMessage"); }
// NOT BUILT YET
int cmb_AttachWeaponModel(PlayerRecord*) { return not_built("cmb_AttachWeaponModel"); }
