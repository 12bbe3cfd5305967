/*
 * Turns what the vehicles post into journal records. Both paths ask mayPost before allocating
 * anything, drop identifiers above 32767, stamp the time and hand the record to
 * EventJournal::post.
 */
#include "journal/records/vehicle/vehicle_journal_poster.h"

#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/vehicle/vehicle_records.h"
#include "vehicles/vehicle.h"

namespace {
JournalVehiclePoster theJournalVehiclePoster;
}  // namespace

void JournalVehiclePoster::post(const VehicleRecord& posted) {
    if (!EventJournal::mayPost()) return;
    // An identifier the compact head cannot carry would come back as another vehicle.
    if (posted.vehicleId >= 32768) return;
    VehicleJournalRecord* record = makeVehicleJournalRecord(posted);
    // A posted time of 0 counts as unstamped and becomes the current game time; the body then
    // takes the same time.
    if (record->time == 0) record->time = battleEnv().gameTime();
    record->body.time = record->time;
    EventJournal::post(record);
}

void JournalVehiclePoster::postState(const Vehicle& vehicle) {
    if (!EventJournal::mayPost()) return;
    if (vehicle.wireId() >= 32768) return;
    auto* record = new VehicleStateRecord;
    record->time = battleEnv().gameTime();
    record->capture(vehicle);
    EventJournal::post(record);
}

void installJournalVehiclePoster() { installVehicleJournal(&theJournalVehiclePoster); }

void removeJournalVehiclePoster() {
    // Removes the poster only while it is the installed one, so another journal put in its place
    // stays.
    if (vehicleJournal() == &theJournalVehiclePoster) installVehicleJournal(nullptr);
}
