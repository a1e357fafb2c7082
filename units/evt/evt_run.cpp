// The interpreter: preparing and starting scripts, statements, blocks,
// expressions without precedence, calls of script functions and native
// commands, waiting commands, stepping and stopping.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "err.h"
#include "evt.h"
#include "evt_internal.h"
#include "mem.h"

evt_t* evt_CurScript;
int evt_ScriptHigh;
evt_CommandEntry* evt_ResumedCommand;
char evt_StringRegister[EVT_REGISTER];

namespace {

// An expression value: an int, a float, or a text (held in the string
// register).
struct Value {
  union {
    int32_t i = 0;
    float f;
  };
  int32_t kind = 0;  // 0 int, 1 float, 2 string
};
enum { V_INT = 0, V_FLOAT = 1, V_STR = 2 };

Value Int(int32_t v) {
  Value r;
  r.i = v;
  return r;
}
Value Flt(float v) {
  Value r;
  r.f = v;
  r.kind = V_FLOAT;
  return r;
}
int32_t ToInt(const Value& v) {
  if (v.kind != V_FLOAT) return v.i;
  if (!(v.f == v.f)) return 0;
  if (v.f >= 2147483647.0f) return 2147483647;
  if (v.f <= -2147483648.0f) return (int32_t)0x80000000u;
  return (int32_t)v.f;
}
float ToFloat(const Value& v) { return v.kind == V_FLOAT ? v.f : (float)v.i; }
bool True(const Value& v) { return v.kind == V_FLOAT ? v.f != 0.0f : v.i != 0; }

int32_t Wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

Value Combine(int op, const Value& a, const Value& b) {
  bool fl = a.kind == V_FLOAT || b.kind == V_FLOAT;
  switch (op) {
    case OP_ASSIGN: return b;
    case OP_PLUS: return fl ? Flt(ToFloat(a) + ToFloat(b)) : Int(Wrap((int64_t)a.i + b.i));
    case OP_MINUS: return fl ? Flt(ToFloat(a) - ToFloat(b)) : Int(Wrap((int64_t)a.i - b.i));
    case OP_MUL: return fl ? Flt(ToFloat(a) * ToFloat(b)) : Int(Wrap((int64_t)a.i * b.i));
    case OP_DIV:
      // Division by zero gives 0 rather than a fault.
      if (fl) return ToFloat(b) == 0.0f ? Flt(0) : Flt(ToFloat(a) / ToFloat(b));
      if (b.i == 0) return Int(0);
      return Int(Wrap((int64_t)a.i / b.i));
    case OP_BOR: return Int(ToInt(a) | ToInt(b));
    case OP_BAND: return Int(ToInt(a) & ToInt(b));
    default: return a;
  }
}

bool Compare(int op, const Value& a, const Value& b) {
  if (a.kind == V_FLOAT || b.kind == V_FLOAT) {
    float x = ToFloat(a), y = ToFloat(b);
    switch (op) {
      case OP_EQ: return x == y;
      case OP_NE: return x != y;
      case OP_LT: return x < y;
      case OP_LE: return x <= y;
      case OP_GT: return x > y;
      default: return x >= y;
    }
  }
  switch (op) {
    case OP_EQ: return a.i == b.i;
    case OP_NE: return a.i != b.i;
    case OP_LT: return a.i < b.i;
    case OP_LE: return a.i <= b.i;
    case OP_GT: return a.i > b.i;
    default: return a.i >= b.i;
  }
}

bool Running(const evt_t* s) { return s && (s->Flags & EVT_RUNNING) && s->Pos; }

void CopyRegister(const char* text) {
  size_t n = strnlen(text, EVT_REGISTER - 1);
  memmove(evt_StringRegister, text, n);
  evt_StringRegister[n] = 0;
}

// Element access; local storage is not aligned, so every access copies.
inline size_t ElemSize(uint32_t type) {
  switch (type & 0xF) {
    case EVT_INT: case EVT_FLOAT: return 4;
    case EVT_BYTE: return 1;
    case EVT_STR: return EVT_STRING;
    default: return 0;
  }
}
inline uint8_t* Elem(evt_Var* v, uint32_t i) { return static_cast<uint8_t*>(v->Data) + (size_t)i * ElemSize(v->Type); }
Value Load(evt_Var* v, uint32_t i) {
  uint8_t* d = Elem(v, i);
  switch (v->Type & 0xF) {
    case EVT_INT: {
      int32_t x;
      memcpy(&x, d, 4);
      return Int(x);
    }
    case EVT_BYTE: return Int((int8_t)*d);
    case EVT_FLOAT: {
      float x;
      memcpy(&x, d, 4);
      return Flt(x);
    }
    case EVT_STR: {
      char buf[EVT_STRING];
      memcpy(buf, d, EVT_STRING);
      buf[EVT_STRING - 1] = 0;
      CopyRegister(buf);
      Value r = Int(1);
      r.kind = V_STR;
      return r;
    }
    default: return Int(0);
  }
}
void Store(evt_Var* v, uint32_t i, const Value& val) {
  uint8_t* d = Elem(v, i);
  switch (v->Type & 0xF) {
    case EVT_INT: {
      int32_t x = ToInt(val);
      memcpy(d, &x, 4);
      break;
    }
    case EVT_BYTE: *d = (uint8_t)ToInt(val); break;
    case EVT_FLOAT: {
      float x = ToFloat(val);
      memcpy(d, &x, 4);
      break;
    }
    case EVT_STR:
      if (val.kind == V_STR) {
        size_t n = strnlen(evt_StringRegister, EVT_STRING - 1);
        memcpy(d, evt_StringRegister, n);
        d[n] = 0;
      }
      break;
    default: break;
  }
}

__attribute__((always_inline)) inline const char* Next(evt_t* s, evt_Token* t) {
  const char* p = evt_Lex(s->Pos, t);
  s->Pos = p;
  return p;
}

// Moves over one "(" or ")" (spaces before it allowed); false when it is not there.
bool Expect(evt_t* s, char c) {
  const char* p = s->Pos;
  if (!p) return false;
  while (*p == ' ') p++;
  if (*p != c) return false;
  s->Pos = p + 1;
  return true;
}

Value Evaluate(evt_t* s, const char* limit);
int32_t CallCommand(evt_t* s, evt_CommandEntry* e, Value* result);

void EndOfStatement(evt_t* s) {
  evt_Frame* fr = s->CurFrame;
  if (!fr) return;
  int L = fr->Level;
  if (L >= 1 && L <= EVT_LEVELS && fr->Blocks[L - 1].Start && fr->Blocks[L - 1].NoBraces) {
    fr->Level = L - 1;
    if (fr->Blocks[L - 1].Kind == 1) s->Pos = fr->Blocks[L - 1].Start;
  }
}

// Reads "[index]" behind an array name (index 0 without it); false when out of range.
bool ReadIndex(evt_t* s, evt_Var* v, const char* limit, uint32_t* index) {
  // A look at the next token, with the side effect reading it has.
  const char* p;
  bool bracket;
  const char* src;
  if (evt_LexTok* k = evt_ScannedAt(s->Pos, &src)) {
    if (k->kind == TK_OP) evt_LastOp = k->code;
    if (k->kind == TK_STRING) evt_LastOp = OP_QUOTE;
    bracket = k->kind == TK_OP && k->code == OP_LBRACKET;
    p = src + k->end;
  } else {
    evt_Token t;
    p = evt_Lex(s->Pos, &t);
    bracket = t.kind == TK_OP && t.op == OP_LBRACKET;
  }
  int32_t i = 0;
  if (bracket) {
    s->Pos = p;
    i = ToInt(Evaluate(s, limit));
    // Stopped inside the index: the stop is carried out when the statement
    // returns.
    if (!Running(s)) return false;
    if (evt_LastOp != OP_RBRACKET) {
      evt_ErrorStop(s, "Missing ']'!");
      return false;
    }
  }
  if (i < 0 || (uint32_t)i >= v->Count) {
    char msg[96];
    snprintf(msg, sizeof(msg), "Array index out of bounce: '%s'", v->Name);
    evt_ErrorStop(s, msg);
    return false;
  }
  *index = (uint32_t)i;
  return true;
}

bool BeforeLimit(const evt_t* s, const char* limit) { return !limit || s->Pos < limit - 1; }

Value Evaluate(evt_t* s, const char* limit) {
  Value running, operand;
  int pending = OP_ASSIGN;
  while (Running(s) && BeforeLimit(s, limit)) {
    const char* here = s->Pos;
    const char* src;
    evt_LexTok* k = evt_ScannedAt(here, &src);
    if (!(here[0] == '&' || here[0] == '|' || (here[0] && (here[1] == '&' || here[1] == '|')))) {
      const char* logical = k ? (k->logic >= 0 && (!limit || src + k->logic < limit) ? src + k->logic : nullptr)
                              : evt_FindLogicalText(here, limit);
      if (logical) {
        running = Evaluate(s, logical);
        pending = 0;
        s->Pos = logical;
        continue;
      }
    }
    evt_Token t;
    // Operators and integers straight from the scanned token; the rest
    // through the full token.
    int kind, op = 0;
    if (k && k->kind == TK_OP) {
      kind = TK_OP;
      op = k->code;
      evt_LastOp = op;
      s->Pos = src + k->end;
    } else if (k && k->kind == TK_INT) {
      kind = TK_INT;
      t.ival = k->ival;
      s->Pos = src + k->end;
    } else {
      s->Pos = k ? evt_LexFrom(k, src, &t) : evt_GetToken(here, &t);
      kind = t.kind;
      op = t.op;
    }
    bool have = true;
    switch (kind) {
      case TK_INT: operand = Int(t.ival); break;
      case TK_FLOAT: operand = Flt(t.fval); break;
      case TK_STRING:
        if (t.unterminated) {
          evt_ErrorStop(s, "Unterminated string!");
          return Int(0);
        }
        CopyRegister(t.text);
        operand = Int(1);
        operand.kind = V_STR;
        break;
      case TK_VAR: {
        uint32_t index;
        if (!ReadIndex(s, t.var, limit, &index)) return Int(0);
        operand = Load(t.var, index);
        break;
      }
      case TK_CMD: {
        Value r;
        CallCommand(s, t.cmd, &r);
        operand = r;
        break;
      }
      case TK_UNKNOWN: {
        char msg[320];
        snprintf(msg, sizeof(msg), "Unknown symbol: '%s'", t.text);
        evt_ErrorStop(s, msg);
        return Int(0);
      }
      case TK_INCLUDE:
        evt_Scope = t.inc;
        Expect(s, '.');
        running = operand;
        pending = OP_ASSIGN;
        continue;
      case TK_END: return running;
      case TK_OP:
        have = false;
        if (op == OP_LPAREN) {
          operand = Evaluate(s, limit);
          have = true;
        }
        break;
      default: break;  // no new value: the operand read before repeats
    }
    if (have) {
      if (operand.kind == V_STR && (pending == OP_ASSIGN || (pending == OP_PLUS && running.kind == V_STR))) {
        // A text's value is its address; the text itself is the string
        // register, which holds the last text read and which a store copies.
        running = operand;
      } else if (pending) {
        running = Combine(pending, running, operand);
      }
      pending = 0;
      continue;
    }
    switch (op) {
      case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE: {
        Value rest = Evaluate(s, limit);
        evt_Scope = nullptr;
        return Int(Compare(op, running, rest) ? 1 : 0);
      }
      case OP_AND: case OP_OR: {
        Value rest = Evaluate(s, limit);
        evt_Scope = nullptr;
        return Int(op == OP_AND ? ToInt(running) & ToInt(rest) : ToInt(running) | ToInt(rest));
      }
      case OP_RPAREN: case OP_RBRACKET: case OP_COMMA:
        evt_Scope = nullptr;
        return running;
      case OP_SEMI:
        evt_Scope = nullptr;
        EndOfStatement(s);
        return running;
      case OP_ASSIGN: case OP_PLUS: case OP_MINUS: case OP_MUL: case OP_DIV: case OP_BOR: case OP_BAND:
        pending = op;
        break;
      default: pending = 0; break;
    }
  }
  evt_Scope = nullptr;
  return running;
}

int32_t CallCommand(evt_t* s, evt_CommandEntry* e, Value* result) {
  *result = Int(-99);
  if (!Expect(s, '(')) {
    evt_ErrorStop(s, "Expecting '(' behind a command name!");
    *result = Int(0);
    return 0;
  }
  uint32_t vals[8] = {};
  char strings[8][EVT_STRING];
  char* strptr[8] = {};
  void* args[8] = {};
  int n = e->ParamCount;
  for (int i = 0; i < n; i++) {
    Value v = Evaluate(s, nullptr);
    if (!Running(s)) {
      *result = Int(0);
      return 0;
    }
    int want = i + 1 < n ? OP_COMMA : OP_RPAREN;
    if (evt_LastOp != want) {
      evt_ErrorStop(s, "Expecting ')'...possible wrong parameter-count");
      *result = Int(0);
      return 0;
    }
    switch (e->ParamTypes[i]) {
      case EVT_FLOAT: {
        float f = ToFloat(v);
        memcpy(&vals[i], &f, 4);
        args[i] = &vals[i];
        break;
      }
      case EVT_BYTE: vals[i] = (uint32_t)(int32_t)(int8_t)ToInt(v); args[i] = &vals[i]; break;
      case EVT_STR: {
        size_t len = strnlen(evt_StringRegister, EVT_STRING - 1);
        memcpy(strings[i], evt_StringRegister, len);
        strings[i][len] = 0;
        strptr[i] = strings[i];
        args[i] = &strptr[i];
        break;
      }
      default: vals[i] = (uint32_t)ToInt(v); args[i] = &vals[i]; break;
    }
  }
  if (!n && !Expect(s, ')')) {
    evt_ErrorStop(s, "Expecting ')'...possible wrong parameter-count");
    *result = Int(0);
    return 0;
  }
  int32_t r = e->Handler(args);
  if (e->ReturnType == EVT_FLOAT) {
    float f;
    memcpy(&f, &r, 4);
    *result = Flt(f);
  } else {
    *result = Int(r);
  }
  if (evt_CurScript != s || !s->Pos) return r;  // the command freed or left this script
  if (s->WaitMarker && (s->StepMode == 1 || s->WaitMarker == e->Handler)) {
    for (auto& p : s->PendingStrings) {
      m_free(p);
      p = nullptr;
    }
    for (int i = 0; i < n; i++) {
      s->PendingArgs[i] = vals[i];
      if (e->ParamTypes[i] == EVT_STR) {
        s->PendingStrings[i] = static_cast<char*>(m_alloc_debug(EVT_STRING, "evt:pendingstring"));
        if (s->PendingStrings[i]) memcpy(s->PendingStrings[i], strings[i], EVT_STRING);
      }
    }
    s->PendingCommand = e;
  } else {
    // A marker without a pending command would resume nothing.
    s->WaitMarker = nullptr;
  }
  return r;
}

void ResumeCommand(evt_t* s) {
  evt_CommandEntry* e = s->PendingCommand;
  s->PendingCommand = nullptr;
  s->WaitMarker = nullptr;
  if (!e || !e->Handler) return;
  evt_ResumedCommand = e;
  void* args[8] = {};
  char* strptr[8] = {};
  for (int i = 0; i < e->ParamCount && i < 8; i++) {
    if (e->ParamTypes[i] == EVT_STR) {
      strptr[i] = s->PendingStrings[i];
      args[i] = &strptr[i];
    } else {
      args[i] = &s->PendingArgs[i];
    }
  }
  e->Handler(args);
  evt_ResumedCommand = nullptr;
  if (evt_CurScript != s) return;
  if (s->WaitMarker) {
    s->PendingCommand = e;
    return;
  }
  for (auto& p : s->PendingStrings) {
    m_free(p);
    p = nullptr;
  }
}

// "go on" (1) or "stop" (0).
int LeaveFunction(evt_t* s) {
  evt_Frame* fr = s->CurFrame;
  if (!fr) return 0;
  if (fr->Function && strcmp(fr->Function->Name, "exit") == 0) return 0;
  int top = -1;
  for (int i = 0; i < EVT_FRAMES; i++)
    if (s->Frames[i].Function) top = i;
  if (top < 0) return 0;
  evt_Frame& f = s->Frames[top];
  for (auto& l : f.Locals) l = nullptr;
  s->StackTop = f.SavedStackTop;
  if (top > 0) {
    s->CurFrame = &s->Frames[top - 1];
    s->Pos = s->CurFrame->ReturnPos;
    f.Function = nullptr;
    f.ReturnPos = nullptr;
    return 1;
  }
  s->CurFrame = nullptr;
  s->Flags &= ~(uint32_t)EVT_RUNNING;
  memset(&s->Frames[0], 0, sizeof(s->Frames[0]));
  return 0;
}

// Skips a call's argument list when no frame is left for it.
void SkipArguments(evt_t* s) {
  const char* p = s->Pos;
  while (p && *p == ' ') p++;
  if (!p || *p != '(') return;
  int depth = 0;
  for (; *p; p++) {
    if (*p == '(') depth++;
    if (*p == ')' && --depth == 0) {
      s->Pos = p + 1;
      return;
    }
  }
  s->Pos = p;
}

// from_call: the arguments follow in the source; otherwise frame 0 reads
// the start arguments, and "exit" gets none.
void EnterFunction(evt_t* s, evt_Func* fn, bool from_call) {
  if (!fn) {
    evt_Error(s, "evt_EnterFunction: Unknown function...");
    return;
  }
  int slot = -1;
  for (int i = 0; i < EVT_FRAMES; i++)
    if (!s->Frames[i].Function) {
      slot = i;
      break;
    }
  if (slot < 0) {
    evt_Error(s, "evt_EnterFunction: Callstack overflow...");
    if (from_call) SkipArguments(s);
    return;
  }
  Value vals[EVT_MAX_PARAMS];
  char strs[EVT_MAX_PARAMS][EVT_STRING];
  for (int i = 0; i < fn->ParamCount; i++)
    if (fn->ParamTypes[i] == EVT_STR) strs[i][0] = 0;
  if (from_call) {
    if (!Expect(s, '(')) {
      evt_ErrorStop(s, "Expecting '(' behind a function name!");
      return;
    }
    for (int i = 0; i < fn->ParamCount; i++) {
      vals[i] = Evaluate(s, nullptr);
      if (!Running(s)) return;
      int want = i + 1 < fn->ParamCount ? OP_COMMA : OP_RPAREN;
      if (evt_LastOp != want) {
        evt_ErrorStop(s, "Expecting ')'...possible wrong parameter-count");
        return;
      }
      if (fn->ParamTypes[i] == EVT_STR) {
        size_t n = strnlen(evt_StringRegister, EVT_STRING - 1);
        memcpy(strs[i], evt_StringRegister, n);
        strs[i][n] = 0;
      }
    }
    if (!fn->ParamCount && !Expect(s, ')')) {
      evt_ErrorStop(s, "Expecting ')'...possible wrong parameter-count");
      return;
    }
    if (s->CurFrame) s->CurFrame->ReturnPos = s->Pos;
  } else if (slot == 0 && evt_StartInts) {
    for (int i = 0; i < fn->ParamCount; i++) {
      vals[i] = Int(evt_StartInts[i]);
      memcpy(strs[i], evt_StartStrings[i], EVT_STRING);
    }
  }
  evt_Frame& f = s->Frames[slot];
  // The local records are cleared when they are taken.
  memset(&f, 0, offsetof(evt_Frame, LocalRecords));
  f.SavedStackTop = s->StackTop;
  f.Function = fn;
  s->CurFrame = &f;
  for (int i = 0; i < fn->ParamCount; i++) {
    evt_Var* v = evt_AllocLocalId(s, fn->ParamTypes[i], fn->ParamNames[i], 1, fn->ParamIds[i]);
    if (!v) {
      evt_ErrorStop(s, "Could not allocate symbol...out of memory!");
      return;
    }
    if (fn->ParamTypes[i] == EVT_STR) {
      memcpy(v->Data, strs[i], EVT_STRING);
    } else {
      Store(v, 0, vals[i]);
    }
  }
  s->Pos = f.ReturnPos = fn->Body;
  f.Level = 0;
}

// Reads "(" condition ")"; false (reported) when the "(" is missing.
bool Condition(evt_t* s, int32_t* cond) {
  evt_Token t;
  const char* p = evt_Lex(s->Pos, &t);
  if (t.kind != TK_OP || t.op != OP_LPAREN) {
    evt_Error(s, "Syntax error: '(' missing!");
    return false;
  }
  s->Pos = p;
  Value v = Evaluate(s, nullptr);
  *cond = True(v) ? (ToInt(v) ? ToInt(v) : 1) : 0;
  return Running(s);
}

// Level check before a block record is written.
bool RoomForBlock(evt_t* s) {
  if (s->CurFrame->Level >= EVT_LEVELS) {
    evt_ErrorStop(s, "Too many looplevel...");
    return false;
  }
  return true;
}

void Body(evt_t* s, evt_Block& b, evt_Token* t) {
  const char* before = s->Pos;
  Next(s, t);
  if (t->kind == TK_OP && t->op == OP_LBRACE) {
    b.NoBraces = 0;
  } else {
    b.NoBraces = 1;
    s->Pos = t->kind == TK_END ? before : t->start;
  }
}

void While(evt_t* s, const char* start) {
  int32_t cond;
  if (!Condition(s, &cond) || !RoomForBlock(s)) return;
  evt_Frame* fr = s->CurFrame;
  evt_Block& b = fr->Blocks[fr->Level];
  if (cond) {
    b = evt_Block{start, cond, 1, 0};
    evt_Token t;
    Body(s, b, &t);
    fr->Level++;
    return;
  }
  b.Condition = 0;
  evt_Token t;
  Next(s, &t);
  if (t.kind == TK_OP && t.op == OP_LBRACE) {
    s->Pos = start;
    if (!evt_SkipBlock(s)) evt_ErrorStop(s, "Syntax error: '}' missing!");
  } else if (t.kind != TK_OP) {
    if (!evt_SkipStatement(s)) evt_ErrorStop(s, "Syntax error: ';' missing!");
  }
}

void If(evt_t* s, const char* start) {
  int32_t cond;
  if (!Condition(s, &cond) || !RoomForBlock(s)) return;
  evt_Frame* fr = s->CurFrame;
  evt_Block& b = fr->Blocks[fr->Level];
  b = evt_Block{start, cond, 2, 0};
  evt_Token t;
  Body(s, b, &t);
  fr->Level++;
  if (cond) return;
  if (!b.NoBraces) {
    s->Pos = t.start;
    if (!evt_SkipBlock(s)) {
      evt_ErrorStop(s, "Syntax error: '}' missing!");
      return;
    }
    s->Pos--;
  } else if (t.kind != TK_OP) {
    if (!evt_SkipStatement(s)) {
      evt_ErrorStop(s, "Syntax error: ';' missing!");
      return;
    }
    s->Pos--;
  }
}

void Else(evt_t* s, const char* start) {
  evt_Frame* fr = s->CurFrame;
  if (fr->Level >= EVT_LEVELS) {
    evt_ErrorStop(s, "Too many looplevel...");
    return;
  }
  evt_Block& b = fr->Blocks[fr->Level];
  evt_Token t;
  if (b.Condition) {
    const char* p = evt_Lex(s->Pos, &t);
    bool ok = t.kind == TK_OP && t.op == OP_LBRACE ? evt_SkipBlock(s) : evt_SkipStatement(s);
    (void)p;
    if (!ok) evt_ErrorStop(s, "Syntax error: ';' missing!");
    return;
  }
  b = evt_Block{start, 0, 2, 0};
  Body(s, b, &t);
  fr->Level++;
}

void CloseBlock(evt_t* s) {
  evt_Frame* fr = s->CurFrame;
  if (!fr) return;
  if (fr->Level > 0) {
    fr->Level--;
    evt_Block& b = fr->Blocks[fr->Level];
    if (b.Start && b.Kind == 1) s->Pos = b.Start;
    return;
  }
  if (!LeaveFunction(s)) evt_StopScript(s);
}

void Assignment(evt_t* s, evt_Var* v) {
  evt_Token t;
  Next(s, &t);
  if (t.kind != TK_OP) return;
  uint32_t index = 0;
  if (t.op == OP_LBRACKET) {
    s->Pos = t.start;
    if (!ReadIndex(s, v, nullptr, &index)) return;
    Next(s, &t);
    if (t.kind != TK_OP) return;
  } else if (v->Count == 0) {
    char msg[96];
    snprintf(msg, sizeof(msg), "Array index out of bounce: '%s'", v->Name);
    evt_ErrorStop(s, msg);
    return;
  }
  if (t.op == OP_ASSIGN) {
    Value val = Evaluate(s, nullptr);
    if (s->Pos) Store(v, index, val);
  } else if (t.op == OP_INC || t.op == OP_DEC) {
    int type = (int)(v->Type & 0xF);
    if (type == EVT_INT || type == EVT_BYTE) {
      Value cur = Load(v, index);
      Store(v, index, Int(Wrap((int64_t)cur.i + (t.op == OP_INC ? 1 : -1))));
    }
  }
}

void Keyword(evt_t* s, const evt_Token& t) {
  switch (t.kw) {
    case KW_WHILE: While(s, t.start); break;
    case KW_IF: If(s, t.start); break;
    case KW_RETURN:
      Evaluate(s, nullptr);
      if (s->Pos && !LeaveFunction(s)) evt_StopScript(s);
      break;
    case KW_ELSE: Else(s, t.start); break;
    case KW_INCLUDE: evt_Include(s); break;
    case KW_SINGLE: s->StepMode = 1; break;
    case KW_NORMAL: s->StepMode = 0; break;
    case KW_MULTI: s->StepMode = 2; break;
    default: evt_Error(s, "Keyword is not surported!"); break;
  }
}

// Tokens one step may read: a loop whose body is an assignment repeats
// within one step, and without a bound it would never give the frame back.
constexpr int kStepTokenBudget = 50000;
int s_budget = kStepTokenBudget;

void Statement(evt_t* s) {
  for (;;) {
    if (--s_budget < 0) return;
    evt_Token t;
    const char* src;
    evt_LexTok* k = s->Pos ? evt_ScannedAt(s->Pos, &src) : nullptr;
    if (k && k->kind == TK_OP) {
      // An operator straight from the scanned token.
      t.kind = TK_OP;
      t.op = k->code;
      evt_LastOp = k->code;
      s->Pos = src + k->end;
    } else {
      s->Pos = k ? evt_LexFrom(k, src, &t) : evt_GetToken(s->Pos, &t);
    }
    bool semi = t.kind == TK_OP && t.op == OP_SEMI;
    switch (t.kind) {
      case TK_OP:
        evt_Scope = nullptr;
        if (t.op == OP_RBRACE) {
          CloseBlock(s);
          return;
        }
        break;
      case TK_VAR: Assignment(s, t.var); break;
      case TK_FUNC: EnterFunction(s, t.func, true); break;
      case TK_CMD: {
        Value r;
        CallCommand(s, t.cmd, &r);
        break;
      }
      case TK_TYPE: evt_DeclareLocal(s, t.type); break;
      case TK_KEYWORD: Keyword(s, t); break;
      case TK_INCLUDE:
        evt_Scope = t.inc;
        Expect(s, '.');
        break;
      case TK_END: break;
      default: {
        char msg[320];
        if (!t.text[0] && t.end > t.start) {
          size_t n = (size_t)(t.end - t.start) < sizeof(t.text) - 1 ? (size_t)(t.end - t.start) : sizeof(t.text) - 1;
          memcpy(t.text, t.start, n);
          t.text[n] = 0;
        }
        snprintf(msg, sizeof(msg), t.unterminated ? "Unterminated string!" : "Unknown symbol : '%s'", t.text);
        evt_ErrorStop(s, msg);
        break;
      }
    }
    if (evt_CurScript != s || !s->Pos) return;
    if (Running(s) && t.kind != TK_END) {
      if (semi) {
        EndOfStatement(s);
        return;
      }
      continue;
    }
    if (semi) EndOfStatement(s);
    if (t.kind == TK_END) s->Flags &= ~(uint32_t)EVT_RUNNING;
    return;
  }
}

evt_t* s_step_stack[32];
int s_step_depth;


}  // namespace

void evt_Stop(evt_t* s) {
  if (s) evt_StopScript(s);
}

void evt_EnterBusy(evt_t* s) { s->Busy++; }
// True when the script is still there, false when a stop that waited for
// the statement freed it.
bool evt_LeaveBusy(evt_t* s) {
  if (--s->Busy > 0 || !(s->Flags & EVT_STOP_PENDING)) return true;
  return evt_StopScript(s) == 0 && s->Name[0];
}

void evt_FreeTables(evt_t* s) {
  evt_Epoch++;
  for (int i = 0; i < s->VarCount; i++) m_free(s->Vars[i].Data);
  m_free(s->Vars);
  m_free(s->Functions);
  s->Vars = nullptr;
  s->Functions = nullptr;
  s->VarCount = s->FunctionCount = 0;
}

int evt_PrepareScript(evt_t* s) {
  if (!s || !s->SourceCode) return 0;
  evt_EnterBusy(s);
  evt_FreeTables(s);
  for (auto& inc : s->Includes)
    if (inc) {
      evt_FreeScript(inc);
      inc = nullptr;
    }
  s->Functions = static_cast<evt_Func*>(m_alloc_debug(sizeof(evt_Func) * EVT_MAX_FUNCTIONS, "evt_t:funcs"));
  s->Vars = static_cast<evt_Var*>(m_alloc_debug(sizeof(evt_Var) * EVT_MAX_GLOBALS, "evt_t:vars"));
  evt_t* previous = evt_CurScript;
  evt_Frame* saved_frame = s->CurFrame;
  evt_CurScript = s;
  s->CurFrame = nullptr;
  s->Pos = s->SourceCode;
  int depth = 0, ok = s->Functions && s->Vars;
  while (ok) {
    evt_Token t;
    const char* p = evt_Lex(s->Pos, &t);
    if (t.kind == TK_END) break;
    s->Pos = p;
    if (t.kind == TK_TYPE && depth == 0) {
      ok = evt_Declare(s, t.type);
    } else if (t.kind == TK_OP && t.op == OP_LBRACE) {
      depth++;
    } else if (t.kind == TK_OP && t.op == OP_RBRACE) {
      if (--depth < 0) {
        evt_Error(s, "Syntax Error: too many '}'...");
        ok = 0;
      }
    } else if (t.kind == TK_KEYWORD && t.kw == KW_INCLUDE) {
      ok = evt_Include(s);
    } else if (t.kind == TK_STRING && t.unterminated) {
      evt_Error(s, "Unterminated string!");
      ok = 0;
    }
    if (evt_CurScript != s) ok = 0;
  }
  if (ok && depth != 0) {
    evt_Error(s, "Syntax Error: Wrong braces-count...");
    ok = 0;
  }
  if (ok) {
    evt_Var* vars = s->VarCount ? static_cast<evt_Var*>(m_alloc_debug(sizeof(evt_Var) * s->VarCount, "evt:sc->Vars"))
                                : nullptr;
    evt_Func* funcs = s->FunctionCount ? static_cast<evt_Func*>(m_alloc_debug(sizeof(evt_Func) * s->FunctionCount,
                                                                              "evt:sc->Functions"))
                                       : nullptr;
    if ((s->VarCount && !vars) || (s->FunctionCount && !funcs)) {
      m_free(vars);
      m_free(funcs);
      ok = 0;
    } else {
      if (vars) memcpy(vars, s->Vars, sizeof(evt_Var) * s->VarCount);
      if (funcs) memcpy(funcs, s->Functions, sizeof(evt_Func) * s->FunctionCount);
      m_free(s->Vars);
      m_free(s->Functions);
      s->Vars = vars;
      s->Functions = funcs;
    }
  }
  if (!ok && s->Name[0]) evt_FreeTables(s);
  evt_Epoch++;  // the tables moved
  evt_CurScript = previous;
  if (s->Name[0]) {
    s->CurFrame = saved_frame;
    s->Pos = s->SourceCode;
  }
  if (!evt_LeaveBusy(s)) ok = 0;
  return ok;
}

namespace {
evt_Func* Main(evt_t* s) {
  evt_t* prev = evt_CurScript;
  evt_CurScript = s;
  evt_Func* f = evt_FindFunction(s, "main");
  evt_CurScript = prev;
  return f;
}

// False when entering main stopped the script.
bool Begin(evt_t* s, evt_Func* main) {
  // A restart forgets what the script was waiting for.
  s->PendingCommand = nullptr;
  s->WaitMarker = nullptr;
  for (auto& p : s->PendingStrings) {
    m_free(p);
    p = nullptr;
  }
  memset(s->Frames, 0, sizeof(s->Frames));
  s->CurFrame = nullptr;
  s->StackTop = 0;
  evt_t* prev = evt_CurScript;
  evt_CurScript = s;
  s->Flags |= EVT_RUNNING;
  evt_EnterBusy(s);
  EnterFunction(s, main, false);
  if (evt_CurScript == s) evt_CurScript = prev;
  if (!evt_LeaveBusy(s) || !(s->Flags & EVT_RUNNING)) return false;
  s->CurFrame = &s->Frames[0];
  char msg[300];
  snprintf(msg, sizeof(msg), "Run script: %s", s->Name);
  evt_RingWrite(0, msg);
  return true;
}
}  // namespace

int evt_StartScript(evt_t* s) {
  if (!s) return 0;
  if (!evt_PrepareScript(s)) {
    evt_FreeScript(s);
    return 0;
  }
  evt_Func* main = Main(s);
  if (!main) {
    evt_Error(s, "evt_RunScript:No entrypoint(main) found in script...");
    return 0;
  }
  if (evt_StartInts) memset(evt_StartInts, 0, 8 * sizeof(int32_t));
  memset(evt_StartStrings, 0, sizeof(evt_StartStrings));
  s->StepMode = 0;
  return Begin(s, main) ? 1 : 0;
}

int evt_RunScript(evt_t* s, int count, const evt_Arg* args) {
  if (!s || !evt_PrepareScript(s)) return 0;
  evt_Func* main = Main(s);
  if (!main) {
    evt_Error(s, "evt_RunScript:No entrypoint(main) found in script...");
    return 0;
  }
  if (main->ParamCount != count || count > EVT_MAX_PARAMS) {
    evt_Error(s, "evt_RunScript:Wrong parameter count...");
    evt_StopScript(s);
    return 0;
  }
  if (evt_StartInts) memset(evt_StartInts, 0, 8 * sizeof(int32_t));
  memset(evt_StartStrings, 0, sizeof(evt_StartStrings));
  for (int i = 0; i < count; i++) {
    switch (main->ParamTypes[i]) {
      case EVT_STR: snprintf(evt_StartStrings[i], EVT_STRING, "%s", args[i].s ? args[i].s : ""); break;
      case EVT_BYTE: if (evt_StartInts) evt_StartInts[i] = (int8_t)args[i].i; break;
      default: if (evt_StartInts) evt_StartInts[i] = args[i].i; break;
    }
  }
  return Begin(s, main) ? 1 : 0;
}

int evt_RunScriptArgs(evt_t* s, const char* text) {
  if (!s) return 0;
  char buf[256];
  snprintf(buf, sizeof(buf), "%s", text ? text : "");
  char words[8][64];
  int n = 0;
  for (char* w = strtok(buf, " "); w; w = strtok(nullptr, " ")) {
    if (n == 8) break;
    snprintf(words[n++], sizeof(words[0]), "%s", w);
  }
  if (n == 0) return evt_StartScript(s);
  if (n > 7) return 0;
  evt_Arg args[7] = {0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; i++) {
    if (words[i][0] >= '0' && words[i][0] <= '9')
      args[i] = evt_Arg((int32_t)(uint32_t)strtoull(words[i], nullptr, 10));
    else
      args[i] = evt_Arg((const char*)words[i]);
  }
  return evt_RunScript(s, n, args);
}

int evt_StopScript(evt_t* s) {
  if (!s || !s->Name[0]) return 0;
  s->PendingCommand = nullptr;
  s->WaitMarker = nullptr;
  if (s->Busy > 0) {
    // The statement being executed still holds pointers into the script's
    // tables: it unwinds, and the stop follows when it returns.
    s->Flags = (s->Flags & ~(uint32_t)EVT_RUNNING) | EVT_STOP_PENDING;
    return 0;
  }
  s->Flags &= ~(uint32_t)EVT_STOP_PENDING;
  if (!(s->Flags & EVT_EXITING)) {
    evt_Func* ex = nullptr;
    {
      evt_t* prev = evt_CurScript;
      evt_CurScript = s;
      ex = evt_FindFunction(s, "exit");
      evt_CurScript = prev;
    }
    if (ex) {
      s->Flags |= EVT_RUNNING | EVT_EXITING;
      evt_t* prev = evt_CurScript;
      evt_CurScript = s;
      EnterFunction(s, ex, false);
      evt_CurScript = prev;
      // No frame left: the script is freed at once.
      if (!s->CurFrame || s->CurFrame->Function != ex) return evt_StopScript(s);
      s->StepMode = 2;
      evt_StepScript(s);
      return 0;
    }
  }
  s->Id = 0;
  s->Flags = 0;
  if (s->Figure && evt_FigureScriptDone) evt_FigureScriptDone(s->Figure);
  evt_RingWrite(0, "Script done...");
  evt_FreeScript(s);
  return 1;
}

void evt_StepScript(evt_t* s) {
  evt_LastEventScript = -1;
  if (s_step_depth == 0) s_budget = kStepTokenBudget;
  if (s_step_depth < 32) s_step_stack[s_step_depth++] = evt_CurScript;
  evt_CurScript = s;
  bool steps = s && (s->Location == -1 || s->Location == evt_CurLocation || s->UniverseBound ||
                     (s->Flags & EVT_EXITING) || !s->Pos);
  if (steps && s->Figure && evt_FigureInPlace && !evt_FigureInPlace(s->Figure, s->Location)) steps = false;
  int previous_universe = -1;
  if (steps && (s->UniverseBound || (s->Flags & EVT_EXITING)) && s->Universe != d3_CurUniverse) {
    previous_universe = d3_CurUniverse;
    d3_SelectUniverse(s->Universe, 1);
  }
  if (steps && s->Pos) {
    evt_EnterBusy(s);
    if (s->WaitMarker) ResumeCommand(s);
    if (!s->WaitMarker && s->Pos && (s->Flags & EVT_RUNNING)) {
      do {
        evt_CurScript = s;
        Statement(s);
      } while (s->Name[0] && s->StepMode == 2 && Running(s) && s_budget > 0);
    }
    evt_LeaveBusy(s);
  }
  if (previous_universe >= 0) d3_SelectUniverse(previous_universe, 1);
  evt_CurScript = s_step_depth > 0 ? s_step_stack[--s_step_depth] : nullptr;
}

void evt_Update() {
  if (!evt_Scripts) return;
  // Records above the highest loaded one are free; a script loaded during
  // the pass raises the mark and is still reached.
  for (int i = 0; i < evt_ScriptHigh && i < EVT_SCRIPTS; i++) {
    if (!(evt_Scripts[i].Flags & EVT_RUNNING)) continue;
    evt_CurScript = &evt_Scripts[i];
    evt_StepScript(&evt_Scripts[i]);
  }
  while (evt_ScriptHigh > 0 && !evt_Scripts[evt_ScriptHigh - 1].Name[0] && !evt_Scripts[evt_ScriptHigh - 1].Flags)
    evt_ScriptHigh--;
  evt_CurScript = nullptr;
}

void evt_FreeScripts() {
  if (!evt_Scripts) return;
  for (int i = 0; i < EVT_SCRIPTS; i++)
    if (evt_Scripts[i].Name[0] || evt_Scripts[i].Id != -1) evt_FreeScript(&evt_Scripts[i]);
}
