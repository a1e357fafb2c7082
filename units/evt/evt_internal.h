// Shared inside the script unit only.
#pragma once

#include <cstring>

#include "evt.h"

enum {
  TK_UNKNOWN = 0, TK_OP = 1, TK_VAR = 2, TK_FUNC = 3, TK_CMD = 4, TK_INT = 5, TK_FLOAT = 6, TK_STRING = 7,
  TK_TYPE = 8, TK_KEYWORD = 10, TK_INCLUDE = 11, TK_END = 12,
};
enum {
  OP_EQ = 1, OP_ASSIGN = 2, OP_INC = 3, OP_PLUS = 4, OP_DEC = 5, OP_MINUS = 6, OP_NE = 7, OP_LBRACE = 8,
  OP_RBRACE = 9, OP_SEMI = 10, OP_COMMA = 11, OP_LPAREN = 12, OP_RPAREN = 13, OP_QUOTE = 14, OP_SLASHES = 15,
  OP_LE = 16, OP_LT = 17, OP_GE = 18, OP_GT = 19, OP_DIV = 20, OP_MUL = 21, OP_OR = 22, OP_AND = 23,
  OP_BOR = 24, OP_BAND = 25, OP_SPACE = 26, OP_LBRACKET = 27, OP_RBRACKET = 28, OP_DOT = 29,
};
enum { KW_WHILE = 1, KW_IF = 2, KW_RETURN = 3, KW_ELSE = 4, KW_INCLUDE = 5, KW_SINGLE = 6, KW_NORMAL = 7,
       KW_MULTI = 8 };

struct evt_Token {
  int kind;
  int op, kw, type;
  int32_t ival;
  float fval;
  evt_Var* var;
  evt_Func* func;
  evt_CommandEntry* cmd;
  evt_t* inc;
  const char* start;     // where the token began (after spaces)
  const char* end;       // the position behind the token
  int is_name;           // a name (looked up, or unknown when nothing has it)
  int too_long;          // a name longer than the 31 characters of a field
  int unterminated;      // a string literal without its closing quote
  char text[EVT_REGISTER];
};

extern evt_Var* evt_Imported;
extern int evt_ImportedCount;
extern int32_t* evt_StartInts;
extern char evt_StartStrings[8][EVT_STRING];
extern int evt_LastOp;
extern evt_t* evt_Scope;

const char* evt_GetToken(const char* pos, evt_Token* out);

// A source scanned once at load: every token with its operator, keyword,
// literal value and interned name, and for every offset of the text the
// token that reading from there gives (-1 inside a token, where reading
// falls back to the scanner). Names are looked up when they are read, with
// a cache per token that holds while evt_Epoch is unchanged.
struct evt_LexTok {
  uint32_t start, end;   // offsets of the first character and behind the token
  int32_t logic;         // offset of the first "&&" or "||" ahead before "(", ")", ";", "{" (-1 none)
  int32_t name;          // interned name, -1 none
  uint8_t kind;          // TK_OP, TK_KEYWORD, TK_INT, TK_FLOAT, TK_STRING, TK_END, TK_UNKNOWN
  uint8_t code;          // operator or keyword number
  uint8_t is_name, too_long, unterminated;
  int32_t ival;
  float fval;
  // The compiled walks of an expression that starts at this token, read
  // from its first character [0] or from the space before it [1]: 0 not
  // compiled yet, above 0 the walk's number + 1, below 0 the failed tries.
  int32_t cx[2];
  // The statement compiled at this token (numbered as cx).
  int32_t sx;
  // "while" and "if" whose condition is compiled: the offset behind the
  // "{" of their body (0 not looked for yet, -1 no "{" right behind); a
  // name followed by "++" or "--": the offset behind the ";" right after
  // that (0 not looked for yet, -1 none).
  int32_t body;
  // Lookup cache of the locals: in a frame whose Gen is lgen the name is
  // the local in slot lslot, or no local when lslot is -1.
  uint32_t lgen;
  int8_t lslot;
  // The statement compiled at this token as its last run found it fit: it
  // fits again while the script, the state of the frame's locals, the
  // symbol tables and its expression's lookups (slook) are the same (scur
  // null: not found yet); a statement on a name assigns svar, or the local
  // in slot sslot when that is not -1.
  evt_t* scur;
  uint32_t sgen, sepoch, slook;
  // The token at the place the compiled statement leaves the read position
  // (its number + 1; 0 not looked up yet, -1 none).
  int32_t snext;
  evt_Var* svar;
  int8_t sslot;
  // Lookup cache of a name that is no local
  uint32_t epoch;
  uint8_t rkind;
  int32_t rtype;
  evt_t* own;
  evt_t* cur;
  void* rptr;
};
struct evt_Lexed {
  int32_t len;           // length of the text (offsets 0..len are mapped)
  int32_t count;
  int32_t* at;
  evt_LexTok* toks;
  struct evt_Compiled* comp;  // the compiled expressions (null: none yet)
};
void evt_FreeCompiled(evt_Lexed* L);
// Changes whenever a table that names are looked up in changes.
extern uint32_t evt_Epoch;
int evt_ScanSource(evt_t* s);
void evt_FreeScan(evt_t* s);
int32_t evt_InternName(const char* name, size_t len);
const char* evt_FindLogicalText(const char* pos, const char* limit);
// Looks up a scanned name that is no local and keeps the result in the
// token's cache.
const char* evt_LexName(evt_LexTok* k, evt_Token* t, evt_t* own, evt_t* cur);
void evt_LexUnknownText(evt_Token* t);

inline evt_t* evt_SymbolScriptOf(evt_t* s) {
  if (s && s->CurFrame && s->CurFrame->Function && s->CurFrame->Function->Owner) return s->CurFrame->Function->Owner;
  return s;
}

// The scanned token that reading from pos gives, in the current script or
// in the script whose function runs; null when pos lies in neither or
// inside a token.
__attribute__((always_inline)) inline evt_LexTok* evt_ScannedAt(const char* pos, const char** src,
                                                                 evt_Lexed** lexed = nullptr) {
  evt_t* s = evt_CurScript;
  if (!s) return nullptr;
  for (int pass = 0; pass < 2; pass++) {
    evt_Lexed* L = s->Lexed;
    if (L && (uintptr_t)pos - (uintptr_t)s->SourceCode <= (uintptr_t)L->len) {
      int32_t idx = L->at[pos - s->SourceCode];
      if (idx < 0) return nullptr;
      *src = s->SourceCode;
      if (lexed) *lexed = L;
      return &L->toks[idx];
    }
    evt_t* own = evt_SymbolScriptOf(s);
    if (own == s) break;
    s = own;
  }
  return nullptr;
}

// evt_GetToken from a scanned token.
__attribute__((always_inline)) inline const char* evt_LexFrom(evt_LexTok* k, const char* src, evt_Token* t) {
  t->kind = k->kind;
  t->op = 0;
  t->start = src + k->start;
  t->end = src + k->end;
  t->unterminated = k->unterminated;
  t->text[0] = 0;
  switch (k->kind) {
    case TK_OP:
      t->op = k->code;
      evt_LastOp = k->code;
      return t->end;
    case TK_KEYWORD: t->kw = k->code; return t->end;
    case TK_INT: t->ival = k->ival; return t->end;
    case TK_FLOAT: t->fval = k->fval; return t->end;
    case TK_STRING: {
      evt_LastOp = OP_QUOTE;
      size_t len = k->end - k->start - 1 - (k->unterminated ? 0 : 1);
      if (len > sizeof(t->text) - 1) len = sizeof(t->text) - 1;
      memcpy(t->text, t->start + 1, len);
      t->text[len] = 0;
      return t->end;
    }
    case TK_END: return t->end;
    default: break;
  }
  t->var = nullptr;
  t->func = nullptr;
  t->cmd = nullptr;
  t->inc = nullptr;
  t->type = 0;
  t->is_name = k->is_name;
  t->too_long = k->too_long;
  if (!k->is_name) {
    t->text[0] = *t->start;
    t->text[1] = 0;
    return t->end;
  }
  evt_t* cur = evt_CurScript;
  if (k->name >= 0 && !k->too_long && !evt_Scope) {
    if (evt_Frame* fr = cur ? cur->CurFrame : nullptr)
      for (int i = 0; i < EVT_LOCALS; i++)
        if (fr->LocalIds[i] == k->name && fr->Locals[i]) {
          t->kind = TK_VAR;
          t->var = fr->Locals[i];
          return t->end;
        }
    evt_t* own = evt_SymbolScriptOf(cur);
    if (k->epoch == evt_Epoch && k->own == own && k->cur == cur) {
      switch (k->rkind) {
        case TK_VAR: t->kind = TK_VAR; t->var = static_cast<evt_Var*>(k->rptr); return t->end;
        case TK_TYPE: t->kind = TK_TYPE; t->type = k->rtype; return t->end;
        case TK_FUNC: t->kind = TK_FUNC; t->func = static_cast<evt_Func*>(k->rptr); return t->end;
        case TK_CMD:
          if (!static_cast<evt_CommandEntry*>(k->rptr)->Handler) break;
          t->kind = TK_CMD;
          t->cmd = static_cast<evt_CommandEntry*>(k->rptr);
          return t->end;
        case TK_INCLUDE: t->kind = TK_INCLUDE; t->inc = static_cast<evt_t*>(k->rptr); return t->end;
        default: evt_LexUnknownText(t); return t->end;
      }
    }
    return evt_LexName(k, t, own, cur);
  }
  return evt_LexName(k, t, evt_SymbolScriptOf(cur), cur);
}

// The last number given to a state of a frame's locals (evt_Frame::Gen).
extern uint32_t evt_LocalGen;

// The kind that reading a scanned name gives, TK_VAR, TK_FUNC or TK_CMD,
// with its record, through the locals and the token's caches; 0 (and the
// caller reads the token in full) for anything else.
__attribute__((always_inline)) inline int evt_ResolveScanned(evt_LexTok* k, void** ptr) {
  evt_t* cur = evt_CurScript;
  if (k->name < 0 || k->too_long || evt_Scope || !cur) return 0;
  if (evt_Frame* fr = cur->CurFrame) {
    if (k->lgen != fr->Gen || !fr->Gen) {
      k->lslot = -1;
      for (int i = 0; i < EVT_LOCALS; i++)
        if (fr->LocalIds[i] == k->name && fr->Locals[i]) {
          k->lslot = (int8_t)i;
          break;
        }
      k->lgen = fr->Gen;
    }
    if (k->lslot >= 0) {
      *ptr = fr->Locals[k->lslot];
      return TK_VAR;
    }
  }
  evt_t* own = evt_SymbolScriptOf(cur);
  if (k->epoch != evt_Epoch || k->own != own || k->cur != cur) return 0;
  switch (k->rkind) {
    case TK_VAR: case TK_FUNC: *ptr = k->rptr; return k->rkind;
    case TK_CMD:
      if (!static_cast<evt_CommandEntry*>(k->rptr)->Handler) return 0;
      *ptr = k->rptr;
      return TK_CMD;
    default: return 0;
  }
}

// evt_GetToken through the scanned tokens of the script that holds pos.
__attribute__((always_inline)) inline const char* evt_Lex(const char* pos, evt_Token* t) {
  const char* src;
  evt_LexTok* k = pos ? evt_ScannedAt(pos, &src) : nullptr;
  if (!k) return evt_GetToken(pos, t);
  return evt_LexFrom(k, src, t);
}

// The first "&&" or "||" from pos before limit, giving up at "(", ")", ";"
// or "{"; null when none.
inline const char* evt_FindLogical(const char* pos, const char* limit) {
  const char* src;
  if (evt_LexTok* k = evt_ScannedAt(pos, &src)) {
    if (k->logic < 0) return nullptr;
    const char* r = src + k->logic;
    return !limit || r < limit ? r : nullptr;
  }
  return evt_FindLogicalText(pos, limit);
}
// Scripts at or above this index of the table are all free.
extern int evt_ScriptHigh;
// Counts the records freed (a record freed may let the mark come down).
extern uint32_t evt_FreedScripts;
int evt_TypeSize(int type);
void evt_RingWrite(int line, const char* text);
void evt_FreeTables(evt_t* script);
// The script whose symbols a name is looked up in first: the owner of the
// function running, else the current script.
evt_t* evt_SymbolScript();
evt_Var* evt_FindVariable(const char* name);
evt_Func* evt_FindFunction(evt_t* script, const char* name);
evt_t* evt_FindInclude(const char* name);
int evt_Declare(evt_t* s, int type);
int evt_DeclareLocal(evt_t* s, int type);
evt_Var* evt_AllocLocal(evt_t* s, int type, const char* name, uint32_t count);
evt_Var* evt_AllocLocalId(evt_t* s, int type, const char* name, uint32_t count, int32_t id);
int evt_Include(evt_t* s);
int evt_SkipStatement(evt_t* s);
int evt_SkipBlock(evt_t* s);
void evt_Stop(evt_t* s);
// Around code that executes a script's statements or declarations: a stop
// meanwhile waits until the outermost of them is left.
void evt_EnterBusy(evt_t* s);
bool evt_LeaveBusy(evt_t* s);
void evt_Error(evt_t* s, const char* text);
void evt_ErrorStop(evt_t* s, const char* text);
