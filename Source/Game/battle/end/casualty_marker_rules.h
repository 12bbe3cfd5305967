// The rules of the marker that rises over a soldier who leaves the fight (a
// casualty, routed, surrendered or gone off the map): its picture, size and
// height by the cause, where it floats, and how it fades in, stays and fades
// out with its age.
#pragma once

#include <cstdint>
#include <string>

struct CasualtyMarkerRow {
    const char* name;   // the picture is "goaway " and this name
    float timeScale;    // the stay and the fade-out are this many times longer
    float size;         // metres across
    float heightOffset; // metres above the soldier
};
// Rows 0 casualty, 1 rout, 2 surrender, 3 exit; a cause outside them (as a
// damaged record may carry) reads as a casualty.
const CasualtyMarkerRow& casualtyMarkerRow(uint32_t cause);
std::string casualtyMarkerTexture(uint32_t cause);

// The marker's fade at an age (ms, unsigned: a clock set back before the
// marker's making gives a huge age, which expires it): nothing for 1.6 s, a
// fade-in to 3.8 s, then by the age divided by the cause's time scale full up
// to 6.8 s, a fade-out to 9 s, and expired beyond.
struct CasualtyMarkerFade {
    float fade = 0.0f;
    bool expired = false;
};
CasualtyMarkerFade casualtyMarkerFade(uint32_t ageMs, float timeScale);

// The height of the marker's centre above the ground under the soldier, fixed
// when it is attached: his height above the ground plus the row's offset and
// half its size, 2.5 m more when he rides a vehicle.
float casualtyMarkerHeight(uint32_t cause, float soldierZ, float groundZ, bool riding);
