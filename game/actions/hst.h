// The town chronicle and the bard's texts.
#pragma once

#include <cstdint>

void hst_FreeAll();
// 1 historic texts.
void hst_SetMode(int mode);
