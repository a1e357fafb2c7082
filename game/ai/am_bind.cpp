// The handler sets of the method families and the count of the methods the
// computer players chose, carried out and failed.
#include <cstdio>

#include "am_deeds.h"

am_MethodCounts am_Histogram;

bool am_BindBuiltHandlers(int id, am_Handlers* h) {
  return am_BindDeedHandlers(id, h) || am_BindTrainHandlers(id, h) || am_BindTownHandlers(id, h) ||
         am_BindItemHandlers(id, h) || am_BindZunftHandlers(id, h);
}

void am_ResetHistogram() { am_Histogram = am_MethodCounts{}; }

int am_HistogramCsv(char* out, int size) {
  if (!out || size <= 0) return -1;
  int at = snprintf(out, static_cast<size_t>(size), "method,name,chosen,executed,failed,outside,silent\n");
  if (at < 0 || at >= size) return -1;
  for (int id = 1; id <= AM_LAST_METHOD; ++id) {
    const int n = snprintf(out + at, static_cast<size_t>(size - at), "%i,%s,%u,%u,%u,%u,%u\n", id,
                           amt_GetMethodName(id), am_Histogram.chosen[id], am_Histogram.executed[id],
                           am_Histogram.failed[id], am_Histogram.outside[id], am_Histogram.silent[id]);
    if (n < 0 || n >= size - at) return -1;
    at += n;
  }
  return at;
}
