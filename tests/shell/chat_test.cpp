// The chat line the console sends and the recipients it goes to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gm.h"
#include "sv_chat.h"

namespace {

TEST(ChatLine, CrestTextAndLineBreak) {
  struct Case {
    int crest;
    const char* typed;
    const char* want;
  } cases[] = {
      {1345, "Guten Tag", "$3FF Guten Tag$A"},
      {1342, "", "$0FF $A"},
      // A '$' of the typed line would be markup at the others' screens.
      {1350, "a$Cb$$", "$8FF aCb$A"},
      // %-sequences are plain text here and stay.
      {1343, "50%s", "$1FF 50%s$A"},
  };
  for (const Case& c : cases) {
    char out[SV_CHAT_LINE];
    int n = sv_ComposeChat(c.crest, c.typed, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.typed;
    EXPECT_EQ(n, (int)strlen(c.want)) << c.typed;
  }
}

TEST(ChatLine, ALongLineIsCutAndKeepsItsLineBreak) {
  std::string typed(200, 'x');
  char out[SV_CHAT_LINE];
  int n = sv_ComposeChat(1344, typed.c_str(), out, sizeof out);
  ASSERT_EQ(n, SV_CHAT_LINE - 1);
  EXPECT_EQ(strlen(out), (size_t)(SV_CHAT_LINE - 1));
  EXPECT_EQ(std::string(out, 5), "$2FF ");
  EXPECT_EQ(std::string(out + n - 2), "$A");
  // No room for even the crest and the line break.
  char tiny[6];
  EXPECT_EQ(sv_ComposeChat(1344, "hi", tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
}

TEST(ChatLine, TheChosenOtherHumansReceiveIt) {
  gm_ResetPlayers();
  // Slots 3, 5 and 9 are other human players, slot 1 is this machine's.
  const struct {
    int slot, kind;
    int32_t id;
  } people[] = {{1, 6, 101}, {3, 7, 103}, {5, 7, 105}, {7, 5, 107}, {9, 7, 109}};
  for (const auto& p : people) {
    gm_Players[p.slot].Slot = (uint16_t)p.slot;
    gm_Players[p.slot].Kind = (uint8_t)p.kind;
    gm_Players[p.slot].PlayerID = p.id;
  }
  int chosen[SV_CHAT_RECIPIENTS] = {1, 0, 1, 1, 1, 1, 1, 1};
  int32_t out[SV_CHAT_RECIPIENTS];
  ASSERT_EQ(sv_ChatRecipients(chosen, out), 2);
  EXPECT_EQ(out[0], 103);
  EXPECT_EQ(out[1], 109);
  for (int i = 2; i < SV_CHAT_RECIPIENTS; i++) EXPECT_EQ(out[i], -1);
  int none[SV_CHAT_RECIPIENTS] = {};
  EXPECT_EQ(sv_ChatRecipients(none, out), 0);
  // Nobody chosen: nothing is sent.
  for (int i = 0; i < SV_CHAT_RECIPIENTS; i++) sv_SetChatChoice(i, 0);
  EXPECT_EQ(sv_SendChat("hello"), 0);
  for (int i = 0; i < SV_CHAT_RECIPIENTS; i++) sv_SetChatChoice(i, 1);
  gm_ResetPlayers();
}

}  // namespace
