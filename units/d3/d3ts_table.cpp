// The texture stock's table, shared by both programs' stocks and by every
// unit that finds an entry by its slot.
#include "d3ts_entry.h"

#include <cstring>

// Holds the texture table and converts between an entry's pointer and its slot, both ways checked
// against the same count. It also keeps wrapping scroll offsets, advanced by the time since the
// last update until a reset zeroes them.
d3_Texture* d3ts_Table;
int d3ts_Count;
int d3ts_InUse;
int d3ts_MipLevels;
float d3ts_ScrollFwd[2][16], d3ts_ScrollBack[2][16];
const float d3ts_ScrollSpeed[16] = {0.0f,       0.000033333f, 0.000066667f, 0.0001f,  0.00013333f, 0.00016667f,
                                    0.00023333f, 0.0003f,     0.00004f,     0.00005f, 0.00063333f, 0.0008f,
                                    0.00096667f, 0.0011667f,  0.0014f,      0.0016667f};

uint32_t d3ts_LastScroll;

void d3ts_ResetScroll() {
  d3ts_LastScroll = 0;
  memset(d3ts_ScrollFwd, 0, sizeof(d3ts_ScrollFwd));
  memset(d3ts_ScrollBack, 0, sizeof(d3ts_ScrollBack));
}

void d3ts_UpdateScroll(uint32_t time) {
  // Unsigned subtraction survives a wrap of the time counter; the first update after a reset
  // counts all of time.
  float d = (float)(time - d3ts_LastScroll);
  d3ts_LastScroll = time;
  for (int i = 1; i < 16; i++) {
    for (int k = 0; k < 2; k++) {
      // At index 3, 2500 time units add 0.25, so 0.9 wraps to 0.15; exactly 1 stays.
      d3ts_ScrollFwd[k][i] += d * d3ts_ScrollSpeed[i];
      while (d3ts_ScrollFwd[k][i] > 1) d3ts_ScrollFwd[k][i] -= 1;
      d3ts_ScrollBack[k][i] -= d * d3ts_ScrollSpeed[i];
      while (d3ts_ScrollBack[k][i] < 0) d3ts_ScrollBack[k][i] += 1;
    }
  }
}

// Gives -1 for a pointer outside the table, which d3ts_At turns into null.
int d3ts_Index(const d3_Texture* t) {
  if (!t || !d3ts_Table || t < d3ts_Table || t >= d3ts_Table + d3ts_Count) return -1;
  return (int)(t - d3ts_Table);
}
d3_Texture* d3ts_At(int index) {
  return (d3ts_Table && index >= 0 && index < d3ts_Count) ? &d3ts_Table[index] : nullptr;
}

// A null texture gives zeros; either output may be null.
void d3ts_GetLoadBytes(const d3_Texture* t, uint8_t* format_byte, uint8_t* scroll_byte) {
  if (format_byte) *format_byte = t ? t->FormatByte : 0;
  if (scroll_byte) *scroll_byte = t ? t->ScrollByte : 0;
}
