#include "ui/image_button.h"

#include "core/io/resource_manager.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "engine/models/material.h"

void clearCameraDragOnPress(int code) {
    if ((code == kMouseLeftDown || code == kMouseDoubleClick || code == kMouseRightDown) &&
        uiHooks.clearCameraDrag)
        uiHooks.clearCameraDrag();
}

namespace {

bool bitmapExists(const std::string& name) {
    ResourceManager* rm = ResourceManager::current();
    return rm && rm->hasBitmap(name, true);
}

void setColour(float out[3], const float* rgb) {
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
}
}  // namespace

// ---- Style part ----------------------------------------------------------------

ImageButtonStyle::ImageButtonStyle(const ButtonStyle& style) {
    labelX = style.labelX;
    labelY = style.labelY;
    baseImage = new Image(style.imageName);
    if (style.animated) {
        for (int n = 1;; ++n) {
            const std::string name = style.imageName + " " + std::to_string(n);
            if (!bitmapExists(name)) break;
            frames.push_back(new Image(name));
        }
        if (!frames.empty()) frames.insert(frames.begin(), baseImage);
    }
    downImage = new Image(style.imageName + " down");
    if (style.hasRollover) rolloverImage = new Image(style.imageName + " rollover");
    if (style.hasDim) dimImage = new Image(style.imageName + " dim");
    if (!style.iconName.empty()) {
        icon = new SizedTexture();
        icon->load(style.iconWidth, style.iconHeight, style.iconName, true);
        iconWidth_ = style.iconWidth;
        iconHeight_ = style.iconHeight;
        iconX = style.iconX;
        iconY = style.iconY;
    }
    if (!style.label.empty()) {
        label = style.label;
        fonts[0] = uiFont(style.normalFont == kNoFontSlot ? 1 : style.normalFont);
        fonts[1] = uiFont(style.rolloverFont);
        fonts[2] = uiFont(style.pressedFont);
        fonts[3] = uiFont(style.disabledFont);
        if (style.normalColour) setColour(colours[0], style.normalColour);
        const float* given[4] = {style.normalColour, style.rolloverColour, style.pressedColour,
                                 style.disabledColour};
        for (int i = 1; i < 4; ++i) setColour(colours[i], given[i] ? given[i] : colours[0]);
    }
}

ImageButtonStyle::~ImageButtonStyle() {
    delete rolloverImage;
    delete downImage;
    delete dimImage;
    delete icon;
    if (!frames.empty()) {
        for (Image* frame : frames) delete frame;
    } else {
        delete baseImage;
    }
}

int ImageButtonStyle::baseWidth() const { return baseImage ? baseImage->width : 0; }
int ImageButtonStyle::baseHeight() const { return baseImage ? baseImage->height : 0; }

void ImageButtonStyle::setAnimation(int periodMs) {
    if (frames.empty()) return;
    const bool running = frameIndex != -1;
    const bool start = periodMs >= 1;
    if (start == running) return;
    if (start) {
        frameIndex = 1;
        frameStartMs = widgetNowMs();
        framePeriodMs = periodMs;
        baseImage = frames[1];
    } else {
        frameIndex = -1;
        baseImage = frames[0];
    }
}

ImageButtonStyle::Face ImageButtonStyle::chooseFace(bool interactive, int state) {
    if (frameIndex != -1 && !frames.empty()) {
        const uint32_t now = widgetNowMs();
        if (now >= frameStartMs + uint32_t(framePeriodMs)) {
            frameIndex = (frameIndex + 1) % int(frames.size());
            baseImage = frames[size_t(frameIndex)];
            frameStartMs = now;
        }
    }
    Face f;
    if (interactive) {
        if (state == kButtonRollover) {
            f.image = rolloverImage ? rolloverImage : baseImage;
            f.colour = colours[1];
            f.font = fonts[1] ? fonts[1] : fonts[0];
        } else if (state == kButtonPressed || state == kButtonSelected) {
            f.image = downImage;
            f.colour = colours[2];
            f.font = fonts[2] ? fonts[2] : fonts[0];
            f.dx = 1;
            f.dy = -1;
        } else {
            f.image = baseImage;
            f.colour = colours[0];
            f.font = fonts[0];
        }
    } else {
        f.image = dimImage ? dimImage : (state == kButtonSelected ? downImage : baseImage);
        f.colour = colours[3];
        f.font = fonts[3] ? fonts[3]
                          : ((state == kButtonSelected && fonts[2]) ? fonts[2] : fonts[0]);
        if (state == kButtonSelected) {
            f.dx = 1;
            f.dy = -1;
        }
    }
    return f;
}

void ImageButtonStyle::drawFace(Image* image, const float* colour, Font* font, int dx, int dy) {
    if (image) image->draw(0, 0, 1.0f);
    if (!label.empty() && font) {
        const int lx = baseWidth() / 2 + labelX + dx;
        const int ly = labelY + dy + (baseHeight() + 1 - font->lineHeight()) / 2;
        font->drawText(lx, ly, label, 0, colour, 1.0f);
    }
    if (icon) icon->draw(iconWidth_ / 2 + iconX + dx, iconHeight_ / 2 + iconY + dy, 1.0f);
}

void ImageButtonStyle::draw(bool interactive, int state) {
    const Face f = chooseFace(interactive, state);
    drawFace(f.image, f.colour, f.font, f.dx, f.dy);
}

// ---- Labelled style ---------------------------------------------------------------

LabelButtonStyle::LabelButtonStyle(const ButtonStyle& style, int hotKeyIn, bool largeFont)
    : ImageButtonStyle(style) {
    hotKey = uint8_t(hotKeyIn);
    hotKeyLargeFont = largeFont ? 1 : 0;
    if (label.empty() || !fonts[0]) return;
    if (int(fonts[0]->textWidth(label)) <= baseWidth() - 40) return;
    // Split at the space nearest the middle, the right side first at each distance.
    const int n = int(label.size());
    const int m = n / 2;
    for (int d = 0;; ++d) {
        const int right = m + d, left = m - 1 - d;
        if (right >= n - 1) break;
        for (int j : {right, left}) {
            if (j >= 0 && label[size_t(j)] == ' ') {
                upperLabel = label.substr(0, size_t(j));
                label = label.substr(size_t(j) + 1);
                return;
            }
        }
    }
}

void LabelButtonStyle::draw(bool interactive, int state) {
    const Face f = chooseFace(interactive, state);
    drawFace(f.image, f.colour, f.font, f.dx, f.dy - 6);
    if (!upperLabel.empty() && f.font)
        f.font->drawText(baseWidth() / 2 + f.dx + labelX, f.dy + f.font->lineHeight() + 2, upperLabel,
                         0, f.colour, 1.0f);
    if (hotKey != 0) {
        if (Font* hk = uiFont(hotKeyLargeFont ? 8 : 12))
            hk->drawText(8 + f.dx, f.dy + baseHeight() - 16 - hk->lineHeight(),
                         std::string(1, char(hotKey)), 0, nullptr, 1.0f);
    }
}

// ---- The six classes ------------------------------------------------------------------

ImageButton::ImageButton(Widget* parentIn, int px, int py, int commandIn, const ButtonStyle& style)
    : ImageButtonStyle(style),
      Button(parentIn, px, py, baseWidth(), baseHeight(), commandIn, false, true) {}

void ImageButton::draw() {
    Button::draw();
    ImageButtonStyle::draw(isInteractive(), state);
}

void ImageButton::mouseEvent(int code, int mx, int my, int captureState) {
    Button::mouseEvent(code, mx, my, captureState);
    clearCameraDragOnPress(code);
}

LabelButton::LabelButton(int hotKeyIn, Widget* parentIn, int px, int py, int commandIn,
                         bool largeFont, const ButtonStyle& style)
    : LabelButtonStyle(style, hotKeyIn, largeFont),
      Button(parentIn, px, py, baseWidth(), baseHeight(), commandIn, false, true) {}

void LabelButton::draw() {
    Button::draw();
    LabelButtonStyle::draw(isInteractive(), state);
}

void LabelButton::mouseEvent(int code, int mx, int my, int captureState) {
    if (code == kMouseMove && hoverFires) {
        if (state != kButtonSelected) {
            state = kButtonSelected;
            markDirty();
        }
        Button::mouseEvent(kMouseLeftDown, mx, my, 0);
        if (uiHooks.clearCameraDrag) uiHooks.clearCameraDrag();
        return;
    }
    Button::mouseEvent(code, mx, my, captureState);
    clearCameraDragOnPress(code);
}

ImageToggleButton::ImageToggleButton(Widget* parentIn, int px, int py, int commandIn,
                                     const ButtonStyle& style)
    : ImageButtonStyle(style),
      ToggleButton(parentIn, px, py, baseWidth(), baseHeight(), commandIn, true, true) {}

void ImageToggleButton::draw() {
    ToggleButton::draw();
    ImageButtonStyle::draw(isInteractive(), state);
}

void ImageToggleButton::mouseEvent(int code, int mx, int my, int captureState) {
    ToggleButton::mouseEvent(code, mx, my, captureState);
    clearCameraDragOnPress(code);
}

LabelToggleButton::LabelToggleButton(int hotKeyIn, Widget* parentIn, int px, int py, int commandIn,
                                     bool largeFont, const ButtonStyle& style)
    : LabelButtonStyle(style, hotKeyIn, largeFont),
      ToggleButton(parentIn, px, py, baseWidth(), baseHeight(), commandIn, true, true) {}

void LabelToggleButton::draw() {
    ToggleButton::draw();
    LabelButtonStyle::draw(isInteractive(), state);
}

void LabelToggleButton::mouseEvent(int code, int mx, int my, int captureState) {
    ToggleButton::mouseEvent(code, mx, my, captureState);
    clearCameraDragOnPress(code);
}

ImageRadioButton::ImageRadioButton(ButtonGroup* groupIn, bool firesOnPressIn, Widget* parentIn,
                                   int px, int py, int commandIn, const ButtonStyle& style)
    : ImageButtonStyle(style),
      RadioButton(groupIn, parentIn, px, py, baseWidth(), baseHeight(), commandIn, firesOnPressIn) {}

void ImageRadioButton::draw() {
    RadioButton::draw();
    ImageButtonStyle::draw(isInteractive(), state);
}

void ImageRadioButton::mouseEvent(int code, int mx, int my, int captureState) {
    RadioButton::mouseEvent(code, mx, my, captureState);
    clearCameraDragOnPress(code);
}

LabelRadioButton::LabelRadioButton(int hotKeyIn, ButtonGroup* groupIn, bool firesOnPressIn,
                                   Widget* parentIn, int px, int py, int commandIn, bool largeFont,
                                   const ButtonStyle& style)
    : LabelButtonStyle(style, hotKeyIn, largeFont),
      RadioButton(groupIn, parentIn, px, py, baseWidth(), baseHeight(), commandIn, firesOnPressIn) {}

void LabelRadioButton::draw() {
    RadioButton::draw();
    LabelButtonStyle::draw(isInteractive(), state);
}

void LabelRadioButton::mouseEvent(int code, int mx, int my, int captureState) {
    RadioButton::mouseEvent(code, mx, my, captureState);
    clearCameraDragOnPress(code);
}
