#include "vehicles/vehicle_types.h"

#include "vehicles/types/vehicle_type.h"

// Builds the table (the parents resolved) and derives the values the rows leave
// to it: a visible height of 0 takes the row's height.
void prepareVehicleTypeTable() {
    for (VehicleType& t : mutableVehicleTypeTable()) {
        if (t.visibleHeight <= 0.0f) t.visibleHeight = t.height;
        if (t.sizeHeight <= 0.0f) t.sizeHeight = t.height;
    }
}
