/*
 * Keeps the installed battle world as a bare pointer it does not own, so the installer must keep
 * it alive; installing null brings the default world back.
 */
#include "weapons/support/support_world.h"

#include "core/time/periodic_timer.h"
#include "units/id_registry.h"

namespace {
SupportWorld defaultSupportWorld;
SupportWorld* installedSupportWorld = nullptr;
}  // namespace

uint32_t SupportWorld::now() const { return periodicTimerNow(); }

Unit* SupportWorld::unitById(uint64_t id) const { return unitRegistry.find(id); }

void installSupportWorld(SupportWorld* world) { installedSupportWorld = world; }

SupportWorld& supportWorld() { return installedSupportWorld ? *installedSupportWorld : defaultSupportWorld; }
