// The computer office holders' decisions on the town's laws: one handler
// per law, reached through the law table's handler pointer.
#pragma once

#include <cstdint>

#include "gs.h"

struct PlayerRecord;

// Each: non-zero with a proposed value in out, 0 for no proposal. The law
// index is not read (each handler knows its law).
int ai_CalcGesetz00(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz01(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz02(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz03(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz04(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz05(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz06(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz07(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz08(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz09(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz10(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz11(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz12(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz13(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz14(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz15(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz16(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz17(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz18(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz19(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz20(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz21(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz22(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz23(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz24(const PlayerRecord* holder, int law, int32_t* out);
int ai_CalcGesetz25(const PlayerRecord* holder, int law, int32_t* out);
// The handlers in law order, as the law table carries them.
extern const gs_EvalFn ai_GesetzHandlers[GS_GESETZE];
// The holder's handler for the law asked; 1 with a proposal that differs
// from the law's value and lies in its range, else 0.
int ai_ProposeGesetz(const PlayerRecord* holder, int law_index, int32_t* out);
