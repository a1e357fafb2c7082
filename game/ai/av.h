// The 32 predefined computer personalities that head rival families: their
// table, the choice of a free one for a new person, and the savegame
// section that records which are in use.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct t_vfs_file;

enum { AV_COUNT = 32, AV_NAME = 16, AV_MODEL = 25, AV_LOADING = 255 };

struct Avatar {
  int32_t id;  // four characters, the first in the highest byte
  char first[AV_NAME];
  char family[AV_NAME];
  uint8_t talents[5];
  float desires[14][3];  // gain, decay, start value
  uint8_t beruf;
  uint8_t sex;
  uint8_t faith;
  char model[AV_MODEL];
  int32_t portrait;
  uint8_t in_use;
};

extern Avatar av_Avatars[AV_COUNT];

// Frees every row (a new game).
void av_ResetAvatars();
// Takes a free row (null when all are in use); its decays become gain x
// 0.001 and it is marked in use.
Avatar* av_AllocAvatar();
