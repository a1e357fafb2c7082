// The bard who comes to town every few rounds to recite a poem.
#pragma once

#include <cstddef>

struct Handlung;

void he_AllocBarde(Handlung* h);
void he_RunBarde(Handlung* h);
// The name the bard's script of an action carries on this machine.
void he_BardeScriptName(const Handlung* h, char* out, size_t size);
