// Animated textures of the texture stock, the same in both programs: the
// pictures NAME_A0, NAME_A1, ... become one family when frame 0 is loaded,
// and an object shows the frame its clock and its own offset choose. Each
// backend's stock loads the entries and gives them device objects; which
// entries belong together and which one is shown is decided here.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3.h"
#include "d3ts_entry.h"
#include "vfs.h"

const int d3ts_AnimDivisor[11] = {0, 15, 13, 11, 9, 8, 7, 5, 3, 2, 1};
int d3ts_NextFamily;

int d3ts_FrameOfName(const char* name, int* stem_len) {
  if (!name) return -1;
  const int n = (int)strnlen(name, 64);
  int i = n;
  while (i > 0 && isdigit((unsigned char)name[i - 1])) i--;
  // At least one digit, at most three, after "_A" whose underscore is not first.
  if (i == n || n - i > 3 || i < 3 || toupper((unsigned char)name[i - 1]) != 'A' || name[i - 2] != '_') return -1;
  if (stem_len) *stem_len = i;
  return atoi(name + i);
}

void d3ts_AnimationCheck(d3_Texture* t, const char* folder) {
  if (!t || t->RefCount <= 0) return;
  int stem = 0;
  const int frame = d3ts_FrameOfName(t->Name, &stem);
  if (frame < 0 || frame > 254) return;
  // A later frame loaded on its own is a plain picture.
  if (frame != 0 && !(t->LoadWord & D3TS_ANIMLOADING)) return;
  const int family = d3ts_NextFamily;
  t->Family = family;
  t->Frame = (uint8_t)frame;
  char next[64], path[VFS_PATH_SIZE];
  const bool named = snprintf(next, sizeof next, "%.*s%d", stem, t->Name, frame + 1) < (int)sizeof next;
  const bool fits = named && snprintf(path, sizeof path, "%s%s.bmp", folder ? folder : "", next) < (int)sizeof path;
  if (fits && frame + 1 < 255 && vfs_root && vfs_FindFile(path, vfs_root, nullptr)) {
    uint8_t fb = 0, sb = 0;
    d3ts_GetLoadBytes(t, &fb, &sb);
    d3_Texture* n = d3ts_Load(next, t->LoadWord | D3TS_ANIMLOADING, fb, sb);
    // The next frame joined and the chain closed the family behind it.
    if (n && n->Family == family && n->Frame == frame + 1) return;
    // An entry that was there already belongs to no new family: it keeps
    // only its own references, and the family ends here.
    if (n) d3ts_Release(n);
  }
  // The last frame: every member learns the frame count.
  for (int i = 0; i < d3ts_Count; i++)
    if (d3ts_Table[i].RefCount > 0 && d3ts_Table[i].Family == family) d3ts_Table[i].FrameCount = (uint8_t)(frame + 1);
  d3ts_NextFamily++;
}

int d3ts_AnimationFrame(const d3_Texture* t, uint32_t time, uint32_t crc) {
  if (!t || t->RefCount <= 0 || t->Family < 0 || t->Frame != 0 || t->FrameCount < 1) return -1;
  if (t->AnimSpeed < 1 || t->AnimSpeed > 10) return -1;
  return (int)((time / (uint32_t)d3ts_AnimDivisor[t->AnimSpeed] + crc) % t->FrameCount);
}

uint32_t d3ts_ObjectCrc(const d3_Object* o) {
  const void* addr = o;
  return CalcCrc32(&addr, sizeof addr);
}

void d3ts_AnimateMaterials(d3_ModelSlot* s, uint32_t time, uint32_t crc) {
  if (!s || !s->Textures || !s->DrawTextures) return;
  for (int m = 0; m < s->MaterialCount; m++) {
    d3_Texture* t = (d3_Texture*)s->Textures[m];
    const int frame = d3ts_AnimationFrame(t, time, crc);
    if (frame < 0) continue;
    d3_Texture* shown = frame ? d3ts_FindVariant(d3ts_Index(t), frame) : t;
    s->DrawTextures[m] = shown ? shown : t;
  }
}
