// A small Truevision TGA writer for the pictures the game reads as TGA (the
// water's maps): true colour, 24 or 32 bits, bottom-left origin, optionally
// run-length encoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "canvas.h"

namespace datagen {

// The file's bytes: type 10 (run-length, packets kept within a row) or type 2;
// 32 bits with the canvas alpha when withAlpha, else 24 bits.
std::vector<uint8_t> encodeTga(const Canvas& picture, bool withAlpha, bool runLength);
bool writeTgaFile(const std::filesystem::path& path, const Canvas& picture, bool withAlpha, bool runLength);

}  // namespace datagen
