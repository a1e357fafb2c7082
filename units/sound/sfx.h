// The digital audio device layer.
#pragma once

#include <cstdint>

// 0 on success, -1 on failure.
int sfx_Startup();
void sfx_Shutdown();
void sfx_ReleaseAllDigOutputs();
void sfx_ReacquireAllDigOutputs(int retry_message);
int sfx_ReacquireDigOutput(int output);
