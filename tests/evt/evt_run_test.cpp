#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evt_fixture.h"

namespace evt_test {
namespace {

using EvtRun = EvtTest;

struct Case {
  const char* what;
  const char* source;
  std::vector<std::string> out;
};

TEST_F(EvtRun, TableOfSmallScripts) {
  const Case cases[] = {
      {"no precedence", "int a; void main() { a = 2 + 3 * 4; Out(a); a = 10 - 2 - 3; Out(a); }", {"20", "5"}},
      {"division and bitwise", "void main() { int a; a = 17 / 5; Out(a); a = 3 | 4; Out(a); a = 6 & 3; Out(a); }",
       {"3", "7", "2"}},
      {"logical of comparisons",
       "int a; int b; void main() { a = 2; b = 2; Out(a > 1 && b > 1); b = 0; Out(a > 1 && b > 1);"
       " Out(a > 5 || b < 1); }",
       {"1", "0", "1"}},
      {"&& is a bitwise and", "void main() { Out((1 && 2)); Out((1 || 2)); }", {"0", "3"}},
      {"comparison takes the whole rest", "void main() { Out(1 + 1 == 1 + 1); Out(3 < 1 + 1); }", {"1", "0"}},
      {"parentheses group", "void main() { Out(2 + (3 * 4)); Out((2 + 3) * 4); }", {"14", "20"}},
      {"float literals carry their value",
       "int i; float f; void main() { i = 1.5; Out(i); i = 3 + 1.5; Out(i); f = 1.5; OutF(f * 2); OutF(7);"
       " OutF(Half(3)); }",
       {"1", "4", "3", "7", "1.5"}},
      {"division by zero gives 0", "void main() { Out(7 / 0); }", {"0"}},
      {"while single statement", "int i; void main() { i = 0; while (i < 3) i++; Out(i); }", {"3"}},
      {"while inside a block", "int i; int n; void main() { if (1) { i = 0; while (i < 3) i++; n = 1; } Out(i); }",
       {"3"}},
      {"while with braces", "int i; int s; void main() { i = 0; s = 0; while (i < 4) { s = s + i; i++; } Out(s); }",
       {"6"}},
      {"if else braced",
       "int a; void main() { a = 1; if (a == 1) { Out(10); } else { Out(20); } if (a == 2) { Out(30); } else {"
       " Out(40); } }",
       {"10", "40"}},
      {"if else single statements",
       "void main() { if (0) Out(1); else Out(2); if (1) Out(3); else Out(4); Out(5); }", {"2", "3", "5"}},
      {"nested if else",
       "int a; void main() { a = 2; if (a > 1) { if (a > 5) { Out(1); } else { Out(2); } } else { Out(3); } }",
       {"2"}},
      {"calls with parameters",
       "int r; void add(int a, int b) { r = a + b; } void main() { add(2, 40); Out(r); }", {"42"}},
      {"byte parameter and global", "byte b; void set(byte x) { b = x; } void main() { set(300); Out(b); }",
       {"44"}},
      {"strings", "string s; void main() { s = \"hello    world\"; OutS(s); Print(s); OutS(\"x\"); }",
       {"'hello world'", "'x'"}},
      {"string parameter", "void show(string t) { OutS(t); } void main() { show(\"abc\"); }", {"'abc'"}},
      {"arrays", "int arr[3]; void main() { arr[0] = 5; arr[2] = arr[0] + 2; Out(arr[2]); Out(arr[1]); }",
       {"7", "0"}},
      {"local arrays and hiding", "int x; void main() { x = 4; int x; x = 9; Out(x); int l[2]; l[1] = 3; Out(l[1]); }",
       {"9", "3"}},
      {"global initialisers", "int g = 7; string s = \"abc\"; void main() { Out(g); OutS(s); }", {"7", "''"}},
      {"native with three arguments", "void main() { Out(Add3(1, 2, 3)); Out(Add3(1, 2, 3) * 2); }", {"6", "12"}},
      {"return leaves the function",
       "int n; void f() { n = 1; return; n = 2; } void main() { f(); Out(n); }", {"1"}},
      {"rnd", "void main() { Out(rnd(1)); Out(rnd(0)); }", {"0", "0"}},
      {"increments wrap", "int i; void main() { i = 2147483647; i++; Out(i); i--; Out(i); }",
       {"-2147483648", "2147483647"}},
      {"names that begin with a keyword",
       "int iffy; int elsewhere; int returned; int whilst; void main() { iffy = 1; elsewhere = 2;"
       " returned = iffy + elsewhere; whilst = 4; Out(returned); Out(whilst); if (iffy == 1) Out(elsewhere);"
       " else Out(0); int ifs; ifs = returned * 2; Out(ifs); }",
       {"3", "4", "2", "6"}},
      {"functions that begin with a keyword",
       "int n; void returnOne() { n = 1; } void elseTwo(int whileThree) { n = n + whileThree; }"
       " void main() { returnOne(); elseTwo(2); Out(n); }",
       {"3"}},
      {"comments blanked", "void main() { /* Out(1);\n Out(2); */ Out(3); }", {"3"}},
      {"tabs and line breaks are spaces", "void\tmain()\n{\r\n\tOut(\t4 );\n}", {"4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_out.clear();
    evt_t* s = Load("case.esc", c.source);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(evt_StartScript(s), 1);
    RunToEnd(s);
    EXPECT_EQ(g_out, c.out);
    EXPECT_FALSE(s->Flags & EVT_RUNNING);
    evt_FreeScripts();
  }
}

// Every operator at run time on integer, float and mixed operands. The
// expected values are worked out by hand: evaluation runs strictly from
// left to right, a comparison compares everything read so far with the
// value of the whole rest, "&&" and "||" combine bitwise, integer division
// truncates, and an operand that is a float makes the arithmetic float.
TEST_F(EvtRun, EveryOperatorOnIntegerFloatAndMixedOperands) {
  const Case cases[] = {
      {"integer arithmetic",
       "Out(7 + 5); Out(7 - 5); Out(5 - 7); Out(7 * 5); Out(7 / 2); Out(0 - 7 / 2); Out(6 | 3); Out(6 & 3);",
       {"12", "2", "-2", "35", "3", "-3", "7", "2"}},
      {"integer comparisons",
       "Out(3 == 3); Out(3 == 4); Out(3 != 4); Out(3 != 3); Out(2 < 3); Out(3 < 3); Out(3 <= 3); Out(4 <= 3);"
       " Out(2 <= 3); Out(3 > 2); Out(3 > 3); Out(3 >= 3); Out(2 >= 3); Out(4 >= 3);",
       {"1", "0", "1", "0", "1", "0", "1", "0", "1", "1", "0", "1", "0", "1"}},
      {"signed comparisons", "Out(0 - 1 < 0); Out(0 - 1 >= 0); Out(0 - 5 <= 0 - 5); Out(0 - 5 > 0 - 6);",
       {"1", "0", "1", "1"}},
      {"comparisons take the whole rest", "Out(2 < 1 + 2); Out(3 == 1 + 2); Out(3 != 1 + 2); Out(1 + 2 >= 4 - 1);",
       {"1", "1", "0", "1"}},
      {"logic", "Out(1 && 1); Out(2 && 1); Out(0 || 4); Out(1 < 2 && 3 < 4); Out(1 < 2 && 4 < 3);"
       " Out(2 < 1 || 3 < 4); Out(2 < 1 || 4 < 3); Out(3 >= 3 && 2 != 3); Out(3 <= 2 || 2 == 3);",
       {"1", "0", "4", "1", "0", "1", "0", "1", "0"}},
      {"logic without spaces", "Out(1<2&&3<4); Out(1<2&&4<3); Out(2<1||3<4); Out(3>=3&&2!=3); Out(2>1&&2>1);"
       " Out(i<1&&i>=0); Out(f>2&&g<1); Out((1&&2)); Out(3|4);",
       {"1", "0", "1", "1", "1", "1", "1", "0", "7"}},
      {"conditions of loops and ifs",
       "i = 0; while (i <= 3) i++; Out(i); i = 5; while (i >= 2) i--; Out(i); i = 0; while (i != 3) i++; Out(i);"
       " if (i >= 3) Out(1); else Out(0); if (i <= 2) Out(1); else Out(0); if (i != 3) Out(1); else Out(0);"
       " if (i == 3) Out(1); if (i > 2) Out(2); if (i < 4) Out(3);",
       {"4", "1", "3", "1", "0", "0", "1", "2", "3"}},
      {"two variables or a variable and a literal",
       "i = 7; b = 254; Out(i / 0); Out(i - b); Out(b * i); Out(i / b); Out(i | b); Out(i & b); Out(i < b);"
       " Out(b <= i); Out(b == 0 - 2); Out(i != 7); Out(i > b); Out(b >= i);",
       {"0", "9", "-14", "-3", "-1", "6", "0", "1", "1", "0", "1", "0"}},
      {"byte operands are signed", "b = 200; Out(b); Out(b < 0); b = 127; b++; Out(b); Out(b + 1);",
       {"-56", "1", "-128", "-127"}},
      {"float arithmetic", "OutF(f + g); OutF(f - g); OutF(g - f); OutF(f * g); OutF(f / g); OutF(f / 0.0);",
       {"3", "2", "-2", "1.25", "5", "0"}},
      {"float comparisons",
       "Out(f == 2.5); Out(f != 2.5); Out(f == g); Out(f != g); Out(g < f); Out(f < g); Out(f <= 2.5);"
       " Out(f <= g); Out(f > g); Out(g > f); Out(f >= 2.5); Out(g >= f);",
       {"1", "0", "0", "1", "1", "0", "1", "0", "1", "0", "1", "0"}},
      {"float logic and bits", "Out(g < f && f < 3.0); Out(f < g || g < 0.0); Out(f | 1); Out(f & 3);",
       {"1", "0", "3", "2"}},
      {"mixed arithmetic",
       "OutF(1 + 0.5); OutF(0.5 + 1); OutF(3 / 2.0); OutF(3 / 2); OutF(f * 2); OutF(2 - f); i = 3; OutF(i / 2.0);",
       {"1.5", "1.5", "1.5", "1", "5", "-0.5", "1.5"}},
      {"mixed comparisons",
       "Out(1 < 1.5); Out(2 <= 1.5); Out(2 == 2.0); Out(2 != 2.0); Out(2 > 1.5); Out(1 >= 1.5); Out(f > 2);"
       " Out(3 <= f);",
       {"1", "0", "1", "0", "1", "0", "1", "0"}},
      {"stores convert", "i = 7.9; Out(i); i = 0 - 7.9; Out(i); f = 3; OutF(f / 2); b = 2.5 * 3; Out(b);",
       {"7", "-7", "1.5", "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_out.clear();
    std::string src = std::string("int i; byte b; float f; float g; void main() { #multistep f = 2.5; g = 0.5; ") +
                      c.source + " }";
    evt_t* s = Load("ops.esc", src);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(evt_StartScript(s), 1);
    RunToEnd(s);
    EXPECT_EQ(g_out, c.out);
    EXPECT_FALSE(RingHas("Unknown symbol")) << Ring().back();
    evt_FreeScripts();
  }
}

// Expressions are compiled when they are first read and run from the
// compiled form afterwards: every case runs its statement in a loop, so the
// later rounds run what the first compiled. Expected values follow the
// evaluator's rules: the operands of "&&" and "||" are read whole, with or
// without spaces around the operator; a group closed by ";" reads on into
// the next statement.
TEST_F(EvtRun, CompiledExpressionsGiveTheEvaluatorsResultsInEveryRound) {
  const Case cases[] = {
      {"arithmetic and groups", "Out(((i * 3) & 255) + 2 - 1); Out(7 / (i + 1));", {"1", "7", "4", "3", "7", "2"}},
      {"comparisons in conditions", "if (i <= 1) Out(1); else Out(0); if (i != 1) { Out(2); }", {"1", "2", "1", "0", "2"}},
      {"logic with and without spaces", "Out(a > 1 && i < 5); Out(a>1&&i<5); Out(i<2&&a==1); Out(i>1||a>1);",
       {"0", "0", "1", "0", "0", "0", "1", "0", "0", "0", "0", "1"}},
      {"nested native calls", "Out(Add3(Add3(1, 2, i), Add3(i, i, i), 7));", {"10", "14", "18"}},
      {"string register through calls", "t = \"ab\"; OutS(t); OutS(\"c\" + t); Out(i);",
       {"'ab'", "'ab'", "0", "'ab'", "'ab'", "1", "'ab'", "'ab'", "2"}},
      {"array elements", "arr[i] = i * 10; Out(arr[i] + arr[0]);", {"0", "10", "20"}},
      {"a group closed by ';' reads on", "k = (i; Out(5); Out(k);", {"5", "0", "5", "1", "5", "2"}},
      {"floats and mixed operands", "f = f + 0.5; OutF(f * 2); Out(f > 0.9 && i < 2); Out(f | 0); OutF(i / 2.0);",
       {"1", "0", "0", "0", "2", "1", "1", "0.5", "3", "0", "1", "1"}},
      {"three float operands grouped either way",
       "f = (f * 0.5) + 2.0; OutF(f); OutF(f - (f / 4.0)); OutF(1.0 + (f / 0.0)); OutF(f - 1.0 - 0.5);",
       {"2", "1.5", "1", "0.5", "3", "2.25", "1", "1.5", "3.5", "2.625", "1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_out.clear();
    std::string src = std::string("int i; int a = 1; int k; int arr[3]; string t; float f; void main() { #multistep i = 0;"
                                  " while (i < 3) { ") + c.source + " i++; } }";
    evt_t* s = Load("rounds.esc", src);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(evt_StartScript(s), 1);
    RunToEnd(s);
    EXPECT_EQ(g_out, c.out);
    EXPECT_FALSE(RingHas("Unknown symbol")) << Ring().back();
    evt_FreeScripts();
  }
}

// A compiled expression keeps what its names were found as only while the
// frame's locals and the symbol tables stay as they were.
TEST_F(EvtRun, CompiledExpressionsFollowLocalsAndKindsOfNames) {
  const Case cases[] = {
      {"the same \"Out(v)\" reads the global, then a local of that call, then the global again",
       "int v = 7; void f(int d) { if (d == 1) { int v; v = 3; } Out(v); }"
       " void main() { #multistep f(0); f(1); f(0); }",
       {"7", "3", "7"}},
      {"the same assignment and \"++\" store to the global, then to a local of that call, then to the global",
       "int v = 7; void f(int d) { if (d == 1) { int v; v = 0; } v = v + 10; v++; Out(v); }"
       " void main() { #multistep f(0); f(1); f(0); Out(v); }",
       {"18", "11", "29", "29"}},
      {"an assignment run from its compiled form stores to a local declared after it from the next round on",
       "int w = 7; void main() { #multistep int i; i = 0; while (i < 6) { w = w + 1; Out(w);"
       " if (i == 3) { int w; w = 100; } i++; } Out(w); }",
       {"8", "9", "10", "11", "101", "102", "102"}},
      {"a local declared behind the expression's first reading hides the global from the next round on",
       "int w = 7; void main() { #multistep int i; i = 0; while (i < 2) { Out(w + 1); if (i == 0) { int w;"
       " w = 5; } i++; } }",
       {"8", "6"}},
      {"recursion: every call has its own frame and parameter",
       "int c; void down(int n) { c = c + n; if (n > 0) { down(n - 1); } }"
       " void main() { #multistep int i; c = 0; i = 0; while (i < 3) { down(10); i++; } Out(c); }",
       {"165"}},
      {"the kinds of the values follow the variables' types: a float global, an int local, the float again",
       "float v; void f(int d) { if (d == 1) { int v; v = 3; } OutF(v * 2); Out(v > 2); Out(v | 8); }"
       " void main() { #multistep v = 1.5; f(0); f(1); f(0); }",
       {"3", "0", "9", "6", "1", "11", "3", "0", "9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_out.clear();
    evt_t* s = Load("locals.esc", c.source);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(evt_StartScript(s), 1);
    RunToEnd(s);
    EXPECT_EQ(g_out, c.out);
    evt_FreeScripts();
  }
}

// Errors raised inside a compiled expression, by the walk itself or by a
// handler it calls, name the line the read position is on.
TEST_F(EvtRun, ErrorsInsideCompiledExpressionsNameTheirLine) {
  evt_t* s = Load("line.esc",
                  "int a[2];\nvoid main() {\n #multistep int i; i = 0;\n while (i < 3) {\n"
                  "  Out(1 + CallUserFunction(0,\n 1));\n  Out(a[i] +\n 1);\n  i++;\n }\n}\n");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "1", "1", "1", "1"}));
  EXPECT_TRUE(RingHas("Line 6:CallUserFunction(): Invalid userfunction")) << Ring().back();
  // The third round reads a[2]: the index is read up to its "]" on line 7.
  EXPECT_TRUE(RingHas("Line 7:Array index out of bounce: 'a'")) << Ring().back();
  EXPECT_EQ(s->Name[0], 0);
}

TEST_F(EvtRun, AddedStringsStoreTheLastTextRead) {
  // A text's value is its address and the text is in the string register:
  // the store copies the register, which holds the last text the expression
  // read.
  evt_t* s = Load("join.esc",
                  "string s; string t; void main() { s = \"ab\" + \"cd\"; OutS(s); t = s + \"ef\"; OutS(t);"
                  " t = \"<\" + s + \">\"; OutS(t); t = \"gh\" + s; OutS(t); s = \"x\"; OutS(s); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"'cd'", "'ef'", "'>'", "'cd'", "'x'"}));
}

TEST_F(EvtRun, StatementsTakeStepsAndMainsEndFreesTheScript) {
  evt_t* s = Load("steps.esc", "void main() { Out(1); Out(2); Out(3); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  EXPECT_TRUE(g_out.empty()) << "no statement before the first step";
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"1"}));
  evt_Update();
  evt_Update();
  EXPECT_EQ(g_out.size(), 3u);
  evt_Update();
  EXPECT_EQ(s->Name[0], 0) << "leaving main stops and frees the record";
  EXPECT_EQ(s->Id, -1);
  // Multi step runs everything within one frame.
  g_out.clear();
  s = Load("multi.esc", "int i; void main() { #multistep i = 0; while (i < 5) i++; Out(i); Out(7); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"5", "7"}));
}

// How far each frame's step reaches, written down by the globals after
// every step: a step ends behind a ";" read as a token of its own (an
// assignment's expression reads its ";" and the step runs on) or at a "}"
// that closes a block, and entering a block runs on into its first
// statement. The statements run a second and third time in their compiled
// form, which must reach exactly as far as their first reading.
TEST_F(EvtRun, EveryRoundOfALoopTakesTheSameSteps) {
  evt_t* s = Load("reach.esc",
                  "int s; int i; int n; void main() { s = 0; i = 0; n = 0;"
                  " while (i < 3) { s = s + i; i++; if (i == 2) { n--; } if (i > 5) { n = 99; } }"
                  " n = n + 10; Out(n); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  auto value = [&](const char* name) {
    for (int k = 0; k < s->VarCount; k++)
      if (std::string(s->Vars[k].Name) == name) return *static_cast<int32_t*>(s->Vars[k].Data);
    return -1000;
  };
  std::vector<std::string> seen;
  for (int frame = 0; frame < 40 && s->Name[0] && (s->Flags & EVT_RUNNING); frame++) {
    evt_Update();
    if (!s->Name[0]) break;
    seen.push_back(std::to_string(value("s")) + "," + std::to_string(value("i")) + "," + std::to_string(value("n")));
  }
  // Each round: the loop's head with "s = s + i;" and "i++;", the first if
  // up to its "}" (taken in the second round, where "n--;" runs with its
  // head and the "}" takes a step of its own), the second if, and the "}"
  // that goes back to the head.
  const std::vector<std::string> want = {
      "0,1,0", "0,1,0", "0,1,0", "0,1,0",            // round 1
      "1,2,0", "1,2,-1", "1,2,-1", "1,2,-1", "1,2,-1",  // round 2
      "3,3,-1", "3,3,-1", "3,3,-1", "3,3,-1",        // round 3
      "3,3,9",                                       // the head, false: on to "n = n + 10; Out(n);"
  };
  EXPECT_EQ(seen, want);
  EXPECT_EQ(g_out, (std::vector<std::string>{"9"}));
}

// The places a statement can leave the read position at: a loop without
// braces whose body is one assignment goes back to its head from the
// assignment's ";" and runs all its rounds within one step, "++" before a
// "}" reads on into it, and "++" or "--" before a ";" of its own ends the
// step there, with a space between them or not. Every statement runs in
// its compiled form from the second round on.
TEST_F(EvtRun, StepsReachAsFarInEveryRoundOnEveryWayOut) {
  evt_t* s = Load("ways.esc",
                  "int i; int j; int n; void main() { j = 0; n = 0;"
                  " while (j < 2) { i = 0; while (i < 3) i = i + 1; n = n + i; if (1) { i++ } j++ ; n--; }"
                  " Out(n); Out(i); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  auto value = [&](const char* name) {
    for (int k = 0; k < s->VarCount; k++)
      if (std::string(s->Vars[k].Name) == name) return *static_cast<int32_t*>(s->Vars[k].Data);
    return -1000;
  };
  std::vector<std::string> seen;
  for (int frame = 0; frame < 40 && s->Name[0] && (s->Flags & EVT_RUNNING); frame++) {
    evt_Update();
    if (!s->Name[0]) break;
    seen.push_back(std::to_string(value("i")) + "," + std::to_string(value("j")) + "," + std::to_string(value("n")));
  }
  // Each round: the head up to the "}" of the if (the inner loop's three
  // rounds, "n = n + i;" and "i++" inside one step), "j++ ;", "n--;", and
  // the "}" that goes back to the head.
  const std::vector<std::string> want = {
      "4,0,3", "4,1,3", "4,1,2", "4,1,2",  // round 1
      "4,1,5", "4,2,5", "4,2,4", "4,2,4",  // round 2
      "4,2,4", "4,2,4",                    // the head, false, on to "Out(n);"; "Out(i);"
  };
  EXPECT_EQ(seen, want);
  EXPECT_EQ(g_out, (std::vector<std::string>{"4", "4"}));
}

TEST_F(EvtRun, CallStackHasSixteenFrames) {
  // main plus 15 nested calls fit; the 16th nested call overflows.
  const char* src =
      "int depth; int max; void f(int n) { depth = n; if (n < max) { f(n + 1); } } "
      "void main(int m) { max = m; f(1); Out(depth); }";
  evt_t* s = Load("deep.esc", src);
  ASSERT_EQ(evt_RunScript(s, {15}), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"15"}));
  EXPECT_FALSE(RingHas("Callstack overflow"));
  g_out.clear();
  s = Load("deep.esc", src);
  ASSERT_EQ(evt_RunScript(s, {17}), 1);
  RunToEnd(s);
  EXPECT_TRUE(RingHas("evt_EnterFunction: Callstack overflow..."));
  EXPECT_EQ(g_out, (std::vector<std::string>{"15"})) << "the call that found no frame was passed over";
}

TEST_F(EvtRun, SleepCountsTicksOfFourteenMilliseconds) {
  struct Case {
    int ms;
    uint32_t ticks_to_wake;  // hand-computed: ms / 14, truncated
  } cases[] = {{100, 7}, {13, 0}, {14, 1}, {280, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    g_out.clear();
    tb_Ticks = 5000;
    evt_t* s = Load("sleep.esc", "void main(int ms) { Sleep(ms); Out(1); }");
    ASSERT_EQ(evt_RunScript(s, {c.ms}), 1);
    evt_Update();  // Sleep starts
    ASSERT_NE(s->PendingCommand, nullptr);
    EXPECT_STREQ(s->PendingCommand->Name, "Sleep");
    for (uint32_t t = 0; t < c.ticks_to_wake; t++) {
      tb_Ticks = 5000 + t;
      evt_Update();
      EXPECT_TRUE(g_out.empty()) << "still asleep at tick " << t;
    }
    tb_Ticks = 5000 + c.ticks_to_wake;
    evt_Update();  // Sleep completes and the next statement runs in the same step
    EXPECT_EQ(g_out, (std::vector<std::string>{"1"}));
    evt_FreeScripts();
  }
  // -1 sleeps until the script is stopped.
  g_out.clear();
  evt_t* s = Load("sleep.esc", "void main() { Sleep(-1); Out(1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  for (int i = 0; i < 50; i++) {
    tb_Ticks = tb_Ticks + 100;
    evt_Update();
  }
  EXPECT_TRUE(g_out.empty());
  EXPECT_EQ(evt_StopScript(s), 1);
}

TEST_F(EvtRun, StepModesDecideWhetherCommandsWait) {
  // Normal mode: the command goes on at once.
  evt_t* s = Load("walk.esc", "void main() { Work(3, \"a\"); Out(1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  evt_Update();
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"work a", "1"}));
  EXPECT_EQ(g_wait_calls, 1);
  // Single step: it is called again every step until its work is done, with
  // the saved arguments.
  g_out.clear();
  g_wait_calls = 0;
  s = Load("walk.esc", "void main() { #singlestep Work(3, \"b\"); Out(1); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  evt_Update();  // #singlestep, then Work starts and waits
  ASSERT_NE(s->WaitMarker, nullptr);
  ASSERT_NE(s->PendingStrings[1], nullptr);
  EXPECT_STREQ(s->PendingStrings[1], "b");
  EXPECT_EQ(s->PendingArgs[0], 3u);
  for (int i = 0; i < 2; i++) evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"work b"}));
  evt_Update();  // the last resumed call finishes the work, then Out runs
  EXPECT_EQ(g_out, (std::vector<std::string>{"work b", "1"}));
  EXPECT_EQ(g_wait_calls, 4);
}

TEST_F(EvtRun, ExitFunctionRunsToItsEndWhenStopped) {
  evt_t* s = Load("exit.esc",
                  "int n; void main() { while (1) { n++; } } void exit() { Out(n > 0); Sleep(1000); Out(99); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  for (int i = 0; i < 10; i++) evt_Update();
  int32_t id = s->Id;
  EXPECT_EQ(evt_StopScript(s), 0) << "the exit function was entered";
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "99"})) << "Sleep does not wait in exit";
  EXPECT_EQ(evt_GetScript(id), nullptr);
  EXPECT_EQ(s->Name[0], 0);
  EXPECT_TRUE(RingHas("Script done..."));
}

int32_t g_user_a, g_user_b;
void User1(int32_t a) { g_user_a = a; }
void User2(int32_t a, int32_t b) {
  g_user_a = a;
  g_user_b = b;
}

TEST_F(EvtRun, UserFunctionsOnlyThroughRegisteredHandles) {
  int32_t h1 = evt_RegisterUserFunction(User1), h2 = evt_RegisterUserFunction2(User2);
  ASSERT_NE(h1, 0);
  const char* src =
      "void main(int f, int g) { Out(CallUserFunction(f, 5)); Out(CallUserFunctionExtended(g, 6, 7));"
      " Out(CallUserFunction(g, 1)); Out(CallUserFunction(12345, 1)); Out(CallUserFunction(0, 1)); }";
  evt_t* s = Load("user.esc", src);
  ASSERT_EQ(evt_RunScript(s, {h1, h2}), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "1", "0", "0", "0"})) << "wrong kind, forged and zero fail";
  EXPECT_EQ(g_user_a, 6);
  EXPECT_EQ(g_user_b, 7);
  EXPECT_TRUE(RingHas("CallUserFunction(): Invalid userfunction"));
  evt_FreeHandle(h1);
  evt_FreeHandle(h2);
}

TEST_F(EvtRun, ScriptsStartStopAndFindEachOther) {
  Write("child.esc", "void main(int v) { Out(v); Sleep(-1); } void exit() { Out(-1); }");
  Write("textchild.esc", "void main(string t) { OutS(t); }");
  evt_CurLocation = 3;
  evt_t* s = Load("parent.esc",
                  "int h; void main() { h = RunScriptInt(\"child.esc\", 42); Out(h > 0); RunScriptString(\"textchild.esc\","
                  " \"hi\"); Out(FindScript(\"CHILD.ESC\") == h); StopScript(h); Out(FindScript(\"child.esc\"));"
                  " Out(RunScript(\"missing.esc\")); StopScript(777); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "42", "'hi'", "1", "-1", "0", "0"}));
  EXPECT_TRUE(RingHas("StopScript(): Invalid script handle"));
}

TEST_F(EvtRun, KillLocalScriptsStopsOnlyTheSameRoom) {
  const char* room = "void main() { Sleep(-1); } void exit() { Out(7); }";
  evt_CurLocation = 5;
  evt_t* a = Load("a.esc", room);
  evt_t* b = Load("b.esc", room);
  evt_t* k = Load("k.esc", "void main() { KillLocalScripts(); Out(1); Sleep(-1); }");
  evt_CurLocation = 6;
  evt_t* other = Load("c.esc", room);
  evt_CurLocation = 5;
  for (evt_t* s : {a, b, k, other}) ASSERT_EQ(evt_StartScript(s), 1);
  int32_t other_id = other->Id, k_id = k->Id;
  evt_Update();
  evt_Update();
  EXPECT_EQ(g_out, (std::vector<std::string>{"7", "7", "1"}));
  EXPECT_NE(evt_GetScript(other_id), nullptr) << "another room's script stays";
  EXPECT_NE(evt_GetScript(k_id), nullptr);
  EXPECT_EQ(a->Name[0], 0);
  // A script of another place does not step.
  int32_t before = (int32_t)g_out.size();
  evt_t* elsewhere = evt_GetScript(other_id);
  EXPECT_EQ(elsewhere->Location, 6);
  EXPECT_EQ((int32_t)g_out.size(), before);
}

TEST_F(EvtRun, RunScriptArgsSplitsWords) {
  evt_t* s = Load("args.esc", "void main(int a, string b, int c) { Out(a); OutS(b); Out(c); }");
  ASSERT_EQ(evt_RunScriptArgs(s, "12 word 7"), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"12", "'word'", "7"}));
  s = Load("args.esc", "void main(int a) { }");
  EXPECT_EQ(evt_RunScriptArgs(s, "1 2 3 4 5 6 7 8"), 0) << "more than seven words";
  EXPECT_EQ(evt_RunScriptArgs(s, "1 2"), 0);
  EXPECT_TRUE(RingHas("evt_RunScript:Wrong parameter count..."));
}

TEST_F(EvtRun, IncludedScriptsByName) {
  Write("lib", "int value = 5; int got; void twice(int x) { got = x * 2; value = value + 1; }");
  // An expression with an included script's name is read from its text:
  // the operand in front of "&&" is read whole there too.
  evt_t* s = Load("main.esc",
                  "#include \"lib\" void main() { lib.twice(21); Out(lib.got); Out(lib.value);"
                  " Out(lib.value>6&&1); Out(lib.value>6 && 1); Out(lib.value>5&&1); Out(lib.got==42||0); }");
  ASSERT_EQ(evt_StartScript(s), 1);
  RunToEnd(s);
  EXPECT_EQ(g_out, (std::vector<std::string>{"42", "6", "0", "0", "1", "1"}));
}
}  // namespace
}  // namespace evt_test
