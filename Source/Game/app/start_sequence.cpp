#include "app/start_sequence.h"

const uint32_t startLoadKindTable[5] = {51, 51, 5, 51, 5};

bool firstPhaseRowForStartCommand(uint32_t command, uint32_t* row) {
    if (command < kFirstStartCommand || command > kLastStartCommand) return false;
    if (row) *row = startLoadKindTable[command - kFirstStartCommand];
    return true;
}
