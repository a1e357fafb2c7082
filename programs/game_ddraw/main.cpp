// game_ddraw: the game on a 16-bit display drawn by the processor. It hands
// the command line to the shell's entry, which is the same game as
// game_d3d8's; this program's backend (game/shell/dx6) knows only the
// switches DIRECTWINDOW, FULLSCREEN, MO_MONEY, STADT=, BERUF=, IP= and
// PORT=, opens its window without GL and restores the display's surfaces on
// activation. It says why it ended.
#include <cstdio>

#include "dx6.h"
#include "main.h"
#include "os.h"

int main(int argc, char** argv) {
  os_Init(argc, argv);
  int frames = dx6_PresentCount();
  int code = WinMain(nullptr, nullptr, os_CommandLine(), 1);
  frames = dx6_PresentCount() - frames;
  if (code == 0 && main_StopReason[0]) {
    // The game is still being built: say how far the graphics came and what
    // ended the run.
    printf("game_ddraw: %d frame(s) of %dx%d presented; %s; ending.\n", frames, main_ScreenWidth, main_ScreenHeight,
           main_StopReason);
    // Out before the exit's leak check, which may end the process itself.
    fflush(stdout);
    return 1;
  }
  return code;
}
