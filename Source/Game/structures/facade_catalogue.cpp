#include "structures/facade_catalogue.h"

// The building models come with the buildings subsystem; nothing to list yet.
void buildFacadeCatalogue() {}
