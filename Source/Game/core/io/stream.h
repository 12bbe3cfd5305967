// Byte streams: the one abstraction every file, saved game, network message and
// journal record is written to and read from. A stream is a sequence of bytes with
// a position; on top of raw reads and writes it packs bit fields (most significant
// bit first), quantised floats, length-prefixed strings and lists, nested blocks
// with a 32-bit length, copies between streams, filler and two BMP writers.
//
// All multi-byte values the helpers write are little-endian; callers write their
// own integers and floats as they lie in memory (little-endian on our targets).
//
// Readers of outside bytes (readString, readStringList, readSubStream, loadBits)
// check every length against the bytes that remain before allocating or copying,
// and report failure with a false result instead of reading garbage.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "core/io/file_path.h"

class MemoryStream;

// Where a seek offset counts from.
enum SeekOrigin : std::int32_t {
    kSeekStart = 0,    // the start of the stream
    kSeekCurrent = 1,  // the current position
    kSeekEnd = 2,      // the end of the stream
};

class Stream {
public:
    // Capacity of the bit packer: one group may pack at most this many bytes.
    static constexpr std::uint32_t kBitBufferBytes = 1024;
    // Longest string writeString stores with its u16 length.
    static constexpr std::uint32_t kMaxStringLength = 65535;
    // Most elements readStringList accepts from a stream.
    static constexpr std::uint32_t kMaxListCount = 1u << 20;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // ---- Virtual operations ----
    virtual void write(const void* data, std::uint32_t length) = 0;
    // Returns the number of bytes delivered.
    virtual std::uint32_t read(void* data, std::uint32_t length) = 0;
    // Returns the new position (0xFFFFFFFF when a file reports an error).
    virtual std::uint32_t seek(std::int32_t offset, SeekOrigin origin) = 0;
    virtual std::uint32_t size() = 0;
    // size minus position; 0 when the position lies beyond the size.
    virtual std::uint32_t remaining();
    // Makes what was written up to the position final.
    virtual void commit() = 0;
    virtual bool reserve(std::uint32_t capacity);
    virtual ~Stream();
    // Move the next n bytes of this stream to dst; return the bytes moved.
    virtual std::uint32_t copyTo(Stream& dst, std::uint32_t n);
    virtual std::uint32_t copyToMemory(MemoryStream& dst, std::uint32_t n);
    // Move the next n bytes of src into this stream; return the bytes moved.
    virtual std::uint32_t copyFrom(Stream& src, std::uint32_t n);

    // ---- Bit packer ----
    // Appends the low n bits (1 to 32) of value, most significant first. A field
    // that would take the group past kBitBufferBytes fails the group: neither it
    // nor any later field of the group is packed, so a group never has a hole.
    void writeBits(std::uint32_t value, std::uint32_t n);
    // Writes the packed group: with byteCount 0 as ceil(bits / 8) bytes, otherwise
    // as exactly byteCount bytes (the count its reader passes to loadBits), never
    // more than kBitBufferBytes. False when the group failed: a field did not fit
    // the buffer, the packed bits pass byteCount, or byteCount passes the buffer.
    bool flushBits(std::uint32_t byteCount = 0);
    // Whether the group being packed (after a flush: the group just written)
    // lost a field. Cleared when the next group starts.
    bool bitGroupFailed() const { return bitFailed != 0; }
    // Reads byteCount bytes into the bit buffer and starts reading at its first bit.
    // False when more than kBitBufferBytes are asked for or the stream ends first.
    bool loadBits(std::uint32_t byteCount);
    // The next n bits (0 to 32) of the loaded group; 0 bits give 0. Bits past the
    // loaded bytes read as 0.
    std::uint32_t readBits(std::uint32_t n);

    // Quantised floats: value clamped to [min, max], stored in n bits, rounding half up.
    void writeQuantized(std::uint32_t n, float value, float min, float max);
    // The same with the extra integer argument some callers pass; it is not used.
    void writeQuantized(std::uint32_t n, std::int32_t unused, float value, float min, float max);
    float readQuantized(std::uint32_t n, float min, float max);

    // Writes the mixed-radix accumulator through the bit packer and resets it.
    void flushRadix();

    // ---- Strings and lists ----
    // With length: u16 L = min(length, 65535), then the first L bytes. Without: all bytes.
    void writeString(const std::string& s, bool withLength = true);
    // Empties s, reads a u16 length and the bytes; a zero byte ends a 255-byte chunk's
    // contribution. False (s empty) when the stream holds fewer bytes than announced.
    bool readString(std::string& s);
    // u32 count, then each string with its length.
    void writeStringList(const std::vector<std::string>& list);
    // False when the count cannot fit in what remains or a string is cut short.
    bool readStringList(std::vector<std::string>& list);

    // ---- Filler and copies ----
    void writeZeros(std::uint32_t n);
    // n bytes, each an independent random value below 256 from the system generator.
    void writeRandomBytes(std::uint32_t n);
    // copyFrom(src, src.remaining()).
    void appendRest(Stream& src);
    // When the position is not 0: commit, then seek to 0.
    void rewind();
    // seek(0, kSeekStart) then commit(): a memory stream becomes empty.
    void clear();

    // ---- Nested blocks: a u32 byte length followed by that many bytes ----
    // Rewinds src, writes src.size() as u32, then all of src.
    void writeSubStream(Stream& src);
    // Reads a u32 length n from src (echoed into this stream when echoLength is set),
    // then copies n bytes of src here. False, copying nothing, when src holds
    // fewer than 4 + n more bytes.
    bool readSubStream(Stream& src, bool echoLength);

    // CRC-32 of the bytes from the start, leaving out the last excludeTail bytes;
    // 0 when nothing is covered. Leaves the position after the covered bytes.
    std::uint32_t crc32(std::uint32_t excludeTail);

    // ---- Uncompressed BMP writers ----
    // pixels: width x height pixels of 4 bytes (blue, green, red, alpha), rows in order.
    void writeBmp32(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);
    // Writes blue, green and red of each pixel; rows padded with zeros to 4 bytes.
    void writeBmp24(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);

    // Position shorthand: seek(0, kSeekCurrent).
    std::uint32_t tell() { return seek(0, kSeekCurrent); }

protected:
    std::uint8_t bitBufferEmpty = 1;
    std::uint8_t bitFailed = 0;   // the group being packed lost a field
    std::uint32_t bitPosition = 0;
    std::uint32_t bitLoaded = 0;  // bytes loaded by the last loadBits (reading side)
    std::uint32_t radixValue = 0;
    std::uint32_t radixRange = 1;
    std::uint8_t bitBuffer[kBitBufferBytes] = {};

private:
    void writeBmpHeader(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                        std::uint32_t pixelBytes);
};

// A growable buffer in memory. The buffer is never null.
class MemoryStream : public Stream {
public:
    explicit MemoryStream(std::uint32_t initialCapacity);
    // Copies the next n bytes of src; n = 0 copies the whole of src from its start
    // (src is rewound first). Size = bytes copied, position 0.
    MemoryStream(Stream& src, std::uint32_t n);
    // Reads up to n bytes from an input stream.
    MemoryStream(std::istream& in, std::uint32_t n);
    ~MemoryStream() override;

    void write(const void* data, std::uint32_t length) override;
    std::uint32_t read(void* data, std::uint32_t length) override;
    std::uint32_t seek(std::int32_t offset, SeekOrigin origin) override;
    std::uint32_t size() override { return size_; }
    std::uint32_t remaining() override;
    void commit() override;
    bool reserve(std::uint32_t capacity) override;
    std::uint32_t copyTo(Stream& dst, std::uint32_t n) override;
    std::uint32_t copyToMemory(MemoryStream& dst, std::uint32_t n) override;
    std::uint32_t copyFrom(Stream& src, std::uint32_t n) override;

    // Empties the stream and reads n bytes from in. The size is the number of bytes
    // actually read; false when in delivered fewer than n.
    bool loadFromIstream(std::istream& in, std::uint32_t n);
    // A pointer to n writable bytes. Without append the stream is emptied first and
    // then holds exactly n bytes with the position at 0; with append the n bytes are
    // added at the position, the size becomes position + n and the position moves
    // to the new end.
    std::uint8_t* prepareWrite(std::uint32_t n, bool append);
    // Removes the first min(n, size) bytes and moves the position back as much.
    void discardFront(std::int32_t n);
    // Moves the position over n directly filled bytes, raising the size past it.
    void advance(std::uint32_t n);
    // A fresh buffer of max(capacity, 1) bytes; filled: size = that, else 0.
    void allocate(std::uint32_t capacity, bool filled);

    std::uint8_t* data() { return buffer_; }
    const std::uint8_t* data() const { return buffer_; }
    std::uint32_t position() const { return static_cast<std::uint32_t>(cursor_ - buffer_); }
    std::uint32_t capacity() const { return capacity_; }

private:
    void growFor(std::uint32_t need);

    std::uint8_t* buffer_ = nullptr;
    std::uint8_t* cursor_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t size_ = 0;
};

// An open file, unbuffered. Owns the file when built from a path.
class FileStream : public Stream {
public:
    // Takes ownership of file (closed and deleted with the stream); with
    // deleteOnClose the file at path is removed when the stream is destroyed.
    FileStream(const FilePath& path, std::fstream* file, bool deleteOnClose);
    // Wraps an already open file: no path, nothing owned, nothing removed.
    explicit FileStream(std::fstream* file);
    ~FileStream() override;

    void write(const void* data, std::uint32_t length) override;
    // The bytes delivered: fewer than asked at the end of the file, 0 when the
    // file reports a hard error.
    std::uint32_t read(void* data, std::uint32_t length) override;
    std::uint32_t seek(std::int32_t offset, SeekOrigin origin) override;
    std::uint32_t size() override;
    void commit() override {}
    std::uint32_t copyToMemory(MemoryStream& dst, std::uint32_t n) override;
    std::uint32_t copyFrom(Stream& src, std::uint32_t n) override;

    const FilePath& filePath() const { return path; }

protected:
    // The bytes actually delivered by the last read, short reads at the end included.
    std::uint32_t readRaw(void* data, std::uint32_t length);
    void writeRaw(const void* data, std::uint32_t length);
    std::uint32_t fileSizeOnDisk();

    FilePath path;
    std::uint8_t ownsFile = 0;
    std::uint8_t deleteOnClose = 0;
    std::fstream* file = nullptr;
};

// A file with a 32 KiB buffer for gathered writes and read-ahead.
class BufferedFileStream : public FileStream {
public:
    static constexpr std::uint32_t kBufferBytes = 32768;
    static constexpr std::uint32_t kDirectThreshold = 16384;

    BufferedFileStream(const FilePath& path, std::fstream* file, bool deleteOnClose);
    explicit BufferedFileStream(std::fstream* file);
    ~BufferedFileStream() override;

    void write(const void* data, std::uint32_t length) override;
    std::uint32_t read(void* data, std::uint32_t length) override;
    std::uint32_t seek(std::int32_t offset, SeekOrigin origin) override;
    std::uint32_t size() override;
    void commit() override;
    std::uint32_t copyToMemory(MemoryStream& dst, std::uint32_t n) override;

private:
    void writePending();

    MemoryStream buffer{kBufferBytes};
    std::uint8_t dirty = 0;
};

class Vec3;
struct Quaternion;

// Little-endian fixed-size fields over a stream's raw bytes. The readers return false,
// leaving `v` unchanged, when fewer bytes remain.
void writeU8(Stream& s, std::uint8_t v);
void writeU16(Stream& s, std::uint16_t v);
void writeU32(Stream& s, std::uint32_t v);
void writeF32(Stream& s, float v);
bool readU8(Stream& s, std::uint8_t& v);
bool readU16(Stream& s, std::uint16_t& v);
bool readU32(Stream& s, std::uint32_t& v);
bool readF32(Stream& s, float& v);
// A signed value as its u32 bit pattern.
void writeI32(Stream& s, std::int32_t v);
bool readI32(Stream& s, std::int32_t& v);

// A record's fixed fields in order, each by its own type's writer or reader
// (u8, u16, u32, i32, f32, Vec3, Quaternion): `writeValues(s, x, y, height)`. The reader stops at
// the first field the stream cannot fill and answers false.
inline void writeValue(Stream& s, std::uint8_t v) { writeU8(s, v); }
inline void writeValue(Stream& s, std::uint16_t v) { writeU16(s, v); }
inline void writeValue(Stream& s, std::uint32_t v) { writeU32(s, v); }
inline void writeValue(Stream& s, std::int32_t v) { writeI32(s, v); }
inline void writeValue(Stream& s, float v) { writeF32(s, v); }
void writeValue(Stream& s, const Vec3& v);        // x, y, z as f32
void writeValue(Stream& s, const Quaternion& q);  // w, x, y, z as f32
inline bool readValue(Stream& s, std::uint8_t& v) { return readU8(s, v); }
inline bool readValue(Stream& s, std::uint16_t& v) { return readU16(s, v); }
inline bool readValue(Stream& s, std::uint32_t& v) { return readU32(s, v); }
inline bool readValue(Stream& s, std::int32_t& v) { return readI32(s, v); }
inline bool readValue(Stream& s, float& v) { return readF32(s, v); }
bool readValue(Stream& s, Vec3& v);
bool readValue(Stream& s, Quaternion& q);
template <class... T>
void writeValues(Stream& s, const T&... v) {
    (writeValue(s, v), ...);
}
template <class... T>
bool readValues(Stream& s, T&... v) {
    return (readValue(s, v) && ...);
}
// Moves the position forward by n bytes; false when fewer remain.
bool skipBytes(Stream& s, std::uint32_t n);
