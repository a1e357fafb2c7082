// The relative who steps in for a person: the heir at a death.
#pragma once

struct PlayerRecord;

// The relative who takes over from the person, or null. A family head (kind
// 5) with children of whom none can take over loses its family links.
PlayerRecord* ai_ChooseFamilyHelper(PlayerRecord* p);
