// The privilege dialogs that are not built yet: each reports through
// err_Message that it is not built yet and answers 0x20 (nothing done),
// which every caller reads as a failed start.
#include "err.h"
#include "ob_priv.h"

// NOT BUILT YET
int ob_PrivAnklageErheben(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivAnklageErheben(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivErpressung(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivErpressung(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivBerufWechseln(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivBerufWechseln(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivFurchtEinfloessen(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivFurchtEinfloessen(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivBeleidigung(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivBeleidigung(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivScheidung(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivScheidung(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivBecircen(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivBecircen(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivGegenspionage(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivGegenspionage(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivSesselVertauschen(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivSesselVertauschen(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivHassErzeugen(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivHassErzeugen(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivVerhoer(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivVerhoer(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivArbeiterAusweisen(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivArbeiterAusweisen(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivBekehren(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivBekehren(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivFriedenStiften(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivFriedenStiften(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivInquisitorBestellen(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivInquisitorBestellen(): not built yet");
  return 0x20;
}
// NOT BUILT YET
int ob_PrivWunderWirken(PlayerRecord*, PrivRequest*) {
  err_Message("ob_PrivWunderWirken(): not built yet");
  return 0x20;
}
