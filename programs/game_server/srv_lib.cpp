// The server as the library the hosting game loads: "Init" starts it on a
// thread of its own with the game's ServerStartRecord. A host that continues
// a saved network game first hands over the saved id counters and clock
// through "SetResume", which the next "Init" takes.
#include "srv.h"

#include <cstring>

namespace {
// Next EntityId, HandlungId, crime id, cutscene id and plant plot id, then
// the saved round and second of the day.
struct ResumeRecord {
  int32_t ids[5];
  int32_t round;
  int32_t second;
};
ResumeRecord g_resume;
bool g_have_resume;
}  // namespace

extern "C" __attribute__((visibility("default"))) int SetResume(const void* resume) {
  if (!resume) return 0;
  memcpy(&g_resume, resume, sizeof g_resume);
  g_have_resume = true;
  return 1;
}

extern "C" __attribute__((visibility("default"))) int Init(const void* start_record) {
  if (!start_record) return 0;
  srv_Options opt{};
  memcpy(opt.start_record, start_record, SRV_START_RECORD);
  opt.announce = 1;
  opt.resume_round = -1;
  if (g_have_resume) {
    memcpy(opt.resume_ids, g_resume.ids, sizeof opt.resume_ids);
    opt.resume_round = g_resume.round;
    opt.resume_second = g_resume.second;
    g_have_resume = false;
  }
  return srv_StartThread(&opt);
}

// The server ends with the process that loaded it (or when it is unloaded).
__attribute__((destructor)) static void srv_LibraryUnload() { srv_StopThread(); }
