// Fuzz target: the input is the byte stream a server sends to a client. It
// reaches the client's own stream reader in pieces (as receives would hand
// it over), the reader cuts the messages out, each goes through the
// client's receive check and queue, and the execution pass runs every few
// messages: payload joins, groups, field patches and the bulk buffer all
// see hostile records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "mem.h"
#include "os.h"

// The records the patches may reach, for the corpus test's checks.
GebaeudeInst* fuzz_cm_building = nullptr;
PlayerRecord* fuzz_cm_person = nullptr;
int fuzz_cm_messages = 0;

namespace {

int quiet_box(const char*, const char*, int) { return OS_IDOK; }

void Setup() {
  static bool once = [] {
    m_Open(48000);
    os_SetMessageBoxHandler(quiet_box);
    const char* d = getenv("ORVEK_DATA");
    char folder[512];
    snprintf(folder, sizeof folder, "%s/data/", d ? d : ".");
    if (gm_LoadTables(folder) == 0) {
      uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
      if (s != GM_NO_SLOT) fuzz_cm_person = &gm_Players[s];
      fuzz_cm_building = gm_CreateGebaeude(10, GM_NO_SLOT);
    }
    nt_Connect(nullptr, 0);
    cm_Init();
    return true;
  }();
  (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused inputs report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  Setup();
  cm_Reset();
  fuzz_cm_messages = 0;
  // The pieces the stream arrives in: from single bytes (a length split
  // between two receives) to more than the reader's buffer holds at once.
  static const int kPieces[] = {1, 2, 3, 7, 64, 145, 4096, NT_STREAM_BUFFER + 1};
  const int piece = kPieces[size % (sizeof kPieces / sizeof kPieces[0])];
  static nt_Stream stream;
  nt_StreamReset(&stream);
  size_t at = 0;
  bool open = true;
  while (open && at < size) {
    int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
    int put = nt_StreamPut(&stream, data + at, n);
    at += static_cast<size_t>(put);
    for (;;) {
      cm_Command rec;
      int r = nt_StreamNext(&stream, cm_Bytes(&rec));
      if (r == NT_ASM_MALFORMED) open = false;  // the client closes here
      if (r != NT_ASM_COMPLETE) break;
      if (cm_AcceptReceived(&rec, rec.Length) < 0) {
        open = false;
        break;
      }
      if (++fuzz_cm_messages % 4 == 0) cm_ExecCommand();
    }
    // Taken messages leave less than one behind, so the next piece fits.
    if (put == 0) break;
  }
  cm_ExecCommand();
  cm_Reset();
  return 0;
}
