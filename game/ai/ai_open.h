// Start-up of the computer players.
#pragma once

#include <cstdint>

// 1 on success; 0 when the method table cannot be read.
int ai_Init();
// The developer switch "USE_AI_INI": the methods' effects come from
// "q4_ai_method.ini" beside the program, and the definition file is written
// from it. The shell sets it before ai_Init.
extern int ai_UseAiIni;
