/*
 * Packs byte streams in two stages, a run-length coder and then an LZ coder with a fixed prefix
 * code, and unpacks them again. compressStream runs both stages over the whole source and puts the
 * packed length in front; decompressStream undoes them in reverse order and writes the result only
 * once both have succeeded. The rle and lz stream functions run one stage alone. The LZ encoder
 * and decoder must agree on the distance width, which is not stored: both derive it from the
 * number of bytes coded so far.
 */
#include "core/codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Fixed prefix code of the LZ stage. Symbol 1 is a literal; symbols 2 to 33 are
// matches of that many bytes. The code is complete and no code exceeds 13 bits.

constexpr int kSymbols = 34;  // index 0 unused
constexpr int kMaxCodeBits = 13;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 33;
constexpr std::uint32_t kWindow = 16384;
constexpr std::uint32_t kMaxDistance = kWindow - 1;
constexpr std::uint32_t kMaxWidth = 14;

constexpr const char* kCodeText[kSymbols] = {
    "",           "00",           "10",           "110",           "1110",          "0100",
    "11110",      "01110",        "01100",        "111110",        "011110",        "011010",
    "1111110",    "0111110",      "0110110",      "11111110",      "01111110",      "01101110",
    "111111110",  "011111110",    "011011110",    "1111111110",    "0111111111",    "0110111110",
    "11111111110", "01111111101", "01101111111",  "01101111110",   "111111111110",  "011111111001",
    "011111111000", "1111111111111", "1111111111110", "0101"};

struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};

// Turns each code text into a number, its first character becoming the highest bit. The length is
// kept separately because leading zeros vanish in the number: 0100, symbol 5, gives bits 4 and
// length 4.
constexpr std::array<Code, kSymbols> makeCodes() {
    std::array<Code, kSymbols> codes{};
    for (int s = 1; s < kSymbols; ++s) {
        const char* t = kCodeText[s];
        Code c;
        for (; *t; ++t) {
            c.bits = static_cast<std::uint16_t>(c.bits << 1 | (*t == '1' ? 1 : 0));
            ++c.length;
        }
        codes[s] = c;
    }
    return codes;
}

constexpr std::array<Code, kSymbols> kCodes = makeCodes();

// Decode table: indexed by the next 13 bits of input, gives the symbol (0 for
// none) and its code length.
struct DecodeEntry {
    std::uint8_t symbol = 0;
    std::uint8_t length = 0;
};

// Fills every 13-bit index that begins with a symbol's code, so one lookup finds the symbol
// whatever bits follow. Symbol 3, code 110, has 10 spare bits: first is 6 << 10 = 6144, and the
// 1024 entries 6144 to 7167 all hold symbol 3, length 3.
constexpr std::array<DecodeEntry, 1 << kMaxCodeBits> makeDecodeTable() {
    std::array<DecodeEntry, 1 << kMaxCodeBits> table{};
    for (int s = 1; s < kSymbols; ++s) {
        const Code c = kCodes[s];
        const int spare = kMaxCodeBits - c.length;
        const int first = c.bits << spare;
        for (int i = 0; i < (1 << spare); ++i) table[first + i] = DecodeEntry{static_cast<std::uint8_t>(s), c.length};
    }
    return table;
}

constexpr std::array<DecodeEntry, 1 << kMaxCodeBits> kDecodeTable = makeDecodeTable();

// The distance width after T bytes: the smallest w with 2^w - 1 > T, never less
// than before and at most 14.
inline std::uint32_t widenFor(std::uint32_t w, std::uint64_t total) {
    while (w < kMaxWidth && ((std::uint64_t(1) << w) - 1) <= total) ++w;
    return w;
}

// ---------------------------------------------------------------------------
// Reading whole inputs from streams.

// The remaining bytes of src, at most limit of them, as a pointer and a length.
// A memory stream is read in place; anything else is copied into scratch.
struct Input {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

// Also moves src past the bytes taken. The result owns nothing: it is valid only while scratch, or
// the memory stream's buffer, stays unchanged.
Input takeInput(Stream& src, std::uint32_t limit, Bytes& scratch) {
    std::uint32_t n = std::min(limit, src.remaining());
    Input in;
    if (auto* memory = dynamic_cast<MemoryStream*>(&src)) {
        in.data = memory->data() + memory->position();
        in.length = n;
        memory->seek(static_cast<std::int32_t>(n), 1);
        return in;
    }
    scratch.resize(n);
    in.length = n ? src.read(scratch.data(), n) : 0;
    in.data = scratch.data();
    return in;
}

// ---------------------------------------------------------------------------
// Run-length stage

void rleEncodeBytes(const std::uint8_t* in, std::uint32_t n, Bytes& out) {
    out.clear();
    if (n == 0) return;
    std::array<std::uint32_t, 256> counts{};
    for (std::uint32_t i = 0; i < n; ++i) ++counts[in[i]];

    // Short-run codes: the first three byte values that never occur.
    std::uint8_t codes[3];
    std::uint32_t codeCount = 0;
    for (std::uint32_t v = 0; v < 256 && codeCount < 3; ++v) {
        if (counts[v] == 0) {
            codes[codeCount++] = static_cast<std::uint8_t>(v);
            // Makes the value look very frequent, so that the escape search below cannot pick a
            // code a second time.
            counts[v] = 0x7FFFFFFF;
        }
    }
    // Escape: the least frequent remaining value, the lowest on equal counts.
    std::uint32_t escapeValue = 0;
    for (std::uint32_t v = 1; v < 256; ++v)
        if (counts[v] < counts[escapeValue]) escapeValue = v;
    const std::uint8_t escape = static_cast<std::uint8_t>(escapeValue);

    out.reserve(std::size_t(n) + n / 8 + 8);
    out.push_back(escape);
    out.push_back(static_cast<std::uint8_t>(codeCount));
    for (std::uint32_t j = 0; j < codeCount; ++j) out.push_back(codes[j]);

    std::uint32_t i = 0;
    while (i < n) {
        const std::uint8_t b = in[i];
        std::uint32_t run = 1;
        while (run < 256 && i + run < n && in[i + run] == b) ++run;
        i += run;
        if (run == 1) {
            out.push_back(b);
            // A lone escape byte is followed by 0. Longer runs store their length minus one, which
            // is at least 1, so the two cannot be confused.
            if (b == escape) out.push_back(0);
        } else if (run == 2) {
            if (b == escape) {
                out.insert(out.end(), {escape, 1, escape});
            } else {
                out.insert(out.end(), {b, b});
            }
        } else if (run == 3 && codeCount == 0 && b != escape) {
            // Without a short-run code the escape form would take three bytes as well.
            out.insert(out.end(), {b, b, b});
        } else if (run <= codeCount + 2) {
            // The first code stands for three bytes, the second for four, the third for five. A
            // code value never occurs in the input, so it cannot be mistaken for a literal.
            out.insert(out.end(), {codes[run - 3], b});
        } else {
            out.insert(out.end(), {escape, static_cast<std::uint8_t>(run - 1), b});
        }
    }
}

// Expands tokens until the input ends; there is no end marker, so n must be the exact length.
// Returns false on a cut-off header or token, more than three codes, or output beyond
// kMaxDecodedBytes, and out may then hold partial data. Empty input is refused too, which is why
// decompressStream skips this stage when it has no bytes for it.
bool rleDecodeBytes(const std::uint8_t* in, std::uint32_t n, Bytes& out) {
    out.clear();
    if (n < 2) return false;
    const std::uint8_t escape = in[0];
    const std::uint32_t codeCount = in[1];
    if (codeCount > 3 || n < 2 + codeCount) return false;
    // Run length for each byte value that is a short-run code (0 for none); the
    // first listed code wins when a damaged header repeats one.
    std::array<std::uint8_t, 256> runOf{};
    for (std::uint32_t j = codeCount; j-- > 0;) runOf[in[2 + j]] = static_cast<std::uint8_t>(j + 3);
    runOf[escape] = 0;

    out.resize(std::min<std::uint64_t>(std::uint64_t(n) * 3 / 2 + 64, kMaxDecodedBytes));
    std::uint8_t* o = out.data();
    std::size_t used = 0;
    // Ensures space for need more bytes, doubling the buffer where the limit allows. Resizing can
    // move the bytes, so o is fetched again.
    auto room = [&](std::size_t need) {
        if (used + need <= out.size()) return true;
        if (used + need > kMaxDecodedBytes) return false;
        std::size_t grown = std::min<std::size_t>(std::max(out.size() * 2, used + need), kMaxDecodedBytes);
        out.resize(grown);
        o = out.data();
        return true;
    };

    std::uint32_t i = 2 + codeCount;
    while (i < n) {
        const std::uint8_t x = in[i++];
        if (x == escape) {
            if (i >= n) return false;
            const std::uint32_t k = in[i++];
            if (k == 0) {
                if (!room(1)) return false;
                o[used++] = escape;
                continue;
            }
            if (i >= n) return false;
            const std::uint8_t b = in[i++];
            // k is the length minus one: with escape 03, the token 03 05 41 gives six bytes 41.
            if (!room(k + 1)) return false;
            std::memset(o + used, b, k + 1);
            used += k + 1;
        } else if (runOf[x]) {
            if (i >= n) return false;
            const std::uint8_t b = in[i++];
            if (!room(runOf[x])) return false;
            std::memset(o + used, b, runOf[x]);
            used += runOf[x];
        } else {
            if (!room(1)) return false;
            o[used++] = x;
        }
    }
    out.resize(used);
    return true;
}

// ---------------------------------------------------------------------------
// LZ stage, encoder: greedy longest match within the last 16383 bytes, found
// through hash chains over 3-byte prefixes plus a table of the latest position of
// every 2-byte prefix; among equally long matches the nearest wins.

class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    // Appends n bits, highest first. value must have no bits set above the low n, or they would
    // spoil bits already queued. Fewer than 32 bits wait between calls, so n may be up to 32
    // without losing any from the 64-bit accumulator. Bits already written linger above count_
    // until the casts cut them off.
    void put(std::uint32_t value, std::uint32_t n) {
        acc_ = (acc_ << n) | value;
        count_ += n;
        if (count_ >= 32) {
            count_ -= 32;
            const std::uint32_t word = static_cast<std::uint32_t>(acc_ >> count_);
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                           static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
            out_.insert(out_.end(), bytes, bytes + 4);
        }
    }
    // Writes the up to 31 bits that put still holds, filling the last byte with zeros on the
    // right: 10110 becomes 10110000. Without this call after the last put the tail would be
    // missing.
    void finish() {
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> count_));
        }
        if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - count_)));
        count_ = 0;
    }

private:
    Bytes& out_;
    std::uint64_t acc_ = 0;
    std::uint32_t count_ = 0;
};

inline void putSymbol(BitWriter& bits, int symbol) { bits.put(kCodes[symbol].bits, kCodes[symbol].length); }

// Widths 13 and 14 begin with a flag that makes near distances cheaper. With w 14, distance 300
// takes flag 1 and 9 bits, 10 in all, while 1000 takes flag 0 and 14 bits, 15 in all.
inline void putDistance(BitWriter& bits, std::uint32_t d, std::uint32_t w) {
    if (w <= 12) {
        bits.put(d, w);
    } else if (d <= 511) {
        bits.put((1u << 9) | d, 10);
    } else {
        bits.put(d, w + 1);  // flag 0, then w bits
    }
}

constexpr int kHashBits = 15;
// The chain is a ring of 32768 positions, twice the window. A candidate at most 16383 back
// therefore still owns its slot, which is reused only 32768 positions later.
constexpr std::uint32_t kChainMask = 32767;
// Limits the work per position on repetitive input. A longer match further down the chain is
// missed, which costs size but not correctness.
constexpr int kMaxChain = 48;

inline std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Compares eight bytes at a time while a whole word fits within limit, so nothing beyond it is
// read. On a little-endian host the lowest differing bit lies in the first differing byte: bit 19
// means 19 >> 3 = 2 more equal bytes.
inline std::uint32_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
    std::uint32_t len = 0;
    while (len + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) return len + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) >> 3);
        len += 8;
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

// The input aaaa becomes a literal in 10 bits, a match of 3 at distance 1 in 3 + 2 bits, which
// overlaps its own output, and the end marker in 2 + 4 bits: 21 bits, stored in three bytes.
void lzEncodeBytes(const std::uint8_t* in, std::uint32_t n, Bytes& out) {
    out.clear();
    out.reserve(std::size_t(n) / 2 + 16);
    BitWriter bits(out);
    std::uint32_t w = 1;

    std::vector<std::int32_t> head3(std::size_t(1) << kHashBits, -1);
    std::vector<std::int32_t> head2(65536, -1);
    std::vector<std::int32_t> chain(kChainMask + 1, -1);

    // Enters a position in both tables, leaving out a prefix that would reach past the input. The
    // old head goes into the chain before it is replaced, or the earlier positions would be lost.
    auto insert = [&](std::uint32_t pos) {
        if (pos + 2 < n) {
            const std::uint32_t h = hash3(in + pos);
            chain[pos & kChainMask] = head3[h];
            head3[h] = static_cast<std::int32_t>(pos);
        }
        if (pos + 1 < n) head2[std::uint32_t(in[pos]) << 8 | in[pos + 1]] = static_cast<std::int32_t>(pos);
    };

    std::uint32_t pos = 0;
    while (pos < n) {
        const std::uint32_t maxLen = std::min<std::uint32_t>(kMaxMatch, n - pos);
        std::uint32_t best = 0;
        std::uint32_t bestDistance = 0;
        if (maxLen >= 3) {
            // The current position is not entered yet, so a candidate lies at least one byte back
            // and distance 0 stays free for the end marker.
            std::int32_t cand = head3[hash3(in + pos)];
            for (int depth = 0; cand >= 0 && depth < kMaxChain; ++depth) {
                const std::uint32_t d = pos - static_cast<std::uint32_t>(cand);
                if (d > kMaxDistance) break;
                // A candidate can beat best only if it also agrees at this offset, so one byte can
                // spare a full comparison. best is below maxLen here, which keeps the index inside
                // the input.
                if (in[cand + best] == in[pos + best]) {
                    const std::uint32_t len = matchLength(in + cand, in + pos, maxLen);
                    if (len > best) {
                        best = len;
                        bestDistance = d;
                        if (len == maxLen) break;
                    }
                }
                const std::int32_t next = chain[static_cast<std::uint32_t>(cand) & kChainMask];
                if (next >= cand) break;
                cand = next;
            }
        }
        // Reached with best 0 when the chain gave nothing or fewer than three bytes remain, and
        // with best 1 after a hash collision; symbol 1 means a literal, so a match of one byte
        // cannot be written.
        if (best < kMinMatch && maxLen >= kMinMatch) {
            const std::int32_t cand = head2[std::uint32_t(in[pos]) << 8 | in[pos + 1]];
            if (cand >= 0 && pos - static_cast<std::uint32_t>(cand) <= kMaxDistance) {
                best = kMinMatch;
                bestDistance = pos - static_cast<std::uint32_t>(cand);
            }
        }
        if (best >= kMinMatch) {
            putSymbol(bits, static_cast<int>(best));
            putDistance(bits, bestDistance, w);
            // Entering every covered position lets later matches start inside this one.
            for (std::uint32_t k = 0; k < best; ++k) insert(pos + k);
            pos += best;
        } else {
            bits.put(kCodes[1].bits << 8 | in[pos], kCodes[1].length + 8u);
            insert(pos);
            ++pos;
        }
        // Widened only after the token is written, because the decoder knows the new total only
        // once it has decoded that token.
        w = widenFor(w, pos);
    }
    // End marker: symbol 2 with distance 0, written as w + 1 zero bits.
    putSymbol(bits, 2);
    // Up to w 12 the decoder takes only w of these zeros and leaves the last one. Empty input
    // gives the bits 10 and 00, the single byte 0x80.
    bits.put(0, w + 1);
    bits.finish();
}

// ---------------------------------------------------------------------------
// LZ stage, decoder.

bool lzDecodeBytes(const std::uint8_t* in, std::uint32_t n, Bytes& out) {
    out.clear();
    const std::uint64_t inputBits = std::uint64_t(n) * 8;
    // Output keeps 64 bytes of slack so matches can be copied in whole words.
    constexpr std::size_t kSlack = 64;
    out.resize(std::min<std::uint64_t>(std::uint64_t(n) * 2, kMaxDecodedBytes) + kSlack);
    std::uint8_t* o = out.data();
    std::size_t used = 0;

    // Bit reader, most significant bit first. Past the input it reads zeros; the
    // count of bits taken exposes any read beyond the input.
    std::uint64_t acc = 0;
    std::uint32_t have = 0;            // valid bits in acc
    std::uint64_t loadedBits = 0;      // bits moved into acc so far, zeros past the end included
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + n;
    // While eight bytes remain, a whole word is loaded but only the bytes that fit completely are
    // counted, leaving have between 56 and 63. The uncounted bits stay in acc harmlessly: the next
    // refill ORs the same bits onto the same places. Nearer the end single bytes are read, so as
    // not to pass the buffer.
    auto refill = [&]() {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            word = __builtin_bswap64(word);
            acc |= word >> have;
            const std::uint32_t bytes = (63 - have) >> 3;
            p += bytes;
            have += bytes * 8;
            loadedBits += bytes * 8;
        } else {
            while (have <= 56) {
                const std::uint64_t byte = p < end ? *p++ : 0;
                acc |= byte << (56 - have);
                have += 8;
                loadedBits += 8;
            }
        }
    };
    // k must be at least 1, since shifting a 64-bit value by 64 is undefined, and at most have.
    auto take = [&](std::uint32_t k) -> std::uint32_t {
        const std::uint32_t v = static_cast<std::uint32_t>(acc >> (64 - k));
        acc <<= k;
        have -= k;
        return v;
    };

    std::uint32_t w = 1;
    for (;;) {
        refill();  // at least 57 bits: the longest symbol with its distance takes 28
        const DecodeEntry e = kDecodeTable[acc >> (64 - kMaxCodeBits)];
        if (e.symbol == 0) return false;
        take(e.length);
        if (e.symbol == 1) {
            const std::uint8_t byte = static_cast<std::uint8_t>(take(8));
            // Bits loaded minus bits left are the bits taken. Without this check a cut-off stream
            // would continue as literals of value 0, because the zeros read past the end spell
            // symbol 1's code, 00.
            if (loadedBits - have > inputBits) return false;
            if (used + 1 > out.size() - kSlack) {
                if (used + 1 > kMaxDecodedBytes) return false;
                out.resize(std::min<std::size_t>(out.size() * 2, kMaxDecodedBytes + kSlack));
                o = out.data();
            }
            o[used++] = byte;
        } else {
            std::uint32_t d;
            if (w <= 12) {
                d = take(w);
            } else {
                d = take(1) ? take(9) : take(w);
            }
            if (loadedBits - have > inputBits) return false;
            if (d == 0) break;  // end marker
            // A longer distance would reach back before the first output byte.
            if (d > used) return false;
            const std::uint32_t len = e.symbol;
            if (used + len > out.size() - kSlack) {
                if (used + len > kMaxDecodedBytes) return false;
                out.resize(std::min<std::size_t>(out.size() * 2 + len, kMaxDecodedBytes + kSlack));
                o = out.data();
            }
            std::uint8_t* dst = o + used;
            const std::uint8_t* src = dst - d;
            // From distance 8 on, each word read has already been written in full. Nearer matches
            // overlap their own output and go byte by byte: distance 1 repeats the last byte len
            // times. A match of 33 copied in words writes 40 bytes, and the slack takes the extra
            // 7.
            if (d >= 8) {
                for (std::uint32_t k = 0; k < len; k += 8) std::memcpy(dst + k, src + k, 8);
            } else {
                for (std::uint32_t k = 0; k < len; ++k) dst[k] = src[k];
            }
            used += len;
        }
        w = widenFor(w, used);
    }
    out.resize(used);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream interface

void buildLzDecodeTable() {
    // The table is built at compile time; nothing remains to prepare.
}

void rleEncode(Stream& dst, Stream& src) {
    Bytes scratch;
    const Input in = takeInput(src, 0xFFFFFFFFu, scratch);
    Bytes out;
    rleEncodeBytes(in.data, in.length, out);
    if (!out.empty()) dst.write(out.data(), static_cast<std::uint32_t>(out.size()));
}

// n counts input bytes, 0 meaning all that remain. A count beyond the stream is refused before
// anything is taken; after that the input stays consumed even if decoding fails. dst is written
// only on success.
bool rleDecode(Stream& dst, Stream& src, std::uint32_t n) {
    if (n == 0) n = src.remaining();
    if (n > src.remaining()) return false;
    Bytes scratch;
    const Input in = takeInput(src, n, scratch);
    Bytes out;
    if (!rleDecodeBytes(in.data, in.length, out)) return false;
    dst.reserve(static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(dst.tell()) + out.size(), 0xFFFFFFFFu)));
    if (!out.empty()) dst.write(out.data(), static_cast<std::uint32_t>(out.size()));
    return true;
}

// Even an empty source writes one byte, the end marker.
void lzEncode(Stream& dst, Stream& src) {
    Bytes scratch;
    const Input in = takeInput(src, 0xFFFFFFFFu, scratch);
    Bytes out;
    lzEncodeBytes(in.data, in.length, out);
    dst.write(out.data(), static_cast<std::uint32_t>(out.size()));
}

// Unlike in rleDecode, an n beyond the end is cut to what remains. Input after the end marker is
// consumed but ignored.
bool lzDecode(Stream& dst, Stream& src, std::uint32_t n) {
    if (n == 0) n = src.remaining();
    Bytes scratch;
    const Input in = takeInput(src, n, scratch);
    Bytes out;
    if (!lzDecodeBytes(in.data, in.length, out)) return false;
    if (!out.empty()) dst.write(out.data(), static_cast<std::uint32_t>(out.size()));
    return true;
}

// Packs src from its start whatever its position, and writes at dst's current position. The
// length, low byte first, does not count its own four bytes: an empty source gives 01 00 00 00 80.
void compressStream(Stream& dst, Stream& src) {
    src.rewind();
    src.seek(0, 0);
    Bytes scratch;
    const Input in = takeInput(src, 0xFFFFFFFFu, scratch);
    Bytes runs;
    rleEncodeBytes(in.data, in.length, runs);
    Bytes packed;
    lzEncodeBytes(runs.data(), static_cast<std::uint32_t>(runs.size()), packed);
    const std::uint32_t length = static_cast<std::uint32_t>(packed.size());
    const std::uint8_t head[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    dst.write(head, 4);
    dst.write(packed.data(), length);
}

// Reads one block at src's current position but writes dst from its start. Both stages finish in
// memory first, so a damaged block never leaves partly decoded bytes in dst.
bool decompressStream(Stream& dst, Stream& src) {
    auto fail = [&dst]() {
        dst.seek(0, 0);
        dst.commit();
        return false;
    };
    std::uint8_t head[4];
    if (src.read(head, 4) != 4) return fail();
    const std::uint32_t length = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 |
                                 std::uint32_t(head[2]) << 16 | std::uint32_t(head[3]) << 24;
    // Checked here because takeInput would quietly shorten the request.
    if (length > src.remaining()) {
        src.seek(0, 2);
        return fail();
    }
    Bytes scratch;
    const Input in = takeInput(src, length, scratch);
    if (in.length != length) return fail();
    Bytes runs;
    if (!lzDecodeBytes(in.data, in.length, runs)) return fail();
    Bytes out;
    // An empty source has no run-length header, so runs and out are then both empty.
    if (!runs.empty() && !rleDecodeBytes(runs.data(), static_cast<std::uint32_t>(runs.size()), out)) return fail();
    dst.seek(0, 0);
    dst.reserve(static_cast<std::uint32_t>(out.size()));
    if (!out.empty()) dst.write(out.data(), static_cast<std::uint32_t>(out.size()));
    dst.commit();
    dst.seek(0, 0);
    return true;
}
