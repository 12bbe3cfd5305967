#pragma once
// The vehicle models every row of the vehicle type table names, made from the
// row itself: hull length, width and height, tracks or wheels, open or closed
// top, turret and gun from the locations and the mounted systems, seat frames
// by the crew roles' station names, hatches with their hatch and ground
// points, exhausts, muzzles and a fire spot, in two levels of detail (the
// model and its "-lod-3").
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

std::vector<std::string> vehicleModelNames();
bool writeVehicleModels(const std::filesystem::path& folder);

}  // namespace datagen
