#pragma once
// Image buttons: a button whose face is drawn from bitmap images named after a
// style ("large orange button", "file ok button"), with optional rollover,
// pressed, dimmed and animated faces, a label, an icon and, for the labelled
// kinds, a hot-key character. Each class joins a style part (first base) with a
// button part (second base); the button part is the widget in the tree, sized to
// the style's base image.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/button.h"

class Image;
class Font;
class SizedTexture;

// Font slot that means "no font" in a style.
constexpr int kNoFontSlot = 37;

// The record that describes a look; callers start from these defaults.
struct ButtonStyle {
    std::string imageName;
    uint8_t hasRollover = 0;
    uint8_t hasDim = 0;
    uint8_t animated = 0;
    std::string label;
    int32_t labelX = 0, labelY = 0;
    const float* normalColour = nullptr;
    int32_t normalFont = 1;
    const float* rolloverColour = nullptr;
    int32_t rolloverFont = kNoFontSlot;
    const float* pressedColour = nullptr;
    int32_t pressedFont = kNoFontSlot;
    const float* disabledColour = nullptr;
    int32_t disabledFont = kNoFontSlot;
    std::string iconName;
    int32_t iconWidth = 0, iconHeight = 0;
    int32_t iconX = 0, iconY = 0;
};

class ImageButtonStyle {
public:
    explicit ImageButtonStyle(const ButtonStyle& style);
    virtual ~ImageButtonStyle();
    ImageButtonStyle(const ImageButtonStyle&) = delete;
    ImageButtonStyle& operator=(const ImageButtonStyle&) = delete;

    // Starts (periodMs >= 1) or stops the frame animation.
    void setAnimation(int periodMs);

    // The face for the button's interactivity and state, as chosen for drawing.
    struct Face {
        Image* image = nullptr;
        const float* colour = nullptr;
        Font* font = nullptr;
        int dx = 0, dy = 0;
    };
    // Advances the animation and chooses the face.
    Face chooseFace(bool interactive, int state);
    void draw(bool interactive, int state);
    void drawFace(Image* image, const float* colour, Font* font, int dx, int dy);

    std::string label;
    int32_t labelX = 0, labelY = 0;
    float colours[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    Font* fonts[4] = {nullptr, nullptr, nullptr, nullptr};
    Image* baseImage = nullptr;
    Image* rolloverImage = nullptr;
    Image* downImage = nullptr;
    Image* dimImage = nullptr;
    SizedTexture* icon = nullptr;
    int32_t iconX = 0, iconY = 0;
    std::vector<Image*> frames;
    int32_t frameIndex = -1;
    uint32_t frameStartMs = 0;
    int32_t framePeriodMs = 0;

    int baseWidth() const;
    int baseHeight() const;

private:
    int32_t iconWidth_ = 0, iconHeight_ = 0;
};

class LabelButtonStyle : public ImageButtonStyle {
public:
    LabelButtonStyle(const ButtonStyle& style, int hotKey, bool hotKeyLargeFont);
    void draw(bool interactive, int state);

    uint8_t hotKey = 0;
    uint8_t hotKeyLargeFont = 0;
    std::string upperLabel;
};

class ImageButton : public ImageButtonStyle, public Button {
public:
    ImageButton(Widget* parent, int x, int y, int command, const ButtonStyle& style);
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;
};

class LabelButton : public LabelButtonStyle, public Button {
public:
    LabelButton(int hotKey, Widget* parent, int x, int y, int command, bool hotKeyLargeFont,
                const ButtonStyle& style);
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;

    // While set, the button sends its command on every move over it.
    uint8_t hoverFires = 0;
};

class ImageToggleButton : public ImageButtonStyle, public ToggleButton {
public:
    ImageToggleButton(Widget* parent, int x, int y, int command, const ButtonStyle& style);
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;
};

class LabelToggleButton : public LabelButtonStyle, public ToggleButton {
public:
    LabelToggleButton(int hotKey, Widget* parent, int x, int y, int command,
                      bool hotKeyLargeFont, const ButtonStyle& style);
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;
};

class ImageRadioButton : public ImageButtonStyle, public RadioButton {
public:
    ImageRadioButton(ButtonGroup* group, bool firesOnPress, Widget* parent, int x, int y,
                     int command, const ButtonStyle& style);
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;
};

class LabelRadioButton : public LabelButtonStyle, public RadioButton {
public:
    LabelRadioButton(int hotKey, ButtonGroup* group, bool firesOnPress, Widget* parent, int x,
                     int y, int command, bool hotKeyLargeFont, const ButtonStyle& style);
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;
};
