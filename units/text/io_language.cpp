// The current language: its index drives grammar and language-specific
// choices; the name as written names the language's folders and files.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "io.h"
#include "txt.h"

int io_Language = IO_LANGUAGE_NONE;

int io_SetLanguage(const char* language) {
  static const char kNames[5][64] = {"GERMAN", "ENGLISH", "FRENCH", "ITALIAN", "SPANISH"};
  char upper[64];
  snprintf(upper, sizeof(upper), "%s", language ? language : "");
  for (char* p = upper; *p; p++) *p = (char)toupper((unsigned char)*p);
  snprintf(txt_LanguageName, sizeof(txt_LanguageName), "%s", language ? language : "");
  io_Language = IO_LANGUAGE_NONE;
  for (int i = 0; i < 5; i++) {
    if (strcmp(upper, kNames[i]) == 0) {
      io_Language = i;
      break;
    }
  }
  return io_Language;
}

int io_GetLanguage() { return io_Language; }
int io_GetLanguageIndex() { return io_Language; }
