/*
 * Implements a byte stream with a position over two kinds of storage, a growable memory block and
 * a standard file stream, and builds packed bits, strings, nested blocks, checksums and bitmaps on
 * that small virtual core. The shared helpers reach storage through read, write, seek and size,
 * while copies are handed to the side that can skip the staging buffer. Bit fields collect in one
 * buffer per stream, used for both packing and unpacking, so a group has to be flushed before
 * another is loaded. In a memory stream the size follows the position on commit, which makes
 * rewind and clear able to shorten it. The buffered file stream keeps either pending writes or
 * read-ahead, and its methods settle that state before they touch the file.
 */
#include "core/io/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/io/byte_order.h"
#include "core/io/crc32.h"
#include "core/math/quaternion.h"
#include "core/math/random.h"
#include "core/math/vec3.h"

namespace {

constexpr std::uint32_t kCopyChunk = 32768;
constexpr std::uint32_t kMaxU32 = 0xFFFFFFFFu;

// Copies go through one staging buffer; one per thread so that tools or tests
// that use streams from more than one thread cannot trample each other.
std::uint8_t* copyBuffer() {
    thread_local std::uint8_t buffer[kCopyChunk];
    return buffer;
}

// Compares before adding, so the sum itself cannot wrap: for a = 0xFFFFFFF0 and b = 0x20 only 0xF
// is left, and the result is 0xFFFFFFFF instead of 0x10.
std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
    return b > kMaxU32 - a ? kMaxU32 : a + b;
}

// 2^n - 1 as a single-precision float: exact up to n = 24, rounded to 2^n beyond.
float quantizeScale(std::uint32_t n) {
    // The shift is done in 64 bits because n may be 32, where a 32-bit shift would be undefined.
    // For n = 8 the result is 255.
    return static_cast<float>(static_cast<double>((std::uint64_t(1) << n) - 1));
}

// Memory is not expected to run out; if it does, stop at once rather than write
// through a null pointer.
void* mustRealloc(void* p, std::size_t n) {
    // With a null p this acts as a plain allocation, which is how the memory stream gets its first
    // block.
    void* q = std::realloc(p, n);
    if (!q) {
        std::fputs("out of memory\n", stderr);
        std::abort();
    }
    return q;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream

Stream::~Stream() = default;

std::uint32_t Stream::remaining() {
    std::uint32_t total = size();
    std::uint32_t pos = seek(0, kSeekCurrent);
    return pos >= total ? 0 : total - pos;
}

bool Stream::reserve(std::uint32_t) { return true; }

// Clamps n to what is left, then moves it in pieces of at most 32 KiB through the staging buffer.
// Reserving once up front spares a memory target repeated growth. A short read ends the loop, so
// the result can be lower than the clamped n.
std::uint32_t Stream::copyTo(Stream& dst, std::uint32_t n) {
    n = std::min(n, remaining());
    if (n == 0) return 0;
    dst.reserve(saturatingAdd(dst.tell(), n));
    std::uint8_t* staging = copyBuffer();
    std::uint32_t moved = 0;
    while (moved < n) {
        std::uint32_t chunk = std::min(n - moved, kCopyChunk);
        std::uint32_t got = read(staging, chunk);
        dst.write(staging, got);
        moved += got;
        if (got < chunk) break;
    }
    return moved;
}

// Fallback for sources without a faster way into memory; a file source overrides it to read
// straight into the target's block.
std::uint32_t Stream::copyToMemory(MemoryStream& dst, std::uint32_t n) {
    return copyTo(dst, n);
}

// The same loop driven from the receiving side. The memory and file streams override it to pass
// the work to src, so that src's own copy method is chosen.
std::uint32_t Stream::copyFrom(Stream& src, std::uint32_t n) {
    n = std::min(n, src.remaining());
    if (n == 0) return 0;
    reserve(saturatingAdd(tell(), n));
    std::uint8_t* staging = copyBuffer();
    std::uint32_t moved = 0;
    while (moved < n) {
        std::uint32_t chunk = std::min(n - moved, kCopyChunk);
        std::uint32_t got = src.read(staging, chunk);
        write(staging, got);
        moved += got;
        if (got < chunk) break;
    }
    return moved;
}

void Stream::writeBits(std::uint32_t value, std::uint32_t n) {
    // A group starts here, not in flushBits, so the failure flag of the group just written stays
    // readable until the next call.
    if (bitBufferEmpty) {
        bitBufferEmpty = 0;
        bitFailed = 0;
        std::memset(bitBuffer, 0, sizeof bitBuffer);
        bitPosition = 0;
    }
    if (n == 0 || bitFailed) return;
    if (n > 32) n = 32;
    // A group never grows past the buffer. The first field that does not fit
    // fails the group, and later fields are not packed after the gap it leaves.
    if (bitPosition + n > kBitBufferBytes * 8) {
        bitFailed = 1;
        return;
    }
    // A full 32-bit field needs no mask, and shifting 1u by 32 would be undefined.
    if (n < 32) value &= (1u << n) - 1;
    std::uint32_t pos = bitPosition;
    std::uint32_t left = n;
    // Fills the current byte from its free high end, then goes on to the next. Writing 10110 (n =
    // 5) at bit 6 puts 10 into the last two bits of byte 0 and 110 into the top of byte 1 (0xC0),
    // leaving the position at 11.
    while (left > 0) {
        std::uint32_t freeBits = 8 - (pos & 7);
        std::uint32_t take = std::min(freeBits, left);
        std::uint32_t bits = (value >> (left - take)) & ((1u << take) - 1);
        // Or-ing is enough because the buffer was zeroed when the group began; the same zeros
        // supply the filler in the last byte.
        bitBuffer[pos >> 3] |= static_cast<std::uint8_t>(bits << (freeBits - take));
        pos += take;
        left -= take;
    }
    bitPosition = pos;
}

// With 11 bits packed, byteCount 0 writes 2 bytes and byteCount 4 writes 4, the last two zero.
// With byteCount 1 the group fails, yet 1 byte is still written.
bool Stream::flushBits(std::uint32_t byteCount) {
    if (bitBufferEmpty) {
        // Nothing packed since the last flush: the group is empty.
        std::memset(bitBuffer, 0, sizeof bitBuffer);
        bitPosition = 0;
        bitFailed = 0;
    }
    if (byteCount > kBitBufferBytes || (byteCount && bitPosition > byteCount * 8)) bitFailed = 1;
    std::uint32_t count = byteCount ? std::min(byteCount, kBitBufferBytes) : (bitPosition + 7) / 8;
    if (count > 0) write(bitBuffer, count);
    // Only marks the group as finished; position and failure flag stay until the next group resets
    // them.
    bitBufferEmpty = 1;
    return bitFailed == 0;
}

// Loading overwrites the buffer that writeBits packs into, and the next writeBits zeroes it again,
// so read the fields of a group before packing a new one.
bool Stream::loadBits(std::uint32_t byteCount) {
    bitBufferEmpty = 1;  // any half-packed group is abandoned
    bitPosition = 0;
    std::uint32_t count = std::min(byteCount, kBitBufferBytes);
    bitLoaded = count ? read(bitBuffer, count) : 0;
    // Compared with the count asked for, not the clamped one, so a request above the buffer size
    // is reported as failed even when the clamped read succeeds. A request for 0 bytes succeeds
    // with an empty group.
    return bitLoaded == byteCount;
}

std::uint32_t Stream::readBits(std::uint32_t n) {
    if (n == 0) return 0;
    if (n > 32) n = 32;
    const std::uint32_t limit = bitLoaded * 8;
    std::uint32_t pos = bitPosition;
    std::uint32_t result = 0;
    std::uint32_t left = n;
    // Mirrors the loop in writeBits: 5 bits at bit 6 take 10 from byte 0, then 110 from byte 1,
    // and join them to 10110.
    while (left > 0) {
        std::uint32_t avail = 8 - (pos & 7);
        std::uint32_t take = std::min(avail, left);
        std::uint32_t bits = 0;
        // The limit counts bytes really loaded, so stale buffer contents after a short load are
        // not returned, and the index stays inside the buffer.
        if (pos < limit) bits = (bitBuffer[pos >> 3] >> (avail - take)) & ((1u << take) - 1);
        result = (take == 32 ? 0 : result << take) | bits;
        pos += take;
        left -= take;
    }
    // The cap keeps repeated reads past the end from wrapping the position back onto loaded data.
    // At 8224 it lies beyond the highest possible limit, 8192.
    bitPosition = std::min(pos, kBitBufferBytes * 8 + 32);
    return result;
}

// Maps the range onto 0 to 2^n - 1. With n = 8, 0.5 in [0, 1] scales to 127.5, becomes 128 after
// adding one half, and reads back as 128 / 255, about 0.502. A NaN value passes both clamps, fails
// both comparisons below and is packed as 0.
void Stream::writeQuantized(std::uint32_t n, float value, float min, float max) {
    if (n > 32) n = 32;
    if (value < min) value = min;
    else if (value > max) value = max;
    float scaled = (value - min) / (max - min) * quantizeScale(n);
    double rounded = static_cast<double>(scaled) + 0.5;
    // An empty range gives NaN; a wide field's top value rounds to 2^n. Both are kept
    // inside the field so the top of the range does not wrap round to 0.
    const double top = static_cast<double>((std::uint64_t(1) << n) - 1);
    std::uint32_t q = 0;
    if (rounded >= top) q = static_cast<std::uint32_t>(top);
    else if (rounded >= 0) q = static_cast<std::uint32_t>(rounded);
    writeBits(q, n);
}

void Stream::writeQuantized(std::uint32_t n, std::int32_t, float value, float min, float max) {
    writeQuantized(n, value, min, max);
}

// Needs the same n, min and max as the writer, since none of them is stored.
float Stream::readQuantized(std::uint32_t n, float min, float max) {
    if (n > 32) n = 32;
    std::uint32_t q = readBits(n);
    // A zero-bit field has scale 0, and dividing by it would give NaN.
    if (n == 0) return min;
    return (max - min) * (static_cast<float>(q) / quantizeScale(n)) + min;
}

void Stream::flushRadix() {
    // Finds the fewest bits that hold any value below radixRange: a range of 10 takes 4 bits, 256
    // takes 8, and a range of 1 takes none, so an empty accumulator writes nothing.
    std::uint32_t bits = 0;
    while (bits < 32 && (std::uint64_t(1) << bits) < radixRange) ++bits;
    if (bits > 0) writeBits(radixValue, bits);
    radixValue = 0;
    radixRange = 1;
}

void Stream::writeString(const std::string& s, bool withLength) {
    if (!withLength) {
        if (!s.empty()) write(s.data(), static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), kMaxU32)));
        return;
    }
    // The length is capped before the cast so that prefix and bytes agree: 70000 characters store
    // 65535, whereas a bare cast would wrap to 4464.
    std::uint16_t length = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), kMaxStringLength));
    std::uint8_t head[2];
    putU16(head, length);
    write(head, 2);
    if (length > 0) write(s.data(), length);
}

bool Stream::readString(std::string& s) {
    s.clear();
    std::uint8_t head[2];
    if (read(head, 2) != 2) return false;
    std::uint32_t length = getU16(head);
    if (length == 0) return true;
    // Rejects an oversized length before anything is read or appended; the two length bytes are
    // already consumed by then.
    if (length > remaining()) return false;
    char chunk[256];
    // The position advances over the full stored length even where a zero byte cuts the text, so
    // the next field is still found. With a zero at index 10 of 300 bytes, the first chunk adds 10
    // characters and the second is still examined for its 45.
    while (length > 0) {
        std::uint32_t piece = std::min<std::uint32_t>(length, 255);
        std::uint32_t got = read(chunk, piece);
        // A zero byte ends the chunk's contribution: stored strings hold none.
        s.append(chunk, strnlen(chunk, got));
        if (got < piece) return false;
        length -= piece;
    }
    return true;
}

void Stream::writeStringList(const std::vector<std::string>& list) {
    std::uint8_t head[4];
    putU32(head, static_cast<std::uint32_t>(list.size()));
    write(head, 4);
    for (const std::string& s : list) writeString(s, true);
}

// With 1500 bytes left, at most 750 strings can follow, so a count of 1000 is refused before the
// list is resized.
bool Stream::readStringList(std::vector<std::string>& list) {
    std::uint8_t head[4];
    if (read(head, 4) != 4) return false;
    std::uint32_t count = getU32(head);
    // Every stored string takes at least its two length bytes.
    if (count > kMaxListCount || count > remaining() / 2) return false;
    list.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!readString(list[i])) {
            // The resize may have kept strings the caller's list held before; clearing those not
            // reached stops old text from passing as data that was read. Strings before the
            // failing one keep what was read.
            for (std::uint32_t j = i + 1; j < count; ++j) list[j].clear();
            return false;
        }
    }
    return true;
}

void Stream::writeZeros(std::uint32_t n) {
    static const std::uint8_t zeros[256] = {};
    while (n > 0) {
        std::uint32_t piece = std::min<std::uint32_t>(n, sizeof zeros);
        write(zeros, piece);
        n -= piece;
    }
}

void Stream::writeRandomBytes(std::uint32_t n) {
    std::uint8_t block[256];
    while (n > 0) {
        std::uint32_t piece = std::min<std::uint32_t>(n, sizeof block);
        for (std::uint32_t i = 0; i < piece; ++i) block[i] = static_cast<std::uint8_t>(randomBelow(256));
        write(block, piece);
        n -= piece;
    }
}

void Stream::appendRest(Stream& src) { copyFrom(src, src.remaining()); }

// The commit makes the current position the size of a memory stream: 100 bytes with the position
// at 40 become 40. At position 0 nothing is committed and the size stays. Use seek to go back
// without cutting the tail.
void Stream::rewind() {
    if (seek(0, kSeekCurrent) != 0) {
        commit();
        seek(0, kSeekStart);
    }
}

// The seek has to come first, since commit takes a memory stream's size from its position. On file
// streams commit cuts nothing, so there this only returns to the start.
void Stream::clear() {
    seek(0, kSeekStart);
    commit();
}

void Stream::writeSubStream(Stream& src) {
    // The rewind cuts a memory stream at its position, so src should stand at its end when its
    // whole content is wanted, and the size must be read after this step.
    src.rewind();
    std::uint32_t length = src.size();
    std::uint8_t head[4];
    putU32(head, length);
    write(head, 4);
    copyFrom(src, length);
}

bool Stream::readSubStream(Stream& src, bool echoLength) {
    std::uint8_t head[4];
    if (src.read(head, 4) != 4) return false;
    std::uint32_t length = getU32(head);
    // Checked before the echo, so a refused block adds nothing to this stream, although src has
    // moved past the length.
    if (length > src.remaining()) return false;
    if (echoLength) write(head, 4);
    return copyFrom(src, length) == length;
}

// Suits data that ends in its own checksum: with 100 bytes and excludeTail 4, bytes 0 to 95 are
// covered and the position ends at 96, ready to read the stored value. The running crc is carried
// from chunk to chunk, so the chunk size does not affect the result.
std::uint32_t Stream::crc32(std::uint32_t excludeTail) {
    std::uint32_t total = size();
    seek(0, kSeekStart);
    if (total <= excludeTail) return 0;
    std::uint32_t left = total - excludeTail;
    std::uint32_t crc = 0;
    std::uint8_t* staging = copyBuffer();
    while (left > 0) {
        std::uint32_t chunk = std::min(left, kCopyChunk);
        std::uint32_t got = read(staging, chunk);
        crc = crc32Update(crc, staging, got);
        if (got < chunk) break;
        left -= chunk;
    }
    return crc;
}

// Fills the 14-byte file header and the 40-byte info header, so the pixels begin at byte 54. The
// height is stored positive, which BMP defines as bottom row first: the first row given is shown
// lowest. The resolution of 2834 pixels per metre is about 72 per inch.
void Stream::writeBmpHeader(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                            std::uint32_t pixelBytes) {
    std::uint8_t h[54] = {};
    h[0] = 'B';
    h[1] = 'M';
    putU32(h + 2, 54 + pixelBytes);
    putU32(h + 6, 0);
    putU32(h + 10, 54);
    putU32(h + 14, 40);
    putU32(h + 18, width);
    putU32(h + 22, height);
    putU16(h + 26, 1);
    putU16(h + 28, static_cast<std::uint16_t>(bitsPerPixel));
    putU32(h + 30, 0);
    putU32(h + 34, pixelBytes);
    putU32(h + 38, 2834);
    putU32(h + 42, 2834);
    putU32(h + 46, 0);
    putU32(h + 50, 0);
    write(h, sizeof h);
}

// Rows of 4-byte pixels already meet the BMP rule of 4-byte alignment and can be written as they
// are. The 64-bit row size keeps the row offset from wrapping.
void Stream::writeBmp32(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
    writeBmpHeader(width, height, 32, width * height * 4);
    std::uint64_t rowBytes = std::uint64_t(width) * 4;
    for (std::uint32_t y = 0; y < height && rowBytes > 0; ++y)
        write(pixels + y * rowBytes, static_cast<std::uint32_t>(rowBytes));
}

void Stream::writeBmp24(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
    writeBmpHeader(width, height, 24, width * height * 3);
    std::uint64_t rowBytes = std::uint64_t(width) * 3;
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, padded to 16.
    std::uint64_t padded = (rowBytes + 3) & ~std::uint64_t(3);
    if (padded == 0) return;
    // One row buffer serves the whole image; the loop stores only the colour bytes, so the padding
    // keeps its initial zeros.
    std::vector<std::uint8_t> row(padded, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + std::uint64_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        write(row.data(), static_cast<std::uint32_t>(padded));
    }
}

// ---------------------------------------------------------------------------
// MemoryStream

MemoryStream::MemoryStream(std::uint32_t initialCapacity) {
    // At least one byte, because a zero-size allocation may return null and the buffer must not be
    // null.
    capacity_ = std::max<std::uint32_t>(initialCapacity, 1);
    buffer_ = static_cast<std::uint8_t*>(mustRealloc(nullptr, capacity_));
    cursor_ = buffer_;
}

MemoryStream::MemoryStream(Stream& src, std::uint32_t n) : MemoryStream(0) {
    if (n == 0) {
        n = src.size();
        // A plain seek, not rewind, so that src is not cut at its current position.
        src.seek(0, kSeekStart);
    }
    n = std::min(n, src.remaining());
    reserve(n);
    src.copyToMemory(*this, n);
    seek(0, kSeekStart);
}

MemoryStream::MemoryStream(std::istream& in, std::uint32_t n) : MemoryStream(0) {
    loadFromIstream(in, n);
}

MemoryStream::~MemoryStream() { std::free(buffer_); }

// Grows beyond the need so that many small writes cause few reallocations, with a smaller margin
// as the block gets larger. Needing 1000 with capacity 800 gives max(1501, 1600) = 1600; needing
// 3000000 gives 4000000. A direct reserve call takes the exact size instead.
void MemoryStream::growFor(std::uint32_t need) {
    if (need <= capacity_) return;
    std::uint64_t grown;
    if (need <= 524288) grown = std::max<std::uint64_t>(std::uint64_t(need) * 3 / 2 + 1, std::uint64_t(capacity_) * 2);
    else if (need <= 52428800) grown = std::uint64_t(need) * 4 / 3;
    else grown = std::uint64_t(need) * 5 / 4;
    reserve(static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, kMaxU32)));
}

// Overwrites from the position and extends the size only when the end passes it. The data must not
// lie in this stream's own buffer, which growth can move.
void MemoryStream::write(const void* data, std::uint32_t length) {
    if (length == 0) return;
    std::uint32_t pos = position();
    // Tested by subtraction so that the sum below cannot wrap; such a write is dropped whole.
    if (length > kMaxU32 - pos) return;  // a stream never exceeds 4 GiB
    std::uint32_t need = pos + length;
    growFor(need);
    pos = position();
    std::memcpy(buffer_ + pos, data, length);
    cursor_ = buffer_ + need;
    size_ = std::max(size_, need);
}

std::uint32_t MemoryStream::read(void* data, std::uint32_t length) {
    std::uint32_t n = std::min(length, remaining());
    if (n > 0) std::memcpy(data, cursor_, n);
    cursor_ += n;
    return n;
}

std::uint32_t MemoryStream::seek(std::int32_t offset, SeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == kSeekCurrent) base = position();
    else if (origin == kSeekEnd) base = size_;
    // The position stays within 0 and the size: in a 10-byte stream, 5 past the end gives 10 and 3
    // before the start gives 0. The sum is 64-bit, so large offsets do not overflow.
    std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, size_);
    cursor_ = buffer_ + target;
    return static_cast<std::uint32_t>(target);
}

std::uint32_t MemoryStream::remaining() {
    std::uint32_t pos = position();
    return pos >= size_ ? 0 : size_ - pos;
}

// Bytes beyond the position leave the stream, while their memory stays allocated.
void MemoryStream::commit() { size_ = position(); }

bool MemoryStream::reserve(std::uint32_t capacity) {
    if (capacity_ >= capacity) return true;
    // The cursor is a raw pointer that reallocation can leave dangling, so it is carried over as
    // an offset.
    std::uint32_t pos = position();
    buffer_ = static_cast<std::uint8_t*>(mustRealloc(buffer_, capacity));
    cursor_ = buffer_ + pos;
    capacity_ = capacity;
    return true;
}

std::uint32_t MemoryStream::copyTo(Stream& dst, std::uint32_t n) {
    n = std::min(n, remaining());
    if (n == 0) return 0;
    const std::uint8_t* from = cursor_;
    cursor_ += n;
    // Hands the block over in a single write without staging. The target must be a different
    // stream, since its growth could move the bytes being read.
    dst.write(from, n);
    return n;
}

std::uint32_t MemoryStream::copyToMemory(MemoryStream& dst, std::uint32_t n) { return copyTo(dst, n); }

std::uint32_t MemoryStream::copyFrom(Stream& src, std::uint32_t n) { return src.copyToMemory(*this, n); }

// Unmeasurable input is taken in pieces of at most 32 KiB, so a large n over a short input
// allocates little. The result compares against n, not the measured amount, so a short input gives
// false even though its bytes were loaded.
bool MemoryStream::loadFromIstream(std::istream& in, std::uint32_t n) {
    clear();
    // Never allocate more than the input can deliver: measure it when it can seek,
    // otherwise read it in pieces.
    bool measured = false;
    std::uint32_t want = n;
    std::istream::pos_type here = in.tellg();
    if (here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
        std::istream::pos_type end = in.tellg();
        in.seekg(here);
        if (end != std::istream::pos_type(-1) && end >= here) {
            measured = true;
            want = static_cast<std::uint32_t>(std::min<std::int64_t>(n, std::int64_t(end - here)));
        }
    }
    // A failed seek or probe leaves flags that would make the read deliver nothing; only a hard
    // error is kept.
    in.clear(in.rdstate() & std::ios::badbit);
    reserve(measured ? want : std::min(want, kCopyChunk));
    std::uint32_t got = 0;
    while (got < want) {
        std::uint32_t piece = measured ? want - got : std::min(want - got, kCopyChunk);
        // Must precede the read, which writes straight to the buffer address.
        growFor(got + piece);
        in.read(reinterpret_cast<char*>(buffer_ + got), piece);
        std::uint32_t delivered = static_cast<std::uint32_t>(in.gcount());
        got += delivered;
        if (delivered < piece) break;
    }
    size_ = got;
    cursor_ = buffer_;
    return got == n;
}

// The caller fills the returned bytes directly, so the pointer is good only until the buffer next
// grows. Appending starts at the position, not the end, and drops older bytes beyond the new end.
// It returns null when the size would pass 32 bits.
std::uint8_t* MemoryStream::prepareWrite(std::uint32_t n, bool append) {
    if (!append) {
        cursor_ = buffer_;
        size_ = 0;
        reserve(n);
        size_ = n;
        return buffer_;
    }
    std::uint32_t pos = position();
    if (n > kMaxU32 - pos) return nullptr;
    growFor(pos + n);
    std::uint8_t* start = buffer_ + pos;
    size_ = pos + n;
    cursor_ = buffer_ + size_;
    return start;
}

void MemoryStream::discardFront(std::int32_t n) {
    if (n <= 0) return;
    std::uint32_t k = std::min<std::uint32_t>(static_cast<std::uint32_t>(n), size_);
    // The ranges can overlap, hence memmove. Removing 40 of 100 bytes leaves 60; a position of 50
    // becomes 10, and one of 30 becomes 0.
    std::memmove(buffer_, buffer_ + k, size_ - k);
    size_ -= k;
    std::uint32_t pos = position();
    cursor_ = buffer_ + (pos > k ? pos - k : 0);
}

// Unlike seek this is limited by the capacity, not the size, so room must be reserved before bytes
// are placed and counted here.
void MemoryStream::advance(std::uint32_t n) {
    std::uint32_t pos = position();
    std::uint32_t target = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(pos) + n, capacity_));
    cursor_ = buffer_ + target;
    size_ = std::max(size_, target);
}

// Discards the old block and its contents, so earlier pointers from data() become invalid.
void MemoryStream::allocate(std::uint32_t capacity, bool filled) {
    std::free(buffer_);
    capacity_ = std::max<std::uint32_t>(capacity, 1);
    buffer_ = static_cast<std::uint8_t*>(std::calloc(capacity_, 1));
    if (!buffer_) buffer_ = static_cast<std::uint8_t*>(mustRealloc(nullptr, capacity_));
    cursor_ = buffer_;
    size_ = filled ? capacity_ : 0;
}

// ---------------------------------------------------------------------------
// FileStream

FileStream::FileStream(const FilePath& filePath, std::fstream* openFile, bool removeOnClose)
    : path(filePath), ownsFile(1), deleteOnClose(removeOnClose ? 1 : 0), file(openFile) {}

FileStream::FileStream(std::fstream* openFile) : file(openFile) {}

FileStream::~FileStream() {
    if (ownsFile && file) {
        file->flush();
        file->close();
        delete file;
        file = nullptr;
    }
    // Comes after the close because some platforms refuse to remove an open file.
    if (deleteOnClose) removeFile(path);
}

void FileStream::writeRaw(const void* data, std::uint32_t length) {
    if (!file || length == 0) return;
    file->write(static_cast<const char*>(data), length);
}

std::uint32_t FileStream::readRaw(void* data, std::uint32_t length) {
    if (!file || length == 0) return 0;
    file->read(static_cast<char*>(data), length);
    std::uint32_t got = static_cast<std::uint32_t>(file->gcount());
    // After a hard error the bytes delivered are not reported, and the flag stays set.
    if (file->bad()) return 0;
    // A short read at the end of the file is an ordinary event: clear the flags so
    // later seeks and reads work, and report the bytes actually delivered.
    if (!*file) file->clear();
    return got;
}

void FileStream::write(const void* data, std::uint32_t length) { writeRaw(data, length); }

std::uint32_t FileStream::read(void* data, std::uint32_t length) { return readRaw(data, length); }

std::uint32_t FileStream::seek(std::int32_t offset, SeekOrigin origin) {
    if (!file) return kMaxU32;
    std::ios::seekdir dir = origin == kSeekCurrent ? std::ios::cur : origin == kSeekEnd ? std::ios::end : std::ios::beg;
    // End-of-file and fail flags from an earlier operation would block the seek; a hard error is
    // kept and leads to the error result below.
    file->clear(file->rdstate() & std::ios::badbit);
    file->seekg(offset, dir);
    std::fstream::pos_type pos = file->tellg();
    if (!*file || pos == std::fstream::pos_type(-1)) {
        file->clear(file->rdstate() & std::ios::badbit);
        return kMaxU32;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(pos));
}

// Measures by moving to the end and back, so the caller's position is unchanged. An unknown size
// counts as 0, which makes remaining report nothing to copy.
std::uint32_t FileStream::fileSizeOnDisk() {
    if (!file) return 0;
    file->clear(file->rdstate() & std::ios::badbit);
    std::fstream::pos_type here = file->tellg();
    file->seekg(0, std::ios::end);
    std::fstream::pos_type end = file->tellg();
    if (here != std::fstream::pos_type(-1)) file->seekg(here);
    if (!*file) file->clear(file->rdstate() & std::ios::badbit);
    if (end == std::fstream::pos_type(-1)) return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(end), kMaxU32));
}

std::uint32_t FileStream::size() { return fileSizeOnDisk(); }

// Reads straight into the target's memory. The room is reserved first, and advance then counts
// only the bytes delivered, so a short read adds no unfilled bytes. Clamping n to the file
// beforehand keeps a huge request from allocating more than the file holds.
std::uint32_t FileStream::copyToMemory(MemoryStream& dst, std::uint32_t n) {
    n = std::min(n, remaining());
    if (n == 0) return 0;
    std::uint32_t at = dst.position();
    if (n > kMaxU32 - at) return 0;
    dst.reserve(at + n);
    std::uint32_t got = readRaw(dst.data() + at, n);
    dst.advance(got);
    return got;
}

std::uint32_t FileStream::copyFrom(Stream& src, std::uint32_t n) { return src.copyTo(*this, n); }

// ---------------------------------------------------------------------------
// BufferedFileStream
//
// The buffer holds either writes not yet in the file (dirty; the buffer position
// is their count) or bytes read ahead (clean; size = bytes read ahead, position =
// bytes already delivered). Before reading, pending writes go to the file; before
// writing, unread read-ahead is dropped and the file moved back to the logical
// position, so mixing reads and writes never loses or misplaces bytes.

BufferedFileStream::BufferedFileStream(const FilePath& filePath, std::fstream* openFile, bool removeOnClose)
    : FileStream(filePath, openFile, removeOnClose) {}

BufferedFileStream::BufferedFileStream(std::fstream* openFile) : FileStream(openFile) {}

// Runs before the base destructor closes the file, the last moment at which pending bytes can
// still be written.
BufferedFileStream::~BufferedFileStream() { writePending(); }

// In the dirty state the buffer position is the number of bytes owed to the file. Read-ahead is
// not dirty and is left alone.
void BufferedFileStream::writePending() {
    if (!dirty) return;
    writeRaw(buffer.data(), buffer.position());
    buffer.clear();
    dirty = 0;
}

void BufferedFileStream::write(const void* data, std::uint32_t length) {
    if (length == 0) return;
    if (!dirty && buffer.size() > 0) {
        std::uint32_t unread = buffer.remaining();
        buffer.clear();
        // The file stands past the logical position by the unread amount: after 32768 bytes read
        // ahead and 100 delivered, it moves back 32668.
        if (unread > 0) FileStream::seek(-static_cast<std::int32_t>(unread), kSeekCurrent);
    }
    const std::uint8_t* from = static_cast<const std::uint8_t*>(data);
    if (length >= kDirectThreshold) {
        // Older buffered bytes go first, or the direct write would land ahead of them.
        writePending();
        writeRaw(from, length);
        return;
    }
    // With 30000 bytes buffered and 5000 to write, 2768 fill the buffer, it is flushed, and 2232
    // start the next one. Flushing as soon as it is full guarantees room on each pass.
    while (length > 0) {
        std::uint32_t room = kBufferBytes - buffer.position();
        std::uint32_t piece = std::min(room, length);
        buffer.write(from, piece);
        dirty = 1;
        from += piece;
        length -= piece;
        if (buffer.position() >= kBufferBytes) writePending();
    }
}

std::uint32_t BufferedFileStream::read(void* data, std::uint32_t length) {
    if (length == 0) return 0;
    if (dirty) writePending();
    std::uint8_t* to = static_cast<std::uint8_t*>(data);
    std::uint32_t delivered = buffer.read(to, length);
    if (delivered == length) return delivered;
    std::uint32_t rest = length - delivered;
    buffer.clear();
    std::uint32_t filePos = FileStream::seek(0, kSeekCurrent);
    std::uint32_t fileSize = fileSizeOnDisk();
    std::uint32_t inFile = filePos < fileSize ? fileSize - filePos : 0;
    // Reads ahead only for a small request that leaves more in the file; otherwise the rest goes
    // directly to the caller. Here rest is below both the buffer size and what the file holds, so
    // the planned read-ahead covers it.
    if (rest < kDirectThreshold && rest < inFile) {
        std::uint32_t ahead = std::min(inFile, kBufferBytes);
        std::uint8_t* at = buffer.prepareWrite(ahead, false);
        std::uint32_t got = readRaw(at, ahead);
        // Cuts the buffer to the bytes really read, then returns to its start; without this a
        // short read would hand out unfilled bytes.
        buffer.seek(static_cast<std::int32_t>(got), kSeekStart);
        buffer.commit();
        buffer.seek(0, kSeekStart);
        return delivered + buffer.read(to + delivered, rest);
    }
    return delivered + readRaw(to + delivered, rest);
}

// Also serves tell, so asking for the position while writes are pending sends them to the file.
std::uint32_t BufferedFileStream::seek(std::int32_t offset, SeekOrigin origin) {
    if (dirty) writePending();
    if (origin == kSeekCurrent && buffer.size() > 0) {
        std::int64_t bufPos = buffer.position();
        std::int64_t bufSize = buffer.size();
        std::int64_t target = bufPos + offset;
        if (target >= 0 && target <= bufSize) {
            buffer.seek(static_cast<std::int32_t>(target), kSeekStart);
            std::uint32_t filePos = FileStream::seek(0, kSeekCurrent);
            if (filePos == kMaxU32) return kMaxU32;
            // The file stands at the end of the read-ahead, so the logical position is that much
            // lower: file at 32768, buffer size 32768 and target 150 give 150. Read-ahead is kept.
            return filePos - static_cast<std::uint32_t>(bufSize - target);
        }
        std::int64_t unread = bufSize - bufPos;
        buffer.clear();
        // The offset counts from the logical position, so the unread part is taken off: from 100
        // with 32668 unread, moving 40000 shifts the file by 7332 to 40100.
        return FileStream::seek(static_cast<std::int32_t>(offset - unread), kSeekCurrent);
    }
    buffer.clear();
    return FileStream::seek(offset, origin);
}

std::uint32_t BufferedFileStream::size() {
    // Pending bytes have to reach the file before its length can include them.
    if (dirty) writePending();
    return fileSizeOnDisk();
}

void BufferedFileStream::commit() {
    if (dirty) writePending();
}

std::uint32_t BufferedFileStream::copyToMemory(MemoryStream& dst, std::uint32_t n) {
    if (dirty) writePending();
    n = std::min(n, remaining());
    std::uint32_t fromBuffer = buffer.copyToMemory(dst, n);
    if (fromBuffer == n) return n;
    // Once the read-ahead is used up and cleared, logical and file positions agree, which the base
    // copy relies on when it reads the file directly.
    buffer.clear();
    return fromBuffer + FileStream::copyToMemory(dst, n - fromBuffer);
}

void writeU8(Stream& s, std::uint8_t v) { s.write(&v, 1); }

void writeU16(Stream& s, std::uint16_t v) {
    std::uint8_t b[2];
    putU16(b, v);
    s.write(b, 2);
}

void writeU32(Stream& s, std::uint32_t v) {
    std::uint8_t b[4];
    putU32(b, v);
    s.write(b, 4);
}

void writeF32(Stream& s, float v) {
    std::uint32_t bits;
    // Copies the bit pattern unchanged, so the value read back is bit for bit the same.
    std::memcpy(&bits, &v, 4);
    writeU32(s, bits);
}

bool readU8(Stream& s, std::uint8_t& v) { return s.read(&v, 1) == 1; }

bool readU16(Stream& s, std::uint16_t& v) {
    std::uint8_t b[2];
    // Read into a temporary, so v is untouched on failure, though a lone remaining byte is
    // consumed.
    if (s.read(b, 2) != 2) return false;
    v = getU16(b);
    return true;
}

bool readU32(Stream& s, std::uint32_t& v) {
    std::uint8_t b[4];
    if (s.read(b, 4) != 4) return false;
    v = getU32(b);
    return true;
}

void writeI32(Stream& s, std::int32_t v) { writeU32(s, static_cast<std::uint32_t>(v)); }

bool readI32(Stream& s, std::int32_t& v) {
    std::uint32_t u = 0;
    if (!readU32(s, u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

void writeValue(Stream& s, const Vec3& v) { writeValues(s, v.x, v.y, v.z); }

// A vector cut short keeps the components read before the gap.
bool readValue(Stream& s, Vec3& v) { return readValues(s, v.x, v.y, v.z); }

// The scalar part goes first; the reader must keep the same order.
void writeValue(Stream& s, const Quaternion& q) { writeValues(s, q.w, q.x, q.y, q.z); }

bool readValue(Stream& s, Quaternion& q) { return readValues(s, q.w, q.x, q.y, q.z); }

bool readF32(Stream& s, float& v) {
    std::uint32_t bits = 0;
    if (!readU32(s, bits)) return false;
    std::memcpy(&v, &bits, 4);
    return true;
}

bool skipBytes(Stream& s, std::uint32_t n) {
    // Tested before seeking, because a memory seek would silently stop at the end; on failure the
    // position does not move.
    if (s.remaining() < n) return false;
    s.seek(static_cast<std::int32_t>(n), kSeekCurrent);
    return true;
}
