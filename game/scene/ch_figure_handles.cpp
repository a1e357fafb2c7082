// The figure entry points of game code and commands, which name figures by
// their 32-bit handle (the figure's slot + 1, 0 none): each resolves the
// handle and hands the figure to the figure module.
#include "ch.h"
#include "ch_figure.h"
#include "ch_game.h"
#include "evt.h"

uint32_t ch_FigureByName(const char* name) { return ch_Handle(ch_GetCharacterByName(name)); }

int ch_StopActions(uint32_t figure) {
  ch_t* f = ch_FromHandle(figure);
  if (!f) return 0;
  // An idle figure has nothing to stop; that is no failure of the command.
  ch_StopActions(f);
  return 1;
}

int ch_SetPos(uint32_t figure, const float pos[3]) {
  ch_t* f = ch_FromHandle(figure);
  if (!f || !f->Mesh || !pos) return 0;
  ch_SetPos(f, pos);
  return 1;
}

int ch_PlayAnimation(uint32_t figure, const char* motion, int loops) {
  return ch_PlayAnimation(ch_FromHandle(figure), motion, loops);
}

int ch_GetUp(uint32_t figure, const char* motion) { return ch_GetUp(ch_FromHandle(figure), motion); }

int ch_StopScript(uint32_t figure) {
  ch_t* f = ch_FromHandle(figure);
  if (!f) return 0;
  if (evt_t* script = f->ScriptId >= 0 ? evt_GetScript(f->ScriptId) : nullptr) evt_StopScript(script);
  return 1;
}

int ch_GetCurrentActionType(uint32_t figure) {
  ch_t* f = ch_FromHandle(figure);
  return f && f->Queue ? f->Queue->Type : -1;
}

int ch_DestroyFigure(uint32_t figure) { return ch_Kill(ch_FromHandle(figure)) ? 1 : -1; }
