// Start-up of the computer players.
#pragma once

#include <cstdint>

// 1 on success.
int ai_Init();
