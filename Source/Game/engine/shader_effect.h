#pragma once
// Shader effects: one GLSL program built from a vertex and a fragment source,
// with the few uniforms one kind of drawing needs. Every effect is optional:
// when the driver lacks what it needs or its sources do not build, the object
// still exists with program 0, and each of its operations does nothing.
//
// This header holds the common base and the shared effect of the terrain and
// scene passes; the effects themselves derive from ShaderEffect.

#include <cstdint>
#include <string>

class ShaderEffect {
public:
    uint32_t program = 0;         // the linked program; 0 = the effect is off
    uint32_t vertexShader = 0;    // vertex shader object
    uint32_t fragmentShader = 0;  // fragment shader object
    uint8_t inUse = 0;            // 1 while this effect's program is the current program

    virtual ~ShaderEffect() = default;
    // Builds the program; success shows as a non-zero `program`.
    virtual void init(const std::string& vertexFile, const std::string& fragmentFile) = 0;
    // Binds the program, sets the per-draw uniforms and textures, draws, unbinds.
    virtual void draw() = 0;

    bool isActive() const { return program != 0; }
};

// The shared shader effect of the terrain and scene passes; null when none.
// Not owned through this pointer.
extern ShaderEffect* currentShaderEffect;

// Whether the shared effect exists and its program is built.
inline bool sharedShaderEffectActive() { return currentShaderEffect && currentShaderEffect->isActive(); }
