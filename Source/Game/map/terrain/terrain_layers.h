// The arithmetic of ground texture splatting, kept apart from OpenGL so that it
// can be checked on its own.
#pragma once

#include <cstdint>

// Turns the weights of the used layers U1 .. Un-1 at one sample (weights[k - 1]
// for Uk; U0 takes what is left of 255) into the blend values the patch's blend
// textures hold (values[k - 1] for Uk). With four texture units the layers after
// U1 go in pairs folded into one pass each.
void terrainBlendValues(const uint8_t* weights, int32_t usedCount, int32_t textureUnits, uint8_t* values);

// Whether the blend texture of used layer Uk (k >= 1) holds alpha (true) or
// luminance (false): a luminance texture feeds a combiner's interpolation
// factor, an alpha texture the alpha of a blended pass.
bool terrainBlendIsAlpha(int32_t k, int32_t usedCount, int32_t textureUnits);

// What the fog density is divided by while a patch of this many used layers is
// drawn with four texture units (1 when it is left alone).
float terrainFogDivisor(int32_t usedCount, int32_t textureUnits, bool cloudShadows);
