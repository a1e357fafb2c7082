// The server as the library the hosting game loads: "Init" starts it on a
// thread of its own with the game's ServerStartRecord.
#include "srv.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int Init(const void* start_record) {
  if (!start_record) return 0;
  srv_Options opt{};
  memcpy(opt.start_record, start_record, SRV_START_RECORD);
  opt.announce = 1;
  return srv_StartThread(&opt);
}

// The server ends with the process that loaded it (or when it is unloaded).
__attribute__((destructor)) static void srv_LibraryUnload() { srv_StopThread(); }
