// The player's panels behind the HUD buttons; until they are written each
// reports that it is not built yet and opens nothing.
#include "err.h"
#include "ob.h"

// NOT BUILT YET
void ob_Stammbaum(int) { err_Message("ob_Stammbaum(): not built yet"); }
// NOT BUILT YET
void ob_PlayerCompare(int) { err_Message("ob_PlayerCompare(): not built yet"); }
// NOT BUILT YET
void ob_StatistikStadt() { err_Message("ob_StatistikStadt(): not built yet"); }
// NOT BUILT YET
void ob_Inventar(int) { err_Message("ob_Inventar(): not built yet"); }
// NOT BUILT YET
void ob_PlayerStats(int) { err_Message("ob_PlayerStats(): not built yet"); }
// NOT BUILT YET
void ob_Privilegien(int) { err_Message("ob_Privilegien(): not built yet"); }
