// The family tree, the person information opened from it, and the gift,
// apprenticeship and university dialogs a parent reaches there.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Mode bits of the family tree.
enum {
  OB_TREE_CLICK_FAMILY = 1,  // siblings and children clickable
  OB_TREE_OLDER_CHILDREN = 2,  // with OB_TREE_SUCCESSOR: children above 10 clickable
  OB_TREE_FIXED_PARENTS = 4,
  OB_TREE_SUCCESSOR = 8,   // no right click; a click offers the take-over
  OB_TREE_SIBLINGS_INFO = 16,
};

// The places of a tree's cards in its window of width W with card frames
// F wide; x -1 where nobody stands.
struct ob_TreeLayout {
  const PlayerRecord* parents[2];
  const PlayerRecord* person;
  const PlayerRecord* spouse;
  const PlayerRecord* siblings[4];
  const PlayerRecord* children[5];
  int sibling_count, child_count;
  int parent_x[2], person_x, spouse_x, sibling_x[4], child_x[5];
};
enum { OB_TREE_PARENT_Y = 10, OB_TREE_PERSON_Y = 150, OB_TREE_CHILD_Y = 290 };
int ob_StammbaumLayout(const PlayerRecord* p, int W, int F, ob_TreeLayout* out);

// title: a text id or literal, 0 for text 156; loop_flags the frame flags.
void ob_Stammbaum(int32_t person_id, int mode, intptr_t title, uint32_t loop_flags);
void ob_InfoSpieler(PlayerRecord* person, int take_over);
int ob_Geschenk(PlayerRecord* giver, PlayerRecord* receiver);
// Posts a gift as one group: the money moves and the giver is marked as
// having given today. The group's slot.
int ob_GeschenkSenden(const PlayerRecord* giver, const PlayerRecord* receiver, int town, int32_t amount);
int ob_Lehre(PlayerRecord* parent, PlayerRecord* child);
int ob_Universitaet(PlayerRecord* parent, PlayerRecord* child);

// The gift's range in credits for a giver of that wealth and cash. When a
// rich giver carries little, the range is inverted; it becomes the minimum
// alone and the money check decides.
void ob_GeschenkBounds(int32_t wealth, int32_t cash, int32_t* minimum, int32_t* maximum);

// One study offer: its fee and the two talents it raises.
struct ob_StudyOffer {
  int32_t cost, talent_a, talent_b;
};
// The three offers for a person of that wealth (drawn on this machine only).
void ai_CalcStudyChoice(const PlayerRecord* p, ob_StudyOffer offers[3]);
