// The town statistics with its chart of the last sixteen rounds, and the
// comparison of the players by score.
#pragma once

#include <cstdint>

struct TownStats;

enum { OB_CHART_LINES = 5, OB_CHART_POINTS = 17 };

// The chart lines shown, bit n for line n + 1; kept between openings.
extern uint16_t ob_ChartLines;

// The population scale: the first of 500 .. 50000 above the largest value,
// the value itself from 50000 on.
int ob_ChartScale(int largest);
// The points of chart line 1..5 in a window of w x h for the statistics:
// the rounds the town has had of the last sixteen, then the current value.
// The number of points written (x and y in the window).
int ob_ChartLine(int line, const TownStats* stats, int w, int h, int* xs, int* ys);
// Draws the chart of the selected lines into the paintbox window.
void ob_DrawStatChart(int selection, const TownStats* stats, int window);
