// A team's fire-control object in the battle: the support asset of the mortar
// (or other artillery piece) the team crews. Other units call missions on it
// as on a battery; the asset plans, paces and counts, and the team's crew lays
// and fires the piece at the mission's points. The team owns it and keeps it
// in its saved record.
#pragma once

#include <memory>
#include <vector>

#include "units/team/team_world.h"
#include "weapons/support/on_map_asset.h"

class Team;
class Weapon;

class TeamFireControl : public TeamSupportLink, private OnMapSupportPiece {
public:
    explicit TeamFireControl(Team& team);
    ~TeamFireControl() override;
    TeamFireControl(const TeamFireControl&) = delete;
    TeamFireControl& operator=(const TeamFireControl&) = delete;

    // Read from its saved form: null when the form is cut short or unsound.
    // Who called the mission is found once every unit is read (resolveIds).
    static std::unique_ptr<TeamFireControl> read(Team& team, Stream& s);

    // ---- TeamSupportLink ----
    void write(Stream& s) const override;
    void writeSync(Stream& s) const override;
    bool readSync(Stream& s) override;
    void resolveIds() override;
    void dropReferencesTo(Unit* gone) override;
    SupportAsset* asset() override { return &asset_; }
    void refreshMissions() override;
    bool missionPoints(Vec3& pointA, Vec3& pointB, bool& area) const override;
    bool roundDue(uint32_t& waitMs) const override;
    int32_t roundsToFire() const override;
    void noteRoundFired() override;
    bool claimsPoint(const Vec3& point) const override { return asset_.claimsPoint(point); }

    OnMapSupportAsset& onMapAsset() { return asset_; }
    // The piece can put its loaded (else default) round on the point: the
    // ground distance from where it stands lies within its least and greatest
    // range. False without a piece.
    bool reaches(const Vec3& point) const;
    // The rounds the crew has fired on missions since the battle made or read
    // the object (a tally for the battle's summaries; not saved).
    uint32_t missionRoundsFired() const { return roundsFired_; }

private:
    // ---- OnMapSupportPiece: the team's piece as the asset sees it ----
    Unit* team() const override;
    bool teamActive() const override;
    bool teamCanCallSupport() const override;
    uint32_t side() const override;
    uint32_t force() const override;
    uint32_t crewLevel() const override;
    uint32_t pieceRow() const override;
    bool unavailable() const override;
    bool readyToFire() const override;
    uint32_t setupSeconds() const override;
    Vec3 carrierPosition() const override;
    const SupportStock& ammunition() const override;
    float mapWidth() const override;
    float mapHeight() const override;

    Weapon* piece() const;

    Team& team_;
    OnMapSupportAsset asset_;
    // The rounds the crew can feed the piece, counted when asked.
    mutable SupportStock stock_;
    // The saved state, applied once the units it names are read.
    std::vector<uint8_t> savedState_;
    uint32_t roundsFired_ = 0;
};

// The piece a team serves, as a fire-control object: the weapon is an
// artillery piece of the table.
bool isFireControlPiece(const Weapon* w);
