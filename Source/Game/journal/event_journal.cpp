#include "journal/event_journal.h"

EventJournal* eventJournal = nullptr;

void EventJournal::reset() {}
