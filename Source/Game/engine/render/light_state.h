#pragma once
// The one set of fixed-function lights: a light-model ambient colour and up to
// 32 lights, each with one colour (diffuse and specular), a position and two
// attenuation factors. The object keeps its own copy of every value and sends
// values to OpenGL only while the lights are applied, so that values can be
// prepared while lighting is off. Light 0 is the sun or moon, light 1 the fill
// light; further lights are point lights at fires.

#include <cstdint>

class Vec3;

// Hard limit of the light table.
constexpr int kLightTableSize = 32;

class LightState {
public:
    LightState();

    // Switching.
    void apply(bool enable, int count, bool withPositions);
    void disable();
    void restore();

    // Setting values (stored; sent at once while applied).
    void setAmbient(const float rgb[3]);
    void setColour(int index, const float rgb[3]);
    void getColour(int index, float rgb[3]) const;
    void setPosition(int index, bool directional, float px, float py, float pz);
    void setAttenuation(int index, float linear, float quadratic);
    // Sends the stored position of every active light again. OpenGL takes a
    // position through the modelview current when it is sent and keeps it in
    // eye space, so the frame calls this with its camera's view loaded: the
    // lights then stand where they are in the world whatever the camera and
    // whenever the values were set. Sent while lighting is wanted, applied or
    // not, since a later restore brings the lights back without positions.
    void sendPositions() const;

    // Temporary changes for special passes; they change OpenGL, never the
    // stored values, and are always paired with their restore.
    void dimForShadow();
    void litPassLights();
    void restoreAfterShadow();
    void blackenLights();
    void unblackenLights();
    void flatLighting(int mode, float amount);
    void restoreAmbient();
    // The light model's ambient times a factor per channel, until restoreAmbient.
    void scaleAmbient(const float factor[3]);
    void restoreLights();
    // The names the flat-quad drawing knows these two by.
    void beginFlatLighting(int pass, float scale) { flatLighting(pass, scale); }
    void endFlatLighting() { restoreLights(); }

    // Queries.
    float shadowBrightness(float* outTotal) const;
    void averages(float* outAmbient, float* outSun, float* outSun2) const;
    // Angle in [0, pi] between the given view direction and the direction from
    // the sun (-sunDirection); 0 for a zero vector.
    float sunAngleToView(const Vec3& cameraForward) const;
    // The same for the camera the current 3D pass applied; 0 without one.
    float sunAngleToView() const;
    // record: three colour floats followed by six floats that are zeroed.
    void brightenForSun(float* record) const;

    // Fields, in order.
    uint8_t enabled = 0;
    uint8_t applied = 0;
    int32_t count = 0;
    float ambient[4] = {0, 0, 0, 1};
    float colours[kLightTableSize][4] = {};
    float positions[kLightTableSize][4] = {};
    float linearAttenuation[kLightTableSize] = {};
    float quadraticAttenuation[kLightTableSize] = {};
};

// Number of lights the driver offers, capped at the table size
// (min(GL_MAX_LIGHTS as probed, 32)).
int lightLimit();

// The cached state of GL_LIGHTING; every switch of GL_LIGHTING goes through
// setLightingEnabled.
extern uint8_t lightingEnabled;
void setLightingEnabled(bool on);

// Fraction of a light's colour that remains in shadow (0: nothing changes it).
extern float shadowLightFactor;

// Copy of light 0's x, y, z, updated whenever light 0's position is set.
extern Vec3 sunDirection;
