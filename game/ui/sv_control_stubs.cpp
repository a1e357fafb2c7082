// The interface's control and mission entries come with the interface
// module; until then each reports that it is not built yet and fails.
#include "sv_control.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

// NOT BUILT YET
int sv_ChangePlayerHE(int32_t, int32_t, int) { return not_built("sv_ChangePlayerHE"); }
// NOT BUILT YET
int sv_ResetGebHover(int32_t) { return not_built("sv_ResetGebHover"); }
// NOT BUILT YET
int sv_UpdateSchornsteinRauch(GebaeudeInst*) { return not_built("sv_UpdateSchornsteinRauch"); }
// NOT BUILT YET
int sv_UnwindToTown() { return not_built("sv_UnwindToTown"); }
// NOT BUILT YET
int auf_CountAuftragEvent(const PlayerRecord*, int) { return not_built("auf_CountAuftragEvent"); }
// NOT BUILT YET
int sv_OpenTechTreeForm(const char*, const char*, int*, int*) {
  not_built("sv_OpenTechTreeForm");
  return -1;
}
// NOT BUILT YET
void sv_CloseTechTreeForm() { not_built("sv_CloseTechTreeForm"); }
// NOT BUILT YET
int sv_DrawTechTreeLine(int, int, int, int, int, int, int) { return not_built("sv_DrawTechTreeLine"); }
// NOT BUILT YET
int sv_SetTechTreeNode(gm_TechNode*, int, float) { return not_built("sv_SetTechTreeNode"); }
