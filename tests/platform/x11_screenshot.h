#pragma once

#include <string>

// Writes the whole X screen as a BMP file; false when there is no display or
// the picture cannot be taken or written.
bool saveScreenAsBmp(const std::string& path);
