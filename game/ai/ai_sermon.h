// A computer priest's choice of whom his sermon is against.
#pragma once

struct PlayerRecord;
struct ObjektInst;

// Chooses the sermon's target and themes and posts them to the sermon
// object by field patch: 1 when a choice was posted, 0 when not.
int ai_ChooseSermonTarget(PlayerRecord* priest, ObjektInst* sermon);
