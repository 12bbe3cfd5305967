/*
 * Switches the journal's soldier, vehicle and weapon posters and the soldier record links on and
 * off as one set; the removal keeps the order of the installation.
 */
#include "journal/records/journal_posters.h"

#include "journal/records/soldier/soldier_journal_poster.h"
#include "journal/records/support/weapon_journal_poster.h"
#include "journal/records/vehicle/vehicle_journal_poster.h"

void installJournalPosters() {
    installJournalSoldierPoster();
    installSoldierRecordLinks();
    installJournalVehiclePoster();
    installJournalWeaponPoster();
}

void removeJournalPosters() {
    removeJournalSoldierPoster();
    removeSoldierRecordLinks();
    removeJournalVehiclePoster();
    uninstallJournalWeaponPoster();
}
