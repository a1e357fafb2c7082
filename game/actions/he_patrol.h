// The town watch's patrol and raid.
#pragma once

struct Handlung;

void he_AllocStreife(Handlung* h);
void he_RunStreife(Handlung* h);
void he_AllocRazzia(Handlung* h);
void he_RunRazzia(Handlung* h);
// One guard's wage for a patrol: (3 + a draw of 4) draws of 2h + a draw of
// h(h + 1), h = talent / 42 + 1; drawn from this machine's generator.
int he_PatrolWage(int talent2);
// Whether a raid on a building of the defence succeeds with the draw
// (0..74) and the knowledge factor.
bool he_RaidSucceeds(int defence, int draw, float knowledge);
