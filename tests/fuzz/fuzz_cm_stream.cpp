// Fuzz target: the input is the byte stream a server sends to a client. It
// is cut into messages by the wire rules (id, uint16 length 16..145, the
// rest), each message goes through the client's receive check and queue,
// and the execution pass runs every few messages: payload joins, groups,
// field patches and the bulk buffer all see hostile records.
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
  Setup();
  cm_Reset();
  fuzz_cm_messages = 0;
  size_t at = 0;
  while (at + 3 <= size) {
    int length = data[at + 1] | data[at + 2] << 8;
    if (length < NT_HEAD || length > NT_MAX_MESSAGE) break;  // the client closes here
    if (at + static_cast<size_t>(length) > size) break;
    cm_Command rec;
    memset(&rec, 0, sizeof rec);
    memcpy(&rec, data + at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
    if (cm_AcceptReceived(&rec, length) < 0) break;
    if (++fuzz_cm_messages % 4 == 0) cm_ExecCommand();
  }
  cm_ExecCommand();
  cm_Reset();
  return 0;
}
