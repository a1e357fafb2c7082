// The daily church service and the regulars' table of a tavern.
#pragma once

struct Handlung;

void he_AllocGottesdienst(Handlung* h);
void he_RunGottesdienst(Handlung* h);
void he_AllocStammtisch(Handlung* h);
void he_RunStammtisch(Handlung* h);
