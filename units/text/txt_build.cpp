// The text resource builder: compiles the text sources listed by a text
// definition into resource files and fills the text tables in the same pass.
// Runs before the interface exists, so its complaints are system message
// boxes (and go to the error log as well).
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "os.h"
#include "txt.h"
#include "txt_mem.h"

// Reads a definition file for its list of sources, then goes through each source line by line and
// collects strings in a work slot until a ';' closes the text. txt_OpenText resets the shared
// static state, txt_Build drives the files, and txt_ReadLine hands each piece of a line to its
// reader. txt_Count is the number of the text being built; it runs on across the sources and
// indexes slots, labels and flags. After each source, txt_FinishFile packs its texts into one
// block and writes the resource file. The static state allows one build at a time.
enum { TXT_WORK = 4096, TXT_PREFIX = 195, TXT_DEFINES = 96, TXT_LEVELS = 8 };

struct txt_Label {
  char token[TXT_LABEL_SIZE];
  char full[TXT_LABEL_SIZE];
  int level;
  // Number of the first text behind the label, which the header file gives as its value.
  int first;
};

// Allocated zero-filled, so an unused slot is already an empty string; txt_Append needs that to
// find the end of a text.
static char* txt_Work;  // TXT_MAX_TEXTS slots of TXT_WORK characters
static txt_Label* txt_LabelList;
// txt_BlockSize counts the bytes of the current source's texts with their closing NULs, txt_Open
// is 1 from a string until its ';', and txt_Depth is nonzero inside a comment that spans lines.
static int txt_LabelCount, txt_Count, txt_BlockSize, txt_Open, txt_Depth;
// Rightmost column that still counts as each level. The deepest level, 7, also writes the entry
// behind its own, so eight entries would not do.
static int txt_Threshold[10];
static char txt_Prefix[TXT_LEVELS][TXT_PREFIX];
static char txt_Defines[TXT_DEFINES][200];
static int txt_DefineCount;
static const char* txt_File;
static int txt_Line;

// A system message box with the warning icon and no owner window. The error
// log keeps the text too, unless the error handler shows its own boxes.
static void txt_Box(const char* caption, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void txt_Box(const char* caption, const char* fmt, ...) {
  char text[600];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  os_MessageBox(text, caption, OS_MB_OK | OS_MB_ICONWARNING);
  if (!(err_GetFlags() & ERR_MESSAGEBOX)) err_Messagef("txt_OpenText(): %s", text);
}

// A text the build only notes: kept in the error log, never shown.
static void txt_Note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void txt_Note(const char* fmt, ...) {
  char text[600];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (!(err_GetFlags() & ERR_MESSAGEBOX)) err_Message(text);
}

// Appends bounded; 0 when the text would pass its slot.
static int txt_Append(const char* s, size_t len) {
  if (txt_Count >= TXT_MAX_TEXTS) {
    txt_Box("txt_OpenText", "Zuviele Textenums!");
    return 0;
  }
  char* slot = txt_Work + (size_t)txt_Count * TXT_WORK;
  size_t have = strlen(slot);
  // One byte stays free for the NUL: a slot holding 4000 characters takes 95 more, not 96.
  if (have + len > TXT_WORK - 1) {
    txt_Note("txt_OpenText(): String too long in file %s in line %i", txt_File, txt_Line);
    return 0;
  }
  memcpy(slot + have, s, len);
  slot[have + len] = 0;
  return 1;
}

// Ends the current text under the current label.
static int txt_EndText() {
  const txt_Label* l = txt_LabelCount ? &txt_LabelList[txt_LabelCount - 1] : nullptr;
  if (txt_Count >= TXT_MAX_TEXTS) {
    txt_Box("txt_OpenText", "Zuviele Textenums!");
    return 0;
  }
  // An over-long full name is cut so that its "+position" still fits.
  char pos[16];
  // Under a label whose first text is 5, text 7 gets the suffix +2.
  int plen = snprintf(pos, sizeof(pos), "+%i", txt_Count - (l ? l->first : 0));
  const char* full = l ? l->full : "";
  size_t flen = strnlen(full, TXT_LABEL_SIZE - 1 - (size_t)plen);
  memcpy(txt_Labels[txt_Count], full, flen);
  memcpy(txt_Labels[txt_Count] + flen, pos, (size_t)plen + 1);
  txt_LabelsChanged();
  // Adds the closing NUL; the characters were counted when they were appended.
  txt_BlockSize++;
  txt_Count++;
  txt_Open = 0;
  return 1;
}

// Returns a pointer into the token, not a copy. Null stands for a missing and for a blank token
// alike, so a strtok_r result can be passed straight in.
char* txt_TrimLeft(char* token) {
  if (!token) return nullptr;
  while (*token == ' ' || *token == '\t') token++;
  return *token ? token : nullptr;
}

void txt_TrimRight(char* token) {
  size_t n = strlen(token);
  size_t e = n;
  while (e > 0 && (token[e - 1] == ' ' || token[e - 1] == '\t')) e--;
  if (e > 0) token[e] = 0;
}

void txt_ParseRandomText(const char* text) {
  char c = text[0] == '{' && text[1] == 'r' ? text[2] : 0;
  // The flag follows from the character code: '1' (49) gives 9, '9' gives 17 and ':' gives 18. It
  // goes to the text being built, so the mark must stand before that text's ';'.
  if ((c >= '1' && c <= '9') || c == ':') {
    if (txt_Count < TXT_MAX_TEXTS) txt_Flags[txt_Count] = (uint32_t)(c - 40);
  } else {
    err_Message("txt_ParseRandomText(): Syntax error...");
  }
}

// Cuts the copy to size - 1 characters and terminates it. The source needs no NUL behind len, so
// it may be a piece of a line; size must be at least 1.
static void txt_Copy(char* dst, size_t size, const char* src, size_t len) {
  if (len >= size) len = size - 1;
  memcpy(dst, src, len);
  dst[len] = 0;
}

// Builds one text of eight forms from a line such as (s) "Hund[/e]","[es/e]". Up to four pieces
// are read, and each fills form i with the first bracket part and form i + 4 with the second. It
// works on a copy because strtok_r writes into its input.
int txt_OpenTextHelper(const char* line, int) {
  char buf[200];
  snprintf(buf, sizeof(buf), "%s", line);
  char* save = nullptr;
  char* tok = strtok_r(buf, ",\";\n", &save);
  if (!tok) return 0;
  char* t = txt_TrimLeft(tok);
  int gender = 0;
  if (t) {
    txt_TrimRight(t);
    if (!strcmp(t, "(w)")) gender = 1;
    else if (!strcmp(t, "(s)")) gender = 2;
  }
  // These outlive a turn of the loop, so a piece that begins with its bracket reuses the earlier
  // stem: after Hund[/e], the piece [es/e] gives Hundes and Hunde.
  char stem[200] = "", sing[200] = "", plur[200] = "", end[200] = "";
  char forms[8][200] = {};
  for (int i = 0; i < 4; i++) {
    tok = strtok_r(nullptr, ",\";\n", &save);
    t = txt_TrimLeft(tok);
    if (!t) continue;
    txt_TrimRight(t);
    char* open = strchr(t, '[');
    if (!open) {
      snprintf(stem, sizeof(stem), "%s", t);
    } else {
      if (open > t) txt_Copy(stem, sizeof(stem), t, (size_t)(open - t));
      char* close = strchr(open, ']');
      if (!close) return 0;
      const char* in = open + 1;
      size_t inlen = (size_t)(close - in);
      const char* slash = (const char*)memchr(in, '/', inlen);
      // Each insertion is taken with the mark that ends it ("/" or "]") and
      // then loses that last character; without a slash the plural also
      // drops the first character of the bracket.
      if (slash) {
        txt_Copy(sing, sizeof(sing), in, (size_t)(slash - in));
        txt_Copy(plur, sizeof(plur), slash + 1, (size_t)(close - slash - 1));
      } else {
        // For example, [en] gives en here and n below.
        txt_Copy(sing, sizeof(sing), in, inlen);
        txt_Copy(plur, sizeof(plur), in + (inlen ? 1 : 0), inlen ? inlen - 1 : 0);
      }
      if (close[1]) snprintf(end, sizeof(end), "%s", close + 1);
    }
    snprintf(forms[i], sizeof(forms[i]), "%.60s%.60s%.60s", stem, sing, end);
    snprintf(forms[i + 4], sizeof(forms[i + 4]), "%.60s%.60s%.60s", stem, plur, end);
  }
  // A bar follows empty forms too, so that each form keeps its place. Eight empty forms take 9
  // bytes: eight bars and the NUL added by txt_EndText.
  for (int i = 0; i < 8; i++) {
    size_t len = strlen(forms[i]);
    if (!txt_Append(forms[i], len) || !txt_Append("|", 1)) return 0;
    txt_BlockSize += (int)len + 1;
  }
  // Must come before txt_EndText, which moves txt_Count on to the next text.
  if (txt_Count < TXT_MAX_TEXTS) txt_Flags[txt_Count] = (uint32_t)gender;
  return txt_EndText();
}

// A label token at a column: its level and full name.
static int txt_ReadLabel(const char* p, int column) {
  // A label records the number of the next text, so it may not stand inside one that is still
  // open.
  if (txt_Open) {
    txt_Box("txt_OpenText", "Syntax error in file %s in line %i: missing ';'", txt_File, txt_Line);
    return 0;
  }
  if (txt_LabelCount >= TXT_MAX_TEXTS) {
    txt_Box("txt_OpenText", "Zuviele Label! Zeile:%i", txt_Line);
    return 0;
  }
  size_t len = strcspn(p, " \t\r\n");
  // The level is the first whose threshold is not left of the column. After a top label at column
  // 0 the thresholds are 0, 10, 20 and so on, so a label at column 2 gets level 1 and moves that
  // threshold to 2. One at column 4 then gets level 2.
  int j = 0;
  while (j < TXT_LEVELS && txt_Threshold[j] < column) j++;
  if (j == TXT_LEVELS) return 1;  // deeper than the deepest level: not recorded
  txt_Label* l = &txt_LabelList[txt_LabelCount++];
  txt_Copy(l->token, sizeof(l->token), p, len);
  l->first = txt_Count;
  l->level = j;
  txt_Threshold[j] = column;
  // Replaces the indentation that an earlier branch left for the next deeper level.
  txt_Threshold[j + 1] = column + 10;
  if (j == 0) {
    snprintf(txt_Prefix[0], TXT_PREFIX, "%s", l->token);
    for (int k = 1; k < TXT_LEVELS; k++) txt_Threshold[k] = column + 10 * k;
  } else {
    size_t have = strnlen(txt_Prefix[j - 1], TXT_PREFIX - 1);
    size_t tl = strnlen(l->token, TXT_PREFIX - 1 - have);
    memmove(txt_Prefix[j], txt_Prefix[j - 1], have);
    memcpy(txt_Prefix[j] + have, l->token, tl);
    txt_Prefix[j][have + tl] = 0;
  }
  txt_Copy(l->full, sizeof(l->full), txt_Prefix[j], strlen(txt_Prefix[j]));
  return 1;
}

// One string starting behind its opening quote; returns the position after
// its closing quote, or null for a syntax error (already reported).
static const char* txt_ReadString(const char* s, int* fail) {
  const char* q = strchr(s, '"');
  if (!q) {
    txt_Box("Error in textfile", "Syntax error in file %s in line %i", txt_File, txt_Line);
    return nullptr;
  }
  size_t len = (size_t)(q - s);
  if (len > 255) {
    txt_Box("Error in textfile", "Line too long in file %s in line %i", txt_File, txt_Line);
    return nullptr;
  }
  char text[256];
  memcpy(text, s, len);
  text[len] = 0;
  // Comments inside the string are cut out.
  char* c;
  while ((c = strstr(text, "/*")) || strstr(text, "*/")) {
    char* e = strstr(text, "*/");
    if (!c || (e && e < c)) {
      txt_Box("Error in textfile", "Syntax error in file %s in line %i: Missing '/*'", txt_File, txt_Line);
      return q + 1;
    }
    if (!e) {
      txt_Box("Error in textfile", "Syntax error in file %s in line %i: Missing '*/'", txt_File, txt_Line);
      return q + 1;
    }
    memmove(c, e + 2, strlen(e + 2) + 1);
  }
  if (!txt_Append(text, strlen(text))) {
    *fail = 1;
    return nullptr;
  }
  txt_BlockSize += (int)strlen(text);
  txt_Open = 1;
  // A comma with a quote right behind it adds a further form: "a","b" is stored as a|b. A blank
  // after the comma ends the list, and the next string is then joined on without a bar.
  while (q[1] == ',') {
    if (q[2] != '"') break;
    const char* s2 = q + 3;
    const char* q2 = strchr(s2, '"');
    if (!q2) {
      txt_Box("Error in textfile", "Syntax error in file %s in line %i", txt_File, txt_Line);
      return s2 + strlen(s2);
    }
    size_t l2 = (size_t)(q2 - s2);
    if (!txt_Append("|", 1) || !txt_Append(s2, l2)) {
      *fail = 1;
      return nullptr;
    }
    txt_BlockSize += (int)l2 + 1;
    q = q2;
  }
  return q + 1;
}

// One source line; 0 ends the build.
static int txt_ReadLine(const char* line) {
  // Tested before the comment state, so a define counts even inside a comment that spans lines.
  if (strstr(line, "#define")) {
    if (txt_DefineCount >= TXT_DEFINES) {
      txt_Box("Error", "To many defines!");
      return 1;
    }
    size_t len = strcspn(line, "\r\n");
    txt_Copy(txt_Defines[txt_DefineCount++], 200, line, len);
    return 1;
  }
  if (txt_Depth) {
    // Only a line with the closing mark and no quote ends the comment, and the rest of that line
    // is skipped too.
    if (strstr(line, "*/") && !strchr(line, '"')) txt_Depth = 0;
    return 1;
  }
  int column = 0;
  const char* p = line;
  while (*p == ' ' || *p == '\t') column += *p++ == '\t' ? 5 : 1;
  // Each case must move p forward or return, or the loop would not end.
  while (*p && *p != '\n' && *p != '\r') {
    const char* start = p;
    switch (*p) {
      case '"': {
        int fail = 0;
        const char* next = txt_ReadString(p + 1, &fail);
        if (fail) return 0;
        p = next ? next : p + 1;
        break;
      }
      case ';':
        if (!txt_EndText()) return 0;
        p++;
        break;
      case '_':
        if (!txt_ReadLabel(p, column)) return 0;
        p += strcspn(p, " \t\r\n");
        break;
      case '(':
        if (!txt_OpenTextHelper(p, txt_LabelCount - 1)) {
          // A full text table ends the build; a bad line is reported and skipped.
          if (txt_Count >= TXT_MAX_TEXTS) return 0;
          txt_Box("Error in textfile", "Syntax error in file %s in line %i", txt_File, txt_Line);
        }
        return 1;
      case '{':
        txt_ParseRandomText(p);
        p += strnlen(p, 5);
        break;
      case '/':
        // A slash ends the reading of this line whatever follows it. A block comment that is not
        // closed here carries over to the next lines as well.
        if (p[1] == '*' && !strstr(p + 2, "*/")) txt_Depth++;
        return 1;
      case '*':
        if (p[1] == '/') {
          // A close without an open: the lines that follow count as inside
          // a comment until a closing line.
          if (--txt_Depth < 0)
            txt_Note("txt_TextOpen(): nested comments found. in file %s in line %i", txt_File, txt_Line);
          p++;
        }
        p++;
        break;
      default:
        p++;
    }
    for (const char* c = start; c < p; c++) column += *c == '\t' ? 5 : 1;
  }
  return 1;
}

static void txt_OsPath(char* path) {
  for (char* p = path; *p; p++)
    if (*p == '\\') *p = '/';
}

// Writes the lowest byte first on hosts of either byte order. A failed write stays noted in the
// stream, where txt_FinishFile asks for it.
static void txt_Put32(FILE* f, int32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                        (unsigned char)(v >> 24)};
  fwrite(b, 1, 4, f);
}

// Builds the block of one compiled source, writes its resource file and fills its slot.
static int txt_FinishFile(int slot, const char* name, int first, const char* out_dir) {
  int n = txt_Count - first;
  size_t size = 0;
  for (int i = first; i < txt_Count; i++) size += strlen(txt_Work + (size_t)i * TXT_WORK) + 1;
  // Compares the count kept while reading with the measured size. A difference is only logged,
  // since the measured size governs the block and the file.
  if (size != (size_t)txt_BlockSize) err_Message("txt_OpenText():Zugriffsverletzung!");
  // Zero-filled, so the padding behind the texts is in place.
  char* block = (char*)txt_Alloc(size + TXT_FORM_PAD, "txt_txt:txt_textbuffer");
  if (!block) {
    txt_Box("txt_openText", "Memory could not be allocated!");
    return 0;
  }
  static int32_t offsets[TXT_MAX_TEXTS];
  size_t at = 0;
  for (int i = first; i < txt_Count; i++) {
    const char* s = txt_Work + (size_t)i * TXT_WORK;
    size_t len = strlen(s) + 1;
    memcpy(block + at, s, len);
    // Turns the bars into NULs, so the forms follow each other as separate strings. The text ab|c
    // takes 5 bytes, and the next one starts 5 further on.
    for (size_t k = 0; k < len; k++)
      if (block[at + k] == '|') block[at + k] = 0;
    offsets[i - first] = (int32_t)at;
    // Points into the block, which must therefore live as long as the text table uses it.
    txt_Texts[i] = block + at;
    at += len;
  }
  char base[TXT_NAME_SIZE];
  snprintf(base, sizeof(base), "%.*s", (int)sizeof(base) - 1, name);
  char* dot = strrchr(base, '.');
  if (dot) *dot = 0;
  char path[600];
  snprintf(path, sizeof(path), "%s%s.res", out_dir, base);
  txt_OsPath(path);
  FILE* f = fopen(path, "wb");
  if (!f) {
    txt_Free(block);
    txt_Box("txt_OpenText", "Could not write ResourceFile!");
    txt_Note("txt_OpenText(): %s could not be written", path);
    return 0;
  }
  // Layout: count, first and last number, offsets, labels of fixed width, one flag byte per text,
  // data size, data. Offsets count from the start of the data, and the padding behind the texts is
  // not written.
  txt_Put32(f, n);
  txt_Put32(f, first);
  txt_Put32(f, txt_Count - 1);
  for (int i = 0; i < n; i++) txt_Put32(f, offsets[i]);
  for (int i = 0; i < n; i++) fwrite(txt_Labels[first + i], 1, TXT_LABEL_SIZE, f);
  for (int i = 0; i < n; i++) fputc((int)(txt_Flags[first + i] & 0xFF), f);
  txt_Put32(f, (int32_t)size);
  fwrite(block, 1, size, f);
  int ok = !ferror(f);
  // Buffered data may fail only when the close flushes it, so this result counts as well.
  if (fclose(f) != 0) ok = 0;
  if (!ok) {
    txt_Free(block);
    remove(path);
    txt_Box("txt_OpenText", "Could not write ResourceFile!");
    txt_Note("txt_OpenText(): %s could not be written", path);
    return 0;
  }
  txt_TextFile* s = &txt_Files[slot];
  txt_Free(s->block);
  snprintf(s->name, sizeof(s->name), "%s", base);
  s->first = first;
  s->last = txt_Count - 1;
  s->block = block;
  if (s->last + 1 > txt_TextCount) txt_TextCount = s->last + 1;
  return 1;
}

// Returns 1 with the quoted value copied (cut to size), 0 when the key is absent, and -1 when the
// key has no quoted value, which ends the build.
static int txt_Quoted(const char* line, const char* key, char* out, size_t size) {
  const char* k = strstr(line, key);
  if (!k) return 0;
  const char* q1 = strchr(k, '"');
  const char* q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
  if (!q2) return -1;
  txt_Copy(out, size, q1 + 1, (size_t)(q2 - q1 - 1));
  return 1;
}

static int txt_Build(const char* def_path, int write_header) {
  char src_dir[300], out_dir[300], header[200] = "";
  const char* cut = nullptr;
  for (const char* p = def_path; *p; p++)
    if (*p == '\\' || *p == '/') cut = p;
  // For a/b/def.txt the sources are sought in a/b/text/, and the output goes into the resources
  // folder below a.
  if (cut) {
    int dir = (int)(cut - def_path);
    snprintf(src_dir, sizeof(src_dir), "%.*s/text/", dir < 250 ? dir : 250, def_path);
    const char* up = nullptr;
    for (const char* p = def_path; p < cut; p++)
      if (*p == '\\' || *p == '/') up = p;
    int parent = up ? (int)(up - def_path) : 0;
    snprintf(out_dir, sizeof(out_dir), "%.*s\\resources\\textbin_%s\\", parent < 200 ? parent : 200,
             def_path, txt_LanguageName);
  } else {
    snprintf(src_dir, sizeof(src_dir), "text/");
    snprintf(out_dir, sizeof(out_dir), "\\project\\DieOrvek\\gfx\\textbin\\");
  }
  FILE* def = fopen(def_path, "r");
  if (!def) {
    txt_Box("Error", "Could not open Textfiledefinition!");
    return 0;
  }
  static char includes[TXT_MAX_FILES][TXT_NAME_SIZE];
  int count = 0, ok = 1;
  char line[200];
  while (ok && fgets(line, sizeof(line), def)) {
    if (strstr(line, "//")) continue;
    if (txt_Quoted(line, "#outputpath", out_dir, sizeof(out_dir)) < 0) ok = 0;
    if (txt_Quoted(line, "#headerfile", header, sizeof(header)) < 0) ok = 0;
    if (strstr(line, "#include")) {
      if (count == TXT_MAX_FILES) ok = 0;
      else if (txt_Quoted(line, "#include", includes[count], TXT_NAME_SIZE) < 0) ok = 0;
      else count++;
    }
  }
  fclose(def);
  if (!ok) return 0;
  // Comes last, so it overrides both the derived folder and an #outputpath line.
  if (txt_BuildOutputPath[0]) snprintf(out_dir, sizeof(out_dir), "%s", txt_BuildOutputPath);

  for (int i = 0; i < count; i++) {
    char path[600];
    const bool fits = snprintf(path, sizeof(path), "%s%s", src_dir, includes[i]) < (int)sizeof(path);
    txt_OsPath(path);
    FILE* f = fits ? fopen(path, "r") : nullptr;
    if (!f) {
      txt_Box("Error", "Could not open TextFile: '%s' !", path);
      return 0;
    }
    txt_File = includes[i];
    // txt_Count is not reset between sources; this marks where the current one begins.
    int first = txt_Count;
    txt_BlockSize = 0;
    txt_Line = 0;
    int good = 1;
    while (good && fgets(line, sizeof(line), f)) {
      txt_Line++;
      good = txt_ReadLine(line);
    }
    fclose(f);
    if (!good || !txt_FinishFile(i, includes[i], first, out_dir)) return 0;
  }
  if (write_header && header[0]) {
    char path[600];
    snprintf(path, sizeof(path), "%s%s", src_dir, header);
    txt_OsPath(path);
    FILE* h = fopen(path, "w");
    if (!h) {
      txt_Box("txt_OpenText", "Could not write HeaderFile!");
      return 0;
    }
    // A label _A whose first text is 12 gives the line "#define _A  12".
    for (int i = 0; i < txt_LabelCount; i++)
      fprintf(h, "#define %s  %i\n", txt_LabelList[i].full, txt_LabelList[i].first);
    for (int i = 0; i < txt_DefineCount; i++) fprintf(h, "%s\n", txt_Defines[i]);
    fclose(h);
  }
  return 1;
}

int txt_OpenText(const char* def_path, int write_header) {
  // Blocks of an earlier load or build are freed, not dropped.
  for (int s = 0; s < TXT_MAX_FILES; s++) txt_Free(txt_Files[s].block);
  txt_Count = txt_BlockSize = txt_Open = txt_Depth = txt_LabelCount = txt_DefineCount = 0;
  txt_TextCount = 0;
  txt_Work = (char*)txt_Alloc((size_t)TXT_MAX_TEXTS * TXT_WORK, "txt_txt_t:TextArray");
  txt_LabelList = (txt_Label*)txt_Alloc(sizeof(txt_Label) * TXT_MAX_TEXTS, "txt_txt_t:LabelList");
  if (!txt_Work || !txt_LabelList) {
    txt_Free(txt_Work);
    txt_Free(txt_LabelList);
    txt_Work = nullptr;
    txt_LabelList = nullptr;
    txt_Box("txt_OpenText", "Konnte speicher nicht reservieren!");
    return 0;
  }
  memset(txt_Labels, 0, sizeof(txt_Labels));
  txt_LabelsChanged();
  memset(txt_Texts, 0, sizeof(txt_Texts));
  memset(txt_Files, 0, sizeof(txt_Files));
  for (int i = 0; i < TXT_MAX_TEXTS; i++) txt_Flags[i] = TXT_FLAG_NONE;
  // Starts at 0, 20, 40 and so on, until labels set their own columns.
  for (int i = 0; i < 10; i++) txt_Threshold[i] = 20 * i;
  int ok = txt_Build(def_path, write_header);
  // The finished texts live in the file blocks, so the work memory goes after success and failure
  // alike.
  txt_Free(txt_Work);
  txt_Free(txt_LabelList);
  txt_Work = nullptr;
  txt_LabelList = nullptr;
  if (ok) txt_IsOpen = 1;
  return ok;
}
