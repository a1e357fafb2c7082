// The values of a saved network game that the stand-alone server continues,
// read from its command line: the same record the hosting game hands the
// server library through "SetResume".
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "srv.h"

namespace {

// A decimal number from lo to hi that ends at a separator or the text's
// end; the position behind it.
const char* number(const char* at, long lo, long hi, long* out) {
  if (!at || *at < '0' || *at > '9') return nullptr;
  char* end = nullptr;
  errno = 0;
  const long v = strtol(at, &end, 10);
  if (errno || v < lo || v > hi) return nullptr;
  *out = v;
  return end;
}

}  // namespace

int srv_ParseResume(const char* ids, const char* time, srv_Options* opt, char* why, int why_size) {
  auto fail = [&](const char* text, const char* value) {
    if (why && why_size > 0) snprintf(why, static_cast<size_t>(why_size), text, value ? value : "");
    return 0;
  };
  if (!opt) return fail("no options to fill%s", "");
  if (!ids || !time) return fail("--resume-ids and --resume-time go together: both are needed to continue a game%s", "");
  // Every id counter of the save, in order; a command may take
  // SRV_ID_STRIDE ids above the counter, so a counter that close to the end
  // could give no id at all.
  int32_t next[5];
  const char* at = ids;
  for (int k = 0; k < 5; ++k) {
    long v = 0;
    at = number(at, 0, INT32_MAX - SRV_ID_STRIDE, &v);
    if (!at || (k < 4 && *at != ',') || (k == 4 && *at)) {
      return fail("--resume-ids \"%s\" is not five counters from 0 to 2147479551 separated by commas", ids);
    }
    next[k] = static_cast<int32_t>(v);
    ++at;
  }
  long round = 0, hour = 0, minute = 0, second = 0;
  at = number(time, 0, SRV_MAX_ROUND, &round);
  if (at && *at == ':') at = number(at + 1, 0, 23, &hour); else at = nullptr;
  if (at && *at == ':') at = number(at + 1, 0, 59, &minute); else at = nullptr;
  if (at && *at == ':') at = number(at + 1, 0, 59, &second); else at = nullptr;
  if (!at || *at) return fail("--resume-time \"%s\" is not ROUND:HH:MM:SS (a round from 0 to 31367)", time);
  if (round == 0 && hour == 0 && minute == 0 && second == 0)
    return fail("--resume-time \"%s\" names no time of a saved game", time);
  memcpy(opt->resume_ids, next, sizeof opt->resume_ids);
  opt->resume_round = static_cast<int32_t>(round);
  opt->resume_second = static_cast<int32_t>(hour * 3600 + minute * 60 + second);
  return 1;
}
