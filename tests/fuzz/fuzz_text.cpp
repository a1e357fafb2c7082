// Fuzz target: the text resources. The first byte chooses what the rest is:
// 0 a compiled resource file, loaded through a definition that names it
// after two valid ones; 1 the text definition, beside the two valid
// resource files. Every text and label that loads is read in all its forms.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "mem.h"
#include "txt.h"
#include "vfs.h"

int fuzz_text_loaded;
std::string fuzz_text_root;  // the folder with the two valid resource files

namespace {
std::string g_root;

void Put(const std::string& rel, const void* data, size_t size) {
  if (FILE* f = fopen((g_root + rel).c_str(), "wb")) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
  }
}
void Put(const std::string& rel, const std::string& text) { Put(rel, text.data(), text.size()); }

void ResetTables() {
  txt_CloseText();
  memset(txt_Files, 0, sizeof(txt_Files));
  memset(txt_Texts, 0, sizeof(txt_Texts));
  memset(txt_Labels, 0, sizeof(txt_Labels));
  txt_LabelsChanged();
  for (uint32_t& f : txt_Flags) f = TXT_FLAG_NONE;
  txt_TextCount = 0;
  txt_IsOpen = 0;
  txt_BuildOutputPath[0] = 0;
  snprintf(txt_LanguageName, sizeof(txt_LanguageName), "german");
}

// Builds "textbin_german/a.res" and "b.res" from two sources through the
// builder, numbered on from one file to the next.
bool Build(const std::string& a, const std::string& b) {
  Put("game/text/a.txt", a);
  Put("game/text/b.txt", b);
  Put("game/build.def", "#include \"a.txt\"\n#include \"b.txt\"\n");
  ResetTables();
  snprintf(txt_BuildOutputPath, sizeof(txt_BuildOutputPath), "%stextbin_german/", g_root.c_str());
  int ok = txt_OpenText((g_root + "game/build.def").c_str(), 0);
  ResetTables();
  return ok == 1;
}

bool Setup() {
  char tmpl[] = "/tmp/orvek_fuzz_text_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_root = std::string(tmpl) + "/";
  fuzz_text_root = g_root;
  mkdir((g_root + "game").c_str(), 0755);
  mkdir((g_root + "game/text").c_str(), 0755);
  mkdir((g_root + "textbin_german").c_str(), 0755);
  return Build("_A\n    _B\n        \"first \"\n        \"second\";\n        \"x\",\"y\",\"z\";\n"
               "_E\n    {r1} \"one\";\n    {r:} \"ten\";\n",
               "_NOUN\n    (s) \"Haus\",\"Hauses\",\"Haus\",\"Haus\";\n"
               "    (m) \"M[a/e]nn\",\"[a/e]nnes\",\" \",\"Kind[/er]s\";\n");
}

void ReadAll() {
  volatile size_t sum = 0;
  for (int i = 0; i < txt_TextCount && i < TXT_MAX_TEXTS; i++) {
    const char* t = txt_Get(i);
    if (!t) __builtin_trap();
    sum = sum + strlen(t);
    for (int n = 1; n <= 3; n++)
      for (int mode : {(int)TXT_SINGULAR, (int)TXT_PLURAL, 0}) sum = sum + strlen(txt_GetVariant(t, n, mode));
    if (!memchr(txt_Labels[i], 0, TXT_LABEL_SIZE)) __builtin_trap();
    // The label search runs over the whole table: a few of them (all of
    // them would make a big file quadratic).
    if (txt_Labels[i][0] && i < 64) sum = sum + (size_t)txt_GetLabelIndex(txt_Labels[i]);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  static bool ready = Setup();
  if (!ready || size < 1 || size > (1u << 20)) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  std::string def = g_root + "fuzz.def";
  if (data[0] % 2 == 0) {
    Put("textbin_german/f.res", body, n);
    Put("fuzz.def", "#include \"a.txt\"\n#include \"b\"\n#include \"f.txt\"\n");
  } else {
    Put("fuzz.def", body, n);
  }
  ResetTables();
  if (vfs_init(g_root.c_str(), 1) == 1) {
    if (txt_LoadDefinition(def.c_str()) == 1) {
      fuzz_text_loaded++;
      ReadAll();
    }
    vfs_Close(0);
  }
  ResetTables();
  return 0;
}
