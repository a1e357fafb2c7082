// The Zunft privileges and the Zunft goods' price survey are not built yet:
// each reports once through err_Message and fails, so the computer Zunft
// masters plan none of the three privilege methods.
#include "amt_zunftpriv.h"
#include "err.h"

namespace {
void say(bool& said, const char* name) {
  if (said) return;
  said = true;
  err_Messagef("%s(): not built yet", name);
}
}  // namespace

// NOT BUILT YET
int amt_CheckZunftLevel1(PlayerRecord*) {
  static bool said = false;
  say(said, "amt_CheckZunftLevel1");
  return 0;
}
// NOT BUILT YET
int amt_CheckZunftLevel2(PlayerRecord*) {
  static bool said = false;
  say(said, "amt_CheckZunftLevel2");
  return 0;
}
// NOT BUILT YET
int amt_CheckZunftLevel3(PlayerRecord*) {
  static bool said = false;
  say(said, "amt_CheckZunftLevel3");
  return 0;
}
// NOT BUILT YET
int amt_ExecZunftLevel1(PlayerRecord*, ZunftLevel1Request*) {
  static bool said = false;
  say(said, "amt_ExecZunftLevel1");
  return -1;
}
// NOT BUILT YET
int amt_ExecZunftLevel2(PlayerRecord*, ZunftLevel2Request*) {
  static bool said = false;
  say(said, "amt_ExecZunftLevel2");
  return 0;
}
// NOT BUILT YET
int amt_ExecZunftLevel3(PlayerRecord*, ZunftLevel3Request*) {
  static bool said = false;
  say(said, "amt_ExecZunftLevel3");
  return 0;
}
// NOT BUILT YET
int am_CalcOrvekPrices(ZunftPriceSurvey*) {
  static bool said = false;
  say(said, "am_CalcOrvekPrices");
  return 0;
}
