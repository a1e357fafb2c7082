// A workshop hires workers and masters.
#pragma once

struct Handlung;

void he_AllocEinstellen(Handlung* h);
void he_RunArbeiterEinstellen(Handlung* h);
void he_RunMeisterEinstellen(Handlung* h);
