// Morph blending of game_ddraw under the names the game calls: the
// animation streams and the morph slots of stock objects.
#include "d3.h"
#include "d3_anim.h"
#include "err.h"

// NOT BUILT YET
tp_veranimstream* CreateMorphAnim(const d3_StockObject*, const tp_veranimstream*, int, const tp_veranimstream*, int,
                                  const d3_StockObject*, const char*, int) {
  err_Message("CreateMorphAnim(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3_AnimStreamBudget(uint32_t) { err_Message("d3_AnimStreamBudget(): not built yet"); }

// NOT BUILT YET
void d3_AnimateMorphs(d3_Object*, uint32_t, int32_t) { err_Message("d3_AnimateMorphs(): not built yet"); }

// NOT BUILT YET
tp_veranimstream* d3_FindAnimStream(const char*) {
  err_Message("d3_FindAnimStream(): not built yet");
  return nullptr;
}

// NOT BUILT YET
tp_veranimstream* d3_LoadAnimStream(const char*, const char*, int) {
  err_Message("d3_LoadAnimStream(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3_ReleaseAnimStream(tp_veranimstream*, int) { err_Message("d3_ReleaseAnimStream(): not built yet"); }

// NOT BUILT YET
void d3_SetMorphAnimFrame(d3_Object*, d3_MorphSlot*, int) { err_Message("d3_SetMorphAnimFrame(): not built yet"); }

// NOT BUILT YET
void d3_SetMorphRunning(d3_ModelSlot*, const char*, int) { err_Message("d3_SetMorphRunning(): not built yet"); }

// NOT BUILT YET
d3_MorphSlot* d3_StartMorphAnim(d3_ModelSlot*, const char*, uint32_t, uint8_t, uint8_t) {
  err_Message("d3_StartMorphAnim(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3_StopMorphAnim(d3_ModelSlot*, const char*) { err_Message("d3_StopMorphAnim(): not built yet"); }
