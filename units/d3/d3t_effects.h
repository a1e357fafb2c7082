// Ready-made particle effects for game code (sparks off an object, blood,
// explosion, smoke, clods of earth). Each is a particle system whose first
// ten words hold the preset's own parameters (P0..P9) and whose update is
// the preset's.
#pragma once

#include <cstdint>

#include "d3p.h"

// Sparks springing from the top of an object's model and bouncing off a
// sphere around it; null without an object or a model with stock geometry.
ParticleSystem* d3t_CreateObjectEmitter(d3_Object* object, const char* texture, int flag, uint32_t colour,
                                        const float centre[3], int count, float base_size, float speed,
                                        float threshold, float factor, float gravity);
ParticleSystem* d3t_CreateBlood(d3_Object* object, int amount, float forward, float spread, float vertical,
                                float base_height);
ParticleSystem* d3t_CreateExplosion(d3_Object* object, const float position[3], int count, float radius,
                                    float height, float rise, float base_size, int duration);
// Colours with a random part: low three bytes blue, green, red; the top
// byte masks the random addition to each.
ParticleSystem* d3t_CreateSmoke(d3_Object* object, const float position[3], int count, float base_size,
                                float fade_height, float rise_height, float peak_alpha, float spread,
                                const float target[3], int lifetime, int stagger, uint32_t colour);
ParticleSystem* d3t_CreateEarthChunks(d3_Object* object, const float position[3], int count, float base_size,
                                      float size_spread, float gravity, float fade_speed, float ground,
                                      float radius, float lift, float lift_spread, uint32_t colour);

bool d3t_UpdateObjectEmitter(ParticleSystem* system, uint32_t tick);
bool d3t_UpdateBlood(ParticleSystem* system, uint32_t tick);
bool d3t_UpdateExplosion(ParticleSystem* system, uint32_t tick);
bool d3t_UpdateSmoke(ParticleSystem* system, uint32_t tick);
bool d3t_UpdateEarthChunks(ParticleSystem* system, uint32_t tick);
// One step of a flying clod: flight, bounce on the ground and fading.
void d3t_StepEarthChunk(ParticleSystem* system, d3p_Particle* particle, uint32_t tick);
