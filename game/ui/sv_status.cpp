// Status-line notices of the game model: a sale from a stock shows the
// building kind's sale text with the price and plays the sale's sound.
#include "io.h"
#include "main.h"
#include "sb.h"
#include "sv_game.h"
#include "sv_labels.h"

int sv_ShowSaleStatus(int text_id, int32_t price) {
  char line[256] = "";
  io_TextToBufferN(line, sizeof line, static_cast<TextId>(text_id), price);
  sv_SetStatusLinePlain(line);
  if (main_SfxOn) sb_PlaySample(nullptr, "RollenKurz_s_01", 1, 63, 127, 0, 0);
  return 1;
}
