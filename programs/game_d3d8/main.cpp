// game_d3d8: hands the command line to the shell's entry. A second instance
// ends at once with exit code 1 and shows nothing.
#include <cstdio>

#include "main.h"
#include "os.h"

int main(int argc, char** argv) {
  os_Init(argc, argv);
  int code = WinMain(nullptr, nullptr, os_CommandLine(), 1);
  if (code == 0 && main_StopReason[0]) {
    // The game is still being built: say what ended the run early, whether
    // start-up stopped or the program loop found no menu to run.
    printf("game_d3d8: %s; ending.\n", main_StopReason);
  }
  return code;
}
