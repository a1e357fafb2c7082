// The daily office event: candidates for the open offices (action 134).
#pragma once

struct Handlung;

void he_AllocAmtTagesevent(Handlung* h);
void he_RunAmtTagesevent(Handlung* h);
