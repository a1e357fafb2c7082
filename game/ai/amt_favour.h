// The favour of a person's office colleagues.
#pragma once

struct PlayerRecord;

// Every other holder of a seat of the office group (1..7) changes its
// opinion of the person by delta; the number of opinion changes posted.
int amt_ChangeGroupFavour(const PlayerRecord* p, int group, int delta);
