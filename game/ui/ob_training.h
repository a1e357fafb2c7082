// The training panel of the fighting men's buildings.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct HandlungRequest;
struct ObjektInst;
struct PlayerRecord;

// The running trainings of a building by talent and its healings.
struct ob_TrainingCounts {
  int talent2, talent3, healing;
};
ob_TrainingCounts ob_CountTraining(const GebaeudeInst* g);
// Which of the selected persons a click on a row sends (sent[i] 1), from
// the trainings running; one already training does not count twice. The
// final count: above 3 when some were refused, 0 when nothing runs.
int ob_TrainingSend(int row, int running, const bool* already_training, int selected, int* sent);
void ob_TrainingRequest(const GebaeudeInst* g, const PlayerRecord* player, int row, const PlayerRecord* person,
                        const ObjektInst* room, HandlungRequest* r);

// One row of the panel: its frame, picture and text window.
struct ob_TrainingRow {
  int32_t frame, picture, text;
};
int ob_DrawTrainingRow(int row, int picture, ob_TrainingRow* out, int window);
void ob_Training(GebaeudeInst* g);
