// The 3D view's state, one for either engine.
#include "d3_view.h"

d3_ViewState d3_View;
