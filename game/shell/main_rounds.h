// Rounds played by the clock alone, for runs without a display (see
// main_rounds.cpp for the environment that turns them on).
#pragma once

#include <cstdint>

// 1 when ORVEK_ROUNDS asks for rounds driven by the clock.
int main_RoundDriverOn();
// The town phase of one such round: the clock to 23:00, then one line per
// computer master into the rounds' file. After the last round it ends the
// session. 1 done, 0 failed.
int main_DriveRound();
// Starts the command log that ORVEK_CMD_LOG names, or reads the one that
// ORVEK_CMD_REPLAY names for a replay; 1 also when neither is set, 0 (with
// an error) when the file cannot be written or the log is refused.
int main_OpenCommandLog();

// The same rounds in a network game, where the server keeps the clock.
// 1 when ORVEK_ROUNDS asks for them and this machine has no display and
// is connected.
int main_NetRoundDriverOn();
struct init_NetPlayer;
// The player of such a game, without the dialogs: the settings file's
// identity and BERUF='s profession.
void main_ScriptedNetPlayer(init_NetPlayer* rec);
// The town phase of one such round, played to the server's round end;
// before each, the computer masters' lines go to the rounds' file as in
// the rounds on one machine; after ORVEK_ROUNDS rounds the program ends.
// 1 done, 0 failed.
int main_DriveNetRound();
// The scripted player's lines whose time has come in such a network round
// (ORVEK_SCRIPT), run from the town phase's frame.
void main_ScriptNetFrame();
// Right after a saved network game was loaded: a driven run that began
// from the save counts on from it, and its first hash line follows before
// any clock step. 1 done (or not driven), 0 failed.
int main_DrivenNetLoaded();

// The mode a program started by its switches plays: mode itself, or, when
// ORVEK_LOAD names a savegame, the load of that savegame (a single game)
// or the continuation of that saved network game (a network game); 0 when
// the name is no plain savegame name (reported).
uint32_t main_DrivenStartMode(uint32_t mode);
