// The contact markers drawn: each marker of the frame floats as its class's
// icon over the middle of its square, on the ground, a bridge deck or a
// roof, faded by the age of the sighting, and answers a click. A marker
// whose square holds an object of its side that the player sees now is
// left out: the object speaks for itself.
#include "battle/view/battle_view_contacts.h"

#include <algorithm>
#include <memory>
#include <string>

#include "battle/battle.h"
#include "battle/contact_markers.h"
#include "battle/view/battle_view_culling.h"
#include "battle/fog/fog_of_war.h"
#include "battle/phase_table.h"
#include "engine/effects/sprite.h"
#include "engine/world/camera.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/tables/contact_classes.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

constexpr float kIconSize = 1.2f;  // metres, held between the angular sizes
constexpr float kIconRise = 1.0f;  // the icon's foot above the surface

// An icon that stands for a contact: a camera-facing quad the battle gives
// the contact's picture; clicking it asks the application for its command.
class ContactIconSprite final : public SpriteObject {
public:
    ContactIconSprite()
        : SpriteObject(SpriteFacing::ScreenPlane, std::string(), nullptr, false, false, 1.0f, 1.0f) {}

    bool pickQuery(PickKey key, uint32_t& out) override {
        out = 0;
        return key == PickKey::CanPick || key == PickKey::IsDebris;
    }
    void onPicked() override {
        if (contactViewHost.contactPicked) contactViewHost.contactPicked();
    }
    // The icons are small: reduced, their class could no longer be told.
    bool allowsTextureReduction() const override { return false; }
};

// The icon sprites of the battle being drawn, reused from frame to frame; the
// first `shown` stood on the battlefield in the last frame (the pointer picks
// among them). A new battle starts a new pool.
struct ContactIconPool {
    const Battle* owner = nullptr;
    std::vector<std::unique_ptr<ContactIconSprite>> sprites;
    size_t shown = 0;
};
ContactIconPool& iconPool() {
    static ContactIconPool pool;
    return pool;
}

// Whether an object of the side that the player sees now stands in the square (x, y).
bool shownObjectOfSideIn(const Battle& battle, uint32_t side, const std::pair<int32_t, int32_t>& square) {
    auto standsThere = [&](Combatant& c) {
        return c.side() == side && ContactMarkerSet::squareOf(c.position()) == square &&
               isVisibleToViewingSide(battle, c);
    };
    for (Soldier* s : battle.primarySoldiers)
        if (s && s->isInAction() && standsThere(*s)) return true;
    for (Vehicle* v : battle.primaryVehicles)
        if (v && !v->isKnockedOutFor(battleEnv().localSide()) && standsThere(*v)) return true;
    for (DeployedWeapon* w : battle.primaryWeapons)
        if (w && w->isInAction() && standsThere(*w)) return true;
    return false;
}

// The height the icon stands on: the ground, a bridge deck, or the roof of a
// building in the square's middle when that is higher.
float iconBaseHeight(const Battle& battle, const Vec3& centre) {
    Vec3 p = centre;
    battle.map->placeOnSurface(p);
    for (const Building* b : battle.standingBuildings)
        if (b && b->containsPoint(p.x, p.y)) p.z = std::max(p.z, b->topHeight(true, true));
    return p.z;
}

}  // namespace

ContactViewHost contactViewHost;

void drawContactIcons(Battle& battle) {
    ContactIconPool& pool = iconPool();
    if (pool.owner != &battle) {
        pool.sprites.clear();
        pool.owner = &battle;
    }
    pool.shown = 0;
    const Camera* camera = battle.currentCamera();
    const bool wanted = !contactViewHost.contactIconsShown || contactViewHost.contactIconsShown();
    const bool marking = !contactViewHost.marksHiddenContacts || contactViewHost.marksHiddenContacts();
    if (!battle.map || !camera || !wanted || !marking) return;
    // Markers are made anew every frame from what the side knows then.
    ContactMarkerSet markers;
    markers.setExtent(battle.map->mapWidth, battle.map->mapHeight);
    collectContactMarkers(battle, markers);
    const float zoom = battleViewHost.cameraZoom ? std::max(battleViewHost.cameraZoom(), 0.01f) : 1.0f;
    // Reports age only while the battle runs; set-up shows them as they came.
    const uint32_t now = battle.phaseRow().kind == kContactBattleKind ? battleEnv().gameTime() : 0;
    std::string picture;
    for (const auto& [key, marker] : markers) {
        if (pool.shown == pool.sprites.size()) pool.sprites.push_back(std::make_unique<ContactIconSprite>());
        ContactIconSprite& icon = *pool.sprites[pool.shown];
        Vec3 at = marker.centre();
        at.z = iconBaseHeight(battle, at) + kIconRise;
        icon.position = at;
        icon.fitAngularSize(kIconSize, 1.2f / zoom, 1.6f / zoom);
        icon.placeOnAxis(at);
        if (classifySphereInView(icon.bounds, *camera) == 0) continue;
        if (shownObjectOfSideIn(battle, marker.side, {marker.squareX, marker.squareY})) continue;
        contactIconName(contactClassRow(marker.fogClass), marker.side, marker.force, 1, picture);
        icon.setTexture(picture, 1, false);
        icon.draw(contactMarkerAlpha(now ? reportAge(marker.time, now) : 0));
        // The picture stays in the texture cache; the sprite holds it only while
        // drawing, so that sprites outliving their battle hold nothing of it.
        icon.texture.release();
        ++pool.shown;
    }
}

std::vector<WorldObject*> shownContactIcons(const Battle& battle) {
    std::vector<WorldObject*> out;
    const ContactIconPool& pool = iconPool();
    if (pool.owner != &battle) return out;
    for (size_t i = 0; i < pool.shown && i < pool.sprites.size(); ++i) out.push_back(pool.sprites[i].get());
    return out;
}
