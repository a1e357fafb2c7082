// Particle systems of the current universe: creation, the three emitter
// kinds (sphere, cone, box) and their update, destruction. Both programs
// share them; each display draws the systems its own way (d3p_d8.cpp as
// point sprites, d3p_dx6.cpp as squares in the software polygon list).
#include "d3p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3_render.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

namespace {

// Creates particle systems, links them into the list of the current universe and simulates their
// particles. Creation loads the texture and allocates a fixed array of dead particles; the first
// update brings them to life. Each update ages and moves the living ones, retires those past their
// lifetime, then refills free slots through Birth, and returns false once a one-time burst has
// died out. Destroying a system takes it out of its universe's list before its memory is released.
constexpr float kTwoPi = 6.2831853f;

float R() { return (float)LocalRandomNext() / 32767.0f; }

// These are references to the global list ends, so assigning through them changes the current
// universe's list. Other universes keep their ends in their own structure.
ParticleSystem*& First() { return reinterpret_cast<ParticleSystem*&>(d3_FirstParticles); }
ParticleSystem*& Last() { return reinterpret_cast<ParticleSystem*&>(d3_LastParticles); }

float Len(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Normalises a random point of a cube, or of a square in the x-y plane for 2 components. The rare
// zero vector becomes the x axis instead of dividing by zero.
void RandomUnit(float u[3], int components) {
  u[0] = R() - 0.5f;
  u[1] = R() - 0.5f;
  u[2] = components == 3 ? R() - 0.5f : 0.0f;
  float l = Len(u);
  if (l > 0) {
    for (int i = 0; i < 3; i++) u[i] /= l;
  } else {
    u[0] = 1;
    u[1] = u[2] = 0;
  }
}

// At least 1, because callers use it as a modulus.
int FrameCount(const ParticleSystem* s) {
  return s->Texture && s->Texture->FrameCount > 0 ? s->Texture->FrameCount : 1;
}

// The wobble, the drift and the fade of one living particle (step 3 of the
// update) at the tick, without the pause rule.
void Move(ParticleSystem* s, d3p_Particle* p, uint32_t t, float dt) {
  const d3p_Params& q = s->Params;
  // Phases 0 to 2 drive the wobble of the position and phase 3 that of the size. Wrapping at a
  // full turn keeps the values small without changing the sine.
  for (int i = 0; i < 4; i++) {
    float speed = i < 3 ? q.PhaseSpeed[i] : q.SizePhaseSpeed;
    p->Phase[i] = std::fmod(p->Phase[i] + dt * speed, kTwoPi);
  }
  p->AlphaPhase = std::fmod(p->AlphaPhase + dt * q.AlphaPhaseSpeed, kTwoPi);
  // Position holds the true path and Drawn adds the wobble to it, so the wobble never accumulates.
  // The system's own Velocity is added to the step without entering the particle's velocity.
  for (int i = 0; i < 3; i++) {
    p->Velocity[i] += dt * q.Acceleration[i];
    p->Position[i] += dt * (p->Velocity[i] + q.Velocity[i]);
    p->Drawn[i] = p->Position[i] + std::sin(p->Phase[i]) * q.Amplitude[i];
  }
  p->Size = s->BaseSize + std::sin(p->Phase[3]) * q.SizeAmplitude;
  p->Alpha = q.Alpha + std::sin(p->AlphaPhase) * q.AlphaAmplitude;
  // The sign of Plane picks the side: a negative value is a lower limit in z, a positive one an
  // upper limit, and 0 turns it off. With Plane -5, a drawn z of -5.2 becomes -5, and a z bounce
  // of -0.5 turns a speed of -2 into 1.
  if (q.Plane != 0 && ((q.Plane < 0 && p->Drawn[2] < q.Plane) || (q.Plane > 0 && p->Drawn[2] > q.Plane))) {
    p->Drawn[2] = q.Plane;
    for (int i = 0; i < 3; i++) p->Velocity[i] *= q.PlaneBounce[i];
  }
  int32_t age = (int32_t)(t - p->BirthTick);
  float a;
  // With Alpha 200, FadeIn 100, FullUntil 400 and Lifetime 500, age 50 gives 100, age 300 gives
  // 200 and age 450 gives 200 * 50 / 100 = 100. The tests on the ranges keep the divisors above
  // zero.
  if (age < q.FadeIn && q.FadeIn > 0)
    a = p->Alpha * (float)age / (float)q.FadeIn;
  else if (age < q.FullUntil)
    a = p->Alpha;
  else if (q.Lifetime > q.FullUntil)
    a = p->Alpha * (float)(q.Lifetime - age) / (float)(q.Lifetime - q.FullUntil);
  else
    a = 0;
  // The sine can push alpha outside 0 to 255, so it is clamped before the conversion to a byte.
  p->Colour[3] = (uint8_t)std::clamp(a, 0.0f, 255.0f);
}

void Birth(ParticleSystem* s, d3p_Particle* p, int index, uint32_t t, int m) {
  d3p_Params& q = s->Params;
  for (float& ph : p->Phase) ph = R() * kTwoPi;
  p->AlphaPhase = R() * kTwoPi;
  p->Frame = (uint8_t)(index % m);
  // ColourRandom is a bit mask, not a range: 15 adds 0 to 15 to each channel.
  for (int c = 0; c < 3; c++) p->Colour[c] = (uint8_t)(q.Colour[c] + (LocalRandomNext() & q.ColourRandom));
  p->Colour[3] = 0;
  p->LastTick = t;
  // INITFILL is cleared at the end of an update and so covers just the first one, while
  // REBIRTHFILL applies to later births too.
  const bool fill = (q.EmitterFlags & (D3P_INITFILL | D3P_REBIRTHFILL)) != 0;
  // Only the length of Direction counts here, as the speed; where it points is already in the
  // system's transform.
  const float speed = Len(q.Direction);
  float u[3];
  switch (q.Kind) {
    case D3P_SPHERE: {
      RandomUnit(u, 3);
      float dist = q.Size[0];
      if (fill) {
        // One draw sets both age and distance, so they agree. With sizes 10 and 50, a lifetime of
        // 1000 and r 0.25, the particle was born 250 ticks ago and starts at distance 20.
        float r = R();
        p->BirthTick = t - (uint32_t)(r * (float)q.Lifetime);
        float lo = std::min(q.Size[0], q.Size[1]), hi = std::max(q.Size[0], q.Size[1]);
        dist = lo + r * (hi - lo);
      } else {
        p->BirthTick = t;
      }
      // When the first radius is the larger one, the particles fly inwards.
      float v = q.Size[0] > q.Size[1] ? -speed : speed;
      for (int i = 0; i < 3; i++) {
        p->Position[i] = dist * u[i];
        p->Velocity[i] = u[i] * v;
      }
      break;
    }
    case D3P_CONE: {
      RandomUnit(u, 2);
      float start[3], aim[3];
      if (q.Size[0] != 0) {
        float d = R() * q.Size[0];
        // Scales the start radius to the end disc, so paths keep their relative place. With radii
        // 2 and 6, a start at 1 aims at 3. A zero start radius cannot be divided by and takes the
        // other branch, a point with a random aim.
        float ar = d * q.Size[1] / q.Size[0];
        for (int i = 0; i < 2; i++) {
          start[i] = d * u[i];
          aim[i] = ar * u[i];
        }
      } else {
        float ar = R() * q.Size[1];
        for (int i = 0; i < 2; i++) {
          start[i] = 0;
          aim[i] = ar * u[i];
        }
      }
      start[2] = 0;
      aim[2] = q.Size[2];
      float dir[3] = {aim[0] - start[0], aim[1] - start[1], aim[2] - start[2]};
      d3_VecNormalize(dir);
      if (fill) {
        float r = R();
        p->BirthTick = t - (uint32_t)(r * (float)q.Lifetime);
        // Moves the particle along its path by the same share of the cone's height as its age has
        // of the lifetime.
        for (int i = 0; i < 3; i++) start[i] += r * q.Size[2] * dir[i];
      } else {
        p->BirthTick = t;
      }
      for (int i = 0; i < 3; i++) {
        p->Position[i] = start[i];
        p->Velocity[i] = dir[i] * speed;
      }
      break;
    }
    default:
      // Spreads the particles over plus and minus Size on each axis. They start at rest, apart
      // from the random velocity added below.
      for (int i = 0; i < 3; i++) p->Position[i] = (2 * R() - 1) * q.Size[i];
      p->BirthTick = (q.EmitterFlags & D3P_REBIRTHFILL) ? t - (uint32_t)(R() * (float)q.Lifetime) : t;
      for (float& v : p->Velocity) v = 0;
      break;
  }
  // The random part runs from 0 towards RndVelocity and is not centred, so the sign of RndVelocity
  // decides its direction.
  for (int i = 0; i < 3; i++) p->Velocity[i] += R() * q.RndVelocity[i];
  // The sphere and the cone show a new particle at once; a box particle
  // stays undrawn (alpha 0) until the next update places it.
  if (q.Kind != D3P_BOX) Move(s, p, t, 0.0f);
  p->Flags |= D3P_ALIVE;
}

bool UpdateKind(ParticleSystem* s, uint32_t t) {
  // A second call within the same tick changes nothing and reports the system as still running.
  if (t == s->LastTick()) return true;
  d3p_Params& q = s->Params;
  // Derived anew in each update, so changed parameters take effect; an empty range gives 0 instead
  // of a division by zero.
  q.InvFadeIn = q.FadeIn ? 1.0f / (float)q.FadeIn : 0.0f;
  q.InvFadeOut = q.Lifetime != q.FullUntil ? 1.0f / (float)(q.Lifetime - q.FullUntil) : 0.0f;
  if (q.Kind == D3P_SPHERE) {
    float d = std::fabs(q.Size[1] - q.Size[0]);
    q.InvSize = d > 0 ? 1.0f / d : 0.0f;
  } else if (q.Kind == D3P_CONE) {
    q.InvSize = q.Size[2] != 0 ? 1.0f / q.Size[2] : 0.0f;
    q.SizeRatio = q.Size[0] != 0 ? q.Size[1] / q.Size[0] : 0.0f;
  }
  const int m = FrameCount(s);
  const bool trigger = (q.EmitterFlags & D3P_ISTRIGGER) != 0;
  // The most particles one update may bring to life. A trigger system of 200 with TriggerAmount
  // 0.25 gets 50 per trigger; other systems may fill every free slot.
  const int allowed = trigger ? (int)((float)s->Count * q.TriggerAmount) : s->Count;
  const int mode = q.EmitterFlags & D3P_TEXMODE;
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    if (!(p->Flags & D3P_ALIVE)) continue;
    uint32_t dt = t - p->LastTick;
    if (dt > 150) {
      // A system that was not drawn for a while does not age over the gap.
      p->BirthTick += dt;
      dt = 0;
    }
    p->LastTick = t;
    int32_t age = (int32_t)(t - p->BirthTick);
    // The masked flag bits serve as ticks per frame. With 50 ticks, 4 frames and age 260, the
    // frame is 5 % 4 = 1. Zero keeps the frame chosen at birth.
    if (mode) p->Frame = (uint8_t)((age / mode) % m);
    Move(s, p, t, (float)dt);
    if (age >= q.Lifetime) {
      p->Flags &= (uint8_t)~D3P_ALIVE;
      p->Colour[3] = 0;
      s->DeadCount()++;
    }
  }
  // Births follow the ageing loop, so slots freed in this update can be reused at once and new
  // particles are not moved twice.
  int born = 0;
  if (!trigger || (q.TriggerFlags & D3P_TRIGGERED))
    for (int i = 0; i < s->Count && born < allowed; i++) {
      d3p_Particle* p = &s->Particles[i];
      if (p->Flags & D3P_ALIVE) continue;
      Birth(s, p, i, t, m);
      born++;
    }
  q.EmitterFlags &= (uint8_t)~D3P_INITFILL;
  // Cleared after the births, so each trigger gives a single burst.
  q.TriggerFlags &= (uint8_t)~D3P_TRIGGERED;
  s->LastTick() = t;
  // A one-time burst is over when as many particles have died as it was allowed to create.
  if ((q.TriggerFlags & D3P_TRIGGERONCE) && s->DeadCount() >= allowed) return false;
  return true;
}

void Unlink(ParticleSystem* s) {
  d3_Universe* u = s->Transform.Universe;
  // The universe recorded at creation decides which list ends to mend, since the system may belong
  // to one that is no longer current.
  const bool current = !u || u == d3_CurUniversePtr;
  ParticleSystem** first = current ? &First() : reinterpret_cast<ParticleSystem**>(&u->FirstParticles);
  ParticleSystem** last = current ? &Last() : reinterpret_cast<ParticleSystem**>(&u->LastParticles);
  if (s->Prev) s->Prev->Next = s->Next;
  else if (*first == s) *first = s->Next;
  if (s->Next) s->Next->Prev = s->Prev;
  else if (*last == s) *last = s->Prev;
  s->Next = s->Prev = nullptr;
}

bool InList(const ParticleSystem* s, const ParticleSystem* first) {
  for (const ParticleSystem* x = first; x; x = x->Next)
    if (x == s) return true;
  return false;
}

}  // namespace

// All three share one routine, which picks the shape by Params.Kind, so the stored function alone
// does not decide how particles are born.
bool d3p_UpdateSphere(ParticleSystem* s, uint32_t t) { return UpdateKind(s, t); }
bool d3p_UpdateCone(ParticleSystem* s, uint32_t t) { return UpdateKind(s, t); }
bool d3p_UpdateBox(ParticleSystem* s, uint32_t t) { return UpdateKind(s, t); }

ParticleSystem* d3p_Create(int count, const char* texture, uint32_t texture_flags, float base_size, d3_Object* owner,
                           d3p_UpdateFn update) {
  // Written as a negation so that a NaN size is refused as well.
  if (!(base_size > 0) || count <= 0) return nullptr;
  if (count > D3P_BUFFER_POINTS) {
    err_Messagef("d3p_Create(): %d particles are more than the %d one system may draw", count,
                 (int)D3P_BUFFER_POINTS);
    return nullptr;
  }
  d3_Texture* tex = d3ts_Load(texture, texture_flags, 0, 0);
  if (!tex) return nullptr;
  d3ts_Upload(tex);
  auto* s = (ParticleSystem*)m_alloc_debug(sizeof(ParticleSystem), "d3_par:ParticleSystem");
  if (!s) {
    d3ts_Release(tex);
    return nullptr;
  }
  // Everything not set below starts as zero or null, including the soft buffers that d3p_Destroy
  // later hands to m_free.
  memset((void*)s, 0, sizeof *s);
  s->Particles = (d3p_Particle*)m_alloc_debug(sizeof(d3p_Particle) * (size_t)count, "d3_par:Particles");
  s->DrawTextures = (d3_Texture**)m_alloc_debug(sizeof(void*) * (size_t)count, "d3_par:TexIndices");
  s->DrawParticles = (d3p_Particle**)m_alloc_debug(sizeof(void*) * (size_t)count, "d3_par:PartIndices");
  // The system is not linked yet, so a failure here leaves the list as it was.
  if (!s->Particles || !s->DrawTextures || !s->DrawParticles) {
    m_free(s->Particles);
    m_free(s->DrawTextures);
    m_free(s->DrawParticles);
    m_free(s);
    d3ts_Release(tex);
    return nullptr;
  }
  s->Count = count;
  s->Texture = tex;
  s->TextureIndex = d3ts_Index(tex);
  s->BaseSize = base_size;
  s->Update = update;
  const uint32_t now = d3_Now();
  for (int i = 0; i < count; i++) {
    d3p_Particle& p = s->Particles[i];
    memset(&p, 0, sizeof p);
    // The cleared flags leave the particle dead, so the first update that allows births starts it
    // through Birth.
    p.BirthTick = p.LastTick = now;
    p.Size = base_size;
    memset(p.Colour, 0xFF, 4);
  }
  d3_ResetObject(&s->Transform);
  // Set after the reset so that the reset cannot undo them. Universe is what Unlink later uses to
  // find the right list.
  s->Transform.Parent = owner;
  s->Transform.Universe = d3_CurUniversePtr;
  s->Transform.Flags4 |= 2;
  d3_MatrixIdentity(s->Transform.Matrix);
  s->Prev = Last();
  if (Last()) Last()->Next = s;
  else First() = s;
  Last() = s;
  return s;
}

ParticleSystem* d3p_CreateEmitter(d3_Object* owner, const float position[3], int count, const char* texture,
                                  uint32_t texture_flags, float base_size, const d3p_Params* params) {
  if (!params) return nullptr;
  d3p_UpdateFn fn = params->Kind == D3P_SPHERE ? d3p_UpdateSphere
                    : params->Kind == D3P_CONE ? d3p_UpdateCone
                    : params->Kind == D3P_BOX  ? d3p_UpdateBox
                                               : nullptr;
  // An unknown kind is refused before anything is loaded or allocated.
  if (!fn) return nullptr;
  ParticleSystem* s = d3p_Create(count, texture, texture_flags, base_size, owner, fn);
  if (!s) return nullptr;
  d3p_SetPosition(s, position);
  s->Params = *params;
  d3p_SetDirection(s, s->Params.Direction, 0.0f);
  // A one-time system starts already triggered, so its first update fires the burst without a call
  // from outside.
  if (s->Params.TriggerFlags & D3P_TRIGGERONCE) {
    s->DeadCount() = 0;
    s->Params.TriggerFlags |= D3P_TRIGGERED;
  }
  return s;
}

void d3p_SetPosition(ParticleSystem* s, const float p[3]) {
  if (!s || !p) return;
  memcpy(s->Transform.Position, p, sizeof(float) * 3);
  s->Transform.Flags |= D3F_DIRTY;
}

void d3p_SetDirection(ParticleSystem* s, const float d[3], float roll) {
  if (!s || !d) return;
  float m[16], angles[3];
  d3_MatrixFromDirection(d, roll, m);
  d3_EulerFromMatrix(m, angles);
  memcpy(s->Transform.Rotation, angles, sizeof angles);
  // Rebuilt from the angles, not copied from m, so that Matrix and Rotation describe the same
  // turn.
  d3_MatrixFromEuler(angles, s->Transform.Matrix);
  s->Transform.Flags |= D3F_DIRTY;
}

int d3p_IsLive(const ParticleSystem* s) {
  if (!s) return 0;
  // The pointer is only compared, never followed, so it may belong to a system that is already
  // destroyed.
  if (InList(s, First())) return 1;
  for (int i = 0; i < D3_UNIVERSES; i++)
    if (i != d3_CurUniverse && InList(s, (const ParticleSystem*)d3_Universes[i].FirstParticles)) return 1;
  return 0;
}

void d3p_Destroy(ParticleSystem* s) {
  if (!s) return;
  // Must come first, while the neighbours' links in s can still be read.
  Unlink(s);
  d3ts_Release(s->Texture);
  m_free(s->Particles);
  m_free(s->DrawTextures);
  m_free(s->DrawParticles);
  m_free(s->SoftPoints);
  m_free(s->SoftPolys);
  m_free(s);
}

void d3p_DestroyOwnedBy(d3_Object* owner) {
  if (!owner) return;
  d3_Universe* u = owner->Universe;
  ParticleSystem* s = (!u || u == d3_CurUniversePtr) ? First() : (ParticleSystem*)u->FirstParticles;
  while (s) {
    // Fetched before the system may be freed. Only systems whose direct parent is the owner are
    // destroyed.
    ParticleSystem* next = s->Next;
    if (s->Transform.Parent == owner) d3p_Destroy(s);
    s = next;
  }
}

// Covers the current universe only. Each destruction unlinks the head, so the loop starts again
// from the new one.
void d3p_DestroyAll() {
  while (First()) d3p_Destroy(First());
}

// Walks the current universe's list; systems of other universes are not counted.
int d3p_CountSystems() {
  int n = 0;
  for (ParticleSystem* s = First(); s; s = s->Next) n++;
  return n;
}
