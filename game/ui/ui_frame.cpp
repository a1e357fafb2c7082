// The interface's view of the frame step; empty until the shell connects it.
#include "ui_frame.h"

ui_FrameHooks ui_Frame;
