// Ready-made effects for game code: sparks that bounce off a sphere around
// their object, a spurt of blood, an explosion flash, a column of smoke and
// flying clods of earth, each a particle system with its own update; and
// the sunbeams that stand in the sky after a shower. All of it is local to
// one machine, so the random draws come from the local generator.
#include "d3t_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3_render.h"
#include "d3_stock.h"
#include "d3_weather.h"
#include "d3ts.h"
#include "tb.h"

// Builds five particle presets and the sunbeam object, and moves each of them on with the tick. A
// create function gets a system through MakeAt, stores its parameters in the system's Words and
// passes the matching update function. Explosion and smoke lay out their particles at creation,
// while the updates of sparks, blood and clods start particles in dead slots, steered by bits in
// word 8. The sunbeams are a stock object instead: d3t_UpdateSunbeams follows camera and light,
// reads the shared fade state and ends a fade-out by removing the object.
d3_Object* d3t_Sunbeams;
// 1 while the beams fade in, -1 while they fade out, otherwise 0. State and start tick exist once,
// so two sunbeam objects cannot fade independently.
int d3t_SunbeamFade;

namespace {

constexpr float kPi = 3.14159265f;
uint32_t g_fade_start;

float R() { return (float)LocalRandomNext() / 32767.0f; }
float& F(ParticleSystem* s, int i) { return s->Words[i].f; }
int32_t& I(ParticleSystem* s, int i) { return s->Words[i].i; }

// Colour word with a random part: low three bytes blue, green, red, the
// top byte a mask of what may be added to each.
void RandomColour(uint32_t word, uint8_t out[3]) {
  // Each channel takes its own draw: 0x0F204060 gives blue 96 to 111, green 64 to 79 and red 32 to
  // 47. The sum lands in a byte, so base plus mask has to stay within 255.
  const uint32_t mask = word >> 24;
  for (int c = 0; c < 3; c++) out[c] = (uint8_t)(((word >> (8 * c)) & 255) + (mask & (uint32_t)LocalRandomNext()));
}

uint8_t AlphaByte(float a) { return (uint8_t)std::clamp(a, 0.0f, 255.0f); }

// The presets keep their own words where the standard kinds count the
// dead, so a preset's death counts nothing.
void Kill(ParticleSystem*, d3p_Particle* p) {
  p->Flags &= (uint8_t)~D3P_ALIVE;
  p->Colour[3] = 0;
}

ParticleSystem* MakeAt(d3_Object* object, const float* position, int count, const char* tex, uint32_t flags,
                       float size, d3p_UpdateFn fn) {
  ParticleSystem* s = d3p_Create(count, tex, flags, size, object, fn);
  if (!s) return nullptr;
  const float zero[3] = {0, 0, 0};
  d3p_SetPosition(s, position ? position : zero);
  return s;
}

float StockTop(const d3_Object* o) {
  const d3_StockObject* so = (const d3_StockObject*)o->Model->Stock;
  float top = so->Box[0][1];
  for (auto& c : so->Box) top = std::max(top, c[1]);
  return top;
}

}  // namespace

// ---------------------------------------------------------------- sparks

bool d3t_UpdateObjectEmitter(ParticleSystem* s, uint32_t tick) {
  I(s, 8) &= ~2;
  const float radius = F(s, 3), threshold = F(s, 5);
  // With a centre height of 0, word 1 is the model height h and the radius is 0.75 h, so k is
  // speed / (2.5 h). Sparks then start at -0.1 speed vertically and up to 0.6 speed along x and z,
  // dropping onto the sphere from above.
  const float k = F(s, 4) / (2 * radius + F(s, 1));
  int born = 0, alive = 0;
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    const bool dead = !(p->Flags & D3P_ALIVE);
    // Bit 0 of word 8 restarts all particles at once. Otherwise at most word 9 dead slots are
    // refilled per update, which gives a steady trickle.
    if ((I(s, 8) & 1) || (dead && born < I(s, 9))) {
      for (int a = 0; a < 3; a++) p->Drawn[a] = F(s, a) + (10 * R() - 5);
      p->Velocity[0] = k * (4 * radius * R() - 2 * radius);
      p->Velocity[1] = k * (radius - F(s, 1));
      p->Velocity[2] = k * (4 * radius * R() - 2 * radius);
      p->Alpha = 255;
      memcpy(p->Colour, s->Params.Colour, 3);
      p->Colour[3] = 255;
      p->Size = s->BaseSize;
      p->BirthTick = tick;
      p->Flags |= D3P_ALIVE;
      born++;
      alive++;
      continue;
    }
    if (dead) continue;
    const float st = (float)(int32_t)(tick - p->BirthTick) / 3.0f;
    // From here on BirthTick is the tick of the last step, so the next step covers only the time
    // since this one.
    p->BirthTick = tick;
    for (int a = 0; a < 3; a++) p->Drawn[a] += st * p->Velocity[a];
    const float len = std::sqrt(p->Drawn[0] * p->Drawn[0] + p->Drawn[1] * p->Drawn[1] + p->Drawn[2] * p->Drawn[2]);
    const float speed = std::sqrt(p->Velocity[0] * p->Velocity[0] + p->Velocity[1] * p->Velocity[1] +
                                  p->Velocity[2] * p->Velocity[2]);
    // Only sparks faster than the threshold bounce; slower ones take the gravity branch and can
    // sink through the sphere. The len test prevents a division by zero.
    if (len < radius && speed > threshold && len > 0) {
      const float n[3] = {p->Drawn[0] / len, p->Drawn[1] / len, p->Drawn[2] / len};
      if (n[1] < 0) {
        Kill(s, p);
        continue;
      }
      const float dot = n[0] * p->Velocity[0] + n[1] * p->Velocity[1] + n[2] * p->Velocity[2];
      for (int a = 0; a < 3; a++) {
        p->Drawn[a] = radius * n[a];
        // Mirrors the velocity at the surface without changing its length: with n pointing
        // straight up, (3, -4, 0) becomes (3, 4, 0). Word 6 scales it afterwards.
        p->Velocity[a] -= 2 * dot * n[a];
      }
      const float after = std::sqrt(p->Velocity[0] * p->Velocity[0] + p->Velocity[1] * p->Velocity[1] +
                                    p->Velocity[2] * p->Velocity[2]);
      if (after > threshold)
        for (float& v : p->Velocity) v *= F(s, 6);
    } else {
      p->Velocity[1] -= st * F(s, 7);
    }
    const float y = p->Drawn[1];
    // Full alpha down to 0.8 of the emission height in word 1, then dimming: half that height
    // gives 0.7 * 255, about 178. The added 0.2 keeps alpha above zero, so reaching y = 0 is what
    // ends a spark.
    p->Alpha = 255 * std::min(1.0f, std::max(0.0f, y / F(s, 1)) + 0.2f);
    if (p->Alpha > 0 && y > 0) {
      p->Colour[3] = AlphaByte(p->Alpha);
      alive++;
    } else {
      Kill(s, p);
    }
  }
  I(s, 8) &= ~1;
  if (!alive) I(s, 8) |= 2;
  return true;
}

ParticleSystem* d3t_CreateObjectEmitter(d3_Object* object, const char* texture, int flag, uint32_t colour,
                                        const float centre[3], int count, float base_size, float speed,
                                        float threshold, float factor, float gravity) {
  if (!object || !object->Model || !object->Model->Stock || !centre) return nullptr;
  const float h = StockTop(object);
  ParticleSystem* s = MakeAt(object, nullptr, count, texture, (flag & 1) ? 0x3007F : 0x2007F, base_size,
                             d3t_UpdateObjectEmitter);
  if (!s) return nullptr;
  F(s, 0) = centre[0];
  F(s, 1) = centre[1] + h;
  F(s, 2) = centre[2];
  F(s, 3) = 0.75f * h;
  F(s, 4) = speed;
  F(s, 5) = threshold;
  F(s, 6) = factor;
  F(s, 7) = gravity;
  I(s, 9) = 2;
  s->Params.Colour[0] = (uint8_t)(colour & 255);
  s->Params.Colour[1] = (uint8_t)((colour >> 8) & 255);
  s->Params.Colour[2] = (uint8_t)((colour >> 16) & 255);
  return s;
}

// ----------------------------------------------------------------- blood

bool d3t_UpdateBlood(ParticleSystem* s, uint32_t tick) {
  int alive = 0, dead = 0;
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    if (!(p->Flags & D3P_ALIVE)) {
      dead++;
      continue;
    }
    // This is the drop's whole age, not the time since the last step, so the downward pull and the
    // growth increase with every update. The movement itself is one Velocity per call, however
    // many ticks have passed.
    const float e = (float)(int32_t)(tick - p->BirthTick) * 0.001f;
    for (int a = 0; a < 3; a++) p->Drawn[a] = p->Phase[a] + p->Velocity[a];
    p->Size += 0.8f * e;
    p->Velocity[1] -= e;
    if (p->Drawn[1] < -10) {
      Kill(s, p);
      dead++;
      continue;
    }
    memcpy(p->Phase, p->Drawn, 12);
    p->Colour[3] = AlphaByte(1.5f * p->Drawn[1] + 50);
    alive++;
  }
  const int32_t p8 = I(s, 8);
  if (!(p8 & 1)) return alive > 0;
  // A spurt as large as the whole system is emitted too (all are dead then).
  const int amount = std::min(p8 / 2, s->Count);
  // The request bit stays set until enough drops are dead, and a waiting request keeps the result
  // true.
  if (dead >= amount) {
    for (int i = 0; i < amount; i++) {
      d3p_Particle* p = &s->Particles[i];
      if (p->Flags & D3P_ALIVE) continue;
      p->Drawn[0] = R() - 0.5f;
      p->Drawn[1] = R() * (F(s, 1) + 1) + F(s, 3);
      p->Drawn[2] = R() - 0.5f;
      const float y = p->Drawn[1];
      p->Velocity[0] = 2 * F(s, 1) * R() - F(s, 1);
      // The start height decides the throw, with 55 as the neutral level. For y = 60, both factors
      // 0.1 and R() = 0, the vertical speed is 0.5 - 0.2 = 0.3 and the z speed 5.3 * 0.1 + 0.4 =
      // 0.93.
      p->Velocity[1] = (y - 55) * F(s, 2) - (0.1f * R() + 0.2f);
      p->Velocity[2] = 0.05f * R() + (y - 55 + p->Velocity[1]) * F(s, 0) + 0.4f;
      p->BirthTick = tick;
      memcpy(p->Phase, p->Drawn, 12);
      p->Size = s->BaseSize;
      p->Colour[3] = AlphaByte(1.5f * y + 50);
      p->Flags |= D3P_ALIVE;
    }
    I(s, 8) &= ~1;
  }
  return true;
}

ParticleSystem* d3t_CreateBlood(d3_Object* object, int amount, float forward, float spread, float vertical,
                                float base_height) {
  ParticleSystem* s = MakeAt(object, nullptr, 200, "Blut", 0x2007F, 1.0f, d3t_UpdateBlood);
  if (!s) return nullptr;
  F(s, 0) = forward;
  F(s, 1) = spread;
  F(s, 2) = vertical;
  F(s, 3) = base_height;
  if (amount < 0) amount = 0;
  if (amount > s->Count) amount = s->Count;
  // Bit 0 requests the spurt and the bits above it hold the amount, which the update recovers by
  // halving: 30 drops are stored as 61.
  I(s, 8) = 2 * amount + 1;
  return s;
}

// ------------------------------------------------------------- explosion

bool d3t_UpdateExplosion(ParticleSystem* s, uint32_t tick) {
  const int32_t duration = I(s, 8) > 0 ? I(s, 8) : 1;
  const uint32_t birth = s->Particles[0].BirthTick;
  const float t = (float)(int32_t)(tick - birth) / (float)duration;
  if (t >= 0 && t <= 1) {
    // Equals sin(t * pi / 2), a quick start that slows towards the end. At half time d is 0.71, so
    // alpha is down to 74 and the size is 1.28 times the base.
    const float d = -std::cos((t + 1) * kPi / 2);
    for (int i = 0; i < s->Count; i++) {
      d3p_Particle* p = &s->Particles[i];
      p->Drawn[0] = d * p->Phase[0];
      p->Drawn[1] = d * (p->Phase[1] + F(s, 2));
      p->Drawn[2] = d * p->Phase[2];
      p->Colour[3] = AlphaByte((1 - d) * 255);
      p->Size = (1 + 0.4f * d) * s->BaseSize;
    }
  }
  return (int32_t)(tick - birth) < duration;
}

ParticleSystem* d3t_CreateExplosion(d3_Object* object, const float position[3], int count, float radius,
                                    float height, float rise, float base_size, int duration) {
  ParticleSystem* s = MakeAt(object, position, count, "Explosion", 0x100FF, base_size, d3t_UpdateExplosion);
  if (!s) return nullptr;
  F(s, 0) = radius;
  F(s, 1) = height;
  F(s, 2) = rise;
  I(s, 8) = duration;
  const int n = s->Count;
  // Fewer than six particles have no inner core group.
  const int c = n / 6;
  const float w = 0.1f * height;
  for (int i = 0; i < n; i++) {
    d3p_Particle* p = &s->Particles[i];
    // Spreads the particles over a dome: r1 is the height and u the ring radius there on a sphere.
    // With radius and height both 10, particle 30 of 60 gets 7.07 for each. A height above the
    // radius gives u = 0 instead of the root of a negative number.
    const float r1 = height * std::sin((float)i / (float)n * kPi / 2);
    const float u = std::sqrt(std::max(0.0f, radius * radius - r1 * r1));
    const float a = 2 * kPi * R();
    p->Phase[0] = u * std::sin(a) + w * R() - 0.05f * height;
    p->Phase[1] = w * R() - 0.025f * height + r1;
    p->Phase[2] = u * std::cos(a) + w * R() - 0.05f * height;
    // Every c-th particle is drawn inwards as the core: 60 particles give c = 10 and six core
    // particles. Testing c first avoids a modulo by zero.
    if (c > 0 && i % c == 0) {
      p->Phase[0] *= 0.4f;
      p->Phase[1] *= 0.2f;
      p->Phase[2] *= 0.4f;
    }
    p->Flags |= D3P_ALIVE;
  }
  return s;
}

// ----------------------------------------------------------------- smoke

// Per particle: the target in the first wobble phases, f0 in the size
// phase, 1 / f0 in the alpha phase and 1 / (1 - f0) in the reserved word.
bool d3t_UpdateSmoke(ParticleSystem* s, uint32_t tick) {
  const int32_t life = I(s, 8) > 0 ? I(s, 8) : 1;
  int alive = 0;
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    // Signed, because a staggered particle has its birth in the future and must show a negative
    // age. Waiting and expired particles both stay hidden and uncounted, so the result is false
    // whenever none is within its lifetime.
    const int32_t age = (int32_t)(tick - p->BirthTick);
    if (age < 0 || age > life) {
      p->Flags &= (uint8_t)~D3P_ALIVE;
      p->Colour[3] = 0;
      continue;
    }
    const float f = (float)age / (float)life, f0 = p->Phase[3];
    for (int a = 0; a < 3; a++) p->Drawn[a] = f * p->Phase[a];
    float alpha;
    // Alpha rises linearly to the peak at f0 and falls to 0 at the end of life. With f0 = 0.25 it
    // is half the peak at f = 0.125 and again at f = 0.625.
    if (f < f0)
      alpha = f * p->AlphaPhase * F(s, 0);
    else
      alpha = (1 - (f - f0) * d3p_Word{p->Reserved}.f) * F(s, 0);
    p->Colour[3] = AlphaByte(alpha);
    p->Flags |= D3P_ALIVE;
    alive++;
  }
  return alive > 0;
}

ParticleSystem* d3t_CreateSmoke(d3_Object* object, const float position[3], int count, float base_size,
                                float fade_height, float rise_height, float peak_alpha, float spread,
                                const float target[3], int lifetime, int stagger, uint32_t colour) {
  if (!target) return nullptr;
  ParticleSystem* s = MakeAt(object, position, count, "Rauch", 0x2007F, base_size, d3t_UpdateSmoke);
  if (!s) return nullptr;
  F(s, 0) = peak_alpha;
  F(s, 1) = fade_height;
  F(s, 4) = target[0];
  F(s, 5) = target[1];
  F(s, 6) = target[2];
  I(s, 8) = lifetime;
  const uint32_t now = d3_Now();
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    p->Phase[0] = target[0] + spread * R() - spread / 2;
    p->Phase[1] = rise_height + spread * R() - spread / 2;
    p->Phase[2] = target[2] + spread * R() - spread / 2;
    p->Colour[3] = 0;
    // Where the particle reaches full alpha along its way; kept inside
    // (0, 1) so that neither reciprocal divides by zero.
    float f0 = p->Phase[1] != 0 ? (p->Phase[1] - fade_height) / p->Phase[1] : 0.5f;
    // A rise of 100 with a fade height of 60 gives f0 = 0.4: full alpha after climbing 40, fading
    // over the remaining 60.
    f0 = std::clamp(f0, 0.01f, 0.99f);
    p->Phase[3] = f0;
    p->AlphaPhase = 1.0f / f0;
    // The float's bits go into Reserved through the integer member, and d3t_UpdateSmoke reads them
    // back the same way. A plain conversion would cut 1.67 to 1.
    d3p_Word w;
    w.f = 1.0f / (1.0f - f0);
    p->Reserved = w.i;
    RandomColour(colour, p->Colour);
    p->BirthTick = now + (uint32_t)(i * stagger) + (uint32_t)(LocalRandomNext() & 7);
  }
  return s;
}

// ----------------------------------------------------------- earth clods

bool d3t_UpdateEarthChunks(ParticleSystem* s, uint32_t tick) {
  if (I(s, 8) & 1) {
    I(s, 8) &= ~1;
    const int m = s->Texture && s->Texture->FrameCount > 0 ? s->Texture->FrameCount : 1;
    const float radius = F(s, 4);
    for (int i = 0; i < s->Count; i++) {
      d3p_Particle* p = &s->Particles[i];
      if (p->Flags & D3P_ALIVE) continue;
      RandomColour(s->Words[9].u, p->Colour);
      p->Frame = (uint8_t)(i % m);
      p->Drawn[0] = 4 * R() - 2;
      p->Drawn[1] = 1.5f * R();
      p->Drawn[2] = 4 * R() - 2;
      p->Velocity[0] = 2 * radius * R() - radius;
      p->Velocity[1] = F(s, 6) * R() + F(s, 5);
      p->Velocity[2] = 2 * radius * R() - radius;
      const float h = std::sqrt(p->Velocity[0] * p->Velocity[0] + p->Velocity[2] * p->Velocity[2]);
      // The draw fills a square, so its corners are too fast and its middle too slow. Such speeds
      // are rescaled to between 0.75 and 1.25 of radius in the same direction: with radius 4, (4,
      // 4) has length 5.66 and ends between 3 and 5. A zero vector has no direction and is left
      // alone.
      if ((h > radius || h < 0.4f * radius) && h > 0) {
        const float len = radius + (2 * R() - 1) * radius / 4;
        p->Velocity[0] *= len / h;
        p->Velocity[2] *= len / h;
      }
      p->Alpha = (float)(192 + (LocalRandomNext() & 63));
      p->BirthTick = tick;
      p->Flags |= D3P_ALIVE;
      p->Size = s->BaseSize + (2 * R() - 1) * F(s, 0);
    }
  }
  int alive = 0;
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    if (!(p->Flags & D3P_ALIVE)) continue;
    // Clods thrown in this same call are stepped too, with no time elapsed; this writes their
    // first alpha byte.
    d3t_StepEarthChunk(s, p, tick);
    if (p->Flags & D3P_ALIVE) alive++;
  }
  return alive > 0 || (I(s, 8) & 2);
}

void d3t_StepEarthChunk(ParticleSystem* s, d3p_Particle* p, uint32_t tick) {
  const float st = (float)(int32_t)(tick - p->BirthTick) / 3.0f;
  p->BirthTick = tick;
  for (int a = 0; a < 3; a++) p->Drawn[a] += st * p->Velocity[a];
  if (p->Drawn[1] < F(s, 3)) {
    p->Drawn[1] = F(s, 3);
    p->Velocity[0] *= 0.71f;
    p->Velocity[1] *= -0.34f;
    p->Velocity[2] *= 0.69f;
    // A weak rebound ends in rest: landing at -0.5 returns 0.17 and stops, landing at -1 returns
    // 0.34 and flies again. The exact zero matters, because the branch below then skips gravity
    // and the clod stays down.
    if (std::fabs(p->Velocity[1]) < 0.2f) p->Velocity[0] = p->Velocity[1] = p->Velocity[2] = 0;
  } else if (p->Velocity[1] != 0) {
    p->Velocity[1] -= st * F(s, 1);
  }
  p->Alpha -= st * F(s, 2);
  if (p->Alpha > 0) {
    p->Colour[3] = AlphaByte(p->Alpha);
  } else {
    Kill(s, p);
  }
}

ParticleSystem* d3t_CreateEarthChunks(d3_Object* object, const float position[3], int count, float base_size,
                                      float size_spread, float gravity, float fade_speed, float ground,
                                      float radius, float lift, float lift_spread, uint32_t colour) {
  ParticleSystem* s =
      MakeAt(object, position, count, "Erdbrocken_an0", 0x2007F, base_size, d3t_UpdateEarthChunks);
  if (!s) return nullptr;
  F(s, 0) = size_spread;
  F(s, 1) = gravity;
  F(s, 2) = fade_speed;
  F(s, 3) = ground;
  F(s, 4) = radius;
  F(s, 5) = lift;
  F(s, 6) = lift_spread;
  I(s, 8) = 1;
  s->Words[9].u = colour;
  return s;
}

// -------------------------------------------------------------- sunbeams

float d3t_SmoothStep(float a, float b, float x) {
  // The two early returns also cover a equal to b, so the division is never by zero. A quarter of
  // the way gives 0.156.
  if (x <= a) return 0;
  if (x >= b) return 1;
  const float d = (x - a) / (b - a);
  return d * d * (3 - 2 * d);
}

d3_Object* d3t_CreateSunbeams() {
  d3_Object* light = d3_FindObject(nullptr, D3_MASK_PLIGHT, nullptr, "pLicht");
  d3_Object* cam = d3_ActiveCamera;
  // Without the sun light there is nothing to turn the beams towards.
  if (!light || !cam) return nullptr;
  const float rot[3] = {0, light->Rotation[1], 0};
  d3_Object* o = d3_CreateStockObject(nullptr, cam->Position, rot, "sonnenstrahlen");
  if (!o) return nullptr;
  o->Flags3 |= 3;
  o->Flags &= (uint8_t)~D3F_PERSISTENT;
  o->Group = 5;
  o->PickMask = 1;
  o->Flags4 &= (uint8_t)~1;
  d3t_Sunbeams = o;
  d3t_SunbeamFade = 1;
  // Fade state and start tick must be set before the first update, which turns them into an alpha
  // near 0 for the new object.
  g_fade_start = (uint32_t)tb_Ticks;
  d3t_UpdateSunbeams(o);
  return o;
}

void d3t_UpdateSunbeams(d3_Object* o) {
  d3_Object* cam = d3_ActiveCamera;
  if (!o || !o->Model || !cam) return;
  if (!d3_VecEqual(o->Position, cam->Position, 0.0001f)) d3_SetObjectPosition(o, cam->Position);
  d3_Object* light = d3_FindObject(nullptr, D3_MASK_PLIGHT, nullptr, "pLicht");
  // The turn is 0.0002 per call, whatever the tick: a gap of 0.11 needs about 500 calls to close
  // to 0.01. The dead zone is wider than one step, so the beams do not swing to and fro.
  if (light && std::fabs(o->Rotation[1] - light->Rotation[1]) >= 0.01f) {
    const float step = light->Rotation[1] > o->Rotation[1] ? 0.0002f : -0.0002f;
    d3_SetObjectRotation3f(o, o->Rotation[0], o->Rotation[1] + step, o->Rotation[2]);
  }
  const float two_pi = 2 * kPi;
  // Folds the heading difference into 0 to pi, alike for both sides: -0.5 becomes 5.78 and then
  // 0.5.
  float h = std::fmod(o->Rotation[1] - cam->Rotation[1], two_pi);
  if (h < 0) h += two_pi;
  if (h > kPi) h = two_pi - h;
  // Zero up to a difference of 63 degrees, rising to 1 when the two headings are half a turn
  // apart.
  const float H = d3t_SmoothStep(1.0995574f, kPi, h);
  float pitch = std::fmod(cam->Rotation[0], two_pi);
  const float P = d3t_SmoothStep(-1.1780972f, 0, pitch);
  const uint32_t now = (uint32_t)tb_Ticks;
  float f = 1;
  if (d3t_SunbeamFade == 1) {
    // A whole fade takes 500 ticks. The unsigned difference stays right when the tick counter
    // wraps.
    f = (float)((double)(now - g_fade_start) * 0.002);
    if (f >= 1) {
      f = 1;
      d3t_SunbeamFade = 0;
    }
  } else if (d3t_SunbeamFade == -1) {
    f = (float)(1.0 - (double)(now - g_fade_start) * 0.002);
    if (f <= 0) {
      d3t_RemoveSunbeams(o);
      if (d3t_Sunbeams == o) d3t_Sunbeams = nullptr;
      return;
    }
  }
  const uint32_t alpha = (uint32_t)(std::clamp(f, 0.0f, 1.0f) * P * H * 128);
  d3_SetObjectTextureVariant(o, o->Model, alpha | 0x10000u);
}

// Only records direction and start. The dimming and the removal happen in d3t_UpdateSunbeams,
// which has to go on being called for this object.
void d3t_FadeOutSunbeams(d3_Object* o, int) {
  if (!o) return;
  d3t_SunbeamFade = -1;
  g_fade_start = (uint32_t)tb_Ticks;
}

void d3t_RemoveSunbeams(d3_Object* o) {
  if (!o) return;
  // The object is removed with its own universe selected, found by its place in d3_Universes, and
  // the earlier selection is restored afterwards. Without a universe of its own, the current one
  // is used.
  const int previous = d3_CurUniverse;
  const int index = o->Universe ? (int)(o->Universe - d3_Universes) : previous;
  const bool other = index != previous && index >= 0 && index < D3_UNIVERSES;
  if (other) d3_SelectUniverse(index, 1);
  d3_RemoveObject(o);
  d3t_SunbeamFade = 0;
  if (other) d3_SelectUniverse(previous, 1);
  if (d3t_Sunbeams == o) d3t_Sunbeams = nullptr;
}
