// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "main_later.h"

#include "err.h"

int update_d3 = 1, update_character = 1, update_panel = 1;
int main_EndSession;
int main_RunAgain;
int main_CurPlayer = -1;
int main_ScreenshotNumber;
