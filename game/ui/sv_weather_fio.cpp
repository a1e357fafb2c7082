// The weather's savegame section: the winter mode, then per hour the rain
// level, the storm strength and the wind's sine and cosine. Read into
// staging and taken over by the commit, so a savegame that fails later
// leaves the running day's weather alone.
#include <cmath>

#include "err.h"
#include "sv_weather.h"
#include "ui_fio.h"
#include "vfs.h"

namespace {
struct Staged {
  int32_t winter;
  int32_t rain[2 * SV_DAY_HOURS];
  float wind[2 * SV_DAY_HOURS];
};
Staged s_staged;
bool s_have_staged;

bool Put(t_vfs_file* f, const void* p) { return vfs_fwrite(p, 1, 4, f) == 4; }
bool Get(t_vfs_file* f, void* p) { return vfs_fread(p, 1, 4, f) == 4; }
}  // namespace

int sv_SaveWetter(t_vfs_file* f) {
  if (!f) return 0;
  const int32_t winter = sv_WinterMode;
  if (!Put(f, &winter)) return 0;
  for (int h = 0; h < SV_DAY_HOURS; h++)
    if (!Put(f, &sv_RainPerHour[h]) || !Put(f, &sv_RainPerHour[SV_DAY_HOURS + h]) || !Put(f, &sv_WindPerHour[h]) ||
        !Put(f, &sv_WindPerHour[SV_DAY_HOURS + h]))
      return 0;
  return 1;
}

int sv_LoadWetter(t_vfs_file* f) {
  s_have_staged = false;
  if (!f) return 0;
  Staged s{};
  if (!Get(f, &s.winter)) return 0;
  if (s.winter < 0 || s.winter > 2) {
    err_Messagef("sv_LoadWetter(): winter mode %i outside 0..2", (int)s.winter);
    return 0;
  }
  for (int h = 0; h < SV_DAY_HOURS; h++) {
    int32_t& level = s.rain[h];
    int32_t& storm = s.rain[SV_DAY_HOURS + h];
    float& sine = s.wind[h];
    float& cosine = s.wind[SV_DAY_HOURS + h];
    if (!Get(f, &level) || !Get(f, &storm) || !Get(f, &sine) || !Get(f, &cosine)) return 0;
    // The particle systems are sized from the levels and the thunder reads
    // the storms: values outside what a day can roll are refused.
    if (level < 0 || level > 1000 || storm < 0 || storm > 2 || !std::isfinite(sine) || !std::isfinite(cosine) ||
        std::fabs(sine) > 1.001f || std::fabs(cosine) > 1.001f) {
      err_Messagef("sv_LoadWetter(): hour %i holds level %i, storm %i, wind (%g, %g)", h, (int)level, (int)storm,
                   (double)sine, (double)cosine);
      return 0;
    }
  }
  s_staged = s;
  s_have_staged = true;
  return 1;
}

void sv_CommitWetter() {
  if (!s_have_staged) return;
  sv_WinterMode = s_staged.winter;
  for (int i = 0; i < 2 * SV_DAY_HOURS; i++) {
    sv_RainPerHour[i] = s_staged.rain[i];
    sv_WindPerHour[i] = s_staged.wind[i];
  }
  s_have_staged = false;
}
