#pragma once
// Derives the classes of the map object rows once at start-up.
void prepareMapObjectTable();
