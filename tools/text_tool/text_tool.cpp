// Compiles the text sources of a text definition into the resource files of
// one language: text_tool <definition> <language> <output folder>.
#include <cstdio>

#include "txt.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: text_tool <definition.def> <language> <output folder>\n");
    return 2;
  }
  snprintf(txt_LanguageName, sizeof(txt_LanguageName), "%s", argv[2]);
  snprintf(txt_BuildOutputPath, sizeof(txt_BuildOutputPath), "%s/", argv[3]);
  int ok = txt_OpenText(argv[1], 0);
  txt_CloseText();
  if (!ok) {
    fprintf(stderr, "text_tool: %s could not be compiled\n", argv[1]);
    return 1;
  }
  return 0;
}
