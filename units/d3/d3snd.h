// Sounds that belong to places of the scene: samples attached to objects
// (volume by the camera's distance, pan by its direction), one-shot sounds
// at an object, and the water ambience probed from the floor.
#pragma once

#include <cstdint>

struct d3_Object;
struct d3snd_Slot;
struct sb_Voice;

// The slots (count 0: as many as the last time); non-zero on success, 0
// when they exist already or cannot be made.
int d3snd_Open(int slots);
void d3snd_Close();
// Once per frame: volume and pan of every attached sound; voices of sounds
// out of hearing or long silent go back to the sample layer.
void d3snd_Update();

// Locks the voice and binds it to the object (one sound per object), the
// range in scene units; null for a null voice or object, an object that has
// a sound, or no free slot. A voice of no bank entry gets an empty slot.
d3snd_Slot* d3snd_Attach(sb_Voice* voice, d3_Object* object, int max_volume, float range);
// Stops the sound, unlocks and releases its voice and unbinds the object,
// which it returns.
d3_Object* d3snd_FreeSlot(d3snd_Slot* slot);
void d3snd_Detach(d3snd_Slot* slot);
void d3snd_StopAll();
// Starts (or, while held, resumes) the attached voice with the loop count.
int d3snd_Play(d3snd_Slot* slot, int first, int loops, int second);
// On starts the sound and keeps its voice while silent or out of range.
void d3snd_SetActive(d3snd_Slot* slot, int on);
// Volume at distance 0 (0..127), scaled at the next update.
void d3snd_SetVolume(d3snd_Slot* slot, int volume);
void d3snd_Stop(d3snd_Slot* slot, int fade);
int d3snd_IsPlaying(d3snd_Slot* slot);
// A one-shot sound at the object (it does not follow it); 1 when started.
int d3snd_PlayAtObject(sb_Voice* voice, d3_Object* object, int max_volume, float range);
void d3snd_UpdateVolume(d3snd_Slot* slot);
void d3snd_UpdatePan(d3snd_Slot* slot);
// What the slot holds.
int d3snd_Loops(const d3snd_Slot* slot);
sb_Voice* d3snd_Voice(const d3snd_Slot* slot);
d3_Object* d3snd_Object(const d3snd_Slot* slot);
// The volume at a distance (metres) within a range (metres), and the pan
// (0 left .. 126 right) of an object in a direction from the camera.
int d3snd_Volume(float distance, float range, int max_volume);
int d3snd_Pan(const float camera_forward[3], const float to_object[3]);

// Water ambience over N probe directions (more than 4); non-zero on success.
int d3sndw_Open(int directions);
void d3sndw_Close();
void d3sndw_Update();
// Set by the sound director while the town's ambient sounds are on.
extern uint8_t d3sndw_AmbientActive;
