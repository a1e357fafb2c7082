// Particle systems: emitters of fire, smoke, sparks and dust whose fixed
// number of particles are born, move, wobble, fade and die, drawn as point
// sprites after the translucent pass (game_d3d8) or as screen squares in
// the software polygon list (game_ddraw). Each universe keeps its own list.
// Every random draw comes from the local generator: particles are what one
// machine shows and never touch the lockstep sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3.h"

struct d3_Texture;
struct d8_VertexBuffer;

// The vertex buffer holds this many points; no system gathers more for one
// draw, so no system is created with more particles than this.
enum { D3P_BUFFER_POINTS = 4096 };

enum { D3P_SPHERE = 0, D3P_CONE = 1, D3P_BOX = 2 };
// EmitterFlags: bits 0..4 ticks per texture frame (0 = frame by particle number).
enum { D3P_TEXMODE = 0x1F, D3P_INITFILL = 0x20, D3P_REBIRTHFILL = 0x40, D3P_ISTRIGGER = 0x80 };
// TriggerFlags
enum { D3P_TRIGGERONCE = 0x01, D3P_TRIGGERED = 0x02 };

// The emitter parameters (164 bytes; scripts fill them field by field).
struct d3p_Params {
  int32_t Kind;
  float InvFadeIn;          // scratch, recomputed each update
  float InvFadeOut;
  float InvSize;
  float SizeRatio;
  float Amplitude[3];
  float SizeAmplitude;
  float PhaseSpeed[3];
  float SizePhaseSpeed;
  float Size[3];
  float Direction[3];
  float Velocity[3];
  float RndVelocity[3];
  float Acceleration[3];
  float PlaneBounce[3];
  float Plane;
  float TriggerAmount;
  float AlphaAmplitude;
  float AlphaPhaseSpeed;
  float Alpha;
  int32_t FadeIn;
  int32_t FullUntil;
  int32_t Lifetime;
  uint8_t Colour[3];        // blue, green, red
  uint8_t ColourRandom;
  uint8_t EmitterFlags;
  uint8_t TriggerFlags;
  uint8_t Reserved[2];
};
static_assert(sizeof(d3p_Params) == 164);
static_assert(offsetof(d3p_Params, Amplitude) == 20);
static_assert(offsetof(d3p_Params, Size) == 52);
static_assert(offsetof(d3p_Params, Plane) == 124);
static_assert(offsetof(d3p_Params, TriggerAmount) == 128);
static_assert(offsetof(d3p_Params, Alpha) == 140);
static_assert(offsetof(d3p_Params, Lifetime) == 152);
static_assert(offsetof(d3p_Params, Colour) == 156);
static_assert(offsetof(d3p_Params, EmitterFlags) == 160);

// One particle (84 bytes).
struct d3p_Particle {
  float Velocity[3];
  float AlphaPhase;
  float Phase[4];           // wobble x, y, z, size
  float Position[3];        // before the wobble
  int32_t Reserved;
  uint32_t LastTick;
  uint32_t BirthTick;
  float Drawn[3];
  float Alpha;              // before fading
  float Size;
  uint8_t Colour[4];        // blue, green, red, alpha as drawn
  uint8_t Frame;
  uint8_t Flags;            // bit 0 alive
  uint8_t Pad[2];
};
static_assert(sizeof(d3p_Particle) == 84);
static_assert(offsetof(d3p_Particle, Drawn) == 56);
static_assert(offsetof(d3p_Particle, Colour) == 76);
enum { D3P_ALIVE = 1 };

// A 32-bit word the effect presets read as an int or a float.
union d3p_Word {
  int32_t i;
  uint32_t u;
  float f;
};

struct ParticleSystem;
typedef bool (*d3p_UpdateFn)(ParticleSystem* system, uint32_t tick);

struct ParticleSystem {
  d3p_Word Words[10];       // 0..7 free for presets; 8 dead count; 9 last tick
  d3p_Particle* Particles;
  d3_Texture** DrawTextures;
  d3p_Particle** DrawParticles;
  d3p_Params Params;
  int32_t Count;
  d3_Texture* Texture;
  int32_t TextureIndex;
  float BaseSize;
  d3_Object Transform;      // the emitter's frame; Parent = owner
  d3p_UpdateFn Update;
  ParticleSystem* Next;
  ParticleSystem* Prev;
  // The software display's four points and two triangles per particle,
  // made by its first draw of the system; freed with the system.
  void* SoftPoints;
  void* SoftPolys;

  int32_t& DeadCount() { return Words[8].i; }
  uint32_t& LastTick() { return Words[9].u; }
};

// Buffer of the current device: created by d3p_Init (or the first draw),
// released around device loss.
int d3p_Init();
void d3p_Done();
void d3p_ReleaseBuffer();
int d3p_RestoreBuffer();

ParticleSystem* d3p_Create(int count, const char* texture, uint32_t texture_flags, float base_size, d3_Object* owner,
                           d3p_UpdateFn update);
ParticleSystem* d3p_CreateEmitter(d3_Object* owner, const float position[3], int count, const char* texture,
                                  uint32_t texture_flags, float base_size, const d3p_Params* params);
void d3p_SetPosition(ParticleSystem* system, const float position[3]);
void d3p_SetDirection(ParticleSystem* system, const float direction[3], float roll);
void d3p_Destroy(ParticleSystem* system);
// 1 when the system is in a universe's list (scripts hold emitters by handle).
int d3p_IsLive(const ParticleSystem* system);
void d3p_DestroyOwnedBy(d3_Object* owner);
// Every system of the current universe.
void d3p_DestroyAll();
void d3p_DrawAll();
void d3p_Draw(ParticleSystem* system);
// The standard emitter kinds' update (also for tests that step a system).
bool d3p_UpdateSphere(ParticleSystem* system, uint32_t tick);
bool d3p_UpdateCone(ParticleSystem* system, uint32_t tick);
bool d3p_UpdateBox(ParticleSystem* system, uint32_t tick);
// Systems and particles of the current universe's list.
int d3p_CountSystems();
// Points written into the buffer by the last d3p_DrawAll, and the buffer
// position the last batch started at.
extern int d3p_LastDrawn;
extern int d3p_LastBatchStart;
