// Fuzz target: the input becomes an archive "X.BIN" beside a plain file; the
// tree is mounted, every member is opened and read (and seeked, and read as
// fields), and everything is closed again. The plain file must stay readable
// whatever the archive holds.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bio.h"
#include "err.h"
#include "mem.h"
#include "os.h"
#include "vfs.h"
#include "vfs_test_util.h"

// Files opened for reading by the last run (checked by the corpus test).
int fuzz_vfs_files_opened = 0;

namespace {

int quiet_box(const char*, const char*, int) { return OS_IDOK; }

const std::string& Folder() {
  static vfs_test::TempDir dir;
  static bool once = [] {
    m_Open(48000);
    // Errors are expected here by the thousand: they go nowhere.
    os_SetMessageBoxHandler(quiet_box);
    vfs_test::WriteFile(dir / "plain.txt", "plain");
    return true;
  }();
  (void)once;
  return dir.path;
}

void Collect(t_vfs_dir* node, std::vector<std::string>* out) {
  for (; node; node = node->next) {
    char dir[VFS_PATH_SIZE];
    if (vfs_GetDirPath(node, vfs_root, dir, sizeof(dir)))
      for (int i = 0; i < node->num_files; i++) {
        std::string p = std::string(dir) + node->files[i].name;
        if (p.size() <= VFS_NAME_MAX) out->push_back(p);
      }
    Collect(node->child, out);
  }
}

void Exercise(const char* path) {
  // Whole member, bounded: a small input may inflate a lot.
  if (t_vfs_file* f = vfs_Tfopen(path, "R", vfs_root)) {
    fuzz_vfs_files_opened++;
    static char buf[4096];
    long total = 0;
    int n;
    while (total < (4l << 20) && (n = vfs_fread(buf, 1, sizeof(buf), f)) > 0) total += n;
    vfs_fseek(f, 1, SEEK_SET);  // backwards: reopens an archive member
    vfs_fgetc(f);
    vfs_fseek(f, 3, SEEK_CUR);
    char line[64];
    vfs_fgets(line, 32, f);
    vfs_ftell(f);
    vfs_fclose(f);
  }
  // As binary fields.
  if (t_vfs_file* f = vfs_Tfopen(path, "R", vfs_root)) {
    char text[32];
    bio_rd_string(f, text, sizeof(text));
    void* block = nullptr;
    int count = bio_rd_array_quick(f, 4, &block);
    if (count > 0 && !block) __builtin_trap();
    m_free(block);
    int32_t v[4];
    bio_rd_vector4(f, v);
    vfs_fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused inputs report through the handler, which writes nowhere.
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  const std::string& dir = Folder();
  FILE* f = fopen((dir + "X.BIN").c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  if (vfs_init(dir.c_str(), 0) != 1) __builtin_trap();
  fuzz_vfs_files_opened = 0;
  std::vector<std::string> paths;
  Collect(vfs_root, &paths);
  for (const std::string& p : paths) Exercise(p.c_str());
  // The rest of the tree is untouched by whatever the archive holds.
  t_vfs_file* p = vfs_Tfopen("PLAIN.TXT", "R", vfs_root);
  char got[8] = {};
  if (!p || vfs_fread(got, 1, 7, p) != 5 || memcmp(got, "plain", 5)) __builtin_trap();
  vfs_fclose(p);
  if (vfs_open_files != 0) __builtin_trap();
  vfs_Close(1);
  return 0;
}
