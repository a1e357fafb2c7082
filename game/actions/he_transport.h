// Carts on the road (transports), the trading trips of computer masters and
// the watch over a player's mission.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct Handlung;
struct d3_Object;

void he_AllocTransport(Handlung* h);
void he_RunTransport(Handlung* h);
// The driving machine's own trip state has been carried out here: a trip on
// the road whose next step is due takes it now, at this place in the
// command order, rather than at the next clock step (an ending trip still
// ends at a clock step, alike everywhere).
void he_ResumeTransport(Handlung* h);
// The building the trip that carries the cart is bound for; null when no
// trip carries it or its goal is gone.
GebaeudeInst* he_TransportGoal(int32_t cart_id);
void he_AllocAiWatchTransport(Handlung* h);
void he_RunAiWatchTransport(Handlung* h);
void he_AllocMissionSupervisor(Handlung* h);
void he_RunMissionSupervisor(Handlung* h);

// A random "dummy_TRANSPORTER" among the object and its children (a
// top-level object too), or in the whole current universe for null; null
// when there is none.
d3_Object* he_FindTransportDummy(d3_Object* object);
// The cart's own speed: its condition, its size, its home's equipment of
// class 17.
float he_TransportBaseSpeed(int condition, int cart_prot, int home_slot_value);
// The speed on the road: 0.7 in heavy snow (more than 100 flakes), else
// 0.8 in heavy rain (more than 200 drops), and 0.8 again when damaged.
float he_TransportSpeed(float base, int snow, int rain, bool damaged);
// The escort of a computer master's cart by the value of its load: one
// level for every 16000, at most 2.
int he_TransportEscort(float cargo_value, int draw);
// The unit prices of a trading stop: buying at the market place costs 1.1
// times the market price, elsewhere the seller's price factor; selling pays
// 0.9, and what does not fit goes for 0.8.
int32_t he_TripBuyPrice(float market_price, bool market_place, float price_factor);
int32_t he_TripSellPrice(float market_price);
int32_t he_TripDumpPrice(float market_price);

// What this machine's carts did since the counts were last cleared, by the
// carts' home building: trips that ended at their goal, and the units their
// trading stops sold (delivered) there. Read by the rounds played without a
// display; no shared record holds it.
struct he_TripCount {
  int32_t arrived;
  int32_t delivered;
};
he_TripCount he_TripsOfHome(int32_t geb_id);
void he_ClearTripCounts();
