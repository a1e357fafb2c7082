// The painted plans of the towns that the town-map chooser shows: a 24-bit
// BMP per town, drawn from the town's scene source so that every building
// stands where the chooser will put its icon.
#pragma once

// Paints the plan of the town whose scene source is `scene_txt` (the
// "mesh gb_..." lines of its first scene) into a w x h BMP at `out`; 1 on
// success, 0 with a message on standard error.
int tm_WriteTownMap(const char* scene_txt, const char* out, int w, int h);
