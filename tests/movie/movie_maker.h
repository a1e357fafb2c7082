// Writes small MPEG-1 movies (program stream) of generated pictures.
#pragma once

// A moving gradient of `frames` pictures of w x h at `fps`; 1 on success.
int movie_Make(const char* path, int frames, int fps, int w, int h);
