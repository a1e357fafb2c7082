// Rounds played by the clock alone, for runs without a display (see
// main_rounds.cpp for the environment that turns them on).
#pragma once

// 1 when ORVEK_ROUNDS asks for rounds driven by the clock.
int main_RoundDriverOn();
// The town phase of one such round: the clock to 23:00, then one line per
// computer master into the rounds' file. After the last round it ends the
// session. 1 done, 0 failed.
int main_DriveRound();
