#pragma once
// Enumerates the building facade models once at start-up.
void buildFacadeCatalogue();
