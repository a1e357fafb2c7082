// Script sources: loading and preprocessing, the line table, tokens, name
// lookup, declarations of globals, functions and locals, and includes.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3.h"
#include "err.h"
#include "evt.h"
#include "evt_internal.h"
#include "mem.h"
#include "vfs.h"

// Turns a script file into text with single spaces, a table of line starts and a token array that
// maps text offsets to tokens, then looks names up and records declarations from it. LexText
// splits the text without lookups; evt_GetToken adds ResolveName, while evt_ScanSource stores the
// bare tokens so that evt_LexName can look names up later and cache the result. Those caches hang
// on evt_Epoch and evt_LocalGen, so code that adds a symbol must bump the matching counter. Most
// parsing steps read at s->Pos and move it on once a token is accepted.
int evt_LastOp;
// While set, the next name is looked up only among this script's globals and functions.
// ResolveName clears it after one name, found or not.
evt_t* evt_Scope;

namespace {

int32_t s_next_id = 1;

// The index plus one is the KW_ number, so the order must follow that enum.
const char* const kKeywords[8] = {"while", "if", "return", "else", "#include", "#singlestep", "#normalstep",
                                  "#multistep"};
// The index plus one is the OP_ number, and MatchOp takes the first entry that fits. An operator
// must therefore stand before its own prefix: with "=" ahead of "==", the text "==" would read as
// two assignments.
const char* const kOps[29] = {"==", "=", "++", "+", "--", "-", "!=", "{", "}", ";", ",", "(", ")", "\"", "//",
                              "<=", "<", ">=", ">", "/", "*", "||", "&&", "|", "&", " ", "[", "]", "."};

// The test for zero is needed because strchr also finds the terminator, which would make the end
// of the text an operator. A '!' counts as a start although only "!=" is in the table, so a lone
// '!' reaches MatchOp and gets 0.
bool IsOpStart(char c) { return c && strchr("=+-!{};,()\"/<>*|& [].", c) != nullptr; }

int MatchOp(const char* p) {
  for (int i = 0; i < 29; i++) {
    size_t n = strlen(kOps[i]);
    if (strncmp(p, kOps[i], n) == 0) return i + 1;
  }
  return 0;
}

// Preprocesses in into out, filling the line table; the text's length, or
// -1 when the source has more line breaks than the table holds.
int Preprocess(char* in, int len, char* out, int32_t* lines, int* line_count) {
  int n = 1;
  lines[0] = 0;
  for (int i = 0; i < len; i++) {
    char c = in[i];
    if (c == '/' && i + 1 < len && in[i + 1] == '*') {
      char* end = nullptr;
      for (int j = i + 1; j + 1 < len; j++)
        if (in[j] == '*' && in[j + 1] == '/') {
          end = in + j;
          break;
        }
      // A comment becomes spaces of equal length, so offsets taken before the collapse below stay
      // valid. Without a closing mark the text is left as it is.
      if (end) {
        memset(in + i, ' ', (size_t)(end - (in + i)) + 2);
        c = ' ';
      }
    }
    if (c == '\n') {
      // Keeps one entry free for the -1 written behind the last line.
      if (n >= EVT_LINES - 1) return -1;
      lines[n++] = i + 1;
      c = ' ';
    } else if (c == '\r' || c == 16 || c == '\t') {
      c = ' ';
    }
    in[i] = c;
  }
  // Collapse runs of spaces; line starts move with the text.
  int o = 0, li = 1;
  for (int i = 0; i < len; i++) {
    while (li < n && lines[li] <= i) lines[li++] = o;
    if (in[i] == ' ' && o > 0 && out[o - 1] == ' ' && i > 0 && in[i - 1] == ' ') continue;
    out[o++] = in[i];
  }
  while (li < n) lines[li++] = o;
  out[o] = 0;
  lines[n] = -1;
  *line_count = n;
  return o;
}

// Copies at most size - 1 characters and always terminates, so a longer name is cut rather than
// refused.
void CopyCut(char* dst, size_t size, const char* src) {
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

evt_Var* FindIn(evt_Var* vars, int count, const char* name) {
  for (int i = 0; i < count; i++)
    if (strcmp(vars[i].Name, name) == 0) return &vars[i];
  return nullptr;
}

}  // namespace

// Bytes per element. A type without storage gives 0, which AddGlobal turns into a one-byte
// allocation.
int evt_TypeSize(int type) {
  switch (type) {
    case EVT_INT: case EVT_FLOAT: return 4;
    case EVT_BYTE: return 1;
    case EVT_STR: return EVT_STRING;
    default: return 0;
  }
}

void evt_Error(evt_t* s, const char* text) { evt_ReportError(s, s ? s->Pos : nullptr, text); }
// Reports first, because the message takes its position from s->Pos as it stands before the stop.
void evt_ErrorStop(evt_t* s, const char* text) {
  evt_Error(s, text);
  evt_Stop(s);
}

evt_t* evt_LoadScript(const char* path) {
  if (!path) return nullptr;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) {
    err_Messagef("evt_LoadScript: Could not open t_vfs_file: %s!", path);
    return nullptr;
  }
  evt_t* s = nullptr;
  // An empty name marks a free record. The name is filled in near the end of the load, so the
  // record counts as free until then.
  for (int i = 0; evt_Scripts && i < EVT_SCRIPTS; i++)
    if (!evt_Scripts[i].Name[0]) {
      s = &evt_Scripts[i];
      break;
    }
  if (!s) {
    // Not reported: the caller sees null.
    vfs_fclose(f);
    return nullptr;
  }
  // Working buffers of the main thread, which alone loads scripts: a load
  // allocates only what the script keeps.
  static char tmp[EVT_SOURCE_MAX + 1], out[EVT_SOURCE_MAX + 1];
  static int32_t lines[EVT_LINES];
  // Reads until the file ends or the buffer is full; text beyond EVT_SOURCE_MAX is dropped. The
  // buffer's extra byte leaves room for the terminator in out.
  int len = 0, got;
  while (len < EVT_SOURCE_MAX && (got = vfs_fread(tmp + len, 1, EVT_SOURCE_MAX - len, f)) > 0) len += got;
  vfs_fclose(f);
  int line_count = 0;
  int text_len = Preprocess(tmp, len, out, lines, &line_count);
  if (text_len < 0) {
    err_Messagef("evt_LoadScript: Too many lines in %s!", path);
    return nullptr;
  }
  // The record may have served another script. Zeroing it also gives evt_ScanSource a null Lexed,
  // which it frees before it scans.
  memset(s, 0, sizeof(*s));
  s->LineTable = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * line_count, "evt:debuginfo"));
  s->SourceCode = static_cast<char*>(m_alloc_debug((size_t)text_len + 1, "evt_LoadScript:sc->SourceCode"));
  s->StackBase = static_cast<uint8_t*>(m_alloc_debug(EVT_STACK, "evt:stack"));
  s->Handle = evt_NewHandle(EVT_H_SCRIPT, s);
  if (!s->LineTable || !s->SourceCode || !s->StackBase || !s->Handle) {
    err_Messagef("evt_LoadScript: out of memory for %s", path);
    evt_FreeScript(s);
    return nullptr;
  }
  memcpy(s->LineTable, lines, sizeof(int32_t) * line_count);
  s->LineCount = line_count;
  memcpy(s->SourceCode, out, (size_t)text_len + 1);
  // Counts the terminator, unlike text_len.
  s->SourceSize = text_len + 1;
  if (!evt_ScanSource(s)) {
    err_Messagef("evt_LoadScript: out of memory for %s", path);
    evt_FreeScript(s);
    return nullptr;
  }
  int index = (int)(s - evt_Scripts);
  // Keeps the mark one above the highest record in use, so that walks over the table can end
  // there.
  if (index + 1 > evt_ScriptHigh) evt_ScriptHigh = index + 1;
  // Token caches compare script addresses, and a reused record has the address of an earlier
  // script. The new epoch makes such entries stale.
  evt_Epoch++;
  size_t prefix = strlen(evt_ScriptPath);
  // The script path is cut off only when something follows it, so the stored name does not become
  // empty and mark the record as free.
  const char* rel = strlen(path) > prefix && strncmp(path, evt_ScriptPath, prefix) == 0 ? path + prefix : path;
  CopyCut(s->Name, sizeof(s->Name), rel);
  s->StackTop = 0;
  s->Universe = d3_CurUniverse;
  s->Location = evt_CurLocation;
  s->Id = s_next_id;
  // Ids are never reused; the counter stays positive.
  s_next_id = s_next_id == 0x7FFFFFFF ? 1 : s_next_id + 1;
  return s;
}

evt_t* evt_LoadScriptFile(const char* name) {
  if (!name) return nullptr;
  char path[512];
  snprintf(path, sizeof(path), "%s%s", evt_ScriptPath, name);
  return evt_LoadScript(path);
}

// ---------------------------------------------------------------- lookup

evt_t* evt_SymbolScript() {
  evt_t* s = evt_CurScript;
  if (s && s->CurFrame && s->CurFrame->Function && s->CurFrame->Function->Owner)
    return s->CurFrame->Function->Owner;
  return s;
}

// The first hit wins: locals of the running frame, globals of the function's owner, globals of the
// current script, then imported variables. A local thus hides a global of the same name. The token
// caches depend on this order, as they try the locals before the cached result.
evt_Var* evt_FindVariable(const char* name) {
  evt_t* s = evt_CurScript;
  if (evt_Scope) return FindIn(evt_Scope->Vars, evt_Scope->VarCount, name);
  if (s && s->CurFrame)
    for (evt_Var* v : s->CurFrame->Locals)
      if (v && strcmp(v->Name, name) == 0) return v;
  evt_t* own = evt_SymbolScript();
  if (own) {
    if (evt_Var* v = FindIn(own->Vars, own->VarCount, name)) return v;
    if (own != s && s)
      if (evt_Var* v = FindIn(s->Vars, s->VarCount, name)) return v;
  }
  return FindIn(evt_Imported, evt_ImportedCount, name);
}

evt_Func* evt_FindFunction(evt_t* s, const char* name) {
  if (!s) return nullptr;
  for (int i = 0; i < s->FunctionCount; i++)
    if (strcmp(s->Functions[i].Name, name) == 0) return &s->Functions[i];
  return nullptr;
}

// Searches the includes of the script that owns the running function, then those of the current
// script. An include named "lib.x" answers to "lib.x" and to "lib"; the short form matters because
// a '.' behind a letter ends a token.
evt_t* evt_FindInclude(const char* name) {
  evt_t* s = evt_SymbolScript();
  for (int pass = 0; pass < 2 && s; pass++, s = evt_CurScript) {
    for (evt_t* inc : s->Includes) {
      if (!inc) continue;
      size_t n = strcspn(inc->Name, ".");
      if (strcmp(inc->Name, name) == 0 || (strlen(name) == n && strncmp(inc->Name, name, n) == 0)) return inc;
    }
  }
  return nullptr;
}

namespace {
// Reads one token without looking names up: a name comes back unknown with
// is_name set.
const char* LexText(const char* pos, evt_Token* t) {
  // Clears the fields in front of text and leaves the large buffer alone, so a field placed behind
  // text in evt_Token would not be reset.
  memset(t, 0, offsetof(evt_Token, text));
  t->text[0] = 0;
  if (!pos) {
    t->kind = TK_END;
    return pos;
  }
  while (*pos == ' ') pos++;
  t->start = pos;
  t->end = pos;
  if (!pos[0]) {
    t->kind = TK_END;
    return pos;
  }
  const char* p = pos;
  if (IsOpStart(*p)) {
    int op = MatchOp(p);
    // The character is consumed even though it is no operator, so that reading moves on. is_name
    // stays 0 and no lookup follows.
    if (!op) {
      t->kind = TK_UNKNOWN;
      t->text[0] = *p;
      t->text[1] = 0;
      return t->end = p + 1;
    }
    size_t n = strlen(kOps[op - 1]);
    p += n;
    evt_LastOp = op;
    if (op == OP_QUOTE) {
      // The text is cut to the buffer, but the returned position lies behind the whole literal.
      // Without a closing quote the literal runs to the end of the source. There are no escapes:
      // the next quote ends it.
      const char* e = strchr(p, '"');
      size_t len = e ? (size_t)(e - p) : strlen(p);
      size_t keep = len < sizeof(t->text) - 1 ? len : sizeof(t->text) - 1;
      memcpy(t->text, p, keep);
      t->text[keep] = 0;
      t->kind = TK_STRING;
      t->unterminated = e == nullptr;
      return t->end = e ? e + 1 : p + len;
    }
    t->kind = TK_OP;
    t->op = op;
    memcpy(t->text, kOps[op - 1], n + 1);
    return t->end = p;
  }
  while (*p && !(IsOpStart(*p) && !(*p == '.' && p > pos && p[-1] >= '0' && p[-1] <= '9'))) p++;
  // A '.' behind a digit did not end the token, so "1.5" is one token, while "lib.x" gives "lib",
  // "." and "x".
  t->end = p;
  size_t len = (size_t)(p - pos);
  size_t keep = len < sizeof(t->text) - 1 ? len : sizeof(t->text) - 1;
  memcpy(t->text, pos, keep);
  t->text[keep] = 0;
  // Measured on the full length, not on the cut copy. EVT_NAME includes the terminator.
  t->too_long = len >= EVT_NAME;
  // A keyword is the whole token: "iffy" and "returned" are names.
  for (int k = 0; k < 8; k++)
    if (strcmp(t->text, kKeywords[k]) == 0) {
      t->kind = TK_KEYWORD;
      t->kw = k + 1;
      return p;
    }
  // The first digit decides, and conversion stops at the first character that does not fit: "12ab"
  // is the integer 12. A minus sign is a token of its own, so literals are not negative here.
  if (t->text[0] >= '0' && t->text[0] <= '9') {
    if (strchr(t->text, '.')) {
      t->kind = TK_FLOAT;
      t->fval = strtof(t->text, nullptr);
    } else {
      t->kind = TK_INT;
      unsigned long long v = strtoull(t->text, nullptr, 10);
      // Keeps the low 32 bits, so 4294967295 becomes -1.
      t->ival = (int32_t)(uint32_t)v;
    }
    return p;
  }
  t->kind = TK_UNKNOWN;
  t->is_name = 1;
  return p;
}

// Returns 0 for a name that is no type, so "byte" and "char" share one type number and no type may
// be numbered 0.
int TypeKeyword(const char* text) {
  if (!strcmp(text, "int")) return EVT_INT;
  if (!strcmp(text, "byte") || !strcmp(text, "char")) return EVT_BYTE;
  if (!strcmp(text, "void")) return EVT_VOID;
  if (!strcmp(text, "string")) return EVT_STR;
  if (!strcmp(text, "float")) return EVT_FLOAT;
  return 0;
}

// Looks up the name in t->text: a variable visible from here, a type, a
// function, a native command, an included script, or unknown.
void ResolveName(evt_Token* t) {
  // Taken once at the start, since it limits the lookup to variables and functions: types,
  // commands and includes are not reached through a scope.
  evt_t* scope = evt_Scope;
  if (!t->too_long) {
    int type;
    if ((t->var = evt_FindVariable(t->text))) {
      t->kind = TK_VAR;
    } else if (!scope && (type = TypeKeyword(t->text)) != 0) {
      t->kind = TK_TYPE;
      t->type = type;
    } else if ((t->func = evt_FindFunction(scope ? scope : evt_SymbolScript(), t->text)) ||
               (!scope && evt_SymbolScript() != evt_CurScript &&
                (t->func = evt_FindFunction(evt_CurScript, t->text)))) {
      t->kind = TK_FUNC;
    } else if (!scope && (t->cmd = evt_FindCommand(t->text))) {
      t->kind = TK_CMD;
    } else if (!scope && (t->inc = evt_FindInclude(t->text))) {
      t->kind = TK_INCLUDE;
    }
  }
  // The scope covers a single name. Left set, it would also capture the next name read.
  if (scope) evt_Scope = nullptr;
}

// Interned names: one program-wide table, so that a local is found by
// comparing numbers. A full table gives -1 and those names are compared by
// their text.
enum { kNameSlots = 8192 };
// A slot whose first character is 0 is free. Names are not removed, so a slot's index stays the
// name's number for the whole run. The slot count must be a power of two, because evt_InternName
// wraps with a mask.
char s_names[kNameSlots][EVT_NAME];
int s_name_count;

// FNV-1a over n bytes; the unsigned product wraps at 32 bits by design.
uint32_t HashName(const char* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ (uint8_t)p[i]) * 16777619u;
  return h;
}

// Takes a length because the name sits inside the source and has no terminator of its own.
void CopyText(evt_Token* t, const char* from, size_t len) {
  size_t keep = len < sizeof(t->text) - 1 ? len : sizeof(t->text) - 1;
  memcpy(t->text, from, keep);
  t->text[keep] = 0;
}
}  // namespace

// Starts at 1 so that a freshly zeroed token, whose epoch is 0, does not pass for cached.
uint32_t evt_Epoch = 1;
// Raised before each use, so the first number given is 1; evt_ResolveScanned does not trust its
// cache for a frame whose Gen is 0.
uint32_t evt_LocalGen;

// Probes linearly from the hash. The first free slot proves the name is new, which holds because
// nothing is ever removed. The name need not be terminated.
int32_t evt_InternName(const char* name, size_t n) {
  if (n == 0 || n >= EVT_NAME) return -1;
  uint32_t h = HashName(name, n);
  for (int probe = 0; probe < kNameSlots; probe++) {
    int i = (int)((h + (uint32_t)probe) & (kNameSlots - 1));
    if (!s_names[i][0]) {
      // Stops adding at 6144 names so that free slots remain to end the probes. Names already in
      // the table are still found.
      if (s_name_count >= kNameSlots * 3 / 4) return -1;
      memcpy(s_names[i], name, n);
      s_names[i][n] = 0;
      s_name_count++;
      return i;
    }
    // Equal first n characters are not enough: the stored name must end there too, or "ab" would
    // match "abc".
    if (strncmp(s_names[i], name, n) == 0 && s_names[i][n] == 0) return i;
  }
  return -1;
}

const char* evt_GetToken(const char* pos, evt_Token* t) {
  const char* p = LexText(pos, t);
  if (t->is_name) ResolveName(t);
  return p;
}

// Scans twice: once to count the tokens, so that one block holds everything, and once to fill
// them. The tokens store offsets, and string text is copied from the source on each read, so
// SourceCode must not change while the scan lives. Returns 0 when memory runs out.
int evt_ScanSource(evt_t* s) {
  evt_FreeScan(s);
  const char* src = s->SourceCode;
  int32_t len = (int32_t)strlen(src);
  // LexText sets evt_LastOp. It is put back on both ways out, so a load in the middle of a run
  // leaves the value as it was.
  int saved_op = evt_LastOp;
  // Count the tokens first.
  int32_t count = 0;
  evt_Token t;
  for (const char* p = src;;) {
    p = LexText(p, &t);
    count++;
    if (t.kind == TK_END) break;
  }
  size_t bytes = sizeof(evt_Lexed) + sizeof(int32_t) * ((size_t)len + 1) + sizeof(evt_LexTok) * (size_t)count;
  uint8_t* block = static_cast<uint8_t*>(m_alloc_debug(bytes, "evt:tokens"));
  int32_t* logic = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * ((size_t)len + 1), "evt:tokens"));
  if (!block || !logic) {
    m_free(block);
    m_free(logic);
    evt_LastOp = saved_op;
    return 0;
  }
  evt_Lexed* L = reinterpret_cast<evt_Lexed*>(block);
  L->len = len;
  L->count = count;
  L->comp = nullptr;
  // The tokens come before the offset map because they hold pointers and need the stricter
  // alignment.
  L->toks = reinterpret_cast<evt_LexTok*>(block + sizeof(evt_Lexed));
  L->at = reinterpret_cast<int32_t*>(block + sizeof(evt_Lexed) + sizeof(evt_LexTok) * (size_t)count);
  // The logical operator ahead of every offset, as the expression
  // evaluator's pre-scan finds it.
  logic[len] = -1;
  // Runs backward so that an offset can take over the answer of the next one. In "a && b)" offsets
  // 0 to 2 give 2, while offset 3, the second '&', gives -1 because only the ')' lies ahead.
  for (int32_t o = len - 1; o >= 0; o--) {
    char c = src[o];
    if (c == '(' || c == ')' || c == ';' || c == '{')
      logic[o] = -1;
    else if ((c == '&' && src[o + 1] == '&') || (c == '|' && src[o + 1] == '|'))
      logic[o] = o;
    else
      logic[o] = logic[o + 1];
  }
  for (int32_t o = 0; o <= len; o++) L->at[o] = -1;
  int32_t i = 0;
  for (const char* p = src; i < count;) {
    const char* q = p;
    while (*q == ' ') q++;
    // The spaces before a token and its first character all lead to it; later characters keep -1.
    // In "a = 1;" offsets 1 and 2 give token 1, and offset 6, the terminator, gives the end token.
    for (const char* o = p; o <= q; o++) L->at[o - src] = i;
    const char* next = LexText(p, &t);
    evt_LexTok& k = L->toks[i];
    // Zero means "not compiled yet" or "not looked up yet" in the cache fields, so nothing more
    // needs setting there.
    memset(&k, 0, sizeof(k));
    k.start = (uint32_t)(t.start - src);
    k.end = (uint32_t)(t.end - src);
    k.logic = logic[k.start];
    k.kind = (uint8_t)t.kind;
    k.code = (uint8_t)(t.kind == TK_OP ? t.op : t.kind == TK_KEYWORD ? t.kw : 0);
    k.is_name = (uint8_t)t.is_name;
    k.too_long = (uint8_t)t.too_long;
    k.unterminated = (uint8_t)t.unterminated;
    k.ival = t.ival;
    k.fval = t.fval;
    // Interned from the source rather than from t.text. A name that is too long gets -1 and goes
    // through the text lookup.
    k.name = t.is_name ? evt_InternName(t.start, (size_t)(t.end - t.start)) : -1;
    i++;
    if (t.kind == TK_END) break;
    p = next;
  }
  m_free(logic);
  s->Lexed = L;
  evt_LastOp = saved_op;
  return 1;
}

void evt_FreeScan(evt_t* s) {
  // Goes first because the pointer to the compiled expressions lies in the block freed next.
  // Tokens and offset map are part of that same block.
  if (s->Lexed) evt_FreeCompiled(s->Lexed);
  m_free(s->Lexed);
  s->Lexed = nullptr;
}

// Must stop at the same characters as the backward pass in evt_ScanSource, so that both ways give
// one answer. A null limit means the end of the text.
const char* evt_FindLogicalText(const char* pos, const char* limit) {
  for (const char* p = pos; *p && (!limit || p < limit); p++) {
    if (*p == '(' || *p == ')' || *p == ';' || *p == '{') return nullptr;
    if ((p[0] == '&' && p[1] == '&') || (p[0] == '|' && p[1] == '|')) return p;
  }
  return nullptr;
}

const char* evt_LexName(evt_LexTok* k, evt_Token* t, evt_t* own, evt_t* cur) {
  CopyText(t, t->start, (size_t)(t->end - t->start));
  ResolveName(t);
  // A local belongs to one frame, and creating it does not change evt_Epoch, so a cached one could
  // outlive its frame. Names without a number are left out as well.
  if (k->name < 0 || k->too_long || (t->kind == TK_VAR && t->var->IsLocal)) return t->end;
  k->epoch = evt_Epoch;
  k->own = own;
  k->cur = cur;
  k->rkind = (uint8_t)t->kind;
  k->rtype = t->type;
  // An unknown name is cached with a null pointer, which spares the full search until a table
  // changes.
  k->rptr = t->kind == TK_VAR ? (void*)t->var : t->kind == TK_FUNC ? (void*)t->func
            : t->kind == TK_CMD ? (void*)t->cmd : t->kind == TK_INCLUDE ? (void*)t->inc : nullptr;
  // A read from the cache leaves the text empty for a name that was found, so the first read does
  // the same. Unknown names keep theirs, as callers need it to declare or report them.
  if (t->kind != TK_UNKNOWN) t->text[0] = 0;
  return t->end;
}

void evt_LexUnknownText(evt_Token* t) { CopyText(t, t->start, (size_t)(t->end - t->start)); }

// ------------------------------------------------------------- declaring

namespace {
evt_Var* AddGlobal(evt_t* s, int type, const char* name, uint32_t count) {
  if (s->VarCount >= EVT_MAX_GLOBALS) {
    evt_Error(s, "Too many global variables!");
    return nullptr;
  }
  evt_Var& v = s->Vars[s->VarCount];
  memset(&v, 0, sizeof(v));
  size_t bytes = (size_t)count * (size_t)evt_TypeSize(type);
  // Nothing is counted before the storage exists, so a failed allocation leaves the table as it
  // was.
  v.Data = m_alloc_debug(bytes ? bytes : 1, "evt:var");
  if (!v.Data) {
    evt_Error(s, "Could not allocate symbol...out of memory!");
    return nullptr;
  }
  v.Type = (uint32_t)type & 0xF;
  v.Count = count;
  CopyCut(v.Name, sizeof(v.Name), name);
  s->VarCount++;
  // Tokens may have cached this name as unknown; the new epoch makes them look again.
  evt_Epoch++;
  return &v;
}

// The index is not checked here, so the caller must keep it below Count. A byte keeps the low 8
// bits (300 becomes 44), and a string variable is left unchanged.
void StoreInt(evt_Var* v, uint32_t index, int32_t value) {
  uint8_t* d = static_cast<uint8_t*>(v->Data) + (size_t)index * evt_TypeSize((int)(v->Type & 0xF));
  switch (v->Type & 0xF) {
    case EVT_INT: memcpy(d, &value, 4); break;
    case EVT_BYTE: *d = (uint8_t)value; break;
    case EVT_FLOAT: {
      float f = (float)value;
      memcpy(d, &f, 4);
      break;
    }
    default: break;
  }
}

// Largest global array: keeps a script's storage bounded.
constexpr uint32_t kMaxElements = 16384;
}  // namespace

// Expects s->Pos right behind the type. The token after the name chooses the form: ';' or '=' a
// variable, '[' an array, '(' a function. Returns 0 after an error and 1 otherwise, also when the
// text is no declaration.
int evt_Declare(evt_t* s, int type) {
  evt_Token name, t;
  const char* p = evt_GetToken(s->Pos, &name);
  // A name that already means something is not declared again; Pos then still stands before it.
  if (name.kind != TK_UNKNOWN || !name.text[0]) return 1;
  if (name.too_long) {
    s->Pos = p;
    char msg[96];
    snprintf(msg, sizeof(msg), "Symbol name too long: '%.31s...'", name.text);
    evt_Error(s, msg);
    return 0;
  }
  s->Pos = p;
  p = evt_GetToken(s->Pos, &t);
  if (t.kind != TK_OP) return 1;
  if (t.op == OP_SEMI) {
    s->Pos = p;
    return AddGlobal(s, type, name.text, 1) != nullptr;
  }
  if (t.op == OP_ASSIGN) {
    s->Pos = p;
    evt_Var* v = AddGlobal(s, type, name.text, 1);
    if (!v) return 0;
    evt_Token init;
    const char* q = evt_GetToken(s->Pos, &init);
    // Only an integer literal, or a float literal for a float variable, is stored and stepped
    // over. With anything else Pos stays right behind the '='.
    if (init.kind == TK_INT) {
      StoreInt(v, 0, init.ival);
      s->Pos = q;
    } else if (init.kind == TK_FLOAT && (v->Type & 0xF) == EVT_FLOAT) {
      memcpy(v->Data, &init.fval, 4);
      s->Pos = q;
    }
    return 1;
  }
  if (t.op == OP_LBRACKET) {
    s->Pos = p;
    evt_Token size;
    p = evt_GetToken(s->Pos, &size);
    uint32_t count = 1;
    // Allows 1 to kMaxElements. Values below 1 are ruled out before the cast to unsigned.
    if (size.kind != TK_INT || size.ival < 1 || (uint32_t)size.ival > kMaxElements) {
      evt_Error(s, "Illegal array size...");
      return 0;
    }
    s->Pos = p;
    count = (uint32_t)size.ival;
    if (!AddGlobal(s, type, name.text, count)) return 0;
    p = evt_GetToken(s->Pos, &t);
    if (t.kind != TK_OP || t.op != OP_RBRACKET) {
      evt_Error(s, "Missing ']'!");
      return 0;
    }
    s->Pos = p;
    p = evt_GetToken(s->Pos, &t);
    if (t.kind != TK_OP || t.op != OP_SEMI) {
      evt_Error(s, "Expecting ';'");
      return 0;
    }
    s->Pos = p;
    return 1;
  }
  if (t.op != OP_LPAREN) return 1;
  s->Pos = p;
  if (s->FunctionCount >= EVT_MAX_FUNCTIONS) {
    evt_Error(s, "Too many functions!");
    return 0;
  }
  // Filled in place but counted only at the end, so each early return leaves the record unused for
  // the next function.
  evt_Func& f = s->Functions[s->FunctionCount];
  memset(&f, 0, sizeof(f));
  CopyCut(f.Name, sizeof(f.Name), name.text);
  f.Owner = s;
  f.EntryGen = ++evt_LocalGen;
  const char* q = s->Pos;
  for (;;) {
    q = evt_GetToken(q, &t);
    if (t.kind == TK_END) {
      s->Pos = q;
      evt_Error(s, "Missing ')' in parameter list!");
      return 0;
    }
    if (t.kind == TK_OP && t.op == OP_RPAREN) break;
    if (t.kind == TK_OP && (t.op == OP_LBRACE || t.op == OP_RBRACE || t.op == OP_SEMI)) {
      s->Pos = q;
      evt_Error(s, "Missing ')' in parameter list!");
      return 0;
    }
    // Commas and other tokens are passed over, and "(void)" yields no parameters.
    if (t.kind != TK_TYPE || t.type == EVT_VOID) continue;
    evt_Token pn;
    q = evt_GetToken(q, &pn);
    // The name must be unknown so far, so a parameter cannot share its name with a visible
    // variable, function or command.
    if (pn.kind != TK_UNKNOWN || pn.too_long || !pn.text[0]) {
      s->Pos = q;
      evt_ErrorStop(s, pn.kind == TK_VAR ? "Dublicate symbolname!" : "Missing operand!");
      return 0;
    }
    if (f.ParamCount >= EVT_MAX_PARAMS) {
      s->Pos = q;
      evt_ErrorStop(s, "Too many parameters!");
      return 0;
    }
    f.ParamTypes[f.ParamCount] = t.type;
    CopyCut(f.ParamNames[f.ParamCount], EVT_NAME, pn.text);
    // Interned once here, so that a local can be made for the parameter through evt_AllocLocalId
    // without hashing its name again.
    f.ParamIds[f.ParamCount] = evt_InternName(f.ParamNames[f.ParamCount], strlen(f.ParamNames[f.ParamCount]));
    f.ParamCount++;
  }
  // The loop above let no '{' token pass before the ')', so this one lies behind the parameter
  // list. Pos itself stays right behind the '('.
  const char* body = strchr(s->Pos, '{');
  if (!body) {
    evt_Error(s, "Missing function body!");
    return 0;
  }
  f.Body = body;
  s->FunctionCount++;
  evt_Epoch++;
  return 1;
}

evt_Var* evt_AllocLocal(evt_t* s, int type, const char* name, uint32_t count) {
  return evt_AllocLocalId(s, type, name, count, evt_InternName(name, strnlen(name, EVT_NAME)));
}

// The record lives in the frame, its data on the script's stack. The caller supplies the interned
// number, which must belong to the name, because scanned tokens find the local by that number
// alone. Returns null without a frame, a free slot or enough stack.
evt_Var* evt_AllocLocalId(evt_t* s, int type, const char* name, uint32_t count, int32_t id) {
  evt_Frame* fr = s->CurFrame;
  if (!fr) return nullptr;
  int slot = -1;
  for (int i = 0; i < EVT_LOCALS; i++)
    if (!fr->Locals[i]) {
      slot = i;
      break;
    }
  if (slot < 0) {
    evt_ReportError(s, s->Pos ? s->Pos - 1 : nullptr, "Too many locals!");
    return nullptr;
  }
  // Computed in 64 bits so that a large count cannot wrap past the check. An int array of 3 needs
  // EVT_VARREC + 12 bytes.
  int64_t need = (int64_t)EVT_VARREC + (int64_t)count * evt_TypeSize(type);
  if (s->StackTop + need > EVT_STACK) {
    evt_ErrorStop(s, "Stack Overflow!");
    return nullptr;
  }
  evt_Var* v = &fr->LocalRecords[slot];
  memset(v, 0, sizeof(*v));
  v->Type = (uint32_t)type & 0xF;
  v->Count = count;
  v->IsLocal = 1;
  CopyCut(v->Name, sizeof(v->Name), name);
  // Uses the old StackTop, so it must come before the addition below.
  v->Data = s->StackBase + s->StackTop + EVT_VARREC;
  s->StackTop += (int32_t)need;
  fr->Locals[slot] = v;
  fr->LocalIds[slot] = id;
  // Tokens remember a slot, or that there is none, for one Gen. A new number makes them search the
  // locals again.
  fr->Gen = ++evt_LocalGen;
  return v;
}

int evt_DeclareLocal(evt_t* s, int type) {
  evt_Token name, t;
  const char* p = evt_GetToken(s->Pos, &name);
  s->Pos = p;
  // Only a second local is refused; a global of the same name may be hidden by the new local.
  if (name.kind == TK_VAR && name.var->IsLocal) {
    evt_ErrorStop(s, "Syntax error: Propably duplicate symbol...");
    return 0;
  }
  // A TK_VAR here is a global. Its name is still in name.text because evt_GetToken, unlike a
  // cached read, keeps the text.
  if ((name.kind != TK_UNKNOWN && name.kind != TK_VAR) || !name.text[0] || type == EVT_VOID) {
    evt_ErrorStop(s, "Syntax error: unknown");
    return 0;
  }
  if (name.too_long) {
    char msg[96];
    snprintf(msg, sizeof(msg), "Symbol name too long: '%.31s...'", name.text);
    evt_ErrorStop(s, msg);
    return 0;
  }
  p = evt_GetToken(s->Pos, &t);
  s->Pos = p;
  uint32_t count = 1;
  if (t.kind == TK_OP && t.op == OP_LBRACKET) {
    evt_Token n;
    p = evt_GetToken(s->Pos, &n);
    if (n.kind == TK_INT) {
      s->Pos = p;
      // A size outside 1 to EVT_STACK becomes EVT_STACK, which cannot fit once EVT_VARREC is
      // added, so evt_AllocLocalId ends it with the stack overflow stop.
      count = n.ival >= 1 && n.ival <= EVT_STACK ? (uint32_t)n.ival : (uint32_t)EVT_STACK;
    }
    p = evt_GetToken(s->Pos, &n);
    if (n.kind == TK_OP && n.op == OP_RBRACKET) {
      s->Pos = p;
      p = evt_GetToken(s->Pos, &n);
      if (n.kind == TK_OP && n.op == OP_SEMI) s->Pos = p;
    }
  }
  return evt_AllocLocal(s, type, name.text, count) != nullptr;
}

// Moves Pos behind the next ';'. Without one it returns 0 and Pos stays.
int evt_SkipStatement(evt_t* s) {
  const char* p = s->Pos ? strchr(s->Pos, ';') : nullptr;
  if (!p) return 0;
  s->Pos = p + 1;
  return 1;
}

int evt_SkipBlock(evt_t* s) {
  if (!s->Pos) return 0;
  int depth = 0;
  for (const char* p = s->Pos; *p; p++) {
    if (*p == '{') depth++;
    if (*p == '}') {
      depth--;
      // In "{ { } } x" the depth goes 1, 2, 1, 0 and Pos ends behind the last brace. Using <= also
      // covers a start inside the block, where the first unmatched '}' takes the depth to -1.
      if (depth <= 0) {
        s->Pos = p + 1;
        return 1;
      }
    }
  }
  return 0;
}

int evt_Include(evt_t* s) {
  evt_Token t;
  const char* p = evt_GetToken(s->Pos, &t);
  if (t.kind != TK_STRING || t.unterminated) {
    evt_Error(s, "Wrong include parameter!");
    return 0;
  }
  s->Pos = p;
  evt_t* inc = evt_LoadScriptFile(t.text);
  // The load has returned by now, so its static buffers are free again if preparing this script
  // includes further ones.
  if (!inc || !evt_PrepareScript(inc)) {
    if (inc) evt_FreeScript(inc);
    evt_ErrorStop(s, "Error including the script!");
    return 0;
  }
  for (auto& slot : s->Includes)
    if (!slot) {
      slot = inc;
      // Names cached as unknown may now mean this include.
      evt_Epoch++;
      return 1;
    }
  // All eight slots are taken: the script is not kept.
  evt_FreeScript(inc);
  // Reported without a stop, unlike a script that cannot be loaded or prepared.
  evt_Error(s, "Too many included scripts!");
  return 0;
}
