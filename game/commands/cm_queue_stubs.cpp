// The queue entry points that stood here are built in cm_queue.cpp and
// cm_exec.cpp; this file stays empty while the game folder still lists it.
