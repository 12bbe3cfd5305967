/*
 * Turns a pair of GLSL source texts into a linked program and keeps its GL handles. The texts come
 * from loose files or the resource archives, are rewritten as plain strings, and only then go to
 * the compiler, so all text replacement has to happen before the build. The build either leaves a
 * complete set of handles or sets all of them back to 0, and the other operations test for 0.
 * Building, releasing and querying the renderer name need a current GL context.
 */
#include "engine/effects/shader_effect.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/render_state.h"

ShaderEffect* currentShaderEffect = nullptr;

// The unroller looks for this text character for character, so a loop with other spacing is not
// unrolled. Replacing __NUM_LIGHTS__ by a number first would also hide the loops from it, so
// unrolling has to come before that replacement.
const char* const kLightLoopHeader = "for (int i = 0; i < __NUM_LIGHTS__; ++i)";

namespace {

// Longest source we accept; the real ones are a few kilobytes.
constexpr long kMaxShaderSource = 1L << 20;

std::string shaderLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // GL counts the terminating zero in the length, so 1 means an empty log.
    if (length <= 1) return std::string();
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    if (isProgram) {
        glGetProgramInfoLog(object, length, nullptr, log.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    return std::string(log.data());
}

bool compileShader(GLuint shader, const std::string& source, const std::string& name, const char* kind) {
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return true;
    std::fprintf(stderr, "%s: the %s shader does not compile:\n%s\n", name.c_str(), kind,
                 shaderLog(shader, false).c_str());
    return false;
}

}  // namespace

// The vertex shader is compiled first and a failure there skips the fragment shader, so one call
// prints at most one compile log. The GL entry points are tested because GLEW leaves them null
// when the driver does not offer them.
bool ShaderEffect::buildProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                const std::string& name) {
    releaseProgram();
    if (!glCreateShader || !glCreateProgram) return false;
    vertexShader = glCreateShader(GL_VERTEX_SHADER);
    fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    if (!compileShader(vertexShader, vertexSource, name, "vertex") ||
        !compileShader(fragmentShader, fragmentSource, name, "fragment")) {
        releaseProgram();
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, fragmentShader);
    glAttachShader(program, vertexShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        std::fprintf(stderr, "%s: the program does not link:\n%s\n", name.c_str(), shaderLog(program, true).c_str());
        releaseProgram();
        return false;
    }
    glValidateProgram(program);
    return true;
}

// Detaches before deleting, because GL only marks a shader for deletion while it is attached to a
// program. Each handle and entry point is tested, so this also works on a half-built program, and
// a second call finds only zeros and does nothing.
void ShaderEffect::releaseProgram() {
    if (program && glDetachShader) {
        if (fragmentShader) glDetachShader(program, fragmentShader);
        if (vertexShader) glDetachShader(program, vertexShader);
    }
    if (glDeleteShader) {
        if (fragmentShader) glDeleteShader(fragmentShader);
        if (vertexShader) glDeleteShader(vertexShader);
    }
    if (program && glDeleteProgram) glDeleteProgram(program);
    fragmentShader = vertexShader = program = 0;
    inUse = 0;
}

// The result can be passed to the glUniform calls unchecked, since GL ignores location -1.
int32_t ShaderEffect::uniformLocation(const char* uniformName) const {
    if (!program) return -1;
    return glCalls.getUniformLocation(program, uniformName);
}

bool readShaderSourceFile(const std::string& path, std::string& out) {
    out.clear();
    // A loose file is opened as the user's files are: only a regular file, and
    // never by a call that could block (a FIFO put in its place would hang the
    // start-up).
    std::FILE* f = openRegularFile(path, false);
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // An ftell failure (-1), an empty file and one above 1048576 bytes all leave out empty, which
    // the return value reports as failure.
    if (size > 0 && size <= kMaxShaderSource) {
        out.resize(static_cast<size_t>(size));
        // The outer resize cuts the text to the bytes really read, so a short read leaves no zero
        // bytes at the end.
        out.resize(std::fread(out.data(), 1, out.size(), f));
    }
    std::fclose(f);
    return !out.empty();
}

bool readShaderSourceArchive(const std::string& name, std::string& out) {
    out.clear();
    ResourceManager* rm = ResourceManager::current();
    if (!rm) return false;
    uint32_t size = 0;
    std::ifstream* in = rm->open(name, size, true, true);
    if (!in) return false;
    if (size > 0 && size <= static_cast<uint32_t>(kMaxShaderSource)) {
        // The load buffer belongs to the resource manager and is not private to this call, so the
        // text is copied out at once. A failed load leaves out empty.
        MemoryStream& buffer = ResourceManager::loadBuffer();
        if (buffer.loadFromIstream(*in, size)) {
            out.assign(reinterpret_cast<const char*>(buffer.data()), size);
        }
    }
    rm->release(in);
    return !out.empty();
}

bool findShaderSources(const std::string& vertexFile, const std::string& fragmentFile, bool looseFirst,
                       std::string& vertexSource, std::string& fragmentSource, bool reportMissing) {
    bool found = false;
    if (looseFirst) {
        // Loose sources live in the Data folder beside the executable, never in
        // whatever folder the game was started from.
        FilePath v, f;
        resolveDataPath(FilePath("Data/" + vertexFile), v);
        resolveDataPath(FilePath("Data/" + fragmentFile), f);
        found = readShaderSourceFile(v.path, vertexSource) && readShaderSourceFile(f.path, fragmentSource);
    }
    if (!found) {
        found = readShaderSourceArchive(vertexFile, vertexSource) &&
                readShaderSourceArchive(fragmentFile, fragmentSource);
    }
    if (!found) {
        // One of the two reads may have succeeded, so both texts are cleared and a caller never
        // sees half a pair.
        vertexSource.clear();
        fragmentSource.clear();
        if (reportMissing) std::fprintf(stderr, "Either vertex shader or fragment shader file not found.\n");
    }
    return found;
}

namespace {

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again and the loop ends. An empty pattern would match at every position and never
// finish, hence the early return.
void replaceAll(const std::string& pattern, const std::string& replacement, std::string& text) {
    if (pattern.empty()) return;
    size_t at = text.find(pattern);
    while (at != std::string::npos) {
        text.replace(at, pattern.size(), replacement);
        at = text.find(pattern, at + replacement.size());
    }
}

}  // namespace

void replaceShaderText(const std::string& pattern, const std::string& replacement, std::string& vertexSource,
                       std::string& fragmentSource) {
    replaceAll(pattern, replacement, fragmentSource);
    replaceAll(pattern, replacement, vertexSource);
}

// This is plain text replacement without word boundaries: a token that also begins a longer name
// is replaced inside that name too.
void replaceShaderToken(const std::string& token, std::string& vertexSource, std::string& fragmentSource,
                        int32_t value) {
    replaceShaderText(token, std::to_string(value), vertexSource, fragmentSource);
}

// With lightCount 3, the header followed by "{ c += L[i]; }" becomes i = 1 and the body, i = 2 and
// the body, then i = 0 before the original block. The declaration of i goes away with the header,
// so the shader has to declare i elsewhere. A count of 1 or less adds no copies, but the block
// still runs once for light 0.
void specialiseShaderLoops(int32_t lightCount, std::string& source) {
    const std::string header = kLightLoopHeader;
    std::string text = source;
    size_t at = text.find(header);
    while (at != std::string::npos) {
        const size_t open = text.find('{', at + header.size());
        const size_t close = open == std::string::npos ? std::string::npos : text.find('}', open + 1);
        // The work is done on a copy, so this return also drops loops unrolled earlier in the same
        // call.
        if (close == std::string::npos) return;  // no body to copy: the source stays as written
        const std::string body = text.substr(open + 1, close - open - 1);
        std::string unrolled;
        for (int32_t k = 1; k < lightCount; ++k) {
            unrolled += "i = " + std::to_string(k) + ";\n";
            unrolled += body;
            unrolled += "\n";
        }
        unrolled += " i = 0;\n";
        text.replace(at, header.size(), unrolled);
        at = text.find(header, at + unrolled.size());
    }
    source = std::move(text);
}

// Matches part of the name, with case. A null name, which glGetString returns on an error,
// excludes nothing.
bool rendererNameExcludesShaders(const char* renderer) {
    return renderer && std::strstr(renderer, "X1600") != nullptr;
}

bool rendererExcludesShaders() {
    return rendererNameExcludesShaders(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

// Looks at the capability flags only; the exclusion by renderer name is a separate question that a
// caller has to ask as well.
bool shadersAvailable() { return graphicsCaps.hasVertexShader && graphicsCaps.hasFragmentShader; }
