// The markers above the force members on view, made anew in every frame: a
// camera-facing picture over each member, raised clear of the trees near it,
// sized to stay legible, tinted when the selection has nothing to do with it,
// blinking while selected or just hit, and lifted apart where markers overlap
// on the screen. The markers stay in use until the next frame, so that a
// click on one reaches its member.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "battleview/markers/marker_objects.h"
#include "battleview/markers/object_pool.h"
#include "core/math/vec3.h"

class BattleMap;
class Camera;
class ForceMember;

// One member the view shows.
struct UnitMarkerEntry {
    ForceMember* member = nullptr;
    Vec3 point;              // where its marker floats before it is raised
    float ownHeight = 0.0f;  // the member's own height (the declutter weighs it)
    bool intact = true;      // an own member that is not intact shows faint
};

// How the player looks at the battle this frame.
struct UnitMarkerView {
    uint32_t localSide = 0;
    const ForceMember* selection = nullptr;
    const std::set<ForceMember*>* group = nullptr;  // the group selection (may be null)
    bool inspectEnemyUnits = false;
    // The other side's members show their own kinds (the level reveals them,
    // or the battle is over); otherwise only their broad kind.
    bool revealEnemyKinds = false;
    // 0 no icons, 1 contact icons only, 2 contact icons and unit markers.
    int32_t iconMode = 2;
    bool dragBox = false;  // the drag box is being drawn: own intact members are its candidates
    bool picking = false;  // the frame is drawn for a pick
    uint32_t wallMs = 0;
    // Whether the observer holds the target as a contact (null: nobody sees anyone).
    bool (*knows)(const ForceMember& observer, const ForceMember& target) = nullptr;
};

// The look of one marker: how it is tinted, which of its two pictures shows,
// and the picture's name.
struct UnitMarkerLook {
    bool dimmed = false;
    bool recent = false;
    float tint = 1.0f;
    uint32_t variant = 1;
    uint32_t iconClass = 0;  // the row of the contact class table shown
    std::string picture;
};
UnitMarkerLook unitMarkerLook(const ForceMember& target, const UnitMarkerView& view);

// The contact class a member's marker shows: a unit riding its own vehicle
// shows the vehicle's kind, anything else its own.
uint32_t markerIconClass(const ForceMember& target);

class UnitMarkerLayer {
public:
    static constexpr float kMarkerSize = 1.1f;       // metres
    static constexpr float kMinDegrees = 1.0f;       // divided by the zoom
    static constexpr float kMaxDegrees = 1.7f;
    static constexpr float kRaiseSearch = 15.0f;     // metres around the point
    static constexpr float kFaintAlpha = 0.33f;

    // Makes this frame's markers for the entries and draws them (or queues the
    // faint ones); the camera's matrices must be those of the frame. The drag
    // box's candidates go to dragCandidates when given. map may be null.
    void build(const std::vector<UnitMarkerEntry>& entries, const UnitMarkerView& view, Camera& camera,
               int32_t screenWidth, int32_t screenHeight, const BattleMap* map,
               std::vector<ForceMember*>* dragCandidates);

    // The markers made by the last build (pickable until the next).
    const std::vector<Marker3D*>& markers() const { return pool.inUseObjects(); }
    uint32_t lastDeclutterPasses = 0;
    uint32_t lastDrawn = 0;
    // Where the last build's on-screen markers landed, in the screen's pixels
    // from its lower-left corner (after the declutter).
    struct ScreenPoint {
        const ForceMember* member;
        float sx, sy;
    };
    std::vector<ScreenPoint> screenPoints;

private:
    ObjectPool<Marker3D> pool;
};
