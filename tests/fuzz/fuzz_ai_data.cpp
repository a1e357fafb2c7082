// Fuzz target: the computer players' files from outside. The first byte
// chooses the reader (0 the method file, 1 the seat section, 2 the
// personalities section, 3 the developers' method settings from which the
// build writes the method file), the rest is the file. A read that fails
// must leave the running tables as they were; one that succeeds must leave
// only sound values (desires in range, seats of their fixed types). Methods
// taken from the settings are written as a method file, which must read
// back to the same table.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "ai.h"
#include "ai_fio.h"
#include "am.h"
#include "amt.h"
#include "av.h"
#include "mem.h"
#include "vfs.h"

int fuzz_ai_accepted = 0;
int fuzz_ai_broken = 0;

namespace {
bool seats_sound() {
  for (int k = 0; k < AMT_SEATS; ++k) {
    const OfficeSlot& s = amt_Slots[k];
    if (s.index != k || s.type != amt_SeatType(k) || s.state > AMT_CLOSED || s.applicants < 0 ||
        s.applicants > AMT_MAX_APPLICANTS)
      return false;
  }
  return true;
}
bool methods_sound() {
  for (int id = 1; id <= AM_LAST_METHOD; ++id) {
    const AiMethod& m = am_Methods[id];
    if (m.name[AM_NAME - 1] != 0) return false;
    for (int i = 0; i < AM_EFFECTS; ++i)
      if ((m.shortFx[i].desire >= AI_DESIRES && m.shortFx[i].desire != AI_NO_DESIRE) ||
          (m.longFx[i].desire >= AI_DESIRES && m.longFx[i].desire != AI_NO_DESIRE))
        return false;
  }
  return true;
}

// Two method tables alike field by field (the effects have padding that
// a copy need not keep).
bool SameMethods(const AiMethod* a, const AiMethod* b) {
  for (int id = 0; id < AM_METHODS; ++id) {
    const AiMethod& x = a[id];
    const AiMethod& y = b[id];
    if (x.id != y.id || memcmp(x.name, y.name, AM_NAME) || x.eval != y.eval || x.plan != y.plan ||
        x.exec != y.exec || x.ClassMask != y.ClassMask)
      return false;
    auto same = [](const AiEffect* p, const AiEffect* q) {
      for (int i = 0; i < AM_EFFECTS; ++i)
        if (p[i].desire != q[i].desire || memcmp(&p[i].change, &q[i].change, sizeof p[i].change)) return false;
      return true;
    };
    if (!same(x.shortFx, y.shortFx) || !same(x.workFx, y.workFx) || !same(x.longFx, y.longFx)) return false;
  }
  return true;
}

std::string g_ini;  // the settings file the developers' reader takes

bool MakeIni() {
  char tmpl[] = "/tmp/orvek_fuzz_ai_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_ini = std::string(tmpl) + "/q4_ai_method.ini";
  return true;
}

// The settings reader reads the whole file for each of its ~1000 keys:
// larger inputs would only slow the fuzzer down.
const size_t kIniMax = 4096;

// Reads the methods from the settings, then writes and reads them back as
// a method file. The table goes back as it was afterwards: the settings
// replace every method, and the next input starts from the same one.
int MethodsFromIni(const uint8_t* body, size_t size) {
  static bool ready = MakeIni();
  if (!ready || size > kIniMax) return 0;
  FILE* out = fopen(g_ini.c_str(), "wb");
  if (!out) return 0;
  if (size) fwrite(body, 1, size, out);
  fclose(out);
  static AiMethod before[AM_METHODS], loaded[AM_METHODS];
  memcpy(before, am_Methods, sizeof before);
  int ok = am_InitMethods(1, g_ini.c_str());
  if (ok) {
    if (!methods_sound()) ++fuzz_ai_broken;
    memcpy(loaded, am_Methods, sizeof loaded);
    static uint8_t file[AM_METHODS * AM_RECORD];
    t_vfs_file* w = vfs_OpenMemory(file, sizeof file, "wbn");
    int written = w ? am_WriteMethodFile(w) : 0;
    if (w) vfs_fclose(w);
    t_vfs_file* r = written ? vfs_OpenMemory(file, sizeof file, "rbn") : nullptr;
    if (!r || !am_ReadMethodFile(r) || !SameMethods(loaded, am_Methods)) ++fuzz_ai_broken;
    if (r) vfs_fclose(r);
  }
  memcpy(am_Methods, before, sizeof before);
  return ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused inputs report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  static bool once = [] {
    if (!m_IsOpen()) m_Open(48000);
    am_InitMethods(0, nullptr);
    amt_InitAemter();
    av_ResetAvatars();
    return true;
  }();
  (void)once;
  if (size < 1 || size > (1u << 16)) return 0;
  if (data[0] % 4 == 3) {
    if (MethodsFromIni(data + 1, size - 1)) ++fuzz_ai_accepted;
    return 0;
  }
  std::vector<uint8_t> body(data + 1, data + size);
  if (body.empty()) body.push_back(0);
  t_vfs_file* f = vfs_OpenMemory(body.data(), static_cast<uint32_t>(size - 1 ? size - 1 : 1), "rbn");
  if (!f) return 0;
  static AiMethod methods[AM_METHODS];
  static OfficeSlot seats[AMT_SEATS];
  static Avatar avatars[AV_COUNT];
  memcpy(methods, am_Methods, sizeof methods);
  memcpy(seats, amt_Slots, sizeof seats);
  memcpy(avatars, av_Avatars, sizeof avatars);
  int ok = 0;
  switch (data[0] % 4) {
    case 0: ok = am_ReadMethodFile(f); break;
    case 1:
      ok = amt_fio_LoadAemter(f);
      if (ok) amt_fio_CommitAemter();
      break;
    default:
      ok = av_LoadAvatars(f);
      if (ok) av_CommitAvatars();
      break;
  }
  vfs_fclose(f);
  if (ok) {
    ++fuzz_ai_accepted;
    if (!seats_sound() || !methods_sound()) ++fuzz_ai_broken;
  } else if (memcmp(methods, am_Methods, sizeof methods) || memcmp(seats, amt_Slots, sizeof seats) ||
             memcmp(avatars, av_Avatars, sizeof avatars)) {
    ++fuzz_ai_broken;
  }
  return 0;
}
