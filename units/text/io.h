// Text formatting into interface windows, and the current language.
//
// io_Text expands a text's placeholders (nouns with their forms and
// articles, numbers, money, dates, names, random variants, icons) and
// appends the result to the current window's text, leaving the layout codes
// for the window's text layout. The arguments are gathered into a typed
// array, so a placeholder without its argument reads a zero instead of
// whatever lies on the stack, and a text number given as an int is never
// mistaken for a truncated pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Language indices; IO_LANGUAGE_NONE for a name that is none of them.
enum { IO_GERMAN = 0, IO_ENGLISH, IO_FRENCH, IO_ITALIAN, IO_SPANISH, IO_LANGUAGE_NONE = 0xFFFF };
extern int io_Language;
// Chooses the language by its name, compared in upper case with GERMAN,
// ENGLISH, FRENCH, ITALIAN and SPANISH (the whole name); its index.
int io_SetLanguage(const char* language);
// Index of the current language.
int io_GetLanguage();
int io_GetLanguageIndex();  // the same

// A display text: a number of the loaded text table (below IO_TEXT_LIMIT) or
// a pointer to a literal string. Pointer-wide, so a literal survives.
typedef intptr_t TextId;
enum {
  IO_TEXT_LIMIT = 18432,
  IO_BUFFER = 6096,        // working buffer and window text
  IO_MAX_TABLE_TEXT = 6080,
  IO_NAME_SIZE = 256,      // io_PlayerName's output
  IO_VALUES = 64,          // a window's value list
};
inline TextId io_Literal(const char* s) { return reinterpret_cast<TextId>(s); }

// One argument of a formatter call.
struct io_Arg {
  enum Kind : uint8_t { NONE, INT, REAL, PTR } kind = NONE;
  union {
    int64_t i;
    double d;
    const void* p;
  };
  io_Arg() : i(0) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
  io_Arg(T v) : kind(INT), i(static_cast<int64_t>(v)) {}
  io_Arg(double v) : kind(REAL), d(v) {}
  io_Arg(float v) : kind(REAL), d(v) {}
  io_Arg(const void* v) : kind(PTR), p(v) {}
  io_Arg(std::nullptr_t) : kind(PTR), p(nullptr) {}
};

// What the formatter asks the game about persons, buildings, dates, money
// and towns. The game model fills it at start-up (gm_ConnectFormatter); a
// missing hook leaves its codes empty.
struct io_PersonView {
  int sex;          // 0 male, 1 female
  int standing;     // social standing 0..7, 0 none
  int office;       // office held, 0 none
  int beruf;        // profession code, 0 none
  int klasse;       // worker class, 0 none
  int town_owner;   // the record that stands for the town
  char first[17];
  char family[17];
};
struct io_GameHooks {
  // False when the slot holds no person.
  bool (*person)(int slot, io_PersonView* out);
  // The prototype and own name of a building instance; false for none.
  bool (*building)(const void* inst, int* prot, char* name, int name_size);
  // Season 0..3 and year of a game time.
  bool (*date)(const void* game_time, int* season, int* year);
  // An amount in the currency of the town being played, ending with the coin sign.
  void (*money)(int32_t amount, char* out, int out_size);
  // The coin prototype of a town, -1 for none.
  int (*town_coin)(int town);
  // The name of the town being played ("" when unknown).
  const char* (*town_name)();
};
extern io_GameHooks io_Game;

// The formatter proper; the templates below gather the arguments (by value:
// a field of a packed record cannot bind to a reference).
int io_TextV(TextId text, const io_Arg* args, int count);
void io_TextToBufferV(char* dest, size_t size, TextId text, const io_Arg* args, int count);

// Expands a text into the current window. The window's object count before
// this text, or -1 when nothing was added.
template <class T, class... A, std::enable_if_t<std::is_integral_v<T>, int> = 0>
int io_Text(T text, A... a) {
  const io_Arg args[sizeof...(A) + 1] = {io_Arg(a)...};
  return io_TextV(static_cast<TextId>(text), args, (int)sizeof...(A));
}
template <class... A>
int io_Text(const char* text, A... a) {
  return io_Text(io_Literal(text), a...);
}
// The same expansion into a caller's buffer, cut to its size; no window.
template <class... A>
void io_TextToBufferN(char* dest, size_t size, TextId text, A... a) {
  const io_Arg args[sizeof...(A) + 1] = {io_Arg(a)...};
  io_TextToBufferV(dest, size, text, args, (int)sizeof...(A));
}
template <size_t N, class T, class... A, std::enable_if_t<std::is_integral_v<T>, int> = 0>
void io_TextToBuffer(char (&dest)[N], T text, A... a) {
  io_TextToBufferN(dest, N, static_cast<TextId>(text), a...);
}
template <size_t N, class... A>
void io_TextToBuffer(char (&dest)[N], const char* text, A... a) {
  io_TextToBufferN(dest, N, io_Literal(text), a...);
}
// io_Text with the built-in sample values instead of arguments.
int io_TextAppend(TextId text);

// Name forms of a person slot (types 1..8; form 2 the possessive) into out,
// which holds at least IO_NAME_SIZE characters. 0 for no person, else 1.
int io_PlayerName(int person, int form, int type, char* out);
int io_PlayerNameTwoLines(int person, int form, int type, char* out);
// Copies the article into out (IO_NAME_SIZE); its last letter becomes an
// apostrophe when the noun begins with a vowel.
void io_Elide(const char* noun, const char* article, char* out);
// The start of the run of digits that ends at position (inclusive) of text,
// copied into out (at most 31 digits).
int io_NumberBefore(const char* text, int position, char* out);
