// The predefined computer personalities and their savegame section. The
// rows come from the readable table of the demo data, compiled in by the
// build.
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "av.h"
#include "err.h"
#include "gm.h"
#include "tb.h"

// Holds the personality table, hands free rows to new persons and keeps the in-use marks in the
// savegame. av_AllocAvatar marks a row and ai_TakeAvatar copies it into the person. Loading works
// in two steps: av_LoadAvatars reads the marks into a staging array, and av_CommitAvatars moves
// them into the table, so a section that breaks off leaves the table as it was.
Avatar av_Avatars[AV_COUNT] = {
#include "av_rows.inc"
};

void av_ResetAvatars() {
  for (Avatar& a : av_Avatars) a.in_use = 0;
}

// Starts at a random row and walks on with wrap-around, so a free row is found if there is one. A
// start of 30 tries 30, 31, 0, 1 and so on.
Avatar* av_AllocAvatar() {
  int start = RandomInt(AV_COUNT);
  for (int k = 0; k < AV_COUNT; ++k) {
    Avatar& a = av_Avatars[(start + k) % AV_COUNT];
    if (a.in_use) continue;
    for (auto& d : a.desires) d[1] = d[0] * 0.001f;
    a.in_use = 1;
    return &a;
  }
  return nullptr;
}

// With no free row it returns 0 and leaves the person unchanged.
int ai_TakeAvatar(PlayerRecord* p) {
  if (!p) return 0;
  Avatar* a = av_AllocAvatar();
  if (!a) return 0;
  p->Kind = 3;
  p->Avatar = a->id;
  memcpy(p->FirstName, a->first, sizeof p->FirstName);
  // The copy takes the full field width, so the last byte is forced to zero to end the string.
  p->FirstName[sizeof p->FirstName - 1] = 0;
  memcpy(p->FamilyName, a->family, sizeof p->FamilyName);
  p->FamilyName[sizeof p->FamilyName - 1] = 0;
  memcpy(p->Talente, a->talents, sizeof p->Talente);
  for (int d = 0; d < AI_DESIRES; ++d) {
    ai_Gain(p, d) = a->desires[d][0];
    ai_Decay(p, d) = a->desires[d][1];
    ai_Value(p, d) = a->desires[d][2];
  }
  p->Beruf = a->beruf;
  p->Sex = a->sex;
  p->Faith = a->faith;
  memcpy(p->Model, a->model, sizeof p->Model - 1);
  p->Model[sizeof p->Model - 1] = 0;
  p->Portrait = a->portrait;
  return 1;
}

// ------------------------------------------------------------ savegame

namespace {
uint8_t s_staged[AV_COUNT];
bool s_have_staged = false;

void id_text(int32_t id, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint32_t>(id) >> (24 - 8 * i)) & 0xFF);
  out[4] = 0;
}
}  // namespace

#include "ai_fio.h"
#include "vfs.h"

int av_SaveAvatars(t_vfs_file* f) {
  if (!f) return 0;
  int32_t count = AV_COUNT;
  if (vfs_fwrite(&count, 1, 4, f) != 4) return 0;
  for (const Avatar& a : av_Avatars) {
    if (vfs_fwrite(&a.id, 1, 4, f) != 4 || vfs_fwrite(&a.in_use, 1, 1, f) != 1) return 0;
  }
  return 1;
}

int av_LoadAvatars(t_vfs_file* f) {
  s_have_staged = false;
  if (!f) return 0;
  int32_t count = 0;
  if (vfs_fread(&count, 1, 4, f) != 4) return 0;
  // The count is a claim of the file: a section never holds more rows than
  // the table knows.
  if (count < 0 || count > AV_COUNT) {
    err_Messagef("av_LoadAvatars(): %i personalities in the savegame, at most %i are known", count, AV_COUNT);
    return 0;
  }
  if (count != AV_COUNT) {
    char trace[80];
    snprintf(trace, sizeof trace, "Inconsisten Avatar count: <Expected: %i> <Found: %i>", AV_COUNT, count);
    (void)trace;
  }
  // 255 marks rows the file has not named yet. Those still carrying it after the reading become
  // free.
  for (uint8_t& s : s_staged) s = AV_LOADING;
  for (int i = 0; i < count; ++i) {
    int32_t id = 0;
    uint8_t flag = 0;
    // A short read returns with s_have_staged still false, so a later commit does nothing.
    if (vfs_fread(&id, 1, 4, f) != 4 || vfs_fread(&flag, 1, 1, f) != 1) return 0;
    bool found = false;
    for (int k = 0; k < AV_COUNT; ++k)
      if (av_Avatars[k].id == id) {
        s_staged[k] = flag ? 1 : 0;
        found = true;
      }
    if (!found) {
      char name[5], trace[96];
      id_text(id, name);
      snprintf(trace, sizeof trace, "Avatar >%s< not found in savegame, initializing to >unused<", name);
      (void)trace;
    }
  }
  for (uint8_t& s : s_staged)
    if (s == AV_LOADING) s = 0;
  s_have_staged = true;
  return 1;
}

// Applies a complete load once; a second call without a new load has no effect.
void av_CommitAvatars() {
  if (!s_have_staged) return;
  for (int k = 0; k < AV_COUNT; ++k) av_Avatars[k].in_use = s_staged[k];
  s_have_staged = false;
}
