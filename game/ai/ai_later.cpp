// The entry points of the computer players' and offices' neighbours that
// are not built yet: each reports through err_Message that it is not built
// yet and fails. Those called every clock step report once.

#include "ai.h"
#include "ai_later.h"
#include "amt.h"
#include "amt_session.h"
#include "err.h"
#include "gm.h"

namespace {
// One report per entry point: these are called for every person on every
// clock step, and one line says all there is to say.
void report_once(bool& said, const char* name) {
  if (said) return;
  said = true;
  err_Messagef("%s(): not built yet", name);
}
}  // namespace

#define AI_NOT_BUILT_VOID(name, ...)      \
  void name(__VA_ARGS__) {                \
    static bool said = false;             \
    report_once(said, #name);             \
  }

// NOT BUILT YET
AI_NOT_BUILT_VOID(ai_ArmWorkers, PlayerRecord*, ObjektInst*)
