// News to human players: each formats one text into the shared message
// buffer and posts it as a message box to the person concerned. They change
// no game state themselves.
#pragma once

#include <cstdint>

struct PlayerRecord;

int msg_AblassNachricht(const PlayerRecord* person, const PlayerRecord* addressee, const char* item, int32_t a,
                        int32_t b);
int msg_BeichteNachricht(const PlayerRecord* person, const PlayerRecord* addressee, const char* item);
int msg_Text7327(int slot, const PlayerRecord* addressee, const char* text, int32_t a);
int msg_Text7326(int slot, const PlayerRecord* addressee);
int msg_Text7328(const PlayerRecord* addressee);
int msg_Text7329(const PlayerRecord* addressee);
int msg_PamphletAbgewehrtNachricht(const PlayerRecord* target, const PlayerRecord* author);
int msg_Text7332(const PlayerRecord* a, const PlayerRecord* b, const char* item);
int msg_Text3962(const PlayerRecord* a, const PlayerRecord* addressee);
int msg_Text3972(const PlayerRecord* a, const PlayerRecord* addressee);
int msg_Text3982(const PlayerRecord* a, const PlayerRecord* addressee);
int msg_Text7336(int slot, const char* text);
// The news of a recorded crime to the owner of a spying action; text 7337
// names the crime's offender.
int msg_StraftatNachricht(int32_t addressee_id, int32_t st_id);
int msg_PestAusbruch();
int msg_PestNachricht(const PlayerRecord* addressee, int unused);
int msg_PestEnde();
int msg_AmtTauschNachricht(const PlayerRecord* x, const PlayerRecord* y, const PlayerRecord* z);
int msg_BeweisVerfallenNachricht(const PlayerRecord* addressee, int slot);
// The number of boxes each of the last calls posted (tests and traces).
extern int msg_LastPosted;
