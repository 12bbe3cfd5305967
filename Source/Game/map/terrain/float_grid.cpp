/*
 * Holds a row-major grid of floats and moves it to and from a stream. Reading fills a separate
 * buffer and swaps it in last, so a failed read leaves the old grid whole.
 */
#include "map/terrain/float_grid.h"

#include "core/io/stream.h"

void FloatGrid::clear() {
    // Swapping with an empty temporary gives the memory back, where data_.clear() would keep the
    // capacity.
    std::vector<float>().swap(data_);
    outside_ = 0.0f;
}

void FloatGrid::release() { std::vector<float>().swap(data_); }

void FloatGrid::resize(int32_t width, int32_t height, bool zero) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    std::vector<float>().swap(data_);
    // Every sample is written: zero fill is the cheapest defined content.
    (void)zero;
    data_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0.0f);
}

void FloatGrid::assign(const FloatGrid& other) {
    width_ = other.width_;
    height_ = other.height_;
    data_ = other.data_;
}

void FloatGrid::write(Stream& s) const {
    writeU16(s, static_cast<uint16_t>(width_ & 0xFFFF));
    writeU16(s, static_cast<uint16_t>(height_ & 0xFFFF));
    writeF32(s, outside_);
    if (!data_.empty()) s.write(data_.data(), static_cast<uint32_t>(data_.size() * sizeof(float)));
}

bool FloatGrid::read(Stream& s) {
    uint16_t w = 0, h = 0;
    float outside = 0.0f;
    if (!readU16(s, w) || !readU16(s, h) || !readF32(s, outside)) return false;
    // The signed cast makes a stored 40000 come back as -25536, which the next check refuses.
    const int32_t width = static_cast<int16_t>(w);
    const int32_t height = static_cast<int16_t>(h);
    if (width < 0 || height < 0) return false;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(float);
    // Tested before the buffer is allocated, so an oversized header costs no memory.
    if (bytes > s.remaining()) return false;
    std::vector<float> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The largest grid, 32767 x 32767 x 4 = 4294705156 bytes, still fits the 32-bit count.
    if (!samples.empty() && s.read(samples.data(), static_cast<uint32_t>(bytes)) != bytes) return false;
    data_.swap(samples);
    width_ = width;
    height_ = height;
    outside_ = outside;
    return true;
}
