// Rounds played by the clock alone, for runs without a display (see
// main_rounds.cpp for the environment that turns them on).
#pragma once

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
