// The script system.
#pragma once

#include <cstdint>

int evt_Open();
void evt_Close();
// One step of every active script.
void evt_Update();
// The hook the 3D object reader calls for scripted objects.
void evt_InstallObjectHook();
