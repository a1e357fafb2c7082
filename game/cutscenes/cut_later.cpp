// The cutscene library's anchor: its headers compile on their own here.

#include "cut.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "err.h"

