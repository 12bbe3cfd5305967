// The journal's side of the vehicles' posting interface: each posted vehicle
// record becomes its journal record on the current queue, under the
// journal's posting rule.
#pragma once

#include "vehicles/journal/vehicle_journal.h"

class JournalVehiclePoster : public VehicleJournal {
public:
    void post(const VehicleRecord& record) override;
    void postState(const Vehicle& vehicle) override;
};

void installJournalVehiclePoster();
void removeJournalVehiclePoster();
