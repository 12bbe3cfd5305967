// The name the save window proposes: the game's last saved name (or its title)
// with the first free three-digit number after its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The value of the digits that end the text (0 when there are none) and the
// index where they begin (the text's length when there are none).
int32_t trailingNumber(const std::string& text, size_t* start);

// The proposal for a name, given the names (without extension) of the files in
// the saved-game folder: "Hill 12" with "Hill 013" and "hill 014" saved gives
// "Hill 015"; a name of digits only ("7") is that number with three digits.
std::string proposeSaveName(const std::string& name, const std::vector<std::string>& savedNames);
