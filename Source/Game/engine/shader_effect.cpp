/*
 * Defines the shared effect pointer, null until an effect is assigned.
 */
#include "engine/shader_effect.h"

ShaderEffect* currentShaderEffect = nullptr;
