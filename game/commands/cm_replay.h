// The command log: a game on one machine writes every command its
// execution pass runs, in that order, with its joined payload; a later run
// of the same game reads the log and runs those commands in place of the
// ones it would make itself, so that the logged commands alone drive the
// model (a test switch of the headless rounds and the benchmark of what the
// computer players' thinking costs).
//
// The file: the 8 bytes "ORVKCLOG", a uint32 version (1), then entries, each
// a type byte and its fields (little endian):
//   'P' uint8 depth, int32 counter   a pass of the execution begins
//   'C' int32 counter, uint8 flags, uint16 n, n bytes of the record's wire
//       form, uint16 m, m bytes of payload          one executed command
//   'E' uint8 depth, int32 counter, uint32 local   the pass ends
//   'M' int32 line, int32 counter, uint32 local    the round driver wrote a hash line
// The counter is the poster's request counter (cm_RequCount) at that point,
// local the state of this machine's own generator (sim_DriverRandom), which
// the replay takes there, so that what the program decides between the
// passes draws as the recording did; the depth counts passes that an
// executor started inside another pass (1 the outermost). A pass of depth 1
// that runs nothing is not written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cm_queue.h"

enum {
  CM_LOG_VERSION = 1, CM_LOG_MAX_DEPTH = 64, CM_LOG_MALFORMED = 1,
  // The counter of a log stays far below the wrap of cm_RequCount.
  CM_LOG_MAX_COUNTER = 1 << 30,
};
// The largest log a replay reads (a year of rounds is far below it).
constexpr size_t CM_LOG_MAX_BYTES = size_t(1) << 30;

// ------------------------------------------------------------ recording
// Starts writing the log; 0 (with an error) when the file cannot be made.
int cm_CmdLogOpen(const char* path);
// Writes the rest and closes the file: 1 when every byte reached the disk.
int cm_CmdLogClose();
int cm_CmdLogOn();
// 1 while no write of the log has failed.
int cm_CmdLogOk();
// The round driver's hash line `line`.
void cm_CmdLogMark(int32_t line);

// ------------------------------------------------------------- replay
// Reads a log whole and checks every entry (lengths, counts, the nesting of
// the passes, each record's length against its id and body); 0 with an
// error naming the fault and its offset, and nothing is replayed.
int cm_ReplayOpen(const char* path);
// The same checks on a log in memory (the bytes are copied).
int cm_ReplayOpenBytes(const uint8_t* data, size_t n);
void cm_ReplayClose();
// 1 while a log is replayed: the execution pass takes its commands from the
// log, and whatever this machine posts goes nowhere.
int cm_ReplayActive();
// The execution pass of a replay at this depth: runs the next logged pass
// when the program has posted what the recording had posted by then.
void cm_ReplayPass(int depth);
// 1 when the next entry is the mark of a hash line.
int cm_ReplayAtMark();
// Takes the mark of hash line `line`; 0 (with an error) when the log holds
// something else there: the replay went out of step.
int cm_ReplayTakeMark(int32_t line);
// 1 when every entry of the log was replayed.
int cm_ReplayAtEnd();
// Commands replayed and commands in the log; passes of the log that the
// replay ran inside another one (their executor did not start them).
// Requests of this machine that no logged command answered (failed where
// the program waited for them at a hash line, or given up when too many
// wait), and those answered by a logged command of the same id whose
// record differed.
struct cm_ReplayStats {
  int64_t replayed, commands, flattened, unanswered, guessed;
};
cm_ReplayStats cm_GetReplayStats();
