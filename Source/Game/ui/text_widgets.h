#pragma once
// Text widgets drawn with the bitmap fonts: a one-line label, a multi-line block
// wrapped once at construction, and a one-line entry field with a blinking
// caret that takes typed characters while it has the keyboard focus.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.h"

class Font;

class TextLabel : public Widget {
public:
    // align -1 left, 0 centred, anything else right. A null colour is grey 0.5.
    TextLabel(Widget* parent, int x, int y, int width, int minHeight, const std::string& text,
              int align, Font* font, const float* rgb, int padding, bool redrawViaParent,
              Font* shadowFont = nullptr, const float* shadowRgb = nullptr);
    ~TextLabel() override = default;
    void draw() override;

    // Replaces the text and asks the right widget to redraw.
    void setText(const std::string& newText);

    Font* font = nullptr;
    Font* shadowFont = nullptr;
    float colour[3] = {0.5f, 0.5f, 0.5f};
    float shadowColour[3] = {0.5f, 0.5f, 0.5f};
    int64_t align = -1;
    int64_t padding = 0;
    std::string text;
};

class TextBlock : public Widget {
public:
    // The block's top edge is at `top`; after wrapping it shrinks to its lines.
    TextBlock(Widget* parent, int x, int top, int width, int height, int margin, int length,
              const char* characters, Font* font, const float* rgb);
    TextBlock(Widget* parent, int x, int top, int width, int height, int margin,
              const std::string& text, Font* font, const float* rgb);
    ~TextBlock() override = default;
    void draw() override;

    Font* font = nullptr;
    float colour[3] = {0.5f, 0.5f, 0.5f};
    std::vector<std::string> lines;
    uint32_t consumedChars = 0;
    int32_t margin = 0;
    uint8_t allFits = 1;

private:
    void wrap(const char* text, int n);
};

// Wraps text[0 .. n) into lines of at most `usableWidth` pixels (measured with
// measure(c), the width of one character), at most maxLines lines. Returns the
// lines; consumed receives the number of characters used and allFits whether
// everything was placed. Shared by TextBlock and its tests.
struct WrapResult {
    std::vector<std::string> lines;
    uint32_t consumed = 0;
    bool allFits = true;
};
WrapResult wrapText(const char* text, int n, int usableWidth, int maxLines,
                    int (*measure)(void* ctx, unsigned char c), void* ctx);

class TextField : public Widget {
public:
    // maxLength of 0 or less: no limit. A null focus colour: no focus fill.
    TextField(Widget* parent, int x, int y, int width, int height, const std::string& text,
              int maxLength, Font* font, const float* rgb, const float* focusRgb);
    ~TextField() override;
    void draw() override;
    void mouseEvent(int code, int mx, int my, int captureState) override;
    void onTimer() override;

    // 8 removes the last character; anything else is appended while the text is
    // shorter than maxLength.
    void typeChar(int character);

    std::string text;
    Font* font = nullptr;
    float colour[3] = {0, 0, 0};
    float focusColour[3] = {0, 0, 0};
    int32_t maxLength = 0;
    uint8_t hasFocusColour = 0;
    uint8_t caretOn = 0;
};
