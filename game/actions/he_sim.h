// The town's accidents and illnesses: what an accident or an illness does
// to a person and what the employer is told.
#pragma once

struct Handlung;
struct PlayerRecord;
struct GebaeudeInst;

// The outcome of an illness: tells a human employer and, at a remaining
// vitality of 0 or less, requests the person's death. 0 on success.
int he_UnfallResultText(Handlung* h, PlayerRecord* person, PlayerRecord* employer, GebaeudeInst* workplace,
                        int illness, float vitality);
