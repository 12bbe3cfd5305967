/*
 * Gives the map labels a painter that fetches its font at every draw, so a missing font merely
 * skips the label.
 */
#include "battleview/map_label_drawing.h"

#include "engine/images/font.h"
#include "map/labels/map_label.h"
#include "ui/widget.h"

void drawMapLabelText(const MapLabel& label) {
    Font* font = uiFont(kMapLabelFontSlot);
    if (!font) return;
    font->drawTextAtWorld(label.text, 0, nullptr, label.position.x, label.position.y, label.position.z);
}

void installMapLabelDrawing() { setMapLabelPainter(drawMapLabelText); }
