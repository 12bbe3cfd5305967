// The contact markers: what the player's side knows of enemy objects it does
// not see now, one marker per square of the ground. A marker keeps the side
// and nation of the first object marked in its square, the latest sighting
// time and the most telling class of what was marked there. The set is made
// anew every frame from the side's last-known reports and drawn over the
// battlefield as fading icons.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/math/vec3.h"

class Battle;
class Combatant;
class ForceMember;
struct Sighting;

// The ground squares markers are kept in (metres).
constexpr float kContactSquareSize = 8.0f;
// The phase kind of a running battle: own objects may be tracked as contacts
// and reports age.
constexpr int32_t kContactBattleKind = 2;

struct ContactMarker {
    int32_t squareX = 0, squareY = 0;
    uint32_t side = 0;
    uint32_t time = 0;      // the latest sighting's game time (ms); later ones win
    uint32_t force = 0;     // force row of the first object marked (its icon nation)
    uint32_t fogClass = 0;  // contact class row shown while unidentified; the higher wins

    // The middle of the marker's square on the ground plane.
    Vec3 centre() const {
        return Vec3((float(squareX) + 0.5f) * kContactSquareSize, (float(squareY) + 0.5f) * kContactSquareSize, 0.0f);
    }
};

class ContactMarkerSet {
public:
    // The map's extent (metres); points outside it are not marked.
    void setExtent(float width, float height) {
        mapWidth = width;
        mapHeight = height;
    }
    // Enters or refreshes the marker of the square the point lies in. A point
    // off the map (or not a number) is ignored; answers whether it was taken.
    bool mark(const Vec3& point, uint32_t side, uint32_t time, uint32_t force, uint32_t fogClass);
    // The square (x, y) of a world point (points off the map give squares off
    // it too; a coordinate that is not a number counts as 0).
    static std::pair<int32_t, int32_t> squareOf(const Vec3& point);

    void clear() { markers.clear(); }
    bool empty() const { return markers.empty(); }
    size_t size() const { return markers.size(); }
    // In a fixed order (by row, then column), the same on every computer.
    auto begin() const { return markers.begin(); }
    auto end() const { return markers.end(); }
    const ContactMarker* at(const Vec3& point) const;

private:
    float mapWidth = 0.0f, mapHeight = 0.0f;
    std::map<std::pair<int32_t, int32_t>, ContactMarker> markers;  // keyed (y, x)
};

// The fog-of-war class a force member's kind code shows as.
uint32_t contactFogClassOf(uint32_t kindCode);
// The force member a combatant reports as: a vehicle itself, else its unit.
const ForceMember* contactOwnerOf(Combatant& c);

// The marker of one combatant the player's side does not see now: its
// last-known report, unless it is still concealed; a soldier out of action is
// marked only while it was never identified.
void refreshContactMarker(const Battle& battle, Combatant& c, ContactMarkerSet& out);
// The markers of every soldier, vehicle and crew-served weapon of the battle
// not shown to the player. Own objects are marked only in a battle phase
// where the player has an own unit selected and own objects are tracked.
void collectContactMarkers(const Battle& battle, ContactMarkerSet& out);

// How strongly a marker of the age (ms) shows: full at first, half after
// about two and a half minutes, never below 0.2.
float contactMarkerAlpha(uint32_t ageMs);
