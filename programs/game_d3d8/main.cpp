// game_d3d8: hands the command line to the shell's entry. A second instance
// ends at once with exit code 1 and shows nothing.
#include <cstdio>

#include "main.h"
#include "os.h"

int main(int argc, char** argv) {
  os_Init(argc, argv);
  int code = WinMain(nullptr, nullptr, os_CommandLine(), 1);
  if (code == 0 && main_StopReason[0]) {
    // The game is still being built: say which part ended the run early.
    printf("game_d3d8: %s\n", main_StopReason);
    printf("game_d3d8: the main menu is not built yet; ending.\n");
  }
  return code;
}
