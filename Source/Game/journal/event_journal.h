// The event journal. Only the reset the main menu calls exists so far.
#pragma once

class EventJournal {
public:
    // Empties both record queues and returns the records to their pools.
    void reset();
};

// The program's journal, or null before the battle subsystems exist.
extern EventJournal* eventJournal;
