// The shell's switches and session flags that the entry, the start-up and
// the frame share.
#include "main_later.h"

#include "err.h"

int update_d3 = 1, update_character = 1, update_panel = 1;
int main_EndSession;
int main_RunAgain;
int main_CurPlayer = -1;
int main_ScreenshotNumber;
