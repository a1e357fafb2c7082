// The one-day marker on a person (action 130): while it lasts, the talents
// named in its first two type-data bytes count for less.
#pragma once

struct Handlung;

void he_AllocMarker(Handlung* h);
void he_RunMarker(Handlung* h);
