#include "ui/text_widgets.h"

#include <algorithm>
#include <climits>

#include "ui/ui_host.h"
#include "engine/images/font.h"
#include "engine/render/render_state.h"

namespace {
const float kGrey[3] = {0.5f, 0.5f, 0.5f};

void copyColour(float out[3], const float* rgb, const float* fallback) {
    const float* c = rgb ? rgb : fallback;
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
}

int fontHeight(const Font* font) { return font ? font->lineHeight() : 0; }

bool isLineBreak(unsigned char c) { return c == 10 || c == 13 || c == 94; }
}  // namespace

// ---- TextLabel ----------------------------------------------------------------

TextLabel::TextLabel(Widget* parentIn, int px, int py, int w, int minHeight,
                     const std::string& textIn, int alignIn, Font* fontIn, const float* rgb,
                     int paddingIn, bool viaParent, Font* shadowFontIn, const float* shadowRgb)
    : Widget(parentIn, px, py, w, std::max(minHeight, fontHeight(fontIn) + paddingIn), false, true,
             true) {
    font = fontIn;
    shadowFont = shadowFontIn;
    copyColour(colour, rgb, kGrey);
    copyColour(shadowColour, shadowRgb, kGrey);
    align = alignIn;
    padding = paddingIn;
    text = textIn;
    if (viaParent) setRedrawViaParent();
}

void TextLabel::setText(const std::string& newText) {
    if (newText == text) return;
    text = newText;
    if (parent) parent->redrawTarget()->markDirty();
    else markDirty();
}

void TextLabel::draw() {
    Widget::draw();
    if (!font) return;
    const int tx = align == -1 ? 0 : (align == 0 ? width / 2 : width);
    const int ty = std::max<int>(0, height - font->lineHeight() - int(padding));
    const int a = align == -1 ? -1 : (align == 0 ? 0 : 1);
    if (shadowFont) {
        static const int offsets[8][2] = {{0, -1}, {0, -2}, {1, 0}, {1, -1},
                                          {1, -2}, {2, 0},  {2, -1}, {2, -2}};
        for (const auto& o : offsets)
            shadowFont->drawText(tx + o[0], ty + o[1], text, a, shadowColour, 1.0f);
    }
    font->drawText(tx, ty, text, a, colour, 1.0f);
}

// ---- Wrapping -----------------------------------------------------------------

WrapResult wrapText(const char* text, int n, int usable, int maxLines,
                    int (*measure)(void* ctx, unsigned char c), void* ctx) {
    WrapResult r;
    if (n < 1 || !text) return r;
    auto at = [&](int i) { return static_cast<unsigned char>(text[i]); };
    const std::string indent = "    ";
    int p = 0;
    while (p < n && isLineBreak(at(p))) ++p;
    int consumed = p;
    if (p < n && maxLines >= 1) {
        std::string carried;
        const int spaceWidth = measure(ctx, ' ');
        for (;;) {
            // Measure one line from p.
            enum { kOverflow, kBreak, kEnd } how = kEnd;
            int total = 0, k = p;
            for (; k < n; ++k) {
                const unsigned char c = at(k);
                if (isLineBreak(c)) {
                    how = kBreak;
                    break;
                }
                total += c == '\t' ? 4 * spaceWidth : (c < 33 ? spaceWidth : measure(ctx, c));
                if (total >= usable) {
                    how = kOverflow;
                    break;
                }
            }
            if (k >= n) how = kEnd;
            int e = 0, q = 0;
            if (how == kOverflow) {
                int j = k - 1;
                while (j > p && !(at(j) < 33 || at(j) == '-')) --j;
                if (j > p) {
                    e = j;
                    q = j + 1;
                } else if (k > p) {
                    e = k - 1;
                    q = k;
                } else {
                    // A single character wider than the line: it takes a line of
                    // its own, so that the wrap always moves on.
                    e = p;
                    q = p + 1;
                }
            } else if (how == kBreak) {
                e = k - 1;
                q = k + 1;
                if (q < n && isLineBreak(at(q))) q = k + 2;
            } else {
                e = n - 1;
                q = n;
            }
            while (e > p && at(e) <= 32) --e;
            std::string line = carried;
            for (int i = p; i <= e; ++i) {
                const unsigned char c = at(i);
                if (c == '\t') line += indent;
                else line += c < 33 ? ' ' : char(c);
            }
            r.lines.push_back(line);
            --maxLines;
            carried.clear();

            // Find the next line's start.
            bool keepSpaces = false, found = false, linesRanOut = false;
            int pos = q;
            while (pos < n) {
                const unsigned char c = at(pos);
                if (c > 32) {
                    found = true;
                    break;
                }
                if (c == '\t') {
                    carried += indent;
                    keepSpaces = true;
                    ++pos;
                } else if (c == 10 || c == 13) {
                    ++pos;
                    if (pos < n && (at(pos) == 10 || at(pos) == 13)) ++pos;
                    if (maxLines < 1) {
                        linesRanOut = true;
                        break;
                    }
                    r.lines.emplace_back();
                    carried.clear();
                    --maxLines;
                    keepSpaces = false;
                } else {
                    if (keepSpaces) carried += ' ';
                    ++pos;
                }
            }
            p = pos;
            consumed = pos;
            if (linesRanOut || !found || maxLines < 1) break;
        }
    }
    while (!r.lines.empty() && r.lines.back().empty()) r.lines.pop_back();
    if (r.lines.empty()) {
        r.consumed = 0;
        r.allFits = true;
    } else {
        r.consumed = uint32_t(consumed);
        r.allFits = consumed >= n;
    }
    return r;
}

// ---- TextBlock ----------------------------------------------------------------

TextBlock::TextBlock(Widget* parentIn, int px, int top, int w, int h, int marginIn, int length,
                     const char* characters, Font* fontIn, const float* rgb)
    : Widget(parentIn, px, top - h, w, h, false, true, true) {
    font = fontIn;
    copyColour(colour, rgb, kGrey);
    margin = marginIn;
    wrap(characters, length);
}

TextBlock::TextBlock(Widget* parentIn, int px, int top, int w, int h, int marginIn,
                     const std::string& text, Font* fontIn, const float* rgb)
    : TextBlock(parentIn, px, top, w, h, marginIn, int(text.size()), text.data(), fontIn, rgb) {}

void TextBlock::wrap(const char* text, int n) {
    lines.clear();
    consumedChars = 0;
    allFits = 1;
    const int fh = fontHeight(font);
    if (n < 1 || fh < 1) return;
    auto measure = [](void* ctx, unsigned char c) {
        return int(static_cast<Font*>(ctx)->glyphWidth(c));
    };
    WrapResult r = wrapText(text, n, width - 2 * margin, height / fh, measure, font);
    if (r.lines.empty()) return;
    lines = std::move(r.lines);
    consumedChars = r.consumed;
    allFits = r.allFits ? 1 : 0;
    const int top = y + height;
    const int newHeight = int(lines.size()) * fh + 2 * margin;
    height = int16_t(newHeight);
    y = int16_t(top - newHeight);
}

void TextBlock::draw() {
    Widget::draw();
    if (!font) return;
    const int fh = font->lineHeight();
    for (size_t i = 0; i < lines.size(); ++i)
        font->drawText(margin, height - margin - int(i + 1) * fh, lines[i], -1, colour, 1.0f);
}

// ---- TextField ----------------------------------------------------------------

TextField::TextField(Widget* parentIn, int px, int py, int w, int h, const std::string& textIn,
                     int maxLengthIn, Font* fontIn, const float* rgb, const float* focusRgb)
    : Widget(parentIn, px, py, w, h, false, true, true) {
    font = fontIn;
    copyColour(colour, rgb, kGrey);
    if (focusRgb) {
        copyColour(focusColour, focusRgb, focusRgb);
        hasFocusColour = 1;
    }
    maxLength = maxLengthIn > 0 ? maxLengthIn : INT32_MAX;
    text = textIn.substr(0, std::min<size_t>(textIn.size(), size_t(maxLength)));
    setFillBackground(true);
    setBackgroundColor(1.0f, 1.0f, 1.0f);
    setTimer(500);
    if (uiHost) uiHost->addTextField(this);
}

TextField::~TextField() {
    if (uiHost) uiHost->removeTextField(this);
}

void TextField::typeChar(int character) {
    if (character == 8) {
        if (!text.empty()) text.pop_back();
    } else if (text.size() < size_t(maxLength)) {
        text += char(character);
    }
    markDirty();
}

void TextField::mouseEvent(int code, int, int, int) {
    if (code == kMouseLeftDown && uiHost) uiHost->setFocusedTextField(this);
}

void TextField::onTimer() {
    if (!isInteractive()) return;
    caretOn ^= 1;
    markDirty();
}

void TextField::draw() {
    Widget::draw();
    if (!font) return;
    const int textWidth = int(font->textWidth(text));
    const int caretWidth = int(font->textWidth("A"));
    const int innerW = width - 4, innerH = height - 4;
    beginViewport2D(x + 2, y + 2, innerW, innerH);
    const bool overflow = textWidth + caretWidth > innerW;
    if (isInteractive() && uiHost && uiHost->focusedTextField() == this) {
        if (hasFocusColour) fillRect(0, 0, innerW, innerH, focusColour, 1.0f);
        if (caretOn)
            fillRect(overflow ? innerW - caretWidth : textWidth, 0, caretWidth, 2, colour, 1.0f);
    }
    if (overflow) font->drawText(innerW - caretWidth, 1, text, 1, colour, 1.0f);
    else font->drawText(0, 1, text, -1, colour, 1.0f);
}
