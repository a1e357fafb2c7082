// The town chronicle and the bard's texts.
#pragma once

#include <cstdint>

void hst_FreeAll();
// 1 historic texts.
void hst_SetMode(int mode);
// The chronicle waits for the seed of system message 5 at a round start;
// the message clears the wait.
void hst_ClearSeedWait();
// The text after the group of six of the current town talk, -1 none.
int hst_TownTalkText();
