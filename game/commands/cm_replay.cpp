// The command log's writer and its replay. The writer sits in the execution
// pass, the one place where every command of a game runs; the replay takes
// that pass's place: it runs the logged passes in their order, each when the
// program has posted as many requests as the recording had by then (so a
// request the program waits for is done when it looks), and sets the
// request counter to the recorded one before each command, so that whatever
// an executor posts gets the slot it had in the recording. What the program
// posts during a replay is dropped by the flush; the log brings it.
#include "cm_replay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cm_exec_table.h"
#include "err.h"
#include "nt.h"
#include "os.h"
#include "sim.h"

namespace {

const char kMagic[8] = {'O', 'R', 'V', 'K', 'C', 'L', 'O', 'G'};
enum { HEAD_BYTES = 12, REPLAY_STALL_MS = 30000, REPLAY_STALL_CALLS = 1000, REPLAY_CATCH_UP = 20, REPLAY_GUESS = 60 };

// ------------------------------------------------------------ the writer

FILE* s_log;
bool s_log_ok = true;
bool s_log_reported;
char s_log_path[512];
// The passes that are open: the counter at their start and whether their
// begin is written (a pass of depth 1 is written with its first command).
struct OpenPass {
  int32_t counter;
  bool written;
};
OpenPass s_open[CM_LOG_MAX_DEPTH + 1];
int s_log_depth;

void log_failed(const char* why) {
  s_log_ok = false;
  if (!s_log_reported) err_Messagef("cm_CmdLog(): %s: %s", s_log_path, why);
  s_log_reported = true;
}

void put(const void* p, size_t n) {
  if (!s_log || !s_log_ok) return;
  if (fwrite(p, 1, n, s_log) != n) log_failed("a write failed");
}
void put_u8(int v) {
  const uint8_t b = static_cast<uint8_t>(v);
  put(&b, 1);
}
void put_u16(int v) {
  uint8_t b[2];
  nt_SetU16(b, static_cast<uint16_t>(v));
  put(b, 2);
}
void put_i32(int32_t v) {
  uint8_t b[4];
  nt_SetI32(b, v);
  put(b, 4);
}

void write_begin(int depth) {
  OpenPass& p = s_open[depth];
  if (p.written) return;
  put_u8('P');
  put_u8(depth);
  put_i32(p.counter);
  p.written = true;
}

// ------------------------------------------------------------ the reader

struct Entry {
  uint8_t type, depth, flags;
  int32_t a, b;    // counter (P, C, E); line and counter (M)
  uint32_t local;  // E, M: this machine's generator
  uint32_t at;     // C: the offset of the record's bytes, the payload behind them
  uint16_t n, m;   // C: record and payload bytes
};

std::vector<uint8_t> s_bytes;
std::vector<Entry> s_entries;
size_t s_next;
bool s_active, s_failed;
cm_ReplayStats s_stats;
uint32_t s_idle_calls, s_idle_since, s_nested_idle;

bool refuse(const char* what, size_t at, const char* fault) {
  err_Messagef("cm_ReplayOpen(): %s: byte %zu: %s; nothing is replayed", what, at, fault);
  s_bytes.clear();
  s_entries.clear();
  return false;
}

bool counter_ok(int32_t c) { return c >= 0 && c <= CM_LOG_MAX_COUNTER; }

// Checks every entry and fills the table of entries.
bool parse(const char* what) {
  const uint8_t* d = s_bytes.data();
  const size_t n = s_bytes.size();
  if (n < HEAD_BYTES || memcmp(d, kMagic, sizeof kMagic) != 0) return refuse(what, 0, "no command log");
  if (nt_GetI32(d + 8) != CM_LOG_VERSION) return refuse(what, 8, "a version this program does not read");
  size_t at = HEAD_BYTES;
  int depth = 0;
  int64_t commands = 0;
  auto need = [&](size_t k) { return n - at >= k; };
  while (at < n) {
    const size_t start = at;
    Entry e{};
    e.type = d[at];
    switch (e.type) {
      case 'P':
      case 'E': {
        const size_t size = e.type == 'P' ? 6 : 10;
        if (!need(size)) return refuse(what, start, "the log ends inside a pass's entry");
        e.depth = d[at + 1];
        e.a = nt_GetI32(d + at + 2);
        if (e.type == 'E') e.local = static_cast<uint32_t>(nt_GetI32(d + at + 6));
        if (!counter_ok(e.a)) return refuse(what, start + 2, "a request counter out of range");
        if (e.type == 'P') {
          if (e.depth != depth + 1 || e.depth > CM_LOG_MAX_DEPTH)
            return refuse(what, start + 1, "a pass begins at a depth that does not follow the open passes");
          depth = e.depth;
        } else {
          if (depth == 0 || e.depth != depth) return refuse(what, start + 1, "a pass ends that is not open");
          --depth;
        }
        at += size;
        break;
      }
      case 'C': {
        if (depth == 0) return refuse(what, start, "a command outside every pass");
        if (!need(8)) return refuse(what, start, "the log ends inside a command's head");
        e.a = nt_GetI32(d + at + 1);
        e.flags = d[at + 5];
        const int len = nt_GetU16(d + at + 6);
        if (!counter_ok(e.a)) return refuse(what, start + 1, "a request counter out of range");
        if (e.flags & ~CM_LOG_MALFORMED) return refuse(what, start + 5, "unknown flags");
        if (len < NT_HEAD || len > NT_MAX_MESSAGE) return refuse(what, start + 6, "a record length outside 16..145");
        at += 8;
        if (!need(static_cast<size_t>(len) + 2)) return refuse(what, at, "the log ends inside a record");
        cm_Command rec;
        memset(&rec, 0, sizeof rec);
        memcpy(&rec, d + at, static_cast<size_t>(len));
        if (rec.Id >= NT_COMMAND_IDS) return refuse(what, at, "a command id without an executor");
        // The queue keeps a record's length as its id and body give it, and
        // the whole record where they give none; a group's members and
        // brackets run as 1 or 2 with the length of what they were.
        const int size = cm_GetCommandSize(&rec);
        const bool group_result = rec.Id == CM_OK || rec.Id == CM_REFUSED;
        if (nt_GetU16(d + at + NT_OFS_LENGTH) != len ||
            (!group_result && size != len && !(size < 0 && len == NT_MAX_MESSAGE)))
          return refuse(what, at, "a record whose length differs from the one its id and body give");
        e.at = static_cast<uint32_t>(at);
        e.n = static_cast<uint16_t>(len);
        at += static_cast<size_t>(len);
        const int pay = nt_GetU16(d + at);
        if (pay > CM_PAYLOAD) return refuse(what, at, "a payload longer than 1022 bytes");
        at += 2;
        if (!need(static_cast<size_t>(pay))) return refuse(what, at, "the log ends inside a payload");
        e.m = static_cast<uint16_t>(pay);
        at += static_cast<size_t>(pay);
        ++commands;
        break;
      }
      case 'M':
        if (depth != 0) return refuse(what, start, "a hash line inside a pass");
        if (!need(13)) return refuse(what, start, "the log ends inside a hash line's entry");
        e.a = nt_GetI32(d + at + 1);
        e.b = nt_GetI32(d + at + 5);
        e.local = static_cast<uint32_t>(nt_GetI32(d + at + 9));
        if (e.a < 1 || !counter_ok(e.b)) return refuse(what, start + 1, "a hash line or counter out of range");
        at += 13;
        break;
      default:
        return refuse(what, start, "an entry of unknown type");
    }
    s_entries.push_back(e);
  }
  if (depth != 0) return refuse(what, n, "the log ends inside a pass");
  s_stats = cm_ReplayStats{0, commands, 0, 0, 0};
  return true;
}

// ------------------------------------------------------------ answers
// A logged command runs with a state of its own; its outcome answers the
// request this machine posted for it, found by what the record says (its
// id and body; the head's slot and counter are each machine's own): a
// request posted before its command ran is answered when it runs, one
// posted after that at once.
enum { ANSWERS_MAX = 4096 };
struct Key {
  uint8_t id;
  uint16_t length;
  uint64_t body;
};
struct Pending {
  Key key;
  int slot;
};
struct Outcome {
  Key key;
  cm_RequestState state;
};
std::vector<Pending> s_pending;
std::vector<Outcome> s_unclaimed;

// A group's members run as the id 1 or 2 the group's check gave them, a
// payload's pieces as no-ops: they answer the ids they were posted with.
uint8_t posted_id(uint8_t id) { return id == CM_NOP ? uint8_t(CM_CONTINUATION) : id; }

Key key_of(const cm_Command* c, uint8_t id) {
  Key k{id, c->Length, 1469598103934665603ull};
  const uint8_t* b = cm_Bytes(c);
  for (int i = NT_HEAD; i < c->Length && i < NT_MAX_MESSAGE; ++i) k.body = (k.body ^ b[i]) * 1099511628211ull;
  return k;
}

void answer(int slot, const cm_RequestState& st) {
  if (slot < 0 || slot >= CM_SLOTS) return;
  cm_RequestStates[slot] = st;
  cm_RequestStates[slot].Slot = slot;
}

// Whether a logged command answers a post: the same body, and the same id
// but where the group's check gave the command 1 or 2 in place of its own.
bool answers(const Key& logged, const Key& posted) {
  if (logged.length != posted.length || logged.body != posted.body) return false;
  return logged.id == posted.id || logged.id == CM_OK || logged.id == CM_REFUSED;
}

// After a logged command ran: the oldest request of this machine that it
// answers, else kept for the post to come.
void settle(const cm_Command* cmd, const cm_RequestState& st) {
  const Key k = key_of(cmd, posted_id(cmd->Id));
  for (size_t i = 0; i < s_pending.size(); ++i) {
    if (!answers(k, s_pending[i].key)) continue;
    answer(s_pending[i].slot, st);
    s_pending.erase(s_pending.begin() + static_cast<long>(i));
    return;
  }
  if (s_unclaimed.size() >= ANSWERS_MAX) s_unclaimed.erase(s_unclaimed.begin());
  s_unclaimed.push_back(Outcome{k, st});
}

// A program that waits while the log stands still waits for a request
// whose record differs from every logged one (a value of this machine's
// own generator in it): it gets the outcome of the oldest logged command of
// the same id and length that no request took.
void guess_answers() {
  for (size_t i = 0; i < s_pending.size();) {
    const Key& k = s_pending[i].key;
    size_t j = 0;
    while (j < s_unclaimed.size() && !(s_unclaimed[j].key.length == k.length && s_unclaimed[j].key.id == k.id)) ++j;
    if (j == s_unclaimed.size()) {
      ++i;
      continue;
    }
    answer(s_pending[i].slot, s_unclaimed[j].state);
    s_unclaimed.erase(s_unclaimed.begin() + static_cast<long>(j));
    s_pending.erase(s_pending.begin() + static_cast<long>(i));
    ++s_stats.guessed;
  }
}

const Entry* peek() { return s_next < s_entries.size() ? &s_entries[s_next] : nullptr; }

void fail(const char* fn, const char* text) {
  err_Messagef("%s: the replay is out of step: %s", fn, text);
  s_failed = true;
  // The failure ends the game as a lost connection does: every wait ends.
  nt_Failed = 1;
}

void progress() { s_idle_calls = 0; }
void nested_progress() { s_nested_idle = 0; }

// A pass of the program that finds nothing to run. When the program goes on
// stepping for long while the log does not move, it waits for something the
// log does not bring.
void fail_pending() {
  for (const Pending& p : s_pending) answer(p.slot, cm_RequestState{CM_FAILED, CM_RESULT_NONE, p.slot, 0});
  s_stats.unanswered += static_cast<int64_t>(s_pending.size());
  s_pending.clear();
}

void idle(int depth) {
  if (depth != 1) {
    // An executor waits for a pass the recording did not run inside it:
    // what it posted has no answer in its place.
    if (++s_nested_idle == REPLAY_GUESS) {
      guess_answers();
      fail_pending();
    }
    return;
  }
  const uint32_t now = os_TimeMs();
  if (s_idle_calls++ == 0) s_idle_since = now;
  if (s_idle_calls == REPLAY_GUESS) {
    guess_answers();
    // Where the log stands at a hash line or its end, the recording made
    // no such request before it: what waits fails now rather than at the
    // end of its own time-out (the log brings whatever the model needs).
    const Entry* e = peek();
    if (!e || e->type == 'M') fail_pending();
  }
  if (s_idle_calls < REPLAY_STALL_CALLS || now - s_idle_since < REPLAY_STALL_MS) return;
  char text[200];
  const Entry* e = peek();
  if (!e)
    snprintf(text, sizeof text, "the log ended, and the program waits on (it has posted %d requests)", cm_RequCount);
  else if (e->type == 'M')
    snprintf(text, sizeof text, "the log is at hash line %d, and the program waits for a command", e->a);
  else if (e->type == 'P' && cm_RequCount < e->a)
    snprintf(text, sizeof text, "the log's next pass follows request %d; the program has posted %d", e->a,
             cm_RequCount);
  else
    snprintf(text, sizeof text, "entry %zu of the log is never reached", s_next);
  fail("cm_ExecCommand()", text);
}

void run(const Entry& e) {
  cm_Command cmd;
  memset(&cmd, 0, sizeof cmd);
  memcpy(&cmd, s_bytes.data() + e.at, e.n);
  cmd.Length = e.n;
  cmd.Chunk = 0;
  memcpy(cm_RecvBuffer, s_bytes.data() + e.at + e.n + 2, e.m);
  cm_RecvLength = e.m;
  cm_RequCount = e.a;
  ++s_stats.replayed;
  cm_RequestState st{CM_FAILED, CM_RESULT_NONE, cmd.Slot, 0};
  const bool own = cmd.Slot >= 0 && cmd.Slot < CM_SLOTS;
  const cm_Command ran = cmd;
  cm_ExecOneWith(&cmd, e.flags & CM_LOG_MALFORMED, own ? &st : nullptr);
  if (own) settle(&ran, st);
}

}  // namespace

// ------------------------------------------------------------ recording

int cm_CmdLogOpen(const char* path) {
  if (s_log) cm_CmdLogClose();
  snprintf(s_log_path, sizeof s_log_path, "%s", path ? path : "");
  s_log = path && *path ? fopen(path, "wb") : nullptr;
  s_log_ok = s_log != nullptr;
  s_log_reported = false;
  s_log_depth = 0;
  if (!s_log) {
    err_Messagef("cm_CmdLogOpen(): %s cannot be written", s_log_path);
    return 0;
  }
  put(kMagic, sizeof kMagic);
  put_i32(CM_LOG_VERSION);
  return s_log_ok;
}

int cm_CmdLogClose() {
  if (!s_log) return s_log_ok;
  bool ok = s_log_ok && fflush(s_log) == 0 && fsync(fileno(s_log)) == 0;
  if (fclose(s_log) != 0) ok = false;
  s_log = nullptr;
  if (!ok) log_failed("the log was not written completely");
  return ok;
}

int cm_CmdLogOn() { return s_log != nullptr; }
int cm_CmdLogOk() { return s_log_ok; }

void cm_LogPassBegin(int depth) {
  if (!s_log) return;
  s_log_depth = depth;
  if (depth < 1 || depth > CM_LOG_MAX_DEPTH) {
    log_failed("passes nest deeper than the log holds");
    return;
  }
  s_open[depth] = OpenPass{cm_RequCount, false};
  // A pass inside an executor is written even when it runs nothing: the
  // replay needs it at its place, or the outer pass's next commands would
  // run inside it.
  if (depth > 1) write_begin(depth);
}

void cm_LogCommand(const cm_Command* cmd, int malformed) {
  if (!s_log || s_log_depth < 1 || s_log_depth > CM_LOG_MAX_DEPTH) return;
  write_begin(s_log_depth);
  const int len = cmd->Length >= NT_HEAD && cmd->Length <= NT_MAX_MESSAGE ? int(cmd->Length) : int(NT_MAX_MESSAGE);
  const int pay = malformed ? 0 : cm_RecvLength < 0 ? 0 : cm_RecvLength > CM_PAYLOAD ? CM_PAYLOAD : cm_RecvLength;
  put_u8('C');
  put_i32(cm_RequCount);
  put_u8(malformed ? CM_LOG_MALFORMED : 0);
  put_u16(len);
  uint8_t wire[NT_MAX_MESSAGE];
  memcpy(wire, cm_Bytes(cmd), static_cast<size_t>(len));
  nt_SetU16(wire + NT_OFS_LENGTH, static_cast<uint16_t>(len));
  put(wire, static_cast<size_t>(len));
  put_u16(pay);
  put(cm_RecvBuffer, static_cast<size_t>(pay));
}

void cm_LogPassEnd(int depth) {
  if (!s_log || depth < 1 || depth > CM_LOG_MAX_DEPTH) return;
  if (s_open[depth].written) {
    put_u8('E');
    put_u8(depth);
    put_i32(cm_RequCount);
    put_i32(static_cast<int32_t>(sim_DriverRandomState()));
  }
  s_open[depth].written = false;
  s_log_depth = depth - 1;
}

void cm_CmdLogMark(int32_t line) {
  // A hash line written inside a pass (a network game's clock) has no
  // place between the passes.
  if (!s_log || s_log_depth != 0) return;
  put_u8('M');
  put_i32(line);
  put_i32(cm_RequCount);
  put_i32(static_cast<int32_t>(sim_DriverRandomState()));
}

// ------------------------------------------------------------- replay

int cm_ReplayOpenBytes(const uint8_t* data, size_t n) {
  cm_ReplayClose();
  if (n > CM_LOG_MAX_BYTES) return refuse("the log in memory", 0, "larger than a log can be");
  s_bytes.assign(data, data + n);
  if (!parse("the log in memory")) return 0;
  s_active = true;
  return 1;
}

int cm_ReplayOpen(const char* path) {
  cm_ReplayClose();
  FILE* f = path && *path ? fopen(path, "rb") : nullptr;
  struct stat st;
  if (!f || fstat(fileno(f), &st) != 0) {
    if (f) fclose(f);
    err_Messagef("cm_ReplayOpen(): %s cannot be read", path ? path : "");
    return 0;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > CM_LOG_MAX_BYTES) {
    fclose(f);
    return refuse(path, 0, "larger than a log can be");
  }
  // The file's own size, read in steps: a file that is shorter than it
  // said (it is being cut) is refused, not taken short.
  s_bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < s_bytes.size()) {
    const size_t k = fread(s_bytes.data() + got, 1, s_bytes.size() - got, f);
    if (k == 0) break;
    got += k;
  }
  const bool whole = got == s_bytes.size() && fgetc(f) == EOF && !ferror(f);
  fclose(f);
  if (!whole) return refuse(path, got, "the file changed while it was read");
  if (!parse(path)) return 0;
  s_active = true;
  return 1;
}

void cm_ReplayNotePost(int slot) {
  if (!s_active || slot < 0 || slot >= CM_SLOTS) return;
  const cm_Command* c = &cm_OutRecords[slot];
  if (c->Id == CM_HELLO) return;
  const Key k = key_of(c, c->Id);
  for (size_t i = 0; i < s_unclaimed.size(); ++i) {
    if (!answers(s_unclaimed[i].key, k)) continue;
    answer(slot, s_unclaimed[i].state);
    s_unclaimed.erase(s_unclaimed.begin() + static_cast<long>(i));
    return;
  }
  if (s_pending.size() >= ANSWERS_MAX) {
    s_pending.erase(s_pending.begin());
    ++s_stats.unanswered;
  }
  s_pending.push_back(Pending{k, slot});
}

void cm_ReplayClose() {
  s_pending.clear();
  s_unclaimed.clear();
  s_active = s_failed = false;
  s_bytes.clear();
  s_entries.clear();
  s_next = 0;
  s_idle_calls = 0;
  s_stats = cm_ReplayStats{};
}

int cm_ReplayActive() { return s_active; }

void cm_ReplayPass(int depth) {
  if (!s_active || s_failed) return;
  const Entry* e = peek();
  // The next pass waits for the program to reach the place where the
  // recording ran it (as many requests posted); a program that waits
  // instead (it posts less than the recording did, its thinking being off)
  // gets it after a few passes of its own.
  if (!e || e->type != 'P' || e->depth != depth || (cm_RequCount < e->a && s_idle_calls < REPLAY_CATCH_UP)) {
    idle(depth);
    return;
  }
  progress();
  nested_progress();
  ++s_next;
  while (const Entry* c = peek()) {
    ++s_next;
    if (c->type == 'E' && c->depth == depth) {
      cm_RequCount = c->a;
      sim_SeedDriverRandom(c->local);
      return;
    }
    if (c->type == 'C') {
      run(*c);
      if (s_failed || !s_active) return;
    } else if (c->type == 'P') {
      // The recording's executor ran a pass of its own here and this one
      // did not: its commands run in their place of the order.
      ++s_stats.flattened;
    }
  }
}

int cm_ReplayAtMark() {
  const Entry* e = peek();
  return s_active && e && e->type == 'M';
}

int cm_ReplayTakeMark(int32_t line) {
  if (!s_active) return 0;
  const Entry* e = peek();
  if (!e || e->type != 'M' || e->a != line) {
    char text[160];
    snprintf(text, sizeof text, "at hash line %d the log holds %s", line,
             !e ? "nothing more" : e->type == 'M' ? "another hash line" : "commands the program did not reach");
    fail("cm_ReplayTakeMark()", text);
    return 0;
  }
  cm_RequCount = e->b;
  sim_SeedDriverRandom(e->local);
  ++s_next;
  progress();
  return 1;
}

int cm_ReplayAtEnd() { return s_active && s_next >= s_entries.size(); }

cm_ReplayStats cm_GetReplayStats() { return s_stats; }
