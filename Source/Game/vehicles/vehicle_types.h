#pragma once
// Derived default values of the vehicle type rows, once at start-up (after the
// inheritance pass).
void prepareVehicleTypeTable();
