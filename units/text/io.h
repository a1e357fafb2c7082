// Text formatting into interface windows, and the current language.
#pragma once

#include <cstdint>

// Chooses the language by its name ("german", ...).
void io_SetLanguage(const char* language);
// Index of the current language (0 German), -1 when unknown.
int io_GetLanguageIndex();
// Writes a text (number or literal) with one argument into a window of a form.
int io_Text(int form, int window, intptr_t text, const char* arg);
