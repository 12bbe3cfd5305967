// Something that sees every journal record as it is posted (the battle's
// census counts there), apart from the journal's own header so that few
// sources read it.
#pragma once

class EventRecord;

namespace EventJournal {

// Sees every record as it is posted, before the queue takes it; null: nothing watches.
using PostObserver = void (*)(const EventRecord& record);
void observePosts(PostObserver observer);

}  // namespace EventJournal
