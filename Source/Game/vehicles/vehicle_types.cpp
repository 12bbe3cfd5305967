#include "vehicles/vehicle_types.h"

// The vehicle type table comes with the vehicles subsystem; nothing to derive yet.
void prepareVehicleTypeTable() {}
