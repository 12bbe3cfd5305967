// A two-dimensional array of 32-bit floats in which heights travel: the elevation
// interpolation builds one, the terrain copies its samples from one and the saved
// game stores the terrain's heights in its layout.
#pragma once

#include <cstdint>
#include <vector>

class Stream;

class FloatGrid {
public:
    // Largest dimension the 16-bit stream layout carries.
    static constexpr int32_t kMaxDimension = 32767;

    FloatGrid() = default;
    FloatGrid(int32_t width, int32_t height, bool zero) { resize(width, height, zero); }

    // Drops the samples and sets the outside value to 0; the dimensions stay.
    void clear();
    // Drops the samples.
    void release();
    // New samples of the given size (negative sizes count as 0); zeroed when asked,
    // otherwise unspecified. The old content is not kept.
    void resize(int32_t width, int32_t height, bool zero);
    // Copies the dimensions and samples of other; the outside value stays.
    void assign(const FloatGrid& other);

    // u16 width, u16 height (the low 16 bits), f32 outside value, then the samples.
    void write(Stream& s) const;
    // Replaces the grid with one read from s. Fails, changing nothing, when a
    // dimension is negative or the samples would run past the end of the stream.
    bool read(Stream& s);

    bool empty() const { return data_.empty(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    float outsideValue() const { return outside_; }
    void setOutsideValue(float v) { outside_ = v; }

    // The sample at (x, y), or the outside value for an index outside the grid.
    float at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || data_.empty()) return outside_;
        return data_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }
    // Unchecked access; callers keep (x, y) inside the grid.
    float& ref(int32_t x, int32_t y) {
        return data_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }
    float get(int32_t x, int32_t y) const {
        return data_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }
    float* data() { return data_.data(); }
    const float* data() const { return data_.data(); }
    std::size_t sampleCount() const { return data_.size(); }

private:
    std::vector<float> data_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float outside_ = 0.0f;
};
