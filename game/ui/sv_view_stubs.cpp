// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "sv_view.h"

#include "err.h"

int32_t sv_CurGebaeude = -1;
int32_t sv_CurLocation = -1;
int32_t sv_CurRaum = -1;
int sv_LocationChangePending;
int sv_MissionActive;
int sv_HoverTargetHeld;
int sv_SelectionRectOpen;
int sv_CursorItemsSuppressed;

// NOT BUILT YET
void sv_CollectRoomCharacters() {
  static int reported;
  if (!reported++) err_Message("sv_CollectRoomCharacters(): not built yet");
}
// NOT BUILT YET
void sv_UpdateRoomScripts(int32_t) {
  static int reported;
  if (!reported++) err_Message("sv_UpdateRoomScripts(): not built yet");
}
// NOT BUILT YET
void sv_UpdatePlayerBar(int32_t) {
  static int reported;
  if (!reported++) err_Message("sv_UpdatePlayerBar(): not built yet");
}
// NOT BUILT YET
void sv_HoverGates() {
  static int reported;
  if (!reported++) err_Message("sv_HoverGates(): not built yet");
}
// NOT BUILT YET
void sv_HandleObjects() {
  static int reported;
  if (!reported++) err_Message("sv_HandleObjects(): not built yet");
}
// NOT BUILT YET
void sv_HandleCharacterClicks() {
  static int reported;
  if (!reported++) err_Message("sv_HandleCharacterClicks(): not built yet");
}
// NOT BUILT YET
void sv_ForgetHover() {
  static int reported;
  if (!reported++) err_Message("sv_ForgetHover(): not built yet");
}
// NOT BUILT YET
void auf_HandleAuftragEnde(uint32_t) {
  err_Message("auf_HandleAuftragEnde(): not built yet");
}

const int32_t* sv_RainParticles;
uint8_t sv_CharacterSelection[768];
PlayerRecord* sv_CommandList[32];
