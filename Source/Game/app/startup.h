// Start-up of the engine inside a current OpenGL context.
#pragma once

// Sets the data folder, probes the OpenGL capabilities (and sets the default
// state), creates the core system and then the application handler through
// `appHandlerFactory`. Called once, after the display size is known.
void probeGraphicsAndCreateGame();
