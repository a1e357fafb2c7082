// The chat console of a network game and the chat line it sends.
#pragma once

#include <cstdint>

enum {
  SV_CHAT_RECIPIENTS = 8,
  SV_CHAT_LINE = 96,
  SV_CHAT_CREST_FIRST = 1342,  // the first coat of arms of the graphics bank
};

// The body of the chat command: the PlayerIDs it goes to (-1 unused) and
// the line.
struct sv_ChatRecord {
  int32_t recipients[SV_CHAT_RECIPIENTS];
  char text[SV_CHAT_LINE];
};
static_assert(sizeof(sv_ChatRecord) == 128);

// The line as it is sent: "$<crest>FF ", the typed text (without '$') and a
// line break, cut to fit size with its terminator. The length, 0 when
// nothing fits.
int sv_ComposeChat(int crest_entry, const char* typed, char* out, int size);
// The PlayerIDs of the other human players whose choice is set (by their
// order among those players); the count.
int sv_ChatRecipients(const int chosen[SV_CHAT_RECIPIENTS], int32_t out[SV_CHAT_RECIPIENTS]);
// Sends a typed line from the current player to the chosen recipients;
// 1 when posted, 0 without recipients or text.
int sv_SendChat(const char* typed);
// The remembered recipient choice of the console.
void sv_SetChatChoice(int position, int chosen);
int sv_ChatChoice(int position);
// The chat console's loop as the frame step's stack knows it.
void sv_ChatConsoleLoop();
