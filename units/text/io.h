// Text formatting into interface windows, and the current language.
#pragma once

#include <cstdint>

// Language indices; IO_LANGUAGE_NONE for a name that is none of them.
enum { IO_GERMAN = 0, IO_ENGLISH, IO_FRENCH, IO_ITALIAN, IO_SPANISH, IO_LANGUAGE_NONE = 0xFFFF };
extern int io_Language;
// Chooses the language by its name, compared in upper case with GERMAN,
// ENGLISH, FRENCH, ITALIAN and SPANISH (the whole name); its index.
int io_SetLanguage(const char* language);
// Index of the current language.
int io_GetLanguage();
int io_GetLanguageIndex();  // the same
// Writes a text (number or literal) with one argument into a window of a form.
int io_Text(int form, int window, intptr_t text, const char* arg);
