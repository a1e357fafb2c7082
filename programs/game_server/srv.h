// The game server: relays every client's commands to every client in one
// order, stamps the sender, fills the id fields of creating commands, answers
// the hello, tells each client its network game flags, runs the clock of the
// town phase and ends it with each client's round-over message, and
// announces itself by UDP broadcast. It runs as a shared library (export "Init", loaded by the
// hosting game) or as the stand-alone program game_server.
#pragma once

#include <cstdint>

#include "nt.h"

enum {
  SRV_MAX_CLIENTS = 8,
  // Connections at a time: the players and as many again that have not
  // said hello yet (only a hello takes a player's place).
  SRV_CONNECTIONS = 2 * SRV_MAX_CLIENTS,
  SRV_START_RECORD = 106,   // ServerStartRecord
  SRV_OUT_BUFFER = 1 << 19, // bytes waiting for one client; a client that lets more pile up is dropped
  // While any client has more than this waiting, the server reads from no
  // one: a burst waits in its sender's socket instead of piling up here. A
  // client that stays above it for the stall time is dropped.
  SRV_OUT_SHARE = SRV_OUT_BUFFER / 2,
  SRV_ID_STRIDE = 4096,     // ids one creating command may take at most
  SRV_FIRST_ID = 0x00100000,
  // Rounds a client may name (weather key, clock commands), and the last
  // round whose day the server runs.
  SRV_MAX_ROUND = NT_MAX_ROUND,
  SRV_HELLO_MS = 5000,      // a connection that has not said hello by then is closed
  SRV_STALL_MS = 5000,
  SRV_GROUP_MS = 5000,
};

struct srv_Options {
  int port;            // TCP port; 0 takes the port of the start record, -1 any free port
  int players;         // human players expected (1..8); 0 takes the start record's count
  int loopback_only;   // listen on 127.0.0.1 only
  int announce;        // send the UDP announcement once a second
  int clock_ms;        // ms between two clock commands; 0 the game speed's clock value
  int clock_seconds;   // game seconds one clock command advances; 0 gives 100
  int hello_ms;        // time a connection has for its hello; 0 gives SRV_HELLO_MS
  int stall_ms;        // time a client may spend above SRV_OUT_SHARE; 0 gives SRV_STALL_MS
  int group_ms;        // time a command group may stay open; 0 gives SRV_GROUP_MS
  int32_t first_id;    // first value of every id counter; 0 gives SRV_FIRST_ID
  // A saved game that continues: the next free value of each id counter
  // (EntityId, HandlungId, crime id, cutscene id, plant plot id; 0 none),
  // so that no id of the save is given again, and the saved game time,
  // from which the first day's clock starts (round and second 0, or a
  // negative round: none).
  int32_t resume_ids[5];
  int32_t resume_round;
  int32_t resume_second;  // second of the day
  uint8_t start_record[SRV_START_RECORD];
};

// Reads the stand-alone server's --resume-ids ("E,H,C,S,P": the next
// EntityId, HandlungId, crime id, cutscene id and plant plot id of the
// save, 0 none) and --resume-time ("ROUND:HH:MM:SS", the saved game time)
// into opt's resume fields; 0 with the reason in why when either is
// missing, is no number or lies outside its range (opt stays as it was).
int srv_ParseResume(const char* ids, const char* time, srv_Options* opt, char* why, int why_size);

// Opens the listening socket; 1 on success.
int srv_Open(const srv_Options* opt);
// Accepts, reads, relays and sends for up to wait_ms; returns the number of
// connected clients.
int srv_Step(int wait_ms);
void srv_Close();
int srv_Port();
int srv_ClientCount();
// The check of every message a client sends, before anything else: 1 when
// it is a frame the server handles (a known id, a length that agrees with
// its id and body, no message that only the server may send, rounds inside
// 0..SRV_MAX_ROUND), 0 when it closes the connection. rec holds NT_RECORD
// bytes, zero beyond the message.
int srv_CheckFrame(const uint8_t* rec, int length);
// Counters for the tests and the program's status line.
struct srv_Stats {
  uint32_t relayed;      // commands relayed
  uint32_t rejected;     // connections closed for a malformed frame
  uint32_t dropped;      // closed because they did not read, or held a group open too long
  uint32_t refused;      // closed for no hello in time, a newcomer's place, a hello past the players, or ids run out
};
srv_Stats srv_GetStats();
// Runs srv_Step on a thread of its own until srv_StopThread. A server
// already running (the last game this process hosted) is stopped first, so
// that every hosted game gets a server of its own.
int srv_StartThread(const srv_Options* opt);
void srv_StopThread();
