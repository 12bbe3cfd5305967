// The battle view writes the map's place names into the 3D view: each label's
// text centred on its point, in the application's first font and its own
// (uncoloured) grey, at the point's depth so that what stands in front hides it.
#pragma once

class MapLabel;

// The application's font slot the labels are written in.
constexpr int kMapLabelFontSlot = 0;

// Writes one label; nothing without the font.
void drawMapLabelText(const MapLabel& label);
// Makes the map's labels draw through drawMapLabelText.
void installMapLabelDrawing();
