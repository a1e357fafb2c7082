// Fuzz target: the input is the byte stream a client sends to the server.
// It reaches the stream reader the server and the clients share in pieces
// (as receives would hand it over); every message the reader cuts out goes
// through the server's frame check, as the server's receive does. The
// reader must never hand over a message longer than a record or leave
// bytes of an earlier one behind it; the check must accept only what the
// length rule accepts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nt.h"
#include "srv.h"

// What the last input gave, for the corpus test.
int fuzz_net_frames = 0;    // messages cut out
int fuzz_net_accepted = 0;  // messages the server's check accepted
bool fuzz_net_malformed = false;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kPieces[] = {1, 2, 3, 7, 64, 145, 4096, NT_STREAM_BUFFER + 1};
  const int piece = kPieces[size % (sizeof kPieces / sizeof kPieces[0])];
  static nt_Stream stream;
  nt_StreamReset(&stream);
  fuzz_net_frames = fuzz_net_accepted = 0;
  fuzz_net_malformed = false;
  size_t at = 0;
  while (!fuzz_net_malformed && at < size) {
    int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
    int put = nt_StreamPut(&stream, data + at, n);
    at += static_cast<size_t>(put);
    for (;;) {
      uint8_t rec[NT_RECORD];
      memset(rec, 0xA5, sizeof rec);
      int r = nt_StreamNext(&stream, rec);
      if (r == NT_ASM_MALFORMED) fuzz_net_malformed = true;  // the server closes here
      if (r != NT_ASM_COMPLETE) break;
      int length = nt_GetU16(rec + NT_OFS_LENGTH);
      if (length < NT_HEAD || length > NT_MAX_MESSAGE) abort();
      for (int i = length; i < NT_RECORD; ++i)
        if (rec[i] != 0) abort();
      fuzz_net_frames++;
      if (srv_CheckFrame(rec, length)) {
        if (rec[NT_OFS_ID] >= NT_COMMAND_IDS || nt_CommandLength(rec) != length) abort();
        fuzz_net_accepted++;
      }
    }
    if (put == 0) break;
  }
  return 0;
}
