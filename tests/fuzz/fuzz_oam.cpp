// Fuzz target: a keyframe animation (".oam") read from memory onto an
// object, prepared and played for a few frames, then freed with the
// object; nothing may stay allocated. The same bytes are then a file of the
// data tree that the scripts' animation command plays on a camera and on a
// mesh, with the mode switches taken from the input's length.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "d3.h"
#include "d3_anim.h"
#include "d3_stock.h"
#include "d3t.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

int fuzz_oam_loaded;
int fuzz_oam_played;  // runs in which the file was played on both objects

namespace {

// A few frames of growing length: keys without durations cost the driver
// up to its bound of a million steps a frame.
void Play(d3_Object* o) {
  uint32_t t = o->FlickerStart;
  for (int i = 0; i < 6 && o->ObjAnim; i++) d3_AnimateObject(o, t += 7 + 40 * i);
}

std::string g_dir;

bool MakeTree() {
  char tmpl[] = "/tmp/orvek_fuzz_oam_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  return mkdir((g_dir + "/objects").c_str(), 0755) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  m_Stats before;
  m_GetTotals(&before);
  d3_Object* o = SpawnObject(D3_KIND_MESH, "fuzz");
  if (!o) return 0;
  if (d3_ObjAnim* a = d3_ObjAnimFromMemory(data, size, o, 1)) {
    fuzz_oam_loaded++;
    if (a->KeyCount < 2) __builtin_trap();
    o->ObjAnim = a;
    d3_PrepareObjAnim(a);
    Play(o);
  }
  d3_DisposeObject(o);

  static bool tree = MakeTree();
  if (tree) {
    const std::string file = g_dir + "/objects/fuzz_walk.oam";
    if (FILE* f = fopen(file.c_str(), "wb")) {
      if (size) fwrite(data, 1, size, f);
      fclose(f);
      if (vfs_init(g_dir.c_str(), 0) == 1) {
        d3_SetStockPath("objects/");
        // Hold, release, backwards, keep and ease, as the command's flags.
        const uint32_t flags = static_cast<uint32_t>(size & 0x37);
        d3_Object* cam = SpawnObject(D3_KIND_CAMERA, "fuzz_cam");
        d3_Object* mesh = SpawnObject(D3_KIND_MESH, "fuzz_mesh");
        int played = 0;
        for (d3_Object* x : {cam, mesh}) {
          if (!x || !d3t_PlayObjectAnim(x, "anims\\FUZZ_WALK.oam", flags)) continue;
          if (!x->ObjAnim || static_cast<d3_ObjAnim*>(x->ObjAnim)->KeyCount < 2) __builtin_trap();
          played++;
          d3_PrepareObjAnim(static_cast<d3_ObjAnim*>(x->ObjAnim));
          Play(x);
        }
        if (played == 2) fuzz_oam_played++;
        if (cam) d3_DisposeObject(cam);
        if (mesh) d3_DisposeObject(mesh);
        vfs_Close(0);
      }
    }
  }
  m_Stats after;
  m_GetTotals(&after);
  if (after.cur_blocks != before.cur_blocks) __builtin_trap();
  return 0;
}
