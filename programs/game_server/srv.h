// The game server: relays every client's commands to every client in one
// order, stamps the sender, fills the id fields of creating commands, answers
// the hello, tells each client its network game flags, runs the clock of the
// town phase and ends it with each client's round-over message, and
// announces itself by UDP broadcast. It runs as a shared library (export "Init", loaded by the
// hosting game) or as the stand-alone program game_server.
#pragma once

#include <cstdint>

enum {
  SRV_MAX_CLIENTS = 8,
  SRV_START_RECORD = 106,   // ServerStartRecord
  SRV_OUT_BUFFER = 1 << 19, // bytes waiting for one client; a client that lets more pile up is dropped
  SRV_ID_STRIDE = 4096,     // ids one creating command may take at most
};

struct srv_Options {
  int port;            // TCP port; 0 takes the port of the start record, -1 any free port
  int players;         // human players expected (1..8); 0 takes the start record's count
  int loopback_only;   // listen on 127.0.0.1 only
  int announce;        // send the UDP announcement once a second
  int clock_ms;        // ms between two clock commands; 0 the game speed's clock value
  int clock_seconds;   // game seconds one clock command advances; 0 gives 100
  uint8_t start_record[SRV_START_RECORD];
};

// Opens the listening socket; 1 on success.
int srv_Open(const srv_Options* opt);
// Accepts, reads, relays and sends for up to wait_ms; returns the number of
// connected clients.
int srv_Step(int wait_ms);
void srv_Close();
int srv_Port();
int srv_ClientCount();
// Counters for the tests and the program's status line.
struct srv_Stats {
  uint32_t relayed;      // commands relayed
  uint32_t rejected;     // connections closed for a malformed frame
  uint32_t dropped;      // connections closed because they did not read
};
srv_Stats srv_GetStats();
// Runs srv_Step on a thread of its own until srv_StopThread.
int srv_StartThread(const srv_Options* opt);
void srv_StopThread();
