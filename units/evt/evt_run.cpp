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
#include "tb.h"

evt_t* evt_CurScript;
int evt_ScriptHigh;
uint32_t evt_FreedScripts;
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

__attribute__((always_inline)) inline Value Combine(int op, const Value& a, const Value& b) {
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

__attribute__((always_inline)) inline bool Compare(int op, const Value& a, const Value& b) {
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
__attribute__((always_inline)) inline Value Load(evt_Var* v, uint32_t i) {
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
__attribute__((always_inline)) inline void Store(evt_Var* v, uint32_t i, const Value& val) {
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

__attribute__((always_inline)) inline void EndOfStatement(evt_t* s) {
  evt_Frame* fr = s->CurFrame;
  if (!fr) return;
  int L = fr->Level;
  if (L < 1 || L > EVT_LEVELS) return;
  const evt_Block& b = fr->Blocks[L - 1];
  if (b.NoBraces && b.Start) {
    fr->Level = L - 1;
    if (b.Kind == 1) s->Pos = b.Start;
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

// A limit is where a "&&" or "||" begins: the operand in front of it is
// read whole, so reading goes on while the next token begins before it (a
// space in front of the operator is no token).
bool BeforeLimit(const evt_t* s, const char* limit) {
  if (!limit) return true;
  const char* p = s->Pos;
  while (*p == ' ') p++;
  return p < limit;
}

bool RunCompiled(evt_t* s, Value* out);

Value EvaluateText(evt_t* s, const char* limit);

Value Evaluate(evt_t* s, const char* limit) {
  Value v;
  if (!limit && RunCompiled(s, &v)) return v;
  return EvaluateText(s, limit);
}

// The evaluator reading the text's tokens.
__attribute__((noinline)) Value EvaluateText(evt_t* s, const char* limit) {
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

// The argument of parameter i as the handler receives it.
inline void SetArgument(const evt_CommandEntry* e, int i, const Value& v, uint32_t* vals, char (*strings)[EVT_STRING]) {
  switch (e->ParamTypes[i]) {
    case EVT_FLOAT: {
      float f = ToFloat(v);
      memcpy(&vals[i], &f, 4);
      break;
    }
    case EVT_BYTE: vals[i] = (uint32_t)(int32_t)(int8_t)ToInt(v); break;
    case EVT_STR: {
      size_t len = strnlen(evt_StringRegister, EVT_STRING - 1);
      memcpy(strings[i], evt_StringRegister, len);
      strings[i][len] = 0;
      break;
    }
    default: vals[i] = (uint32_t)ToInt(v); break;
  }
}

// Calls the handler with the arguments read and keeps them when the
// command makes the script wait.
int32_t InvokeCommand(evt_t* s, evt_CommandEntry* e, uint32_t* vals, char (*strings)[EVT_STRING], Value* result) {
  int n = e->ParamCount;
  char* strptr[8] = {};
  void* args[8] = {};
  for (int i = 0; i < n; i++) {
    if (e->ParamTypes[i] == EVT_STR) {
      strptr[i] = strings[i];
      args[i] = &strptr[i];
    } else {
      args[i] = &vals[i];
    }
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

int32_t CallCommand(evt_t* s, evt_CommandEntry* e, Value* result) {
  *result = Int(-99);
  if (!Expect(s, '(')) {
    evt_ErrorStop(s, "Expecting '(' behind a command name!");
    *result = Int(0);
    return 0;
  }
  uint32_t vals[8] = {};
  char strings[8][EVT_STRING];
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
    SetArgument(e, i, v, vals, strings);
  }
  if (!n && !Expect(s, ')')) {
    evt_ErrorStop(s, "Expecting ')'...possible wrong parameter-count");
    *result = Int(0);
    return 0;
  }
  return InvokeCommand(s, e, vals, strings, result);
}

// ------------------------------------------------------ compiled expressions
//
// An expression read without a limit (an assignment's value, an argument, a
// condition) is walked once as the evaluator walks it, and the walk is
// kept: its operators, literals, look-aheads, limits and the pending
// operator of every operand are fixed by the text, so running the walk
// again does what the evaluator does without reading a token. Names are
// the one thing the text does not fix: they are looked up again at every
// run, and the walk is taken only when each gives the kind it gave when the
// walk was made; otherwise the evaluator reads the text as before.

enum : uint8_t {
  X_PRESCAN,  // the text before a "&&" or "||" ahead as its own walk
  X_INT, X_FLT, X_STR, X_VAR, X_CMD,
  X_PAREN,    // "(": a sub-walk with the same limit
  X_NOVAL,    // a token that gives no new value: the operand repeats
  X_CMP, X_LOGIC,  // the rest as a sub-walk, then the result
  X_RET,      // ")", "]" or ","
  X_SEMI,     // ";": the end of the statement
  X_LIMIT,    // the limit reached
  X_TKEND,    // the end of the source
};

struct XStep {
  uint8_t kind;
  uint8_t pend;    // the pending operator the operand is combined by, 0 none
  uint8_t op;      // X_CMP, X_LOGIC: the operator; X_VAR: 1 with an index
  uint8_t name;    // X_VAR, X_CMD: slot in the walk's name table
  int32_t pos;     // read position behind the step's token (offset)
  int32_t pos2;    // X_VAR: behind "["; X_CMD: behind "("; X_PRESCAN: at the "&&"; X_STR: the text
  int32_t pos3;    // X_CMD without parameters: behind ")"
  int32_t sub;     // first step of the sub-walk; X_CMD: its argument walks in the argument table
  int32_t lastop;  // X_VAR: the last operator behind the index; X_CMD: before the call (-1: as at run time)
  union {
    int32_t ival;
    float fval;
    int32_t len;   // X_STR
  };
  void* rec;       // X_VAR, X_CMD: the record of the name in the state its expression keeps
  int8_t lslot;    // X_VAR: the name is the local in this slot of the frame (-1: rec)
};

struct XName {
  int32_t tok;     // the name's token
  uint8_t kind;    // the kind it had: TK_VAR, TK_CMD, TK_FUNC or TK_TYPE
  evt_CommandEntry* cmd;
  int32_t step;    // the step that reads it
  int32_t fop;     // the operation of the expression's arithmetic form that reads it (-1 none)
};

struct XExpr {
  int32_t step;    // the first step of the outermost walk
  int32_t name, names;
  int32_t lastop;  // the last operator read when the walk ends (-1: as at run time)
  // The state in which the names gave the records kept with them: the same
  // script, frame, locals and symbol tables give the same records.
  evt_t* cur;
  uint32_t gen, epoch;
  int32_t start;    // the offset the expression is read from
  int32_t active;   // runs of it not yet ended (a handler may run it again)
  // The arithmetic form (below): its first operation (-1 none), whether the
  // names as last looked up let it run, where the walk leaves the read
  // position and whether it ends at a ";".
  int32_t fast;
  uint8_t fast_ok, semi;
  uint8_t all_int;  // every operand an int or a byte: no value is a float
  uint8_t shape;    // SH_*: an integer form short enough to run without the loop
  uint32_t look;    // numbers the lookups of its names: a new number at every lookup
  uint8_t tkind;    // otherwise the kind of the value, which the text fixes with the variables' types
  int32_t end;
};

// The arithmetic form of a walk whose steps are only literals, variables
// without an index, groups, pre-scans, comparisons and "&&"/"||": nothing
// in it can call out, report or stop the script, and every step runs in
// order, so it runs as a stack of running values without writing the read
// position; the position the walk would leave is known when it is made.
enum : uint8_t {
  F_LIT,      // the operand is the literal
  F_VARI, F_VARB, F_VARF,  // the operand is an int, byte or float variable
  F_VARX,     // a variable whose record does not fit (never run)
  F_OPEN,     // a sub-walk begins: a new running value 0
  F_PAREN,    // a group ends: its value is the operand
  F_PRESCAN,  // the text before a "&&"/"||" ends: its value replaces the running value
  F_CMP, F_LOGIC,  // the rest ends: the running value compared or combined with it
  F_END,
};
// The integer form numbers an operation by its operand's source and its
// pending operator in one code, and a sub-walk that begins with an operand
// it assigns pushes that operand.
enum : uint8_t {
  I_LIT = 0, I_VARI = 8, I_VARB = 16, I_PAREN = 24,  // + the pending operator's index
  I_PUSH_LIT = 32, I_PUSH_VARI, I_PUSH_VARB,         // F_OPEN and the operand behind it
  I_OPEN, I_PRESCAN,
  I_EQ, I_NE, I_LT, I_LE, I_GT, I_GE,                // a comparison by its operator
  I_AND, I_OR, I_END, I_COUNT,
};
// The shortest integer forms, run in line: two operands combined
// ("a + b", "a"), two operands compared ("a < b"), and one operand alone
// (an argument "i"), three operands ("a + b * c"), and an operand combined
// with a group of two or three ("a + (b * c & d)"); and the shortest float forms of float operands, which
// convert nothing: "a * b", "(a * b) + c" (a group that opens a walk runs
// in the walk's value, so it is "a * b + c") and "a + (b * c)".
enum : uint8_t { SH_NONE, SH_COMBINE, SH_COMPARE, SH_ONE, SH_I3, SH_IR, SH_F2, SH_F3, SH_F3R };
inline int PendIndex(int pend) {
  switch (pend) {
    case OP_ASSIGN: return 1;
    case OP_PLUS: return 2;
    case OP_MINUS: return 3;
    case OP_MUL: return 4;
    case OP_DIV: return 5;
    case OP_BOR: return 6;
    case OP_BAND: return 7;
    default: return 0;
  }
}
// The typed form: with the variables' types known, the text fixes the kind
// of every value, so each combination is chosen when the names are looked
// up and the stack holds bare bits. T_CR and T_CO convert the running
// value and the operand (int to float for arithmetic and comparisons, float
// to int for bits and logic).
enum : uint8_t { C_NONE, C_COPY, C_IADD, C_ISUB, C_IMUL, C_IDIV, C_IOR, C_IAND, C_FADD, C_FSUB, C_FMUL, C_FDIV,
                 C_XOR, C_XAND, C_CMPI, C_CMPF, C_LOGIC,
                 // float arithmetic of two floats, nothing to convert
                 C_FADD2, C_FSUB2, C_FMUL2, C_FDIV2 };
enum : uint8_t { T_CR = 1, T_CO = 2 };
struct FOp {
  uint8_t code;
  uint8_t icode;   // the integer form's code, or the typed form's combination (set with the names)
  uint8_t tflags;  // the typed form: T_CR, T_CO
  uint8_t pend;    // the pending operator the operand is combined by, 0 none
  uint8_t op;      // F_CMP, F_LOGIC: the operator
  int8_t lslot;    // variables: the local in this slot of the frame (-1: var)
  int32_t kind;    // F_LIT: V_INT or V_FLOAT
  union {
    int32_t ival;
    float fval;
  };
  evt_Var* var;
};

enum { kWalkSteps = 48, kWalkNames = 24, kWalkDepth = 24, kTries = 3 };

}  // namespace

struct evt_Compiled {
  XStep* steps;
  int32_t nsteps, csteps;
  int32_t* args;
  int32_t nargs, cargs;
  XName* names;
  int32_t nnames, cnames;
  XExpr* exprs;
  int32_t nexprs, cexprs;
  FOp* fops;
  int32_t nfops, cfops;
};

void evt_FreeCompiled(evt_Lexed* L) {
  if (evt_Compiled* c = L->comp) {
    m_free(c->steps);
    m_free(c->args);
    m_free(c->names);
    m_free(c->exprs);
    m_free(c->fops);
    m_free(c);
  }
  L->comp = nullptr;
}

namespace {

template <class T>
bool Room(T*& a, int32_t n, int32_t& cap, int32_t more) {
  if (n + more <= cap) return true;
  int32_t want = cap ? cap * 2 : 64;
  while (want < n + more) want *= 2;
  T* b = static_cast<T*>(m_alloc_debug(sizeof(T) * (size_t)want, "evt:compiled"));
  if (!b) return false;
  if (a) memcpy(b, a, sizeof(T) * (size_t)n);
  m_free(a);
  a = b;
  cap = want;
  return true;
}

struct XBuild {
  evt_Compiled* c;
  evt_Lexed* L;
  const char* src;
  XName names[kWalkNames];
  int nnames;
  int depth;
  bool ends_semi;  // the walk compiled last ends at a ";" (which may move the read position)
};

int AddName(XBuild& b, int32_t tok, int kind, evt_CommandEntry* cmd) {
  if (b.nnames >= kWalkNames) return -1;
  b.names[b.nnames] = XName{tok, (uint8_t)kind, cmd, -1, -1};
  return b.nnames++;
}

// The evaluator's walk from pos up to limit (-1 none) as steps; the first
// step's number, or -1 when this expression is left to the evaluator.
// lastop follows the last operator read (-1: what a handler left), *end is
// the read position behind the walk.
int32_t CompileWalk(XBuild& b, int32_t pos, int32_t limit, int32_t& lastop, int32_t* end) {
  if (b.depth >= kWalkDepth) return -1;
  b.depth++;
  XStep w[kWalkSteps];
  int n = 0;
  int pending = OP_ASSIGN;
  const char* src = b.src;
  evt_Lexed* L = b.L;
  bool ok = true, done = false, semi_end = false;
  auto add = [&](uint8_t kind, int32_t at) -> XStep* {
    if (n >= kWalkSteps) {
      ok = false;
      return nullptr;
    }
    XStep& x = w[n++];
    memset(&x, 0, sizeof(x));
    x.kind = kind;
    x.pos = at;
    x.lastop = -1;
    x.name = 0xFF;
    return &x;
  };
  while (ok && !done) {
    if (limit >= 0) {
      int32_t next = pos;
      while (next < L->len && src[next] == ' ') next++;
      if (next >= limit) {
        add(X_LIMIT, pos);
        break;
      }
    }
    if (pos < 0 || pos > L->len || L->at[pos] < 0) {
      ok = false;
      break;
    }
    const char* here = src + pos;
    evt_LexTok* k = &L->toks[L->at[pos]];
    if (!(here[0] == '&' || here[0] == '|' || (here[0] && (here[1] == '&' || here[1] == '|')))) {
      int32_t logical = k->logic >= 0 && (limit < 0 || k->logic < limit) ? k->logic : -1;
      if (logical >= 0) {
        int32_t ignored;
        int32_t sub = CompileWalk(b, pos, logical, lastop, &ignored);
        XStep* x = sub < 0 ? nullptr : add(X_PRESCAN, pos);
        if (!x) {
          ok = false;
          break;
        }
        x->sub = sub;
        x->pos2 = logical;
        pending = 0;
        pos = logical;
        continue;
      }
    }
    pos = (int32_t)k->end;
    XStep* x = nullptr;
    switch (k->kind) {
      case TK_OP: {
        int op = k->code;
        lastop = op;
        switch (op) {
          case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_AND: case OP_OR: {
            int32_t at = pos;
            int32_t sub = CompileWalk(b, pos, limit, lastop, &pos);
            semi_end = b.ends_semi;
            if (sub < 0 || !(x = add(op == OP_AND || op == OP_OR ? X_LOGIC : X_CMP, at))) {
              ok = false;
              break;
            }
            x->op = (uint8_t)op;
            x->sub = sub;
            done = true;
            break;
          }
          case OP_RPAREN: case OP_RBRACKET: case OP_COMMA: add(X_RET, pos); done = true; break;
          case OP_SEMI:
            add(X_SEMI, pos);
            semi_end = true;
            done = true;
            break;
          case OP_LPAREN: {
            // A ";" that ends the group may move the read position: the
            // evaluator reads on from there.
            int32_t at = pos;
            int32_t sub = CompileWalk(b, pos, limit, lastop, &pos);
            if (sub < 0 || b.ends_semi || !(x = add(X_PAREN, at))) {
              ok = false;
              break;
            }
            x->pend = (uint8_t)pending;
            x->sub = sub;
            pending = 0;
            break;
          }
          case OP_ASSIGN: case OP_PLUS: case OP_MINUS: case OP_MUL: case OP_DIV: case OP_BOR: case OP_BAND:
            pending = op;
            break;
          default: pending = 0; break;
        }
        break;
      }
      case TK_INT:
        if ((x = add(X_INT, pos))) x->ival = k->ival;
        break;
      case TK_FLOAT:
        if ((x = add(X_FLT, pos))) x->fval = k->fval;
        break;
      case TK_STRING: {
        if (k->unterminated) {
          ok = false;
          break;
        }
        lastop = OP_QUOTE;
        size_t len = k->end - k->start - 2;
        if (len > EVT_REGISTER - 1) len = EVT_REGISTER - 1;
        if ((x = add(X_STR, pos))) {
          x->pos2 = (int32_t)k->start + 1;
          x->len = (int32_t)len;
        }
        break;
      }
      case TK_KEYWORD: x = add(X_NOVAL, pos); break;
      case TK_END: add(X_TKEND, pos); done = true; break;
      default: {
        if (!k->is_name) {
          ok = false;
          break;
        }
        evt_Token t;
        evt_LexFrom(k, src, &t);
        int32_t tok = (int32_t)(k - L->toks);
        if (t.kind == TK_FUNC || t.kind == TK_TYPE) {
          int slot = AddName(b, tok, t.kind, nullptr);
          if (slot < 0 || !(x = add(X_NOVAL, pos))) {
            ok = false;
            break;
          }
          x->name = (uint8_t)slot;
          break;
        }
        if (t.kind == TK_VAR) {
          int slot = AddName(b, tok, TK_VAR, nullptr);
          int32_t at = pos;
          if (slot < 0 || pos > L->len || L->at[pos] < 0) {
            ok = false;
            break;
          }
          // The look at the next token for "[".
          evt_LexTok* k2 = &L->toks[L->at[pos]];
          if (k2->kind == TK_OP) lastop = k2->code;
          if (k2->kind == TK_STRING) lastop = OP_QUOTE;
          int32_t sub = -1, behind = -1;
          if (k2->kind == TK_OP && k2->code == OP_LBRACKET) {
            behind = (int32_t)k2->end;
            sub = CompileWalk(b, behind, limit, lastop, &pos);
            if (sub < 0 || (lastop >= 0 && lastop != OP_RBRACKET)) {
              ok = false;
              break;
            }
          }
          if (!(x = add(X_VAR, at))) break;
          x->name = (uint8_t)slot;
          x->op = sub >= 0;
          x->sub = sub;
          x->pos2 = behind;
          x->lastop = lastop;
          break;
        }
        if (t.kind == TK_CMD) {
          evt_CommandEntry* e = t.cmd;
          int slot = AddName(b, tok, TK_CMD, e);
          int32_t at = pos;
          int32_t p = pos;
          while (src[p] == ' ') p++;
          if (slot < 0 || src[p] != '(' || e->ParamCount > 8) {
            ok = false;
            break;
          }
          pos = p + 1;
          int32_t behind = pos;
          int np = e->ParamCount;
          int32_t argw[8];
          for (int i = 0; i < np && ok; i++) {
            argw[i] = CompileWalk(b, pos, -1, lastop, &pos);
            int want = i + 1 < np ? OP_COMMA : OP_RPAREN;
            if (argw[i] < 0 || lastop != want) ok = false;
          }
          if (!ok) break;
          int32_t close = -1;
          if (!np) {
            p = pos;
            while (src[p] == ' ') p++;
            if (src[p] != ')') {
              ok = false;
              break;
            }
            pos = close = p + 1;
          }
          if (!Room(b.c->args, b.c->nargs, b.c->cargs, np) || !(x = add(X_CMD, at))) {
            ok = false;
            break;
          }
          x->name = (uint8_t)slot;
          x->pos2 = behind;
          x->pos3 = close;
          x->sub = b.c->nargs;
          x->lastop = lastop;
          for (int i = 0; i < np; i++) b.c->args[b.c->nargs++] = argw[i];
          lastop = -1;  // whatever the handler leaves
          break;
        }
        ok = false;  // unknown names and included scripts: the evaluator reports or scopes them
        break;
      }
    }
    if (x && (x->kind <= X_PAREN || x->kind == X_NOVAL)) {
      if (x->kind != X_PAREN) x->pend = (uint8_t)pending;
      pending = 0;
    }
  }
  b.depth--;
  *end = pos;
  b.ends_semi = semi_end;
  if (!ok || !Room(b.c->steps, b.c->nsteps, b.c->csteps, n)) return -1;
  int32_t first = b.c->nsteps;
  if (n) memcpy(b.c->steps + first, w, sizeof(XStep) * (size_t)n);
  b.c->nsteps += n;
  return first;
}

// Appends the arithmetic form of the walk that begins at step `at`; false
// when a step has none.
bool EmitFast(XBuild& b, int32_t at, int depth) {
  if (depth > kWalkDepth) return false;
  evt_Compiled* c = b.c;
  auto add = [&](uint8_t code) -> FOp* {
    if (!Room(c->fops, c->nfops, c->cfops, 1)) return nullptr;
    FOp& o = c->fops[c->nfops++];
    memset(&o, 0, sizeof(o));
    o.code = code;
    o.lslot = -1;
    return &o;
  };
  for (int32_t first = at;; at++) {
    // Copied: adding operations does not move the steps, but a sub-walk's
    // emission is easier to read with the step kept by value.
    const XStep x = c->steps[at];
    FOp* o;
    // A group that opens a walk: its running value starts as 0 as the
    // walk's own does, and its value is then assigned to the walk's, so its
    // operations run in the walk's running value itself (every operation
    // works on the top of the stack, whatever its depth).
    if (x.kind == X_PAREN && at == first && x.pend == OP_ASSIGN) {
      if (!EmitFast(b, x.sub, depth + 1)) return false;
      continue;
    }
    switch (x.kind) {
      case X_INT: case X_FLT:
        if (!(o = add(F_LIT))) return false;
        o->pend = x.pend;
        o->kind = x.kind == X_INT ? V_INT : V_FLOAT;
        o->ival = x.ival;
        break;
      case X_VAR:
        if (x.op || x.name == 0xFF) return false;
        if (!(o = add(F_VARX))) return false;
        o->pend = x.pend;
        b.names[x.name].fop = c->nfops - 1;
        break;
      case X_PRESCAN: case X_PAREN: case X_CMP: case X_LOGIC: {
        if (!add(F_OPEN) || !EmitFast(b, x.sub, depth + 1)) return false;
        uint8_t code = x.kind == X_PRESCAN ? F_PRESCAN : x.kind == X_PAREN ? F_PAREN : x.kind == X_CMP ? F_CMP : F_LOGIC;
        if (!(o = add(code))) return false;
        o->pend = x.pend;
        o->op = x.op;
        // A comparison or a logical operator ends its walk.
        if (code == F_CMP || code == F_LOGIC) return true;
        break;
      }
      case X_RET: case X_LIMIT: case X_SEMI: case X_TKEND: return true;
      default: return false;
    }
  }
}

// Compiles the expression read from offset pos of the scanned source L;
// its number, or -1.
int32_t CompileExpression(evt_Lexed* L, const char* src, int32_t pos) {
  if (!L->comp) {
    L->comp = static_cast<evt_Compiled*>(m_alloc_debug(sizeof(evt_Compiled), "evt:compiled"));
    if (!L->comp) return -1;
  }
  evt_Compiled* c = L->comp;
  int32_t steps = c->nsteps, args = c->nargs;
  XBuild b;
  b.c = c;
  b.L = L;
  b.src = src;
  b.nnames = 0;
  b.depth = 0;
  b.ends_semi = false;
  memset(b.names, 0, sizeof(b.names));
  int saved_op = evt_LastOp;
  int32_t lastop = -1, end;
  int32_t first = CompileWalk(b, pos, -1, lastop, &end);
  evt_LastOp = saved_op;
  if (first < 0 || !Room(c->names, c->nnames, c->cnames, b.nnames) || !Room(c->exprs, c->nexprs, c->cexprs, 1)) {
    // Nothing of a walk that failed is kept.
    c->nsteps = steps;
    c->nargs = args;
    return -1;
  }
  XExpr& e = c->exprs[c->nexprs];
  e.step = first;
  e.name = c->nnames;
  e.names = b.nnames;
  e.lastop = lastop;
  e.cur = nullptr;
  e.gen = e.epoch = 0;
  e.active = 0;
  e.start = pos;
  for (int32_t i = steps; i < c->nsteps; i++)
    if (c->steps[i].name != 0xFF) b.names[c->steps[i].name].step = i;
  e.end = end;
  e.semi = b.ends_semi;
  e.fast_ok = 0;
  e.shape = SH_NONE;
  e.look = 0;
  int32_t fops = c->nfops;
  if (EmitFast(b, first, 0) && Room(c->fops, c->nfops, c->cfops, 1)) {
    FOp& o = c->fops[c->nfops++];
    memset(&o, 0, sizeof(o));
    o.code = F_END;
    e.fast = fops;
  } else {
    c->nfops = fops;
    e.fast = -1;
    for (int i = 0; i < b.nnames; i++) b.names[i].fop = -1;
  }
  if (b.nnames) memcpy(c->names + c->nnames, b.names, sizeof(XName) * (size_t)b.nnames);
  c->nnames += b.nnames;
  return c->nexprs++;
}

struct XRun {
  evt_t* s;
  const char* src;
  evt_Compiled* c;
  evt_Frame* frame;  // the frame whose locals the walk reads
};

Value ExecWalk(XRun& r, int32_t at);

// A native call of a walk: its arguments' walks, then the handler.
__attribute__((noinline)) Value ExecCommand(XRun& r, int32_t at) {
  evt_t* s = r.s;
  const XStep* x = r.c->steps + at;
  evt_CommandEntry* e = static_cast<evt_CommandEntry*>(x->rec);
  s->Pos = r.src + x->pos2;
  uint32_t vals[8] = {};
  char strings[8][EVT_STRING];
  int np = e->ParamCount;
  for (int i = 0; i < np; i++) {
    Value v = ExecWalk(r, r.c->args[r.c->steps[at].sub + i]);
    if (!Running(s)) return Int(0);
    SetArgument(e, i, v, vals, strings);
  }
  x = r.c->steps + at;
  if (!np) s->Pos = r.src + x->pos3;
  if (x->lastop >= 0) evt_LastOp = x->lastop;
  Value result;
  InvokeCommand(s, e, vals, strings, &result);
  return result;
}

__attribute__((noinline)) void IndexError(evt_t* s, const evt_Var* v) {
  char msg[96];
  snprintf(msg, sizeof(msg), "Array index out of bounce: '%s'", v->Name);
  evt_ErrorStop(s, msg);
}

// Runs a walk as the evaluator would read its tokens. The read position is
// written where anything can see it (a report, a handler, the walk's end),
// and whether the script still runs is asked again after every step that
// can stop it.
Value ExecWalk(XRun& r, int32_t at) {
  evt_t* s = r.s;
  const char* src = r.src;
  Value running, operand, ret;
  bool ask = true;
  // The walks of "(" groups and of the rest behind a comparison run in this
  // loop: each keeps the walk it was entered from here.
  enum : uint8_t { F_PAREN, F_CMP, F_LOGIC };
  struct Entered {  // no initialisers: the stack is not cleared at every walk
    int32_t bits, vkind;  // the running value
    int32_t at;
    uint8_t kind;
  } stack[kWalkDepth + 1];
  int sp = 0;
  // The step table moves only when a handler compiles more: it is read
  // again behind every step that can run one.
  const XStep* steps = r.c->steps;
  const XStep* x;
  for (;; at++) {
    if (ask && !Running(s)) {
      evt_Scope = nullptr;
      ret = running;
      goto unwind;
    }
    ask = false;
    x = steps + at;
    switch (x->kind) {
      case X_PRESCAN:
        running = ExecWalk(r, x->sub);
        steps = r.c->steps;
        s->Pos = src + steps[at].pos2;
        ask = true;
        continue;
      case X_INT: operand = Int(x->ival); break;
      case X_FLT: operand = Flt(x->fval); break;
      case X_STR:
        memmove(evt_StringRegister, src + x->pos2, (size_t)x->len);
        evt_StringRegister[x->len] = 0;
        operand = Int(1);
        operand.kind = V_STR;
        break;
      case X_NOVAL: break;
      case X_VAR: {
        evt_Var* v = x->lslot >= 0 ? r.frame->Locals[x->lslot] : static_cast<evt_Var*>(x->rec);
        int32_t i = 0;
        if (x->op) {
          s->Pos = src + x->pos2;
          i = ToInt(ExecWalk(r, x->sub));
          steps = r.c->steps;
          x = steps + at;
          if (!Running(s)) {
            ret = Int(0);
            goto unwind;
          }
          if ((x->lastop >= 0 ? x->lastop : evt_LastOp) != OP_RBRACKET) {
            evt_ErrorStop(s, "Missing ']'!");
            ret = Int(0);
            goto unwind;
          }
          ask = true;
        } else if (v->Count == 0) {
          s->Pos = src + x->pos;
        }
        if (i < 0 || (uint32_t)i >= v->Count) {
          IndexError(s, v);
          ret = Int(0);
          goto unwind;
        }
        operand = Load(v, (uint32_t)i);
        break;
      }
      case X_CMD:
        operand = ExecCommand(r, at);
        steps = r.c->steps;
        x = steps + at;
        ask = true;
        break;
      case X_PAREN:
      case X_CMP:
      case X_LOGIC:
        // Entered with the script running, as this walk knows it.
        stack[sp++] = Entered{running.i, running.kind, at,
                              (uint8_t)(x->kind == X_PAREN ? F_PAREN : x->kind == X_CMP ? F_CMP : F_LOGIC)};
        running = Value();
        operand = Value();
        at = x->sub - 1;
        continue;
      case X_RET:
      case X_LIMIT:
        s->Pos = src + x->pos;
        evt_Scope = nullptr;
        ret = running;
        goto unwind;
      case X_SEMI:
        s->Pos = src + x->pos;
        evt_Scope = nullptr;
        EndOfStatement(s);
        ret = running;
        goto unwind;
      default:  // X_TKEND
        s->Pos = src + x->pos;
        ret = running;
        goto unwind;
    }
  combine: {
    int pend = x->pend;
    if (!(running.kind | operand.kind)) {
      // Two integers.
      switch (pend) {
        case 0: break;
        case OP_ASSIGN: running.i = operand.i; break;
        case OP_PLUS: running.i = Wrap((int64_t)running.i + operand.i); break;
        case OP_MINUS: running.i = Wrap((int64_t)running.i - operand.i); break;
        case OP_MUL: running.i = Wrap((int64_t)running.i * operand.i); break;
        case OP_BOR: running.i |= operand.i; break;
        case OP_BAND: running.i &= operand.i; break;
        default: running = Combine(pend, running, operand); break;
      }
    } else if (operand.kind == V_STR && (pend == OP_ASSIGN || (pend == OP_PLUS && running.kind == V_STR))) {
      running = operand;
    } else if (pend) {
      running = Combine(pend, running, operand);
    }
    continue;
  }
  unwind:
    for (;;) {
      if (sp == 0) return ret;
      const Entered& f = stack[--sp];
      at = f.at;
      x = steps + at;
      Value before;
      before.i = f.bits;
      before.kind = f.vkind;
      if (f.kind == F_PAREN) {
        running = before;
        operand = ret;
        ask = true;
        goto combine;
      }
      evt_Scope = nullptr;
      if (f.kind == F_CMP) {
        ret = Int(Compare(x->op, before, ret) ? 1 : 0);
      } else {
        ret = Int(x->op == OP_AND ? ToInt(before) & ToInt(ret) : ToInt(before) | ToInt(ret));
      }
    }
  }
}

// Looks the names of expression n up again unless the state they were
// looked up in still holds; false when one gives another kind than it gave
// when the expression was compiled.
__attribute__((noinline)) bool LookUpNames(evt_Lexed* L, const char* src, int32_t n);
// The last number given to the lookups of an expression (XExpr::look).
uint32_t s_looks;

inline bool CheckNames(evt_Lexed* L, const char* src, int32_t n) {
  const XExpr& e = L->comp->exprs[n];
  evt_t* cur = evt_CurScript;
  evt_Frame* fr = cur ? cur->CurFrame : nullptr;
  // Without a frame there are no locals; a frame's Gen tells its locals.
  if (e.cur == cur && e.gen == (fr ? fr->Gen : 0) && fr && fr->Gen && e.epoch == evt_Epoch) return true;
  return LookUpNames(L, src, n);
}

bool LookUpNames(evt_Lexed* L, const char* src, int32_t n) {
  evt_Compiled* c = L->comp;
  XExpr& e = c->exprs[n];
  evt_t* cur = evt_CurScript;
  evt_Frame* fr = cur ? cur->CurFrame : nullptr;
  // A run that has not ended still reads the records kept now.
  if (e.active) return false;
  e.look = ++s_looks;
  e.cur = nullptr;
  e.fast_ok = 0;
  bool fast = e.fast >= 0, all_int = true;
  for (int i = 0; i < e.names; i++) {
    const XName& nm = c->names[e.name + i];
    evt_Token t;
    void* rec = nullptr;
    t.kind = evt_ResolveScanned(&L->toks[nm.tok], &rec);
    if (!t.kind) {
      evt_LexFrom(&L->toks[nm.tok], src, &t);
      rec = t.kind == TK_VAR ? (void*)t.var : t.kind == TK_CMD ? (void*)t.cmd : nullptr;
    }
    if (t.kind != nm.kind || (t.kind == TK_CMD && rec != nm.cmd)) return false;
    XStep& x = c->steps[nm.step];
    x.rec = rec;
    x.lslot = -1;
    // A local is kept by its slot: the same state of another frame has it
    // in the same slot.
    if (fr && t.kind == TK_VAR) {
      ptrdiff_t slot = static_cast<evt_Var*>(rec) - fr->LocalRecords;
      if (slot >= 0 && slot < EVT_LOCALS && fr->Locals[slot] == rec) x.lslot = (int8_t)slot;
    }
    if (nm.fop >= 0) {
      FOp& o = c->fops[nm.fop];
      const evt_Var* v = static_cast<const evt_Var*>(rec);
      int type = t.kind == TK_VAR && v->Count ? (int)(v->Type & 0xF) : 0;
      o.code = type == EVT_INT ? F_VARI : type == EVT_BYTE ? F_VARB : type == EVT_FLOAT ? F_VARF : F_VARX;
      o.var = static_cast<evt_Var*>(rec);
      o.lslot = x.lslot;
      if (o.code == F_VARX) fast = false;
      if (o.code == F_VARF) all_int = false;
    } else if (t.kind != TK_FUNC && t.kind != TK_TYPE) {
      fast = false;
    }
  }
  e.fast_ok = fast;
  if (fast)
    for (const FOp* o = c->fops + e.fast; o->code != F_END; o++)
      if (o->code == F_LIT && o->kind != V_INT) all_int = false;
  e.all_int = fast && all_int;
  if (fast && !all_int) {
    // The kind of every running value, as the walk makes it.
    uint8_t ks[kWalkDepth + 2];
    int sp = 0;
    ks[0] = V_INT;
    for (FOp* o = c->fops + e.fast; o->code != F_END; o++) {
      uint8_t src;
      o->tflags = 0;
      switch (o->code) {
        case F_LIT: src = (uint8_t)o->kind; break;
        case F_VARI: case F_VARB: src = V_INT; break;
        case F_VARF: src = V_FLOAT; break;
        case F_PAREN: src = ks[sp--]; break;
        case F_OPEN: ks[++sp] = V_INT; continue;
        case F_PRESCAN:
          ks[sp - 1] = ks[sp];
          sp--;
          continue;
        case F_CMP: {
          bool fl = ks[sp - 1] == V_FLOAT || ks[sp] == V_FLOAT;
          o->icode = fl ? C_CMPF : C_CMPI;
          if (fl) o->tflags = (uint8_t)((ks[sp - 1] == V_INT ? T_CR : 0) | (ks[sp] == V_INT ? T_CO : 0));
          ks[--sp] = V_INT;
          continue;
        }
        default: {  // F_LOGIC
          o->icode = C_LOGIC;
          o->tflags = (uint8_t)((ks[sp - 1] == V_FLOAT ? T_CR : 0) | (ks[sp] == V_FLOAT ? T_CO : 0));
          ks[--sp] = V_INT;
          continue;
        }
      }
      uint8_t& run = ks[sp];
      bool fl = run == V_FLOAT || src == V_FLOAT;
      uint8_t conv = (uint8_t)((run == V_INT ? T_CR : 0) | (src == V_INT ? T_CO : 0));
      switch (o->pend) {
        case 0: o->icode = C_NONE; break;
        case OP_ASSIGN: o->icode = C_COPY; run = src; break;
        case OP_PLUS: case OP_MINUS: case OP_MUL: case OP_DIV: {
          static const uint8_t ints[] = {C_IADD, C_ISUB, C_IMUL, C_IDIV}, flts[] = {C_FADD, C_FSUB, C_FMUL, C_FDIV};
          int i = o->pend == OP_PLUS ? 0 : o->pend == OP_MINUS ? 1 : o->pend == OP_MUL ? 2 : 3;
          static const uint8_t flts2[] = {C_FADD2, C_FSUB2, C_FMUL2, C_FDIV2};
          o->icode = !fl ? ints[i] : conv ? flts[i] : flts2[i];
          if (fl) o->tflags = conv;
          run = fl ? V_FLOAT : V_INT;
          break;
        }
        case OP_BOR: case OP_BAND:
          o->icode = fl ? (o->pend == OP_BOR ? C_XOR : C_XAND) : (o->pend == OP_BOR ? C_IOR : C_IAND);
          o->tflags = (uint8_t)((run == V_FLOAT ? T_CR : 0) | (src == V_FLOAT ? T_CO : 0));
          run = V_INT;
          break;
        default: o->icode = C_NONE; break;
      }
    }
    e.tkind = ks[0];
  }
  if (e.all_int)
    for (FOp* o = c->fops + e.fast;; o++) {
      int pi = PendIndex(o->pend);
      switch (o->code) {
        case F_LIT: o->icode = (uint8_t)(I_LIT + pi); break;
        case F_VARI: o->icode = (uint8_t)(I_VARI + pi); break;
        case F_VARB: o->icode = (uint8_t)(I_VARB + pi); break;
        case F_PAREN: o->icode = (uint8_t)(I_PAREN + pi); break;
        case F_OPEN: {
          const FOp& n = o[1];
          bool assign = n.pend == OP_ASSIGN;
          o->icode = !assign ? I_OPEN : n.code == F_LIT ? I_PUSH_LIT : n.code == F_VARI ? I_PUSH_VARI
                   : n.code == F_VARB ? I_PUSH_VARB : I_OPEN;
          break;
        }
        case F_PRESCAN: o->icode = I_PRESCAN; break;
        case F_CMP:
          o->icode = o->op == OP_EQ ? I_EQ : o->op == OP_NE ? I_NE : o->op == OP_LT ? I_LT : o->op == OP_LE ? I_LE
                   : o->op == OP_GT ? I_GT : I_GE;
          break;
        case F_LOGIC: o->icode = o->op == OP_AND ? I_AND : I_OR; break;
        default: o->icode = I_END; break;
      }
      if (o->code == F_END) break;
    }
  e.shape = SH_NONE;
  if (fast && !e.all_int && e.tkind == V_FLOAT) {
    const FOp* o = c->fops + e.fast;
    auto operand = [](const FOp& x) { return (x.code == F_LIT && x.kind == V_FLOAT) || x.code == F_VARF; };
    auto arith = [](const FOp& x) { return x.icode >= C_FADD2 && x.icode <= C_FDIV2; };
    if (operand(o[0]) && o[0].icode == C_COPY) {
      if (operand(o[1]) && arith(o[1])) {
        if (o[2].code == F_END)
          e.shape = SH_F2;
        else if (operand(o[2]) && arith(o[2]) && o[3].code == F_END)
          e.shape = SH_F3;
      } else if (o[1].code == F_OPEN && operand(o[2]) && o[2].icode == C_COPY && operand(o[3]) && arith(o[3]) &&
                 o[4].code == F_PAREN && arith(o[4]) && o[5].code == F_END) {
        e.shape = SH_F3R;
      }
    }
  }
  if (e.all_int) {
    const FOp* o = c->fops + e.fast;
    auto operand = [](const FOp& x) { return x.code == F_LIT || x.code == F_VARI || x.code == F_VARB; };
    if (operand(o[0]) && o[0].icode % 8 == 1) {
      auto group = [&](const FOp* g) {  // operands behind a push, then the group's end
        int n = 0;
        for (; operand(*g) && n < 3; g++) n++;
        return n >= 1 && g->code == F_PAREN && g[1].icode == I_END;
      };
      if (o[1].icode == I_END)
        e.shape = SH_ONE;
      else if (operand(o[1]) && o[2].icode == I_END)
        e.shape = SH_COMBINE;
      else if (operand(o[1]) && operand(o[2]) && o[3].icode == I_END)
        e.shape = SH_I3;
      else if (o[1].icode >= I_PUSH_LIT && o[1].icode <= I_PUSH_VARB && operand(o[2]) && group(o + 3))
        e.shape = SH_IR;
      else if (o[1].icode >= I_PUSH_LIT && o[1].icode <= I_PUSH_VARB && o[3].icode >= I_EQ && o[3].icode <= I_GE &&
               o[4].icode == I_END)
        e.shape = SH_COMPARE;
    }
  }
  if (fr && fr->Gen) {
    e.cur = cur;
    e.gen = fr->Gen;
    e.epoch = evt_Epoch;
  }
  return true;
}

// The arithmetic form when every value is an integer. Every operation
// jumps straight to the next one's code, so that each has its own branch
// to predict.
int32_t RunFastInt(const FOp* o, const evt_Frame* fr) {
  int32_t st[kWalkDepth + 2];
  int sp = 0;
  st[0] = 0;
  int32_t v;
#define EVT_VAR_OF(o) ((o)->lslot >= 0 ? fr->Locals[(o)->lslot] : (o)->var)
#define EVT_NEXT goto* kCode[(++o)->icode]
#define EVT_COMBINE(name, load)                                                  \
  name##1 : load; st[sp] = v; EVT_NEXT;                                          \
  name##2 : load; st[sp] = Wrap((int64_t)st[sp] + v); EVT_NEXT;                  \
  name##3 : load; st[sp] = Wrap((int64_t)st[sp] - v); EVT_NEXT;                  \
  name##4 : load; st[sp] = Wrap((int64_t)st[sp] * v); EVT_NEXT;                  \
  name##5 : load; st[sp] = v == 0 ? 0 : Wrap((int64_t)st[sp] / v); EVT_NEXT;     \
  name##6 : load; st[sp] |= v; EVT_NEXT;                                         \
  name##7 : load; st[sp] &= v; EVT_NEXT;
#define EVT_ROW(name) &&l_skip, &&name##1, &&name##2, &&name##3, &&name##4, &&name##5, &&name##6, &&name##7
  static const void* const kCode[I_COUNT] = {
      EVT_ROW(l_lit), EVT_ROW(l_vari), EVT_ROW(l_varb),
      &&l_pop, &&l_paren1, &&l_paren2, &&l_paren3, &&l_paren4, &&l_paren5, &&l_paren6, &&l_paren7,
      &&l_push_lit, &&l_push_vari, &&l_push_varb, &&l_open, &&l_prescan,
      &&l_eq, &&l_ne, &&l_lt, &&l_le, &&l_gt, &&l_ge, &&l_and, &&l_or, &&l_end};
  static_assert(I_COUNT == 46, "one label for every code");
  goto* kCode[o->icode];
l_skip:
  EVT_NEXT;
  EVT_COMBINE(l_lit, v = o->ival)
  EVT_COMBINE(l_vari, memcpy(&v, EVT_VAR_OF(o)->Data, 4))
  EVT_COMBINE(l_varb, v = (int8_t) * static_cast<const uint8_t*>(EVT_VAR_OF(o)->Data))
  // A group's value leaves the stack before it is combined.
l_pop:
  sp--;
  EVT_NEXT;
  EVT_COMBINE(l_paren, v = st[sp--])
l_push_lit:
  o++;
  st[++sp] = o->ival;
  EVT_NEXT;
l_push_vari:
  o++;
  memcpy(&st[++sp], EVT_VAR_OF(o)->Data, 4);
  EVT_NEXT;
l_push_varb:
  o++;
  st[++sp] = (int8_t) * static_cast<const uint8_t*>(EVT_VAR_OF(o)->Data);
  EVT_NEXT;
l_open:
  st[++sp] = 0;
  EVT_NEXT;
l_prescan:
  st[sp - 1] = st[sp];
  sp--;
  EVT_NEXT;
#define EVT_CMP(name, test) \
  name : sp--;              \
  st[sp] = st[sp] test st[sp + 1]; EVT_NEXT;
  EVT_CMP(l_eq, ==)
  EVT_CMP(l_ne, !=)
  EVT_CMP(l_lt, <)
  EVT_CMP(l_le, <=)
  EVT_CMP(l_gt, >)
  EVT_CMP(l_ge, >=)
  EVT_CMP(l_and, &)
  EVT_CMP(l_or, |)
l_end:
  return st[0];
#undef EVT_CMP
#undef EVT_ROW
#undef EVT_COMBINE
#undef EVT_NEXT
#undef EVT_VAR_OF
}

// Runs the typed form; its value has the kind `kind`. As the integer form,
// every operation jumps straight on: to its combination once the operand is
// read, then to the next operation.
Value RunFastTyped(const FOp* o, const evt_Frame* fr, int kind) {
  union Bits {
    int32_t i;
    float f;
  };
  Bits st[kWalkDepth + 2];
  int sp = 0;
  st[0].i = 0;
  auto fl = [](const Bits& b, bool convert) { return convert ? (float)b.i : b.f; };
  auto in = [](const Bits& b, bool convert) {
    Value v;
    v.f = b.f;
    v.kind = V_FLOAT;
    return convert ? ToInt(v) : b.i;
  };
  static const void* const kLoad[] = {&&l_lit, &&l_var, &&l_varb, &&l_var, &&l_end, &&l_open,
                                      &&l_paren, &&l_prescan, &&l_cmp, &&l_logic, &&l_end};
  static_assert(F_LIT == 0 && F_VARI == 1 && F_VARB == 2 && F_VARF == 3 && F_VARX == 4 && F_OPEN == 5 &&
                    F_PAREN == 6 && F_PRESCAN == 7 && F_CMP == 8 && F_LOGIC == 9 && F_END == 10,
                "the table follows the codes");
  static const void* const kComb[] = {&&c_none, &&c_copy, &&c_iadd, &&c_isub, &&c_imul, &&c_idiv,
                                      &&c_ior,  &&c_iand, &&c_fadd, &&c_fsub, &&c_fmul, &&c_fdiv,
                                      &&c_xor,  &&c_xand, &&c_none, &&c_none, &&c_none,
                                      &&c_fadd2, &&c_fsub2, &&c_fmul2, &&c_fdiv2};
  static_assert(C_LOGIC == 16 && C_FDIV2 == 20, "the table follows the combinations");
  Bits v;
  v.i = 0;
#define EVT_NEXT goto* kLoad[(++o)->code]
#define EVT_COMBINE goto* kComb[o->icode]
  goto* kLoad[o->code];
l_lit:
  v.i = o->ival;
  EVT_COMBINE;
l_var:
  memcpy(&v.i, (o->lslot >= 0 ? fr->Locals[o->lslot] : o->var)->Data, 4);
  EVT_COMBINE;
l_varb:
  v.i = (int8_t) * static_cast<const uint8_t*>((o->lslot >= 0 ? fr->Locals[o->lslot] : o->var)->Data);
  EVT_COMBINE;
l_paren:
  v = st[sp--];
  EVT_COMBINE;
l_open:
  st[++sp].i = 0;
  EVT_NEXT;
l_prescan:
  st[sp - 1] = st[sp];
  sp--;
  EVT_NEXT;
l_cmp: {
  bool r;
  if (o->icode == C_CMPF) {
    float a = fl(st[sp - 1], o->tflags & T_CR), b = fl(st[sp], o->tflags & T_CO);
    switch (o->op) {
      case OP_EQ: r = a == b; break;
      case OP_NE: r = a != b; break;
      case OP_LT: r = a < b; break;
      case OP_LE: r = a <= b; break;
      case OP_GT: r = a > b; break;
      default: r = a >= b; break;
    }
  } else {
    int32_t a = st[sp - 1].i, b = st[sp].i;
    switch (o->op) {
      case OP_EQ: r = a == b; break;
      case OP_NE: r = a != b; break;
      case OP_LT: r = a < b; break;
      case OP_LE: r = a <= b; break;
      case OP_GT: r = a > b; break;
      default: r = a >= b; break;
    }
  }
  st[--sp].i = r;
  EVT_NEXT;
}
l_logic: {
  int32_t a = in(st[sp - 1], o->tflags & T_CR), b = in(st[sp], o->tflags & T_CO);
  st[--sp].i = o->op == OP_AND ? a & b : a | b;
  EVT_NEXT;
}
l_end: {
  Value r;
  r.i = st[0].i;
  r.kind = kind;
  return r;
}
#define EVT_ARITH(name, expr) \
  name : {                    \
    Bits& r = st[sp];         \
    expr;                     \
    EVT_NEXT;                 \
  }
#define EVT_CR (o->tflags & T_CR)
#define EVT_CO (o->tflags & T_CO)
c_none:
  EVT_NEXT;
  EVT_ARITH(c_copy, r = v)
  EVT_ARITH(c_iadd, r.i = Wrap((int64_t)r.i + v.i))
  EVT_ARITH(c_isub, r.i = Wrap((int64_t)r.i - v.i))
  EVT_ARITH(c_imul, r.i = Wrap((int64_t)r.i * v.i))
  EVT_ARITH(c_idiv, r.i = v.i == 0 ? 0 : Wrap((int64_t)r.i / v.i))
  EVT_ARITH(c_ior, r.i |= v.i)
  EVT_ARITH(c_iand, r.i &= v.i)
  EVT_ARITH(c_fadd, r.f = fl(r, EVT_CR) + fl(v, EVT_CO))
  EVT_ARITH(c_fsub, r.f = fl(r, EVT_CR) - fl(v, EVT_CO))
  EVT_ARITH(c_fmul, r.f = fl(r, EVT_CR) * fl(v, EVT_CO))
  // Division by zero gives 0, as everywhere.
  EVT_ARITH(c_fdiv, float a = fl(r, EVT_CR); float b = fl(v, EVT_CO); r.f = b == 0.0f ? 0.0f : a / b)
  EVT_ARITH(c_fadd2, r.f = r.f + v.f)
  EVT_ARITH(c_fsub2, r.f = r.f - v.f)
  EVT_ARITH(c_fmul2, r.f = r.f * v.f)
  EVT_ARITH(c_fdiv2, r.f = v.f == 0.0f ? 0.0f : r.f / v.f)
  EVT_ARITH(c_xor, r.i = in(r, EVT_CR) | in(v, EVT_CO))
  EVT_ARITH(c_xand, r.i = in(r, EVT_CR) & in(v, EVT_CO))
#undef EVT_CO
#undef EVT_CR
#undef EVT_ARITH
#undef EVT_COMBINE
#undef EVT_NEXT
}

__attribute__((always_inline)) inline int32_t IntOperand(const FOp& o, const evt_Frame* fr) {
  if (o.code == F_LIT) return o.ival;
  const evt_Var* v = o.lslot >= 0 ? fr->Locals[o.lslot] : o.var;
  if (o.code == F_VARB) return (int8_t) * static_cast<const uint8_t*>(v->Data);
  int32_t x;
  memcpy(&x, v->Data, 4);
  return x;
}

__attribute__((always_inline)) inline float FltOperand(const FOp& o, const evt_Frame* fr) {
  if (o.code == F_LIT) return o.fval;
  float x;
  memcpy(&x, (o.lslot >= 0 ? fr->Locals[o.lslot] : o.var)->Data, 4);
  return x;
}
// Float arithmetic of two floats as the typed form does it (C_FADD2 to
// C_FDIV2; division by zero gives 0).
__attribute__((always_inline)) inline float FltCombine(uint8_t icode, float a, float b) {
  switch (icode) {
    case C_FADD2: return a + b;
    case C_FSUB2: return a - b;
    case C_FMUL2: return a * b;
    default: return b == 0.0f ? 0.0f : a / b;
  }
}

// An integer combination by the pending operator's index (PendIndex), as
// the integer form does it.
__attribute__((always_inline)) inline int32_t IntCombine(int pi, int32_t a, int32_t b) {
  switch (pi) {
    case 0: return a;
    case 1: return b;
    case 2: return Wrap((int64_t)a + b);
    case 3: return Wrap((int64_t)a - b);
    case 4: return Wrap((int64_t)a * b);
    case 5: return b == 0 ? 0 : Wrap((int64_t)a / b);
    case 6: return a | b;
    default: return a & b;
  }
}

// The value of expression e's arithmetic form.
__attribute__((always_inline)) inline Value RunFast(const XExpr& e, const FOp* o, const evt_Frame* fr) {
  if (e.shape == SH_COMPARE) {
    int32_t a = IntOperand(o[0], fr), b = IntOperand(o[2], fr);
    switch (o[3].icode) {
      case I_EQ: return Int(a == b);
      case I_NE: return Int(a != b);
      case I_LT: return Int(a < b);
      case I_LE: return Int(a <= b);
      case I_GT: return Int(a > b);
      default: return Int(a >= b);
    }
  }
  if (e.shape == SH_IR) {
    // o[1] pushes o[2]; the group's operations follow up to its end.
    int32_t g = IntOperand(o[2], fr);
    const FOp* p = o + 3;
    for (; p->code != F_PAREN; p++) g = IntCombine(p->icode % 8, g, IntOperand(*p, fr));
    return Int(IntCombine(p->icode % 8, IntOperand(o[0], fr), g));
  }
  if (e.shape >= SH_F2) {
    float a = FltOperand(o[0], fr);
    if (e.shape == SH_F3R) return Flt(FltCombine(o[4].icode, a, FltCombine(o[3].icode, FltOperand(o[2], fr), FltOperand(o[3], fr))));
    a = FltCombine(o[1].icode, a, FltOperand(o[1], fr));
    return Flt(e.shape == SH_F3 ? FltCombine(o[2].icode, a, FltOperand(o[2], fr)) : a);
  }
  if (e.shape == SH_ONE) return Int(IntOperand(o[0], fr));
  if (e.shape == SH_I3)
    return Int(IntCombine(o[2].icode % 8, IntCombine(o[1].icode % 8, IntOperand(o[0], fr), IntOperand(o[1], fr)),
                          IntOperand(o[2], fr)));
  if (e.shape == SH_COMBINE) {
    int32_t a = IntOperand(o[0], fr), b = IntOperand(o[1], fr);
    switch (o[1].icode % 8) {
      case 0: return Int(a);
      case 1: return Int(b);
      case 2: return Int(Wrap((int64_t)a + b));
      case 3: return Int(Wrap((int64_t)a - b));
      case 4: return Int(Wrap((int64_t)a * b));
      case 5: return Int(b == 0 ? 0 : Wrap((int64_t)a / b));
      case 6: return Int(a | b);
      default: return Int(a & b);
    }
  }
  return e.all_int ? Int(RunFastInt(o, fr)) : RunFastTyped(o, fr, e.tkind);
}

// Runs expression n; false (and nothing done) when its names no longer fit.
__attribute__((always_inline)) inline bool RunExpr(evt_t* s, evt_Lexed* L, const char* src, int32_t n, Value* out) {
  if (!CheckNames(L, src, n)) return false;
  evt_Compiled* c = L->comp;
  const XExpr& fe = c->exprs[n];
  if (fe.fast_ok && Running(s)) {
    const evt_Frame* fr = evt_CurScript ? evt_CurScript->CurFrame : nullptr;
    *out = RunFast(fe, c->fops + fe.fast, fr);
    s->Pos = src + fe.end;
    evt_Scope = nullptr;
    if (fe.semi) EndOfStatement(s);
    if (fe.lastop >= 0) evt_LastOp = fe.lastop;
    return true;
  }
  XRun r{s, src, c, evt_CurScript ? evt_CurScript->CurFrame : nullptr};
  int32_t lastop = c->exprs[n].lastop, step = c->exprs[n].step;
  c->exprs[n].active++;
  *out = ExecWalk(r, step);
  c->exprs[n].active--;
  if (lastop >= 0) evt_LastOp = lastop;
  return true;
}

// An assignment "name = expression" whose variable the statement loop has
// found: the expression compiled behind the "=" is kept with the name's
// token, so that neither the "=" nor the expression's start is looked up.
void Assignment(evt_t* s, evt_Var* v);

void AssignStatement(evt_t* s, evt_Lexed* L, evt_LexTok* k, const char* src, evt_Var* v) {
  int32_t sx = k->sx;
  if (sx == 0 && L && !evt_Scope) {
    evt_LexTok* eq = k->end <= (uint32_t)L->len && L->at[k->end] >= 0 ? &L->toks[L->at[k->end]] : nullptr;
    int32_t n = eq && eq->kind == TK_OP && eq->code == OP_ASSIGN ? CompileExpression(L, src, (int32_t)eq->end) : -1;
    k->sx = sx = n >= 0 ? n + 1 : eq && eq->kind == TK_OP && (eq->code == OP_INC || eq->code == OP_DEC) ? -2 : -1;
  }
  if (sx == -2 && v->Count) {
    // "++" or "--" right behind the name.
    evt_LexTok* op = &L->toks[L->at[k->end]];
    evt_LastOp = op->code;
    s->Pos = src + op->end;
    int type = (int)(v->Type & 0xF);
    if (type == EVT_INT || type == EVT_BYTE) {
      Value cur = Load(v, 0);
      Store(v, 0, Int(Wrap((int64_t)cur.i + (op->code == OP_INC ? 1 : -1))));
    }
    return;
  }
  Value val;
  if (sx > 0 && v->Count && !evt_Scope) {
    const XExpr& e = L->comp->exprs[sx - 1];
    const char* before = s->Pos;
    evt_LastOp = OP_ASSIGN;
    s->Pos = src + e.start;
    if (RunExpr(s, L, src, sx - 1, &val)) {
      if (s->Pos) Store(v, 0, val);
      return;
    }
    s->Pos = before;
  }
  Assignment(s, v);
}

// Evaluates the expression at the read position through its compiled walk
// (compiled now when it is read for the first time); false when the
// evaluator has to read it.
// In line where a call reads its arguments.
__attribute__((always_inline)) inline bool RunCompiledInline(evt_t* s, Value* out) {
  if (evt_Scope || !s->Pos) return false;
  evt_t* holder = s;
  evt_Lexed* L = nullptr;
  if (s->Lexed && s->Pos >= s->SourceCode && s->Pos <= s->SourceCode + s->Lexed->len) L = s->Lexed;
  for (int pass = 0; pass < 2 && !L && holder; pass++) {
    evt_Lexed* l = holder->Lexed;
    if (l && s->Pos >= holder->SourceCode && s->Pos <= holder->SourceCode + l->len) {
      L = l;
      break;
    }
    evt_t* own = evt_SymbolScriptOf(holder);
    if (own == holder) break;
    holder = own;
  }
  if (!L) return false;
  const char* src = holder->SourceCode;
  int32_t off = (int32_t)(s->Pos - src);
  if (L->at[off] < 0) return false;
  evt_LexTok* k = &L->toks[L->at[off]];
  int variant = off == (int32_t)k->start ? 0 : off + 1 == (int32_t)k->start ? 1 : -1;
  if (variant < 0) return false;
  int32_t cx = k->cx[variant];
  if (cx <= 0) {
    if (cx <= -kTries) return false;
    int32_t n = CompileExpression(L, src, off);
    if (n < 0) {
      k->cx[variant] = cx - 1;
      return false;
    }
    k->cx[variant] = cx = n + 1;
  }
  return RunExpr(s, L, src, cx - 1, out);
}
bool RunCompiled(evt_t* s, Value* out) { return RunCompiledInline(s, out); }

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
  if (fr->Function && fr->Function->Name[0] == 'e' && strcmp(fr->Function->Name, "exit") == 0) return 0;
  // Frames are taken from the bottom and given back from the top, so the
  // ones in use are always 0 to the top; the current frame is the top when
  // the one above it is free.
  int top = -1;
  ptrdiff_t cur = fr - s->Frames;
  if (cur >= 0 && cur < EVT_FRAMES && fr->Function && (cur + 1 == EVT_FRAMES || !fr[1].Function)) {
    top = (int)cur;
  } else {
    for (int i = 0; i < EVT_FRAMES; i++)
      if (s->Frames[i].Function) top = i;
  }
  if (top < 0) return 0;
  evt_Frame& f = s->Frames[top];
  for (auto& l : f.Locals) l = nullptr;
  f.Gen = ++evt_LocalGen;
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
  // The frames in use are 0 to the top (see LeaveFunction): above a
  // current frame in use, the next one is the first free.
  int slot = -1;
  ptrdiff_t cur = s->CurFrame ? s->CurFrame - s->Frames : -1;
  if (cur >= 0 && cur + 1 < EVT_FRAMES && s->CurFrame->Function && !s->Frames[cur + 1].Function) {
    slot = (int)cur + 1;
  } else {
    for (int i = 0; i < EVT_FRAMES; i++)
      if (!s->Frames[i].Function) {
        slot = i;
        break;
      }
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
      if (!RunCompiledInline(s, &vals[i])) vals[i] = EvaluateText(s, nullptr);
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
  // The local records are cleared when they are taken; of the blocks above
  // the level only the condition is read (an "else" reads the one of the
  // block closed last), the rest is written when a block opens.
  f.Function = nullptr;
  f.ReturnPos = nullptr;
  f.Level = 0;
  f.SavedStackTop = 0;
  for (int i = 0; i < EVT_LOCALS; i++) {
    f.Locals[i] = nullptr;
    f.LocalIds[i] = 0;
  }
  for (evt_Block& b : f.Blocks) b.Condition = 0;
  f.Gen = ++evt_LocalGen;
  f.SavedStackTop = s->StackTop;
  f.Function = fn;
  s->CurFrame = &f;
  for (int i = 0; i < fn->ParamCount; i++) {
    // An int or float parameter takes the next slot of the fresh frame as
    // evt_AllocLocalId would (which keeps the other cases and the errors);
    // the frame's Gen is set once the parameters are in.
    int type = fn->ParamTypes[i];
    evt_Var* v;
    if ((type == EVT_INT || type == EVT_FLOAT) && i < EVT_LOCALS && s->StackTop + EVT_VARREC + 4 <= EVT_STACK) {
      v = &f.LocalRecords[i];
      memset(v, 0, sizeof(*v));
      v->Type = (uint32_t)type;
      v->Count = 1;
      v->IsLocal = 1;
      memcpy(v->Name, fn->ParamNames[i], EVT_NAME - 1);
      v->Name[EVT_NAME - 1] = 0;
      v->Data = s->StackBase + s->StackTop + EVT_VARREC;
      s->StackTop += EVT_VARREC + 4;
      f.Locals[i] = v;
      f.LocalIds[i] = fn->ParamIds[i];
    } else {
      v = evt_AllocLocalId(s, type, fn->ParamNames[i], 1, fn->ParamIds[i]);
    }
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
  // A frame that has just entered a function holds its parameters, in the
  // same records every time: lookups kept for that state hold again.
  f.Gen = fn->EntryGen;
  s->Pos = f.ReturnPos = fn->Body;
  f.Level = 0;
}

// Reads "(" condition ")"; false (reported) when the "(" is missing.
bool Condition(evt_t* s, int32_t* cond) {
  const char* src;
  evt_LexTok* k = s->Pos ? evt_ScannedAt(s->Pos, &src) : nullptr;
  if (k && k->kind == TK_OP) {
    evt_LastOp = k->code;
    if (k->code != OP_LPAREN) {
      evt_Error(s, "Syntax error: '(' missing!");
      return false;
    }
    s->Pos = src + k->end;
  } else {
    evt_Token t;
    const char* p = evt_Lex(s->Pos, &t);
    if (t.kind != TK_OP || t.op != OP_LPAREN) {
      evt_Error(s, "Syntax error: '(' missing!");
      return false;
    }
    s->Pos = p;
  }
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
  const char* src;
  evt_LexTok* k = before ? evt_ScannedAt(before, &src) : nullptr;
  if (k && !evt_Scope) {
    // Only whether it is "{", an operator or the end matters here; reading
    // a name has no effect without a scope.
    t->kind = k->kind;
    t->op = k->code;
    t->start = src + k->start;
    t->end = src + k->end;
    if (k->kind == TK_OP) evt_LastOp = k->code;
    if (k->kind == TK_STRING) evt_LastOp = OP_QUOTE;
    if (k->kind == TK_OP && k->code == OP_LBRACE) {
      s->Pos = t->end;
      b.NoBraces = 0;
    } else {
      b.NoBraces = 1;
      s->Pos = k->kind == TK_END ? before : t->start;
    }
    return;
  }
  Next(s, t);
  if (t->kind == TK_OP && t->op == OP_LBRACE) {
    b.NoBraces = 0;
  } else {
    b.NoBraces = 1;
    s->Pos = t->kind == TK_END ? before : t->start;
  }
}

void WhileAfter(evt_t* s, const char* start, int32_t cond);
void While(evt_t* s, const char* start) {
  int32_t cond;
  if (!Condition(s, &cond)) return;
  WhileAfter(s, start, cond);
}

// A while whose condition has been read.
void WhileAfter(evt_t* s, const char* start, int32_t cond) {
  if (!RoomForBlock(s)) return;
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

void IfAfter(evt_t* s, const char* start, int32_t cond);
void If(evt_t* s, const char* start) {
  int32_t cond;
  if (!Condition(s, &cond)) return;
  IfAfter(s, start, cond);
}

void IfAfter(evt_t* s, const char* start, int32_t cond) {
  if (!RoomForBlock(s)) return;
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
  const char* src;
  evt_LexTok* k = s->Pos ? evt_ScannedAt(s->Pos, &src) : nullptr;
  if (k && k->kind == TK_OP) {
    t.kind = TK_OP;
    t.op = k->code;
    t.start = src + k->start;
    evt_LastOp = k->code;
    s->Pos = src + k->end;
  } else {
    Next(s, &t);
  }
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

void Keyword(evt_t* s, int kw, const char* start) {
  switch (kw) {
    case KW_WHILE: While(s, start); break;
    case KW_IF: If(s, start); break;
    case KW_RETURN:
      Evaluate(s, nullptr);
      if (s->Pos && !LeaveFunction(s)) evt_StopScript(s);
      break;
    case KW_ELSE: Else(s, start); break;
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

// The condition of a "while" or "if" at token k through the expression
// compiled behind its "(" and kept with the keyword's token; false when it
// has to be read as text (nothing is read then).
bool ConditionAt(evt_t* s, evt_Lexed* L, evt_LexTok* k, const char* src, int32_t* cond) {
  int32_t sx = k->sx;
  if (sx == 0) {
    evt_LexTok* paren = k->end <= (uint32_t)L->len && L->at[k->end] >= 0 ? &L->toks[L->at[k->end]] : nullptr;
    int32_t n = paren && paren->kind == TK_OP && paren->code == OP_LPAREN ? CompileExpression(L, src, (int32_t)paren->end)
                                                                          : -1;
    k->sx = sx = n >= 0 ? n + 1 : -1;
  }
  if (sx < 0 || evt_Scope) return false;
  const char* before = s->Pos;
  evt_LastOp = OP_LPAREN;
  s->Pos = src + L->comp->exprs[sx - 1].start;
  Value v;
  if (!RunExpr(s, L, src, sx - 1, &v)) {
    s->Pos = before;
    return false;
  }
  *cond = True(v) ? (ToInt(v) ? ToInt(v) : 1) : 0;
  return true;
}

void KeywordAt(evt_t* s, evt_Lexed* L, evt_LexTok* k, const char* src) {
  const char* start = src + k->start;
  int32_t cond;
  if ((k->code == KW_WHILE || k->code == KW_IF) && L && ConditionAt(s, L, k, src, &cond)) {
    if (!Running(s)) return;
    if (k->code == KW_WHILE) {
      WhileAfter(s, start, cond);
    } else {
      IfAfter(s, start, cond);
    }
    return;
  }
  Keyword(s, k->code, start);
}

// The statements that are compiled whole: an assignment of an arithmetic
// expression to a variable, "++" and "--" behind a variable, and a "while"
// or "if" whose condition is arithmetic and whose body begins with "{" and
// is entered. Each runs from what was fixed when it was compiled and from
// the lookups kept for the current locals and symbol tables, with the
// effects reading its text has (read position, last operator, block
// records); 0 when the statement is not of that form or its names do not
// fit now, and nothing has been done.
// Keeps what the checks of a compiled statement found, for as long as the
// state they were made in holds (a frame whose locals have no Gen is never
// kept).
inline void Stamp(evt_LexTok* k, evt_t* cur, const evt_Frame* fr, uint32_t look, evt_Var* v, int8_t slot) {
  if (!cur || !fr->Gen) return;
  k->scur = cur;
  k->sgen = fr->Gen;
  k->sepoch = evt_Epoch;
  k->slook = look;
  k->svar = v;
  k->sslot = slot;
}

// *at is set to the offset in src that it leaves the read position at when
// all it did was arithmetic, a store and the moves of the read position
// that blocks make: the script then runs on, still current.
__attribute__((always_inline)) inline int CompiledStatement(evt_t* s, evt_Lexed* L, evt_LexTok* k, const char* src,
                                                            int32_t* at) {
  evt_Frame* fr = s->CurFrame;
  if (!fr || !L->comp) return 0;
  if (k->kind == TK_KEYWORD) {
    if ((k->code != KW_WHILE && k->code != KW_IF) || k->sx <= 0 || k->body < 0) return 0;
    int32_t n = k->sx - 1;
    const XExpr* fe = &L->comp->exprs[n];
    if (k->body == 0) {
      evt_LexTok* brace = fe->end <= L->len && L->at[fe->end] >= 0 ? &L->toks[L->at[fe->end]] : nullptr;
      k->body = !fe->semi && brace && brace->kind == TK_OP && brace->code == OP_LBRACE ? (int32_t)brace->end : -1;
      if (k->body < 0) return 0;
    }
    evt_t* cur = s;  // the statement loop runs the current script
    // A kept stamp has a script and a Gen other than 0 (see Stamp).
    if (k->scur != cur || !cur || k->sgen != fr->Gen || k->sepoch != evt_Epoch || k->slook != fe->look) {
      if (!CheckNames(L, src, n)) return 0;
      fe = &L->comp->exprs[n];
      if (!fe->fast_ok) return 0;
      Stamp(k, cur, fr, fe->look, nullptr, -1);
    }
    Value v = RunFast(*fe, L->comp->fops + fe->fast, fr);
    evt_LastOp = fe->lastop >= 0 ? fe->lastop : OP_LPAREN;
    int32_t cond = True(v) ? (ToInt(v) ? ToInt(v) : 1) : 0;
    const char* start = src + k->start;
    if (!cond || fr->Level >= EVT_LEVELS) {
      s->Pos = src + fe->end;
      if (k->code == KW_WHILE) {
        WhileAfter(s, start, cond);
      } else {
        IfAfter(s, start, cond);
      }
      return TK_KEYWORD;
    }
    fr->Blocks[fr->Level] = evt_Block{start, cond, k->code == KW_WHILE ? 1 : 2, 0};
    fr->Level++;
    evt_LastOp = OP_LBRACE;
    s->Pos = src + k->body;
    *at = k->body;
    return TK_KEYWORD;
  }
  if (!k->is_name || k->sx == 0 || k->sx == -1) return 0;
  evt_t* cur = s;
  const XExpr* fe = k->sx > 0 ? &L->comp->exprs[k->sx - 1] : nullptr;
  evt_Var* v;
  if (k->scur == cur && cur && k->sgen == fr->Gen && k->sepoch == evt_Epoch &&
      (!fe || k->slook == fe->look)) {
    v = k->sslot >= 0 ? fr->Locals[k->sslot] : k->svar;
  } else {
    void* rec;
    if (evt_ResolveScanned(k, &rec) != TK_VAR) return 0;
    v = static_cast<evt_Var*>(rec);
    if (!v->Count) return 0;
    if (fe) {
      if (!CheckNames(L, src, k->sx - 1)) return 0;
      fe = &L->comp->exprs[k->sx - 1];
      if (!fe->fast_ok) return 0;
    }
    // A local is kept by its slot, as the name's own lookup keeps it.
    int8_t slot = k->lgen == fr->Gen && k->lslot >= 0 && fr->Locals[k->lslot] == v ? k->lslot : (int8_t)-1;
    Stamp(k, cur, fr, fe ? fe->look : 0, v, slot);
  }
  if (k->sx == -2) {
    evt_LexTok* op = &L->toks[L->at[k->end]];
    int type = (int)(v->Type & 0xF);
    int32_t step = op->code == OP_INC ? 1 : -1;
    if (type == EVT_INT) {
      int32_t x;
      memcpy(&x, v->Data, 4);
      x = Wrap((int64_t)x + step);
      memcpy(v->Data, &x, 4);
    } else if (type == EVT_BYTE) {
      uint8_t* d = static_cast<uint8_t*>(v->Data);
      *d = (uint8_t)Wrap((int64_t)(int8_t)*d + step);
    }
    // The ";" behind it, as the statement loop's next token would read it
    // while the step has tokens left: the statement and the step end. The
    // name's token keeps where that ";" ends (-1: no ";" there), so that
    // the next step's read position does not wait for the lookups.
    int32_t behind = k->body;
    if (__builtin_expect(behind == 0, 0)) {
      int32_t i = L->at[op->end];
      behind = i >= 0 && L->toks[i].kind == TK_OP && L->toks[i].code == OP_SEMI ? (int32_t)L->toks[i].end : -1;
      k->body = behind;
    }
    if (behind > 0 && s_budget > 0) {
      s_budget--;
      evt_LastOp = OP_SEMI;
      s->Pos = src + behind;
      EndOfStatement(s);
      return -1;
    }
    evt_LastOp = op->code;
    s->Pos = src + op->end;
    *at = (int32_t)op->end;
    return TK_VAR;
  }
  Value val = RunFast(*fe, L->comp->fops + fe->fast, fr);
  evt_LastOp = fe->lastop >= 0 ? fe->lastop : OP_ASSIGN;
  s->Pos = src + fe->end;
  *at = fe->end;
  if (fe->semi) EndOfStatement(s);
  Store(v, 0, val);
  return TK_VAR;
}

// A token of the statement loop read and executed through the full token
// reader; its kind, or -1 when it closed a block (which ends the step).
__attribute__((noinline)) int GeneralToken(evt_t* s, evt_LexTok* k, const char* src, bool* semi) {
  evt_Token t;
  s->Pos = k ? evt_LexFrom(k, src, &t) : evt_GetToken(s->Pos, &t);
  *semi = t.kind == TK_OP && t.op == OP_SEMI;
  switch (t.kind) {
    case TK_OP:
      evt_Scope = nullptr;
      if (t.op == OP_RBRACE) {
        CloseBlock(s);
        return -1;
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
    case TK_KEYWORD: Keyword(s, t.kw, t.start); break;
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
  return t.kind;
}

// The scanned token at s's read position; s is the current script here, so
// a position in its own source is found without the general lookup.
// False when there is none.
__attribute__((always_inline)) inline bool TokenAtPos(evt_t* s, const char** src, evt_Lexed** lexed,
                                                      evt_LexTok** k) {
  const char* pos = s->Pos;
  evt_Lexed* L = s->Lexed;
  if (__builtin_expect(L != nullptr && pos != nullptr, 1) &&
      (uintptr_t)pos - (uintptr_t)s->SourceCode <= (uintptr_t)L->len) {
    int32_t idx = L->at[pos - s->SourceCode];
    if (idx < 0) return false;
    *src = s->SourceCode;
    *lexed = L;
    *k = &L->toks[idx];
    return true;
  }
  *k = pos ? evt_ScannedAt(pos, src, lexed) : nullptr;
  return *k != nullptr;
}

__attribute__((always_inline)) inline void Statement(evt_t* s) {
  const char* src = nullptr;
  evt_Lexed* L = nullptr;
  evt_LexTok* k = nullptr;
  for (;;) {
    if (--s_budget < 0) return;
    bool scanned = TokenAtPos(s, &src, &L, &k);
  next_scanned:
    int kind;
    bool semi = false;
    void* rec;
    int32_t at = -1;
    if (__builtin_expect(!scanned, 0)) {
      // A position no scan maps: the full token reader.
      bool semi_read = false;
      kind = GeneralToken(s, nullptr, nullptr, &semi_read);
      if (kind < 0) return;
      semi = semi_read;
    } else if (k->kind == TK_OP) {
      // Operators, keywords and the names found through the locals and the
      // token's lookup cache straight from the scanned token (no compiled
      // statement begins with an operator).
      int op = k->code;
      evt_LastOp = op;
      s->Pos = src + k->end;
      evt_Scope = nullptr;
      if (op == OP_RBRACE) {
        CloseBlock(s);
        return;
      }
      kind = TK_OP;
      semi = op == OP_SEMI;
    } else if (!evt_Scope && (kind = CompiledStatement(s, L, k, src, &at)) != 0) {
      if (kind > 0 && at >= 0) {
        // The script is still current and running, as every round of the
        // loop begins; where the statement left the read position it knows
        // the token there (nothing it ran frees or changes the scan).
        if (s->Pos == src + at) {
          // The place is the same at every run of the statement.
          int32_t next = k->snext;
          if (__builtin_expect(next == 0, 0)) k->snext = next = L->at[at] >= 0 ? L->at[at] + 1 : -1;
          if (next > 0) {
            if (--s_budget < 0) return;
            k = &L->toks[next - 1];
            scanned = true;
            goto next_scanned;
          }
        }
        continue;
      }
      if (kind > 0 && evt_CurScript == s && Running(s)) continue;
      return;
    } else if (k->kind == TK_KEYWORD) {
      s->Pos = src + k->end;
      KeywordAt(s, L, k, src);
      kind = TK_KEYWORD;
    } else if (k->is_name && (kind = evt_ResolveScanned(k, &rec)) != 0) {
      s->Pos = src + k->end;
      if (kind == TK_VAR) {
        AssignStatement(s, L, k, src, static_cast<evt_Var*>(rec));
      } else if (kind == TK_FUNC) {
        EnterFunction(s, static_cast<evt_Func*>(rec), true);
      } else {
        Value r;
        CallCommand(s, static_cast<evt_CommandEntry*>(rec), &r);
      }
    } else {
      // Not an operator: the token read is no ";".
      bool semi_read = false;
      kind = GeneralToken(s, k, src, &semi_read);
      if (kind < 0) return;
      semi = semi_read;
    }
    if (evt_CurScript != s || !s->Pos) return;
    if (Running(s) && kind != TK_END) {
      if (semi) {
        EndOfStatement(s);
        return;
      }
      continue;
    }
    if (semi) EndOfStatement(s);
    if (kind == TK_END) s->Flags &= ~(uint32_t)EVT_RUNNING;
    return;
  }
}

// Steps running inside each other.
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

namespace {
// A step as the common case cannot take it: a script bound to a universe
// or exiting, one of a figure, one waiting for a command, one elsewhere.
__attribute__((noinline)) void FullStep(evt_t* s) {
  bool bound = s->UniverseBound || (s->Flags & EVT_EXITING);
  bool steps = s->Location == -1 || s->Location == evt_CurLocation || bound || !s->Pos;
  if (steps && s->Figure != nullptr && evt_FigureInPlace && !evt_FigureInPlace(s->Figure, s->Location)) steps = false;
  int previous_universe = -1;
  if (steps && bound && s->Universe != d3_CurUniverse) {
    previous_universe = d3_CurUniverse;
    d3_SelectUniverse(s->Universe, 1);
  }
  if (steps && s->Pos) {
    s->Busy++;
    if (s->WaitMarker != nullptr) ResumeCommand(s);
    if (!s->WaitMarker && s->Pos && (s->Flags & EVT_RUNNING)) {
      do {
        evt_CurScript = s;
        Statement(s);
      } while (s->StepMode == 2 && s->Name[0] && Running(s) && s_budget > 0);
    }
    if (--s->Busy <= 0 && (s->Flags & EVT_STOP_PENDING) != 0) evt_StopScript(s);
  }
  if (previous_universe >= 0) d3_SelectUniverse(previous_universe, 1);
}

// One step of a script; evt_Update runs it in line for each script.
__attribute__((always_inline)) inline void StepScript(evt_t* s) {
  evt_LastEventScript = -1;
  // A step inside a step (a command that steps another script) shares the
  // outer step's token budget; the script that was current comes back.
  if (s_step_depth == 0) s_budget = kStepTokenBudget;
  s_step_depth++;
  evt_t* outer = evt_CurScript;
  evt_CurScript = s;
  if (s) {
    // The common case: a running script of any place or of the place shown,
    // bound to no universe, of no figure, waiting for nothing; everything
    // else takes the full step.
    if (__builtin_expect((s->Location == -1 || s->Location == evt_CurLocation) &&
                             ((s->Flags & (EVT_RUNNING | EVT_EXITING)) == EVT_RUNNING) && !s->UniverseBound &&
                             !s->Figure && s->Pos && !s->WaitMarker,
                         1)) {
      s->Busy++;
      do {
        evt_CurScript = s;
        Statement(s);
      } while (__builtin_expect(s->StepMode == 2, 0) && s->Name[0] && Running(s) && s_budget > 0);
      if (--s->Busy <= 0 && __builtin_expect((s->Flags & EVT_STOP_PENDING) != 0, 0)) evt_StopScript(s);
    } else {
      FullStep(s);
    }
  }
  s_step_depth--;
  evt_CurScript = outer;
}

uint32_t s_freed_seen;
}  // namespace

void evt_StepScript(evt_t* s) { StepScript(s); }

void evt_Update() {
  if (!evt_Scripts) return;
  // Records above the highest loaded one are free; a script loaded during
  // the pass raises the mark and is still reached.
  for (int i = 0; i < evt_ScriptHigh && i < EVT_SCRIPTS; i++) {
    if (!(evt_Scripts[i].Flags & EVT_RUNNING)) continue;
    evt_CurScript = &evt_Scripts[i];
    StepScript(&evt_Scripts[i]);
  }
  // The mark comes down only over records freed since the last pass.
  if (s_freed_seen != evt_FreedScripts) {
    s_freed_seen = evt_FreedScripts;
    while (evt_ScriptHigh > 0 && !evt_Scripts[evt_ScriptHigh - 1].Name[0] && !evt_Scripts[evt_ScriptHigh - 1].Flags)
      evt_ScriptHigh--;
  }
  evt_CurScript = nullptr;
}

void evt_UpdateHeadless() {
  if (!evt_Scripts) return;
  const evt_CommandEntry* sleep = evt_FindCommand("Sleep");
  for (int i = 0; sleep && sleep->Handler && i < evt_ScriptHigh && i < EVT_SCRIPTS; i++) {
    evt_t& s = evt_Scripts[i];
    if ((s.Flags & EVT_RUNNING) && s.WaitMarker == sleep->Handler) s.SleepStart = (uint32_t)tb_Ticks - 0x7FFFFFFFu;
  }
  evt_Update();
}

void evt_FreeScripts() {
  if (!evt_Scripts) return;
  for (int i = 0; i < EVT_SCRIPTS; i++)
    if (evt_Scripts[i].Name[0] || evt_Scripts[i].Id != -1) evt_FreeScript(&evt_Scripts[i]);
}
