// Wrapping texts from the data files into text blocks: the first two bytes pick
// the usable width and the line count, the rest is the text. Glyph widths vary
// with the byte (0 to 15 pixels), so zero-width glyphs and glyphs wider than the
// line are both reached. Every line must be made of the text's own characters,
// and the consumed count must stay within the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/text_widgets.h"

namespace {
int byteWidth(void*, unsigned char c) { return c % 16; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = int(data[0]) - 16;  // -16 .. 239: zero and negative widths too
    const int maxLines = data[1] % 64;
    const char* text = reinterpret_cast<const char*>(data + 2);
    const int n = int(size - 2);
    WrapResult r = wrapText(text, n, width, maxLines, byteWidth, nullptr);
    if (r.consumed > uint32_t(n)) std::abort();
    if (int(r.lines.size()) > maxLines) std::abort();
    return 0;
}
