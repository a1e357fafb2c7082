// 3D sound slots and the water-sound grid.
#pragma once

#include <cstdint>

int d3snd_Open(int slots);
void d3snd_Close();
void d3snd_Update();
int d3sndw_Open(int size);
void d3sndw_Close();
void d3sndw_Update();

// One sound attached to a scene object.
struct d3snd_Slot;
struct sb_Voice;
// Locks the voice and binds it to the scene object (one sound per object),
// keeping range x 0.0254; null when the object has a sound or no slot is free.
d3snd_Slot* d3snd_Attach(sb_Voice* voice, uint32_t scene_obj, int max_volume, float range);
// Stops the sound, unlocks and releases its voice and unbinds the object.
void d3snd_FreeSlot(d3snd_Slot* slot);
// Starts or resumes the attached voice.
int d3snd_Play(d3snd_Slot* slot, int a, int b, int c);
// Per-frame updating on or off; on also starts the sound.
void d3snd_SetActive(d3snd_Slot* slot, int on);
// Maximum volume 0..127, scaled per frame by the camera distance.
void d3snd_SetVolume(d3snd_Slot* slot, int volume);
void d3snd_Stop(d3snd_Slot* slot, int fade);
