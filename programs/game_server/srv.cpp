// The server's relay loop. Everything a client sends is checked as a frame
// before anything is relayed: a frame that does not fit a command record, or
// whose length disagrees with its id and body, closes that connection.
#include "srv.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "nt.h"
#include "pnet.h"

namespace {

// Reads stop while a client has more than its share waiting; one receive
// (relayed to it whole) and the server's own messages must still fit, so
// that a burst never reaches the limit.
static_assert(int(SRV_OUT_SHARE) + int(NT_STREAM_BUFFER) + 4 * int(NT_MAX_MESSAGE) * int(SRV_CONNECTIONS) <= int(SRV_OUT_BUFFER));

struct Client {
  int sock = -1;
  uint32_t serial = 0;  // which connection this is, never used twice
  uint8_t number = 0;   // the sender byte of its commands (1..255), given with the hello
  bool hello = false;   // said hello: holds a player's place
  bool local = false;   // connected from this machine's loopback address
  std::chrono::steady_clock::time_point since;  // accepted at
  // Time spent with more than SRV_OUT_SHARE waiting for it, in ms: it grows
  // by the time over the share and shrinks by a quarter of the time under
  // it, so a reader that dips under the share now and then still reaches
  // the stall time when it is over the share most of the time.
  double over_ms = 0;
  // Its stream holds messages that wait because the players are held back.
  bool held = false;
  nt_Stream in;
  uint8_t out[SRV_OUT_BUFFER];
  int out_pos = 0, out_len = 0;
};

struct IdField {
  uint8_t id;
  uint8_t offset;
  uint8_t space;  // 0 EntityId, 1 HandlungId, 2 st_id, 3 cutscene id, 4 plant plot id
};
constexpr IdField kIdFields[] = {
    {10, 16, 0}, {11, 16, 0}, {12, 16, 0}, {45, 16, 0}, {73, 16, 0}, {94, 16, 0},
    {28, 16, 1}, {34, 16, 2}, {39, 16, 3}, {44, 16, 4}, {15, 24, 0}, {16, 24, 0},
    {17, 26, 0}, {18, 26, 0}, {21, 53, 0}, {58, 20, 0}, {76, 20, 0}, {61, 31, 0},
};

// The entry of kIdFields for each command id, -1 for a command that
// creates nothing (each id has at most one field).
struct FieldIndex {
  int8_t of[256];
  constexpr FieldIndex() : of() {
    for (auto& v : of) v = -1;
    for (int i = 0; i < static_cast<int>(sizeof kIdFields / sizeof kIdFields[0]); ++i)
      of[kIdFields[i].id] = static_cast<int8_t>(i);
  }
};
constexpr FieldIndex kFieldOf;

// A game time as the server counts it: the round and the second of its day.
struct Clock {
  int32_t round = 0;
  int32_t second = 0;  // 0..86399
};
bool later(const Clock& a, const Clock& b) {
  return a.round != b.round ? a.round > b.round : a.second > b.second;
}
enum { DAY_SECONDS = 86400, DAY_START = 6 * 3600, DAY_END = 23 * 3600, DEFAULT_STEP = 100,
       FIRST_ROUND = 2, SYS_WEATHER = 0, SYS_BARRIER = 1, SYS_ROUND_OVER = 2, SYS_SET_TIME = 3,
       SYS_PLAYER_INDEX = 7, SYS_GAME_SPEED = 18, CMD_GROUP_BEGIN = 5, CMD_GROUP_END = 6,
       CMD_SET_TIME = 30, SYSMSG_LENGTH = 141, CLOCK_LENGTH = 30, CMD_LOADBUF = 8, CMD_LOADBUF_DATA = 9 };
constexpr int kSpeedMs[5] = {1155, 937, 770, 577, 385};

// The clock of the town phase (see day_observe).
struct Day {
  bool running = false;
  Clock now;                      // the time of the last clock command sent
  bool have_latest = false;
  Clock latest;                   // the latest time relayed or sent
  bool have_round = false;
  int32_t round = 0;              // the round the round information announced
  bool barrier[SRV_CONNECTIONS] = {};
  int speed = 2;
  // A command group is open in the order every client follows (see
  // note_group): the server's own messages wait for it to close.
  bool group_open = false;
  uint32_t group_owner = 0;  // the connection whose begin opened it
  double group_open_ms = 0;  // how long it has been open while the server read
  std::chrono::steady_clock::time_point next;
};

struct State {
  int listen = -1;
  int port = 0;
  int players = 1;
  int announce = 0;
  int clock_ms = 0, clock_seconds = DEFAULT_STEP;
  int hello_ms = SRV_HELLO_MS, stall_ms = SRV_STALL_MS, group_ms = SRV_GROUP_MS;
  Day day;
  // What a game starts from: the day (a resumed game's clock) and the id
  // counters. Once every player of a game has left, the next game starts
  // from them again.
  Day first_day;
  int64_t first_id[5];
  int udp = -1;
  uint8_t start_record[SRV_START_RECORD];
  Client clients[SRV_CONNECTIONS];
  // The next value of each id counter, wider than the ids: a value is
  // given only while all ids of its command stay below INT32_MAX.
  int64_t next_id[5];
  bool flags_sent = false;
  // The connection the flags made the world's sender: the only one whose
  // transfer commands (8 and 9) are relayed.
  uint32_t builder = 0;
  uint8_t next_number = 1;
  uint32_t next_serial = 1;
  // Counted by the server's thread, read by any (srv_GetStats).
  std::atomic<uint32_t> relayed{0}, rejected{0}, dropped{0}, refused{0};
  std::chrono::steady_clock::time_point last_announce;
  std::chrono::steady_clock::time_point last_check;  // of check_deadlines
  // Where each message of the run being relayed starts (see relay_run).
  uint32_t run_at[int(NT_STREAM_BUFFER) / int(NT_HEAD)];
};
State* s;  // allocated by srv_Open (the client buffers are large)
std::mutex s_stats_lock;
// A pointer, so that no static destructor meets a running thread at exit.
std::thread* s_thread;
std::atomic<bool> s_stop;

void count(std::atomic<uint32_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

void drop(Client& c) {
  s->day.barrier[&c - s->clients] = false;
  // The place is free before the peer can see the close.
  int sock = c.sock;
  c.sock = -1;
  pnet_Shutdown(sock);
  pnet_Close(sock);
  c.hello = false;
  c.over_ms = 0;
  c.held = false;
  nt_StreamReset(&c.in);
  c.out_pos = c.out_len = 0;
}

// Appends a message to a client's output; a client that does not read is dropped.
void enqueue(Client& c, const uint8_t* msg, int n) {
  if (c.sock < 0) return;
  if (c.out_len + n > SRV_OUT_BUFFER) {
    memmove(c.out, c.out + c.out_pos, static_cast<size_t>(c.out_len - c.out_pos));
    c.out_len -= c.out_pos;
    c.out_pos = 0;
  }
  if (c.out_len + n > SRV_OUT_BUFFER) {
    count(s->dropped);
    drop(c);
    return;
  }
  memcpy(c.out + c.out_len, msg, static_cast<size_t>(n));
  c.out_len += n;
}

// Hands bytes to a client: straight to its socket while nothing waits for
// it (no copy in the common case), and what the socket does not take, or
// everything when older bytes still wait, behind them in its output.
void deliver(Client& c, const uint8_t* msg, int n) {
  if (c.sock < 0) return;
  if (c.out_pos == c.out_len) {
    int r = pnet_Send(c.sock, msg, n);
    if (r == PNET_WOULDBLOCK) r = 0;
    if (r < 0) {
      drop(c);
      return;
    }
    msg += r;
    n -= r;
  }
  if (n > 0) enqueue(c, msg, n);
}

void flush(Client& c) {
  while (c.sock >= 0 && c.out_pos < c.out_len) {
    int r = pnet_Send(c.sock, c.out + c.out_pos, c.out_len - c.out_pos);
    if (r == PNET_WOULDBLOCK) return;
    if (r < 0) {
      drop(c);
      return;
    }
    c.out_pos += r;
  }
  if (c.out_pos == c.out_len) c.out_pos = c.out_len = 0;
}

void flush_all() {
  for (Client& c : s->clients) flush(c);
}

int pending(const Client& c) { return c.sock >= 0 ? c.out_len - c.out_pos : 0; }

// Whether the server reads no more for now: some client has more than its
// share waiting. Everything a client sends goes to every client, so no
// sender may go on while one reader is behind; the reads then wait in the
// senders' sockets, and a burst never piles up here.
bool throttled() {
  for (const Client& c : s->clients)
    if (pending(c) > SRV_OUT_SHARE) return true;
  return false;
}

int hello_count() {
  int n = 0;
  for (Client& c : s->clients) n += c.sock >= 0 && c.hello;
  return n;
}

// A message from the server itself: slot -1, sender 0, Count 0.
void server_message(uint8_t* m, int id, int length) {
  memset(m, 0, NT_RECORD);
  m[NT_OFS_ID] = static_cast<uint8_t>(id);
  nt_SetU16(m + NT_OFS_LENGTH, static_cast<uint16_t>(length));
  nt_SetI32(m + NT_OFS_SLOT, -1);
}

// The clients present in the order in which they take the lead: the hosting
// machine connects to its own server through the loopback address, and a
// remote player who is quicker to connect must not take its place; among
// equals, the order of arrival. The first sends the world and drives.
int lead_order(Client** out) {
  int n = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (Client& c : s->clients)
      if (c.sock >= 0 && c.hello && c.local == (pass == 0)) out[n++] = &c;
  return n;
}

// Once every expected player has said hello, each client learns its flags:
// the first in lead order (the hosting machine) sends the world and drives
// the shared events, the others do not; all learn that everybody is present.
void send_flags() {
  if (s->flags_sent || hello_count() < s->players) return;
  s->flags_sent = true;
  bool first = true;
  int index = 0;
  Client* order[SRV_CONNECTIONS];
  int n = lead_order(order);
  if (n > 0) s->builder = order[0]->serial;
  for (int k = 0; k < n; ++k) {
    Client& c = *order[k];
    uint8_t m[NT_RECORD] = {};
    m[NT_OFS_ID] = NT_CMD_NETFLAGS;
    nt_SetU16(m + NT_OFS_LENGTH, 17);
    nt_SetI32(m + NT_OFS_SLOT, -1);
    m[NT_OFS_BODY] = first ? (1 | 4 | 8) : (4 | 16);
    first = false;
    enqueue(c, m, 17);
    // System message 7: the machine's index among the players.
    uint8_t x[NT_RECORD] = {};
    x[NT_OFS_ID] = NT_CMD_SYSMSG;
    nt_SetU16(x + NT_OFS_LENGTH, 141);
    nt_SetI32(x + NT_OFS_SLOT, -1);
    x[NT_OFS_BODY] = SYS_PLAYER_INDEX;
    nt_SetI32(x + NT_OFS_BODY + 1, index++);
    // Every machine learns which sender drives: its seat commands pass
    // without their checks.
    nt_SetI32(x + NT_OFS_BODY + 5, order[0]->number);
    enqueue(c, x, 141);
  }
}

// ------------------------------------------------------------ the day
// During the real-time town phase of a network game no client posts a clock
// command, and no client tells the server that the phase runs; the server
// reads it from the order every client follows. Each machine's round
// information ends with its barrier (system message 1), and the town phase
// follows it. Once every client present has posted its barrier, the day
// begins: at 06:00 of the round that the round information announced (the
// weather key of system message 0), or at the latest time the server has
// relayed when that is later. Every clock interval (the clock value of the
// game speed, which the server follows through system message 18) one clock
// command moves the time on; the one that reaches 23:00 is the last, and
// behind it every client gets its own system message 2: 1 for the round
// master, 0 for the others. The round master is the first client present in
// lead order (the one command 4 made the driver), so when it leaves
// the next one takes over; every machine also learns the round master's
// sender number from it. The clients then post the rest of the day
// themselves, and the next round's barriers start the next day. No day
// starts past SRV_MAX_ROUND, the last round a client may name.

// A game time from a client's record; false when its round lies outside
// 0..SRV_MAX_ROUND. Every round the server stores passes this check, so the
// next morning's round (one more) is always counted without overflow.
bool clock_of(const uint8_t* t, Clock* out) {
  int64_t total = static_cast<int64_t>(nt_GetI32(t)) * DAY_SECONDS +
                  static_cast<int64_t>(nt_GetU16(t + 4)) * 3600 +
                  static_cast<int64_t>(nt_GetI32(t + 6)) * 60 + nt_GetI32(t + 10);
  if (total < 0 || total / DAY_SECONDS > SRV_MAX_ROUND) return false;
  if (out) {
    out->round = static_cast<int32_t>(total / DAY_SECONDS);
    out->second = static_cast<int32_t>(total % DAY_SECONDS);
  }
  return true;
}

void note_time(const Clock& c) {
  Day& d = s->day;
  if (!d.have_latest || later(c, d.latest)) d.latest = c, d.have_latest = true;
  if (d.running && later(d.latest, d.now)) d.now = d.latest;
}

int clock_interval_ms() {
  return s->clock_ms > 0 ? s->clock_ms : kSpeedMs[s->day.speed];
}

void broadcast(const uint8_t* m, int length) {
  for (Client& c : s->clients)
    if (c.sock >= 0 && c.hello) enqueue(c, m, length);
}

void send_clock() {
  Day& d = s->day;
  uint8_t m[NT_RECORD];
  server_message(m, CMD_SET_TIME, CLOCK_LENGTH);
  nt_SetI32(m + 16, d.now.round);
  nt_SetU16(m + 20, static_cast<uint16_t>(d.now.second / 3600));
  nt_SetI32(m + 22, d.now.second % 3600 / 60);
  nt_SetI32(m + 26, d.now.second % 60);
  broadcast(m, CLOCK_LENGTH);
  note_time(d.now);
}

void start_day() {
  Day& d = s->day;
  int32_t round = d.have_round ? d.round
                  : d.have_latest ? d.latest.round + (d.latest.second >= DAY_END ? 1 : 0)
                                  : FIRST_ROUND;
  d.now = Clock{round, DAY_START};
  if (d.have_latest && later(d.latest, d.now)) d.now = d.latest;
  if (d.now.second >= DAY_END) d.now = Clock{d.now.round + 1, DAY_START};
  if (d.now.round > SRV_MAX_ROUND) {
    // The game's last round is over: the clock stays where it is.
    for (bool& b : d.barrier) b = false;
    d.have_round = false;
    return;
  }
  d.running = true;
  d.have_round = false;
  send_clock();
  d.next = std::chrono::steady_clock::now() + std::chrono::milliseconds(clock_interval_ms());
}

void end_day() {
  Day& d = s->day;
  d.running = false;
  for (bool& b : d.barrier) b = false;
  bool master = true;
  Client* order[SRV_CONNECTIONS];
  int n = lead_order(order);
  for (int k = 0; k < n; ++k) {
    Client& c = *order[k];
    uint8_t m[NT_RECORD];
    server_message(m, NT_CMD_SYSMSG, SYSMSG_LENGTH);
    m[NT_OFS_BODY] = SYS_ROUND_OVER;
    nt_SetI32(m + NT_OFS_BODY + 1, master ? 1 : 0);
    nt_SetI32(m + NT_OFS_BODY + 5, order[0]->number);
    master = false;
    enqueue(c, m, SYSMSG_LENGTH);
  }
}

// Every client present has posted its barrier.
bool barriers_complete() {
  int present = 0;
  for (int i = 0; i < SRV_CONNECTIONS; ++i) {
    const Client& c = s->clients[i];
    if (c.sock < 0 || !c.hello) continue;
    present++;
    if (!s->day.barrier[i]) return false;
  }
  return present > 0;
}

// Called for every relayed command, after it went out.
void day_observe(const Client& from, const uint8_t* rec) {
  Day& d = s->day;
  Clock t;
  if (rec[NT_OFS_ID] == CMD_SET_TIME) {
    if (clock_of(rec + 16, &t)) note_time(t);
    return;
  }
  if (rec[NT_OFS_ID] != NT_CMD_SYSMSG) return;
  switch (rec[NT_OFS_BODY]) {
    case SYS_WEATHER:
      d.round = nt_GetI32(rec + NT_OFS_BODY + 1);
      d.have_round = true;
      break;
    case SYS_SET_TIME:
      if (clock_of(rec + NT_OFS_BODY + 1, &t)) note_time(t);
      break;
    case SYS_GAME_SPEED: {
      int32_t level = nt_GetI32(rec + NT_OFS_BODY + 1);
      d.speed = level < 0 || level > 4 ? 4 : level;
      break;
    }
    case SYS_BARRIER:
      if (d.running || !s->flags_sent) break;
      d.barrier[&from - s->clients] = true;
      if (!d.group_open && barriers_complete()) start_day();
      break;
    default:
      break;
  }
}

// Every client runs a group all or none, and a refused group fails every
// record from its begin to its end, whoever sent them. A clock command or a
// round-over message sent into an open group would be lost with it on every
// machine (a lost round-over never ends that machine's town phase), so the
// server sends its own messages only between groups. It follows the groups
// as the clients read them: a begin opens one when none is open, and the
// first end closes it, whoever sent either.
void note_group(const Client& from, const uint8_t* rec) {
  Day& d = s->day;
  uint8_t id = rec[NT_OFS_ID];
  if (!d.group_open && id == CMD_GROUP_BEGIN) {
    d.group_open = true;
    d.group_owner = from.serial;
    d.group_open_ms = 0;
  } else if (d.group_open && id == CMD_GROUP_END) {
    d.group_open = false;
  }
}

// A client that leaves inside the group it opened never sends its end. The
// server closes the group in the order with a group end of its own (sender
// 0, slot -1): every client refuses the group that such an end closes, so
// none of its members runs anywhere, and the clocks and queues go on. It is
// sent between relayed commands only, so that every client reads it at the
// same place.
void settle_group() {
  Day& d = s->day;
  if (!d.group_open) return;
  for (const Client& c : s->clients)
    if (c.sock >= 0 && c.hello && c.serial == d.group_owner) return;
  uint8_t m[NT_RECORD];
  server_message(m, CMD_GROUP_END, NT_MAX_MESSAGE);
  memcpy(m + NT_OFS_BODY, "left", 4);
  broadcast(m, NT_MAX_MESSAGE);
  d.group_open = false;
}

void day_step() {
  Day& d = s->day;
  if (d.group_open) return;
  if (!d.running) {
    // A client that left may have been the last one the barriers waited for.
    bool any = false;
    for (bool b : d.barrier) any |= b;
    if (any && barriers_complete()) start_day();
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (now < d.next) return;
  d.next = now + std::chrono::milliseconds(clock_interval_ms());
  if (d.now.second + s->clock_seconds >= DAY_END) {
    d.now.second = DAY_END;
    send_clock();
    end_day();
    return;
  }
  d.now.second += s->clock_seconds;
  send_clock();
}

// Fills the id fields of a creating command; false, with nothing filled,
// when its ids would run a counter past INT32_MAX (the ids never wrap).
bool fill_ids(uint8_t* rec) {
  int k = kFieldOf.of[rec[NT_OFS_ID]];
  if (k < 0) return true;
  const IdField& f = kIdFields[k];
  int64_t step = f.space == 0 ? SRV_ID_STRIDE : 1;
  int64_t& next = s->next_id[f.space];
  if (next + step - 1 > INT32_MAX) return false;
  nt_SetI32(rec + f.offset, static_cast<int32_t>(next));
  next += step;
  return true;
}

// The network game flags, the round-over message and the player index are
// the server's word to each machine alone; relayed from a client they would
// tell every machine the same.
bool valid_frame(const uint8_t* rec, int length) {
  uint8_t id = rec[NT_OFS_ID];
  if (id >= NT_COMMAND_IDS || id == NT_CMD_NETFLAGS) return false;
  if (id == NT_CMD_SYSMSG && (rec[NT_OFS_BODY] == SYS_ROUND_OVER || rec[NT_OFS_BODY] == SYS_PLAYER_INDEX))
    return false;
  if (nt_CommandLength(rec) != length) return false;
  // A transfer larger than every receiver loads is refused at its start.
  if (id == CMD_LOADBUF) {
    int32_t size = nt_GetI32(rec + NT_OFS_BODY);
    return size > 0 && size <= NT_MAX_TRANSFER;
  }
  // Rounds from clients are stored by the day clock: they must be sane.
  if (id == CMD_SET_TIME) return clock_of(rec + 16, nullptr);
  if (id == NT_CMD_SYSMSG && rec[NT_OFS_BODY] == SYS_SET_TIME) return clock_of(rec + NT_OFS_BODY + 1, nullptr);
  if (id == NT_CMD_SYSMSG && rec[NT_OFS_BODY] == SYS_WEATHER) {
    int32_t round = nt_GetI32(rec + NT_OFS_BODY + 1);
    return round >= 0 && round <= SRV_MAX_ROUND;
  }
  return true;
}

// The world transfer (commands 8 and 9) comes from the machine the flags
// made its sender, and from no other: another player could restart it or
// put blocks into it.
bool allowed_from(const Client& from, const uint8_t* rec) {
  uint8_t id = rec[NT_OFS_ID];
  if (id != CMD_LOADBUF && id != CMD_LOADBUF_DATA) return true;
  return s->flags_sent && from.serial == s->builder;
}

// The next sender number after the last one given that no connected
// player holds.
uint8_t take_number() {
  for (int tries = 0; tries < 255; ++tries) {
    uint8_t n = s->next_number;
    s->next_number = static_cast<uint8_t>(n % 255 + 1);
    bool held = false;
    for (const Client& c : s->clients) held |= c.sock >= 0 && c.hello && c.number == n;
    if (!held) return n;
  }
  return 0;  // unreachable: at most SRV_MAX_CLIENTS numbers are held
}

void relay(Client& from, uint8_t* rec) {
  int length = nt_GetU16(rec + NT_OFS_LENGTH);
  if (!valid_frame(rec, length)) {
    count(s->rejected);
    drop(from);
    return;
  }
  if (rec[NT_OFS_ID] == NT_CMD_HELLO) {
    if (!from.hello) {
      // The hello takes a player's place, when one is left.
      if (s->flags_sent || hello_count() >= s->players) {
        count(s->refused);
        drop(from);
        return;
      }
      from.number = take_number();
      from.hello = true;
    }
    // Handed back unchanged, to its sender only.
    enqueue(from, rec, length);
    send_flags();
    return;
  }
  if (!from.hello || !allowed_from(from, rec)) {
    count(s->rejected);
    drop(from);
    settle_group();
    return;
  }
  if (!fill_ids(rec)) {
    count(s->refused);
    drop(from);
    settle_group();
    return;
  }
  // The sender is the server's word, never the client's.
  rec[NT_OFS_SENDER] = from.number;
  int32_t slot = nt_GetI32(rec + NT_OFS_SLOT);
  for (Client& c : s->clients) {
    if (c.sock < 0 || !c.hello) continue;
    nt_SetI32(rec + NT_OFS_SLOT, &c == &from ? slot : -1);
    enqueue(c, rec, length);
  }
  note_group(from, rec);
  day_observe(from, rec);
  count(s->relayed);
  // A client dropped while the command went out may have left a group open.
  settle_group();
}

// The ids relayed straight from the receive buffer: fixed lengths that read
// nothing beyond the message's own bytes, no word of the server's own
// (hello, flags), and no part in the groups or the day clock. Every other
// message is copied out and goes through relay() alone.
struct PlainIds {
  bool of[256];
  constexpr PlainIds() : of() {
    for (int id = 0; id < NT_COMMAND_IDS; ++id) of[id] = true;
    for (int id : {int(NT_CMD_HELLO), int(NT_CMD_NETFLAGS), int(CMD_GROUP_BEGIN), int(CMD_GROUP_END), 22, 23,
                   24, int(CMD_SET_TIME), int(NT_CMD_SYSMSG)})
      of[id] = false;
  }
};
constexpr PlainIds kPlain;

// Relays the run of plain messages at the front of a player's stream in
// place: each is checked and stamped (ids, sender) where it lies, and the
// run goes to each client in one send from there (copied only when the
// socket does not take it all), the sender's slots first and then slot -1
// for the others. What relay() does for each of them one by one,
// with the same bytes in the same order. Reads happen only while every
// client is within its share, so the run fits every output.
void relay_run(Client& from) {
  if (!from.hello) return;
  nt_Stream& st = from.in;
  const int first = st.pos;
  int at = first, count = 0;
  while (st.len - at >= 3) {
    uint8_t* p = st.buf + at;
    int length = nt_FrameLength(p);
    if (length < 0 || st.len - at < length || !kPlain.of[p[NT_OFS_ID]] || !valid_frame(p, length) ||
        !allowed_from(from, p) || !fill_ids(p))
      break;  // relay() decides it
    p[NT_OFS_SENDER] = from.number;
    s->run_at[count++] = static_cast<uint32_t>(at);
    at += length;
  }
  if (count == 0) return;
  uint8_t* run = st.buf + first;
  const int bytes = at - first;
  deliver(from, run, bytes);
  if (from.sock >= 0) {
    st.pos = at;
    if (st.pos == st.len) st.pos = st.len = 0;
  }
  // The others get slot -1: the starts are known, so no length is read again.
  for (int k = 0; k < count; ++k) nt_SetI32(st.buf + s->run_at[k] + NT_OFS_SLOT, -1);
  for (Client& c : s->clients)
    if (&c != &from && c.sock >= 0 && c.hello) deliver(c, run, bytes);
  s->relayed.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
  // A client dropped while the run went out may have left a group open.
  settle_group();
}

// Relays the whole messages in a client's stream. A player's messages wait
// in the stream while the players are held back (see throttled): one that
// sent its hello and more in one receive is held from its hello on, like
// every other player.
void process(Client& c) {
  uint8_t rec[NT_RECORD];
  c.held = false;
  while (c.sock >= 0) {
    if (c.hello && throttled()) {
      c.held = nt_StreamPending(&c.in) > 0;
      break;
    }
    relay_run(c);
    if (c.sock < 0) break;
    int r = nt_StreamNext(&c.in, rec);
    if (r == NT_ASM_PARTIAL) break;
    if (r == NT_ASM_MALFORMED) {
      count(s->rejected);
      drop(c);
      settle_group();
      break;
    }
    relay(c, rec);
  }
}

// One receive from a client (as much as its socket has, up to the stream's
// size), and every whole message in it relayed.
// Returns whether the socket may hold more: the receive filled all the room.
bool read_client(Client& c) {
  int room = NT_STREAM_BUFFER - nt_StreamPending(&c.in);
  int n = nt_StreamFill(&c.in, c.sock);
  if (n == 0) return false;
  if (n < 0) {
    drop(c);
    settle_group();
    return false;
  }
  process(c);
  return c.sock >= 0 && !c.held && n == room;
}

// The messages that waited in the players' streams, once the players are
// no longer held back.
void process_held() {
  for (Client& c : s->clients)
    if (c.sock >= 0 && c.held && !throttled()) {
      process(c);
      flush_all();
    }
}

// The connection that has waited longest for its hello, among those
// accepted before `before` (a serial): the one a newcomer replaces when
// every place is taken.
Client* oldest_waiting(uint32_t before) {
  Client* oldest = nullptr;
  for (Client& c : s->clients)
    if (c.sock >= 0 && !c.hello && c.serial < before && (!oldest || c.serial < oldest->serial)) oldest = &c;
  return oldest;
}

// Players keep their places: when every place is taken, the connection
// that has waited longest for its hello makes room for the newcomer, so
// connections that never say hello cannot keep a player out. One accepted
// in the same pass is never replaced: it has not been read yet.
void accept_clients() {
  const uint32_t pass = s->next_serial;
  for (;;) {
    int sock = pnet_Accept(s->listen);
    if (sock < 0) return;
    // A game in progress takes nobody new: a late client would miss commands.
    if (s->flags_sent) {
      pnet_Close(sock);
      continue;
    }
    Client* free_slot = nullptr;
    for (Client& c : s->clients)
      if (c.sock < 0) {
        free_slot = &c;
        break;
      }
    if (!free_slot) {
      free_slot = oldest_waiting(pass);
      if (!free_slot) {
        pnet_Close(sock);
        continue;
      }
      count(s->refused);
      drop(*free_slot);
    }
    Client& c = *free_slot;
    c.sock = sock;
    c.serial = s->next_serial++;
    c.local = pnet_PeerIsLoopback(sock) != 0;
    c.hello = false;
    c.number = 0;
    c.over_ms = 0;
    c.held = false;
    c.since = std::chrono::steady_clock::now();
    nt_StreamReset(&c.in);
    c.out_pos = c.out_len = 0;
  }
}

// A connection without its hello in time, a client that has spent the
// stall time above its share of the output, and the owner of a group open
// longer than its time limit, are closed: each is judged by what it failed
// to do over time, never by what others sent. The group's time runs only
// while the server reads (a held owner cannot send its end); its owner
// leaves as if it had gone, and settle_group closes the group in the order.
void check_deadlines() {
  auto now = std::chrono::steady_clock::now();
  double dt = std::chrono::duration<double, std::milli>(now - s->last_check).count();
  s->last_check = now;
  bool dropped = false;
  for (Client& c : s->clients) {
    if (c.sock < 0) continue;
    if (!c.hello && now - c.since > std::chrono::milliseconds(s->hello_ms)) {
      count(s->refused);
      drop(c);
      continue;
    }
    if (pending(c) > SRV_OUT_SHARE) c.over_ms += dt;
    else c.over_ms = c.over_ms > dt / 4 ? c.over_ms - dt / 4 : 0;
    if (c.over_ms > s->stall_ms) {
      count(s->dropped);
      drop(c);
      dropped = true;
    }
  }
  Day& d = s->day;
  if (d.group_open && !throttled()) {
    d.group_open_ms += dt;
    if (d.group_open_ms > s->group_ms)
      for (Client& c : s->clients)
        if (c.sock >= 0 && c.hello && c.serial == d.group_owner) {
          count(s->dropped);
          drop(c);
          dropped = true;
        }
  }
  if (dropped) settle_group();
}

// Once every player of a game has left, the server takes the next game as
// it took the first.
void end_game_when_empty() {
  if (!s->flags_sent || hello_count() > 0) return;
  s->flags_sent = false;
  s->builder = 0;
  s->day = s->first_day;
  memcpy(s->next_id, s->first_id, sizeof s->next_id);
}

void announce() {
  if (!s->announce) return;
  auto now = std::chrono::steady_clock::now();
  if (now - s->last_announce < std::chrono::seconds(1)) return;
  s->last_announce = now;
  if (s->udp < 0) s->udp = pnet_UdpOpen(0, 1);
  if (s->udp < 0) return;
  int kind = nt_GetU16(s->start_record + 2);
  pnet_UdpSendTo(s->udp, "255.255.255.255", NT_DISCOVERY_PORT, s->start_record,
                 kind == 4 ? SRV_START_RECORD : 42);
}

}  // namespace

int srv_Open(const srv_Options* opt) {
  if (s || !opt) return 0;
  s = new State();
  memcpy(s->start_record, opt->start_record, SRV_START_RECORD);
  int port = opt->port;
  if (port == 0) port = nt_GetU16(s->start_record + 40);
  if (port < 0) port = 0;
  int players = opt->players ? opt->players : s->start_record[38];
  s->players = players < 1 ? 1 : players > SRV_MAX_CLIENTS ? SRV_MAX_CLIENTS : players;
  s->announce = opt->announce;
  s->clock_ms = opt->clock_ms > 0 ? opt->clock_ms : 0;
  s->clock_seconds = opt->clock_seconds <= 0 ? DEFAULT_STEP
                     : opt->clock_seconds > DAY_SECONDS ? DAY_SECONDS : opt->clock_seconds;
  s->hello_ms = opt->hello_ms > 0 ? opt->hello_ms : SRV_HELLO_MS;
  s->stall_ms = opt->stall_ms > 0 ? opt->stall_ms : SRV_STALL_MS;
  s->group_ms = opt->group_ms > 0 ? opt->group_ms : SRV_GROUP_MS;
  for (int64_t& n : s->next_id) n = opt->first_id > 0 ? opt->first_id : SRV_FIRST_ID;
  for (int k = 0; k < 5; ++k)
    if (opt->resume_ids[k] > s->next_id[k]) s->next_id[k] = opt->resume_ids[k];
  if (opt->resume_round >= 0 && opt->resume_round <= SRV_MAX_ROUND && opt->resume_second >= 0 &&
      opt->resume_second < DAY_SECONDS && (opt->resume_round | opt->resume_second) != 0) {
    s->day.latest = Clock{opt->resume_round, opt->resume_second};
    s->day.have_latest = true;
  }
  s->first_day = s->day;
  memcpy(s->first_id, s->next_id, sizeof s->first_id);
  s->last_check = std::chrono::steady_clock::now();
  s->listen = pnet_TcpListen(port, opt->loopback_only);
  if (s->listen < 0) {
    delete s;
    s = nullptr;
    return 0;
  }
  s->port = pnet_LocalPort(s->listen);
  return 1;
}

int srv_Step(int wait_ms) {
  if (!s) return 0;
  int socks[SRV_CONNECTIONS + 1];
  uint8_t want[SRV_CONNECTIONS + 1];
  Client* owners[SRV_CONNECTIONS + 1];
  int n = 0;
  bool hold = throttled();
  bool watch = hold;  // deadlines to watch closely
  socks[n] = s->listen;
  want[n] = PNET_WANT_READ;
  owners[n++] = nullptr;
  for (Client& c : s->clients) {
    if (c.sock < 0) continue;
    watch |= !c.hello;
    // A connection without its hello is read even now: all it may send is
    // the hello, which goes back to it alone. A player that is not read
    // and has nothing to get is left out of the wait (its hang-up would
    // wake it at once, again and again).
    bool read = !hold || !c.hello;
    if (!read && pending(c) == 0) continue;
    socks[n] = c.sock;
    want[n] = static_cast<uint8_t>((read ? PNET_WANT_READ : 0) | (pending(c) > 0 ? PNET_WANT_WRITE : 0));
    owners[n++] = &c;
  }
  int wait = wait_ms;
  if (watch && wait > 10) wait = 10;
  // Messages held in a stream go on as soon as the players are no longer held.
  for (const Client& c : s->clients)
    if (c.sock >= 0 && c.held && !hold) wait = 0;
  if (s->day.running && !s->day.group_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s->day.next - std::chrono::steady_clock::now()).count();
    if (left < wait) wait = left < 0 ? 0 : static_cast<int>(left);
  }
  uint8_t ready[SRV_CONNECTIONS + 1] = {};
  pnet_WaitSockets(socks, want, n, wait, ready);
  if (ready[0]) accept_clients();
  process_held();
  // One receive per client in turn, and everything relayed sent out before
  // the next receive, for as long as the clients send and keep up. A
  // receive that did not fill the room took all there was.
  for (int pass = 0; pass < 8; ++pass) {
    bool got = false;
    for (int i = 1; i < n; ++i) {
      Client& c = *owners[i];
      if (!(ready[i] & PNET_WANT_READ) || c.sock < 0 || (c.hello && throttled())) continue;
      bool more = read_client(c);
      got |= more;
      if (!more) ready[i] = 0;
      flush_all();
    }
    if (!got) break;
  }
  process_held();
  flush_all();
  check_deadlines();
  settle_group();  // a send may have failed for the owner of an open group
  end_game_when_empty();
  day_step();
  flush_all();
  announce();
  return srv_ClientCount();
}

void srv_Close() {
  if (!s) return;
  for (Client& c : s->clients)
    if (c.sock >= 0) drop(c);
  pnet_Close(s->listen);
  if (s->udp >= 0) pnet_Close(s->udp);
  delete s;
  s = nullptr;
}

int srv_Port() { return s ? s->port : 0; }

int srv_ClientCount() {
  int n = 0;
  if (s)
    for (Client& c : s->clients) n += c.sock >= 0;
  return n;
}

srv_Stats srv_GetStats() {
  std::lock_guard<std::mutex> l(s_stats_lock);
  if (!s) return srv_Stats{};
  return srv_Stats{s->relayed.load(), s->rejected.load(), s->dropped.load(), s->refused.load()};
}

int srv_CheckFrame(const uint8_t* rec, int length) { return valid_frame(rec, length) ? 1 : 0; }

int srv_StartThread(const srv_Options* opt) {
  if (!opt) return 0;
  srv_StopThread();
  if (!srv_Open(opt)) return 0;
  s_stop = false;
  s_thread = new std::thread([] {
    while (!s_stop) srv_Step(20);
  });
  return 1;
}

void srv_StopThread() {
  if (!s_thread) return;
  s_stop = true;
  s_thread->join();
  delete s_thread;
  s_thread = nullptr;
  srv_Close();
}
