// The start of a network game: every machine waits for its role, the
// builder sends the city (or the saved game), each player chooses his
// person, the players are created by command, the builder populates the
// town, and all machines meet before the first round with the same world.
#pragma once

#include <cstdint>

// The person a player chooses for a network game.
struct init_NetPlayer {
  int age;
  int32_t wappen;
  int sex, faith, beruf;
  char first_name[16];
  char family_name[16];
};

// What the shell lends to the network start: the network form's status
// line, the player dialogs, the backdrop scene around them, the number of
// players of the session and the settings file that keeps the identity.
// Null members do nothing (the player dialog: the start fails without it).
struct init_NetHooks {
  void (*status)(int text, int players);
  // Fills the record from the player data and profession dialogs; 1 when
  // chosen.
  int (*choose_player)(init_NetPlayer* rec);
  // Shows or clears the backdrop scene of the dialogs.
  void (*backdrop)(int show);
  int (*players)();
  const char* settings_path;
};
extern init_NetHooks init_Net;

enum {
  INIT_TXT_WAITING = 6350, INIT_TXT_SENDING = 6346, INIT_TXT_RECEIVING = 6347,
  INIT_TXT_POPULATING = 6348, INIT_TXT_SYNC = 6349,
  INIT_NAME_MAX = 15, INIT_BUILDER = 1, INIT_ALL_READY = 4,
  // The seed every machine takes before it names the buildings.
  INIT_NAMING_SEED = 12345,
};

// The default identity of a network player.
extern const char* const init_DefaultName;
extern const char* const init_DefaultFamily;

// Reads and writes the identity in the section "Network" of the settings
// file; names are cut to 15 characters.
void init_ReadNetIdentity(char* name, char* family);
void init_WriteNetIdentity(const char* name, const char* family);

void init_NetzStatus(int text);
int init_NetzSpielerWahl(init_NetPlayer* rec);
// Waits until every machine has reached the same barrier; 1 when they did.
int init_NetBarrier();
int init_TestKampf(int player_slot);
