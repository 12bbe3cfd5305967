#pragma once
// Shader effects: one GLSL program built from a vertex and a fragment source,
// with the few uniforms one kind of drawing needs. Every effect is optional:
// when the driver lacks what it needs or its sources do not build, the object
// still exists with program 0, and each of its operations does nothing.
//
// Sources are data files: loose under the Data folder (a complete loose pair
// wins) or members of the data archives. Before compiling, a source may be
// specialised by plain text substitution: tokens replaced by numbers, and the
// light loops unrolled for the number of active lights.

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

    // Compiles both sources and links them. Every step's status is checked: a
    // failure prints the shader's or the program's log under `name` and leaves
    // program 0. Objects of an earlier build are deleted first.
    bool buildProgram(const std::string& vertexSource, const std::string& fragmentSource, const std::string& name);
    // Detaches and deletes the shaders and the program (handles become 0).
    void releaseProgram();
    // The uniform's location, -1 without a program or when the name is unused.
    int32_t uniformLocation(const char* uniformName) const;
};

// The shared shader effect of the terrain and scene passes; null when none.
// Not owned through this pointer.
extern ShaderEffect* currentShaderEffect;

// Whether the shared effect exists and its program is built.
inline bool sharedShaderEffectActive() { return currentShaderEffect && currentShaderEffect->isActive(); }

// ---- Sources ----

// A whole file read as text; false for a missing or empty file.
bool readShaderSourceFile(const std::string& path, std::string& out);
// A whole member of the data archives (the current resource manager's); false
// when there is none or it is empty.
bool readShaderSourceArchive(const std::string& name, std::string& out);
// Both sources of an effect: with looseFirst a complete pair of loose files
// under the Data folder, else (or when either is missing) both archive members.
// When either is still missing, prints "Either vertex shader or fragment shader
// file not found." on standard error (unless reportMissing is false) and
// returns false.
bool findShaderSources(const std::string& vertexFile, const std::string& fragmentFile, bool looseFirst,
                       std::string& vertexSource, std::string& fragmentSource, bool reportMissing = true);

// ---- Specialisation ----

// Replaces every occurrence of pattern, first in the fragment source, then in
// the vertex source.
void replaceShaderText(const std::string& pattern, const std::string& replacement, std::string& vertexSource,
                       std::string& fragmentSource);
// The same with the value written in decimal.
void replaceShaderToken(const std::string& token, std::string& vertexSource, std::string& fragmentSource,
                        int32_t value);

// The header of a light loop that the unroller rewrites.
extern const char* const kLightLoopHeader;
// Unrolls every light loop of one source for lightCount lights: the header is
// replaced by copies of the body (the text between the next "{" and the first
// "}" after it) for i = 1 .. lightCount - 1, each after "i = k;", and then
// " i = 0;", so that the braced block that follows runs for light 0. The
// unroller knows no nesting. A header without a following "{" and "}" is left
// as it stands, and so is the rest of the source.
void specialiseShaderLoops(int32_t lightCount, std::string& source);

// Whether a renderer name is one whose driver cannot run these shaders.
bool rendererNameExcludesShaders(const char* renderer);
// The same for the current context's GL_RENDERER.
bool rendererExcludesShaders();
// Both shader kinds are offered by the driver.
bool shadersAvailable();
