// Flavor objects: the small fixed things a map scatters over its tiles (barrels,
// benches, carts, haystacks, street lamps, grapevine rows) and the light field
// works a side can own (sandbags, wire, a foxhole, a hedgehog). Each stands on
// whole tiles with one mesh model, leans with the ground when it is larger than
// a tile, is drawn with distance culling and can be flattened, which clears the
// tiles it marked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/world/world_object.h"
#include "map/build/flavor_types.h"

class BattleMap;
class FlavorObject;
class MeshInstance;
class Stream;
struct FieldWorkBlast;
struct FlavorPoseRecord;
struct FlavorRevealedRecord;

// The object's entry in the flavor-object registry; leaving it removes the entry.
class FlavorObjectIdHandle {
public:
    FlavorObjectIdHandle() = default;
    FlavorObjectIdHandle(const FlavorObjectIdHandle&) = delete;
    FlavorObjectIdHandle& operator=(const FlavorObjectIdHandle&) = delete;
    ~FlavorObjectIdHandle();
    void registerObject(FlavorObject* object);
    // A loaded object takes its stored identifier back; later ones come after it.
    void reregister(FlavorObject* object, uint64_t storedId);
    uint64_t id() const { return id_; }

private:
    uint64_t id_ = uint64_t(4294967295u);
};

class FlavorObject : public WorldObject, public MapFlavorObject {
public:
    // How many objects were made and flattened since the counters were last reset
    // (the map resets them before it places a scenario's objects).
    struct Counters {
        uint32_t made = 0;
        uint32_t flattened = 0;
    };
    static Counters counters;
    // Raised whenever any object's bounds are set or an object goes (never
    // reset): a view kept of the objects' bounds still holds while it stands.
    static uint64_t boundsRevision;
    // What decides whether hidden field works show, kept up to date by the battle:
    // the local side, the set-up phase, the end-of-battle window or a difficulty
    // that shows everything; and the game time with whether the clock runs in an
    // execution phase (flattening outside it is dated 0); a flattening put off
    // to later raises flatteningPending for the battle to carry it out.
    struct Clock {
        uint32_t gameTime = 0;
        bool executing = false;
        bool flatteningPending = false;
        uint32_t localSide = 0;
        bool setupPhase = false;
        bool showHidden = false;
    };
    static Clock clock;

    // An object of the record's type on the map, standing at (x, y) in metres (the
    // record's tile where negative), owned by the side (2: none); field works of a
    // side stay hidden from the other side until revealed.
    FlavorObject(BattleMap& map, const FlavorObjectRecord& record, uint32_t side, bool revealed, float x, float y);
    ~FlavorObject() override;

    // ---- By the type's row ----
    uint32_t obstacleClass() const { return uint32_t(flavorTypeRow(type).obstacleClass); }
    uint32_t flavorOverlayKind() const { return uint32_t(flavorTypeRow(type).spreadClass); }
    uint32_t edgeClass() const { return uint32_t(flavorTypeRow(type).edgeClass); }
    uint32_t tileTerrain() const { return uint32_t(flavorTypeRow(type).tileTerrain); }
    bool givesCover() const { return flavorTypeRow(type).givesCover != 0; }
    bool blocksSight() const { return flavorTypeRow(type).blocksSight != 0; }
    bool isFieldWork() const { return isFlavorFieldWork(type); }
    // A light obstacle a breaching charge clears (wire, fences, barricades and
    // the like), by the object's type.
    bool isBlastableObstacle() const;
    float sightRange() const { return float(std::max(flavorTypeRow(type).spottingRange, 0)); }
    uint32_t sightHeightClass() const { return uint32_t(std::max(flavorTypeRow(type).spottingClass, 0)); }
    uint64_t identifier() const { return idHandle.id(); }

    // Reloads the model of the variant (the highest present at or below it).
    void loadModel();
    // Leans an object larger than a tile along its long axis to the ground under
    // its ends; true when its position or orientation changed.
    bool alignToGround();
    // Drops the object onto the ground when it floats above it; true when it moved.
    bool dropToGround();
    // The tiles it covers where it stands now.
    void footprint(std::set<std::pair<int32_t, int32_t>>& out) const;

    // ---- Flattening ----
    // Dated in the execution phase, else 0; with a delay below 1 ms carried out at once.
    void flattenAfter(int32_t delayMs) override;
    // True when the object stands or its flattening is due (and then carried into
    // the tiles); false while a flattening is pending.
    bool applyFlattening();
    bool isFlattened() const { return flattenedAt >= 0 && uint32_t(flattenedAt) <= clock.gameTime; }

    // The record the editor's map writer stores for it; false for a removed or
    // flattened object. The caller sets type and variant.
    bool toMapRecord(FlavorObjectRecord& out, float dx, float dy) const;

    // Whether the segment meets the object: its bounding sphere, then its
    // model's triangles (the sphere alone while it has no model).
    bool isHitByLine(const Line& segment) const;

    // ---- Drawing ----
    // The culled draw: nothing beyond factor x height metres from the current
    // camera, nothing removed, flattened or hidden; true when drawn.
    bool drawIfVisible(float distanceFactor, float alpha);
    void draw(float alpha) override;
    void updateBounds() override;

    // ---- Saved games ----
    // The world-object part, u16 identifier, u8 map code, u8 variant, i32
    // flattening time, u8 applied; field works add u8 side and i32 reveal time;
    // from kFlavorHeadingSavedVersion the f32 heading follows.
    void save(Stream& s, uint32_t dataVersion) const;
    enum class ReadResult : uint8_t { Made, Refused, Truncated };
    // Reads one saved object under the data version. The whole record is taken
    // from the stream before anything is made, so a record of a disabled type
    // (Refused) or one cut short (Truncated) makes no object and leaves the
    // stream after the record (Refused) or at its end.
    static std::unique_ptr<FlavorObject> read(BattleMap& map, Stream& s, uint32_t dataVersion,
                                              ReadResult* why = nullptr);

    // ---- Blasts, vehicles and the ground ----
    // Flattens a standing object when the blast's overpressure at it reaches its
    // obstacle class's threshold.
    void applyBlast(const FieldWorkBlast& blast);
    // A vehicle moving onto its tiles: a crushable object flattens 750 ms later
    // (at once outside the execution phase); heavy obstacles slow the vehicle.
    void runOver(const void* vehicle);
    // After the ground changed around it: back onto the ground and leaning with
    // it; the new pose (and, once a turn, the old one at the turn's start) is
    // posted for the replay. True when it moved.
    bool resettle(uint32_t turnStart, std::set<const FlavorObject*>& resettledThisTurn);
    // Hidden field works become visible to everybody from now.
    void reveal();
    // A replayed pose or reveal record.
    void applyPose(const FlavorPoseRecord& record);
    void applyRevealed(const FlavorRevealedRecord& record);

    // ---- The scenario editor's clicks on decorations ----
    struct EditorClick {
        bool control = false;
        bool shift = false;
        bool option = false;
        Vec3 viewDirection;  // the camera's view direction
    };
    enum class EditorAction : uint8_t { Ignored, Removed, Copied, Moved, Held, Turned };
    // Control removes, shift with option copies, shift nudges a metre along the
    // view, option hands the object to the editor to move, no modifier turns it
    // one step. Field works are not the editor's to change. The caller drops the
    // static-object cache when the answer is not Ignored and holds the object
    // for Held.
    EditorAction editorClick(const EditorClick& click);
    // The held object goes 1 m beyond the clicked ground point along the view,
    // or is removed when that lies off the map.
    void dropAtEditorPoint(const Vec3& point, const Vec3& viewDirection);

    // ---- As the map sees it ----
    uint32_t flavorType() const override { return type; }
    Vec3 flavorPosition() const override { return position; }
    float flavorHeading() const override { return heading; }
    void markRemoved() override { removed = 1; }

    uint32_t type = 0;
    int32_t variant = 0;
    int32_t flattenedAt = -1;  // game ms from which it lies flat; -1 standing
    uint8_t flattenApplied = 0;
    uint8_t removed = 0;
    uint32_t side = 2;
    int32_t revealedAt = 0;  // -1 while hidden field works
    float heading = 0.0f;    // radians about the vertical
    std::unique_ptr<MeshInstance> model;

private:
    FlavorObjectIdHandle idHandle;
    BattleMap* map_ = nullptr;
    bool drawing_ = false;  // inside drawIfVisible
    void placeModel();
};

// The first data version whose saved objects keep their heading.
inline constexpr uint32_t kFlavorHeadingSavedVersion = 160;

// The saved code of a type under the data version (older files stored codes one
// lower, and 37 for a barrel); unknown codes read as row 1.
uint32_t flavorTypeOfStoredCode(uint32_t code, uint32_t dataVersion);
// Obstacle pressure that flattens an object of the obstacle class (0: none).
float flavorFlattenPressure(uint32_t obstacleClass);

// The first standing object of the list, other than exclude, within 10 m of the
// point whose footprint holds the point's tile, when that tile lies on the map
// and carries an obstacle class that is the object's own; else null.
FlavorObject* findFlavorObjectAtTile(const BattleMap& map, const std::vector<FlavorObject*>& objects,
                                     const Vec3& point, const FlavorObject* exclude);
