/*
 * Tests the script language from single tokens up to running scripts. The first tests compare
 * token lists and check that tokens scanned at load read like the text itself. The later ones
 * write small scripts through the fixture, prepare and start them, step them with evt_Update and
 * look at g_out, the error ring and the script's slot. Errors are split by when they appear: a
 * broken structure makes evt_StartScript return 0, while a bad statement starts well and stops its
 * script when it is reached. An empty name in the slot is the sign that a script was stopped and
 * freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evt_fixture.h"
#include "evt_internal.h"

namespace evt_test {
namespace {

using EvtLang = EvtTest;

// Gives each token as "kind:text", so one comparison covers both. Reading goes on where the last
// token ended, and the limit of 64 ends the loop even if the end token never comes.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> out;
  const char* p = text;
  for (int i = 0; i < 64; i++) {
    evt_Token t;
    p = evt_GetToken(p, &t);
    if (t.kind == TK_END) break;
    out.push_back(std::to_string(t.kind) + ":" + t.text);
  }
  return out;
}

TEST_F(EvtLang, TokensOperatorsAndLiterals) {
  // The longest operator wins: "==" is one token and not two "=".
  EXPECT_EQ(Tokens("a==b=c"), (std::vector<std::string>{"0:a", "1:==", "0:b", "1:=", "0:c"}));
  EXPECT_EQ(Tokens("2.5 7 x.y"), (std::vector<std::string>{"6:2.5", "5:7", "0:x", "1:.", "0:y"}));
  // Operators are read from left to right, so "+--" splits into "+" and "--", and the string token
  // comes without its quotes.
  EXPECT_EQ(Tokens("\"a b\"+-- ++"), (std::vector<std::string>{"7:a b", "1:+", "1:--", "1:++"}));
  // "//" comes out as an operator here and does not hide the text behind it.
  EXPECT_EQ(Tokens("i<=j!=k//l"), (std::vector<std::string>{"0:i", "1:<=", "0:j", "1:!=", "0:k", "1://", "0:l"}));
  // A keyword counts only as a whole word; "iffy" must not be read as "if" followed by "fy".
  EXPECT_EQ(Tokens("returned iffy elsewhere whilst #includes"),
            (std::vector<std::string>{"0:returned", "0:iffy", "0:elsewhere", "0:whilst", "0:#includes"}));
  EXPECT_EQ(Tokens("return if else while(#include\"a\""),
            (std::vector<std::string>{"10:return", "10:if", "10:else", "10:while", "1:(", "10:#include", "7:a"}));
  EXPECT_EQ(Tokens("int integer string float byte char void"),
            (std::vector<std::string>{"8:int", "0:integer", "8:string", "8:float", "8:byte", "8:char", "8:void"}));
  // Names of imported commands have a kind of their own, so this line depends on the commands the
  // fixture brings in.
  EXPECT_EQ(Tokens("Print rnd"), (std::vector<std::string>{"4:Print", "4:rnd"}));
  evt_Token t;
  evt_GetToken("2.5", &t);
  EXPECT_FLOAT_EQ(t.fval, 2.5f);
  evt_GetToken("#multistep", &t);
  EXPECT_EQ(t.kw, KW_MULTI);
  // A missing quote still gives a string token; the flag is what tells the caller about it.
  evt_GetToken("\"open", &t);
  EXPECT_EQ(t.kind, TK_STRING);
  EXPECT_TRUE(t.unterminated);
}

// Reading through the tokens scanned at load gives, from every offset of
// the text, the token that reading the text itself gives.
TEST_F(EvtLang, ScannedTokensReadLikeTheText) {
  // The source mixes numbers, strings with blanks and a semicolon, logical operators, commands,
  // variables and a second function, so that the comparison meets many kinds of token.
  evt_t* s = Load("scan.esc",
                  "int g; float f; string t; void main() { g = 2.5 + (g * 3) && 1 || 0; t = \"a;b  c\"; f = g != 1;"
                  " if (g <= 3) { Out(rnd(g)); } else t = \"x\"; while (g >= 0) g--; } void f2(int p) { g = p; }");
  ASSERT_NE(s, nullptr);
  // Preparation comes first because the loop below reads its results from s->Lexed.
  ASSERT_EQ(evt_PrepareScript(s), 1);
  // The token readers get only a text pointer, so they take the script, with its variables and
  // functions, from this global.
  evt_CurScript = s;
  int scanned = 0;
  // The loop tries each offset, also those in the middle of a word or a string, where no scanned
  // token begins.
  for (int o = 0; o < s->SourceSize; o++) {
    SCOPED_TRACE(s->SourceCode + o);
    evt_Token a, b;
    // Cleared before each reader; otherwise a value left by the first could hide that the second
    // did not set it.
    evt_LastOp = 0;
    const char* pa = evt_GetToken(s->SourceCode + o, &a);
    int op_a = evt_LastOp;
    evt_LastOp = 0;
    const char* pb = evt_Lex(s->SourceCode + o, &b);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(op_a, evt_LastOp);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.start, b.start);
    // A value is compared only for the kind that fills it, since for another kind the field may
    // hold anything.
    if (a.kind == TK_OP) {
      EXPECT_EQ(a.op, b.op);
    }
    if (a.kind == TK_KEYWORD) {
      EXPECT_EQ(a.kw, b.kw);
    }
    if (a.kind == TK_INT) {
      EXPECT_EQ(a.ival, b.ival);
    }
    if (a.kind == TK_FLOAT) {
      EXPECT_EQ(a.fval, b.fval);
    }
    if (a.kind == TK_STRING || a.kind == TK_UNKNOWN) {
      EXPECT_STREQ(a.text, b.text);
    }
    if (a.kind == TK_STRING) {
      EXPECT_EQ(a.unterminated, b.unterminated);
    }
    if (a.kind == TK_VAR) {
      EXPECT_EQ(a.var, b.var);
    }
    if (a.kind == TK_CMD) {
      EXPECT_EQ(a.cmd, b.cmd);
    }
    if (a.kind == TK_FUNC) {
      EXPECT_EQ(a.func, b.func);
    }
    if (a.kind == TK_TYPE) {
      EXPECT_EQ(a.type, b.type);
    }
    // The evaluator's look for "&&" and "||" ahead.
    const char* here = s->SourceCode + o;
    EXPECT_EQ(evt_FindLogical(here, nullptr), evt_FindLogicalText(here, nullptr));
    // The second look is cut off after 12 characters, so an operator behind that limit must be
    // missed by both functions alike.
    EXPECT_EQ(evt_FindLogical(here, here + 12), evt_FindLogicalText(here, here + 12));
    // A negative entry means that no scanned token starts at this offset and the text itself has
    // to be read.
    if (s->Lexed->at[o] >= 0) scanned++;
  }
  EXPECT_GT(scanned, 60) << "most offsets read through the scanned tokens";
  // Takes the script out of the global again, so that the fixture closes with no current script.
  evt_CurScript = nullptr;
}

TEST_F(EvtLang, PreprocessingAndLineNumbers) {
  // Three lines of comment are blanked whole; their line breaks do not count.
  evt_t* s = Load("lines.esc", "void main()\n{\n/* one\ntwo\nthree */ Out(1);\n  bogus;\n}\n");
  ASSERT_NE(s, nullptr);
  // Line breaks, double blanks and the comment shrink to single blanks, so the line numbers in
  // messages cannot come from this text alone.
  EXPECT_EQ(std::string(s->SourceCode), "void main() { Out(1); bogus; } ");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  // "bogus" is on line 6 of the file, line 4 once the comment's breaks are gone.
  EXPECT_TRUE(RingHas("Line 4:Unknown symbol : 'bogus'")) << Ring().back();
  EXPECT_EQ(s->Name[0], 0) << "an unknown symbol stops the script";
  // An unclosed comment is left as it is.
  s = Load("open.esc", "void main() { } /* no end");
  EXPECT_NE(std::string(s->SourceCode).find("/* no end"), std::string::npos);
}

TEST_F(EvtLang, FilesAreReadUpTo64000Bytes) {
  // The script proper is at the front and "junk(" starts at byte 70000, well behind the limit. If
  // it were read, it would show up in the source.
  std::string big = "void main() { Out(1); }";
  big += std::string(70000 - big.size(), ' ');
  big += "junk(";
  evt_t* s = Load("big.esc", big);
  ASSERT_NE(s, nullptr);
  EXPECT_LT(s->SourceSize, 64001);
  EXPECT_EQ(std::string(s->SourceCode).find("junk"), std::string::npos);
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"1"}));
}

// One script that must fail: a name for the trace, the source, and a part of the message expected
// in the ring. The source is a std::string because some cases are put together at run time.
struct Broken {
  const char* what;
  std::string source;
  const char* error;
};

// Repeats a format with the running number, so Many("int g%d; ", 2) gives "int g0; int g1; ". One
// piece must fit in 95 characters, and n = 0 gives an empty string.
std::string Many(const char* fmt, int n) {
  std::string out;
  char buf[96];
  for (int i = 0; i < n; i++) {
    snprintf(buf, sizeof(buf), fmt, i);
    out += buf;
  }
  return out;
}

TEST_F(EvtLang, BrokenScriptsFailWithAClearErrorAndOthersRunOn) {
  // This script never ends by itself and prints in each turn, so growing output proves that it
  // outlived the broken ones.
  evt_t* good = Load("good.esc", "int n; void main() { while (1) { n++; Out(n); } }");
  ASSERT_EQ(evt_StartScript(good), 1);
  evt_Update();
  // Each of these is found during preparation. The limits are passed on purpose: 129 globals, 65
  // functions besides main, and a name of 32 characters. The case without main has correct syntax
  // and fails only because there is nowhere to start.
  const Broken cases[] = {
      {"parameter list without ')'", "void main( { }", "Missing ')' in parameter list!"},
      {"parameter list at the end", "void f(int a", "Missing ')' in parameter list!"},
      {"string without its quote", "void main() { Print(\"abc); }", "Unterminated string!"},
      {"too many globals", Many("int g%d; ", 129) + "void main() { }", "Too many global variables!"},
      {"too many functions", Many("void f%d() { } ", 65) + "void main() { }", "Too many functions!"},
      {"over-long name", "int abcdefghijabcdefghijabcdefghij12; void main() { }", "Symbol name too long"},
      {"too many braces", "void main() { } }", "Syntax Error: too many '}'..."},
      {"braces left open", "void main() { ", "Syntax Error: Wrong braces-count..."},
      {"no main", "void start() { }", "evt_RunScript:No entrypoint(main) found in script..."},
      {"duplicate parameter", "int a; void f(int a) { } void main() { }", "Dublicate symbolname!"},
      {"parameter without a name", "void f(int) { } void main() { }", "Missing operand!"},
      {"bad array size", "int a[x]; void main() { }", "Illegal array size..."},
      {"huge array", "int a[2000000000]; void main() { }", "Illegal array size..."},
      {"array without ']'", "int a[3; void main() { }", "Missing ']'!"},
  };
  for (const auto& c : cases) {
    // Adds the name of the case to any failure message inside the loop.
    SCOPED_TRACE(c.what);
    evt_t* s = Load("broken.esc", c.source);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(evt_StartScript(s), 0);
    EXPECT_TRUE(RingHas(c.error)) << (Ring().empty() ? "" : Ring().back());
    evt_Update();
    EXPECT_TRUE(good->Flags & EVT_RUNNING) << "the other script runs on";
    // A failed start can leave the script in its slot. It is freed here so that the next case can
    // load under the same name.
    if (s->Name[0]) evt_FreeScript(s);
  }
  size_t before = g_out.size();
  for (int i = 0; i < 3; i++) evt_Update();
  EXPECT_GT(g_out.size(), before);
}

TEST_F(EvtLang, RuntimeErrorsStopOnlyTheirScript) {
  evt_t* good = Load("good.esc", "int n; void main() { while (1) { n++; } }");
  ASSERT_EQ(evt_StartScript(good), 1);
  // These scripts pass preparation and fail only when the statement runs. An array of 2 has the
  // indexes 0 and 1, so a[2] is the first one outside. Argument counts are noticed at the closing
  // bracket: a missing argument and one too many give the same message.
  const Broken cases[] = {
      {"unknown statement", "void main() { nosuch; }", "Unknown symbol : 'nosuch'"},
      {"unknown operand", "int a; void main() { a = 1 + nosuch; }", "Unknown symbol: 'nosuch'"},
      {"index out of range", "int a[2]; void main() { a[2] = 1; }", "Array index out of bounce: 'a'"},
      {"negative index", "int a[2]; void main() { Out(a[0 - 1]); }", "Array index out of bounce: 'a'"},
      {"wrong argument count", "void main() { Add3(1, 2); }", "Expecting ')'...possible wrong parameter-count"},
      {"too many arguments", "void main() { Out(1, 2); }", "Expecting ')'...possible wrong parameter-count"},
      {"script function argument count", "void f(int a) { } void main() { f(1, 2); }",
       "Expecting ')'...possible wrong parameter-count"},
      {"initialised local", "void main() { int x = 5; }", "Unknown symbol : '5'"},
      {"duplicate local", "void main() { int x; int x; }", "Syntax error: Propably duplicate symbol..."},
      {"stack overflow", "void main() { string a[8]; string b[8]; }", "Stack Overflow!"},
      {"unterminated call", "void main() { Out(1 }", "Expecting ')'"},
      {"nine block levels",
       "void main() { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { Out(1); }"
       " } } } } } } } } }",
       "Too many looplevel..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    evt_t* s = Load("bad.esc", c.source);
    ASSERT_NE(s, nullptr);
    // A failed preparation is recorded and skipped instead of ending the test, so that the
    // remaining cases still run.
    if (!evt_StartScript(s)) {
      ADD_FAILURE() << "preparation failed";
      continue;
    }
    // An error clears the name and ends the loop early; 20 turns are the limit for a script that
    // wrongly goes on.
    for (int i = 0; i < 20 && s->Name[0]; i++) evt_Update();
    EXPECT_TRUE(RingHas(c.error)) << (Ring().empty() ? "" : Ring().back());
    EXPECT_EQ(s->Name[0], 0) << "the script was stopped";
    EXPECT_TRUE(good->Flags & EVT_RUNNING);
  }
  // Nine locals: the ninth declaration fails, the script goes on.
  evt_t* s = Load("locals.esc", Many("int l%d; ", 0) + "void main() { " + Many("int v%d; ", 9) + "Out(1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_TRUE(RingHas("Too many locals!"));
}

// An error deep inside a statement stops the script; the statement that is
// still running must not touch the script's tables after that.
TEST_F(EvtLang, AnErrorInsideAStatementStopsTheScriptSafely) {
  // The bad index sits in different places: a target, a nested index, a call argument, a local
  // array, a loop condition and an increment. In each, outer code still has work to do when the
  // script is already gone. The first case is built from pieces to put a raw 0xFF byte into the
  // text.
  const std::string cases[] = {
      std::string("int a; void main(){a[") + '\xFF' + "}",
      "int a[2]; void main() { a[nosuch] = 1; }",
      "int a[2]; int b[2]; void main() { a[b[nosuch]] = 1; }",
      "int a[2]; void main() { Out(a[nosuch]); }",
      "int a[2]; void main() { int l[2]; l[a[nosuch]] = 1; }",
      "int a[2]; void f(int x) { } void main() { f(a[nosuch]); }",
      "int a[2]; void main() { while (a[nosuch] < 1) { } }",
      "int a[2]; void main() { a[0] = Add3(1, a[nosuch], 2); }",
      "int a[2]; void main() { a[0] = 1 + a[5]; }",
      "int a[2]; void main() { a[a[5]]++; }",
      "string t[2]; void main() { t[nosuch] = \"x\"; }",
  };
  for (const auto& src : cases) {
    SCOPED_TRACE(src);
    evt_t* s = Load("err.esc", src);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(evt_StartScript(s), 1);
    for (int i = 0; i < 5 && s->Name[0]; i++) evt_Update();
    EXPECT_EQ(s->Name[0], 0) << "the script was stopped and freed";
    // Which message appears depends on the case: a[5] is outside the array, while nosuch is not
    // known at all.
    EXPECT_TRUE(RingHas("Unknown symbol") || RingHas("Array index out of bounce")) << Ring().back();
  }
  // A command that stops its own script inside an index.
  evt_t* self = Load("self.esc", "int a[2]; void main(int me) { a[StopScript(me) * 0] = 1; Out(1); }");
  // The script gets its own handle as the argument me. Multiplying by 0 makes the index a valid 0,
  // so only the stop itself can keep Out(1) from running.
  ASSERT_EQ(evt_RunScript(self, {evt_ScriptHandle(self)}), 1);
  evt_Update();
  EXPECT_EQ(self->Name[0], 0);
  EXPECT_TRUE(g_out.empty()) << "nothing runs behind the stop";
  // With an exit function the script is stopped through it, once.
  evt_t* s = Load("exit.esc", "int a[2]; void main() { a[nosuch] = 1; Out(1); } void exit() { Out(7); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  evt_Update();
  EXPECT_EQ(s->Name[0], 0);
  // A single "7" shows that exit ran exactly once and that Out(1) behind the bad statement did not
  // run.
  EXPECT_EQ(g_out, (std::vector<std::string>{"7"}));
}

TEST_F(EvtLang, GlobalsAreFreshAfterEveryPreparation) {
  // Sleep(-1) keeps the script alive after it has set g to 9, so the second start prepares the
  // same slot again. It must print 3 once more and not the 9 left by the first run.
  evt_t* s = Load("fresh.esc", "int g = 3; void main() { Out(g); g = 9; Sleep(-1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  for (int i = 0; i < 3; i++) evt_Update();
  ASSERT_EQ(evt_StartScript(s), 1) << "restarted";
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"3", "3"}));
}
}  // namespace
}  // namespace evt_test
