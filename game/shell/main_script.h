// A test driver's input, not a game feature: ORVEK_SCRIPT names a small
// text file of lines "<round> <hh:mm> <verb> <args...>" that this
// machine's human player carries out in rounds driven without a display.
// At the line's clock step the program does what the player's interface
// does for the verb, through the same requests, so the command goes to
// every machine. Blank lines and lines beginning with '#' are skipped.
//
//   send <building id>        the player's first idle cart drives there
//                             (0: the market place)
//   buy <goods> <amount>      goods from the market stand that has them into
//                             the player's cart at the market (without one,
//                             goods a person carries into the inventory)
//   sell <goods> <amount>     goods from that cart to the stand
//   credit <lender id> <n>    the lender's offer n (1..3) to the player
//   build <building type>     a building of the type on the first free site
//   hire <building id|work>   a worker for the building (work: the player's
//                             own workplace)
//   office <type>             an application for an open council office of
//                             the type (0: the first the player may hold)
//   sabotage <building id>    the sabotage of another's building, ordered
//   charge <person slot>      a trial of that person before the judge
//   raid <camp id> <place>    the robbers of the player's camp lie in wait
//                             at a place of the map ("sp_AUFLAUERLEGEN_...")
//
// Every line, when it runs, writes what it did and what changed to the
// script log ("_script.log"): "done" when the change the verb makes was
// seen, "refused" with the reason when a precondition was missing or the
// command did not come back done. The game goes on either way.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  MAIN_SCRIPT_LINES = 256,
  MAIN_SCRIPT_BYTES = 64 * 1024,
  MAIN_SCRIPT_PLACE = 32,
};

enum main_ScriptVerb {
  MAIN_VERB_BUY = 1,
  MAIN_VERB_SELL,
  MAIN_VERB_BUILD,
  MAIN_VERB_HIRE,
  MAIN_VERB_OFFICE,
  MAIN_VERB_SABOTAGE,
  MAIN_VERB_CHARGE,
  MAIN_VERB_RAID,
  MAIN_VERB_SEND,
  MAIN_VERB_CREDIT,
};

struct main_ScriptLine {
  int line;                    // in the file, from 1
  int round;                   // driven round, from 1
  int minute;                  // of the day: hh * 60 + mm
  int verb;                    // main_ScriptVerb
  int32_t args[2];             // -1 for "work"
  char place[MAIN_SCRIPT_PLACE];
  int done;                    // 1 once it ran
};

// Reads a script's text (name is the file's name for messages). The lines
// go to out in the order of the file, which must be in the order of the
// clock. The count, or -1 with a message "<name>:<line>: <reason>" in err
// and nothing in out that counts.
int main_ParseScript(const char* text, size_t size, const char* name, main_ScriptLine* out, int max, char* err,
                     size_t err_size);

// Reads ORVEK_SCRIPT when set: 1 when unset or read cleanly, 0 after an
// error naming the file and line (the caller then runs nothing).
int main_ScriptLoad();
// Whether a script was loaded.
int main_ScriptActive();
// Runs, in order, every line not yet run whose round and time have come
// (an earlier round's line that was missed runs too, late, and says so).
// step runs one network step while a posted request is awaited (below 0:
// the game ends; the wait ends with it).
void main_ScriptRun(int round, int (*step)());
// The lines that ran and the lines that were done.
void main_ScriptCounts(int* ran, int* done);
