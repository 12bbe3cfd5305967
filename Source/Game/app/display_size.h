// "display size.txt" in the user folder: the rendering width and height and a
// third value carried unchanged, read at start and written at quit.
#pragma once

#include <cstdint>
#include <string>

// The path of "display size.txt" in the user folder; empty when no home folder
// is known. Neither this nor the readers and the writer below make the folder.
std::string displaySizePath();

// Reads the three values into displayWidth, displayHeight and displayExtra; a
// value that cannot be read leaves its global unchanged, a missing file all three.
void readDisplaySize();
// The size the options screen chose, written in place of the current one, so
// that it takes effect at the next start (the running view keeps its size).
void setDisplaySizeForNextStart(int32_t width, int32_t height);
bool displaySizeForNextStart(int32_t& width, int32_t& height);
// Writes the three values; a file that cannot be opened is skipped silently.
void writeDisplaySize();

// The same on an explicit path (the two above use displaySizePath()).
void readDisplaySizeFrom(const std::string& path);
bool writeDisplaySizeTo(const std::string& path);

// The start-up's size rule: the display size becomes the view size when the
// stored width is 0 or the stored size exceeds the view (or is not positive).
void fitDisplaySize(int32_t viewW, int32_t viewH);

// Whether the preferences file asks for multisampling (false without one).
bool readMultisamplePreference();
