// Message, question and wait boxes.
#pragma once

#include <cstdint>

// Shows a question box; the answer.
int sv_QuestionBox(intptr_t text, int flags);
void sv_ShowWaitBox(intptr_t text, int hidden);
void sv_CloseWaitBox();
