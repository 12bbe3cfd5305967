// What the battle installs while it exists so that its soldiers, vehicles,
// weapons and grenades post to the journal and the soldier records replay onto
// the registered soldiers; the removal gives all of it back.
#pragma once

void installJournalPosters();
void removeJournalPosters();
