// Whether a person should be brought to work, and where.
#pragma once

#include <cstdint>

struct PlayerRecord;

// 1 when the person should be brought to work, with the workplace's GebID
// and the room object's id (-1 none); 0 otherwise.
int he_CheckWorkplace(const PlayerRecord* p, int32_t* geb_id, int32_t* room_id);
