// Command 29 with new type data: an action's shared counts changed by a
// command instead of on one machine.
#pragma once

#include <cstdint>

// Sends the action's times with the state and the 160 bytes of type data
// given (in place of its own); the request slot, -1 for an unknown action.
int cm_RequestSetHEData(int new_state, int32_t handlung_id, const uint8_t* data160);
