#include "core/io/codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/byte_order.h"
#include "core/io/stream.h"

namespace {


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
// Working storage: growable byte buffers whose new bytes are not cleared, kept
// per thread between calls so that repeated compression of large blocks does not
// fault in fresh pages each time. Anything above kKeepBytes is released after a call,
// except the stage between the two decoders up to kKeepStageBytes: a saved
// battle's is several MiB (a village battle's about 6.5), and its pages taken
// fresh at every load cost more than decoding into them.

constexpr std::size_t kKeepBytes = std::size_t(4) << 20;
constexpr std::size_t kKeepStageBytes = std::size_t(64) << 20;

class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(data_); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    void setSize(std::size_t n) { size_ = n; }
    void clear() { size_ = 0; }

    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        void* grown = std::realloc(data_, n);
        if (!grown) {
            std::fputs("out of memory\n", stderr);
            std::abort();
        }
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = n;
    }
    void release(std::size_t keep) {
        if (capacity_ <= keep) return;
        std::free(data_);
        data_ = nullptr;
        capacity_ = size_ = 0;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct Scratch {
    Buffer input, stage, output;
    ~Scratch() = default;
    void trim() {
        input.release(kKeepBytes);
        stage.release(kKeepStageBytes);
        output.release(kKeepBytes);
    }
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The remaining bytes of src, at most limit of them. A memory stream is read in
// place; anything else is copied into the given buffer.
struct Input {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

Input takeInput(Stream& src, std::uint32_t limit, Buffer& copy) {
    std::uint32_t n = std::min(limit, src.remaining());
    Input in;
    if (auto* memory = dynamic_cast<MemoryStream*>(&src)) {
        in.data = memory->data() + memory->position();
        in.length = n;
        memory->seek(static_cast<std::int32_t>(n), kSeekCurrent);
        return in;
    }
    copy.reserve(std::max<std::size_t>(n, 1));
    in.length = n ? src.read(copy.data(), n) : 0;
    in.data = copy.data();
    return in;
}

void writeOut(Stream& dst, const Buffer& b) {
    if (!b.empty()) dst.write(b.data(), static_cast<std::uint32_t>(b.size()));
}

// ---------------------------------------------------------------------------
// Run-length stage

// Word-at-a-time byte tests (eight bytes of a little-endian load at once).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Whether any byte of x is zero (exact, though not which one).
inline bool anyZeroByte(std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; }

// The run-length encoder, able to stop when its output has filled a stretch of
// memory and to go on later where it stopped: the packer feeds the LZ stage from
// it a window at a time instead of holding the whole stage.
class RleEncoder {
public:
    RleEncoder(const std::uint8_t* in, std::uint32_t n) : in_(in), n_(n) {
        if (n == 0) return;
        // Four tables, so that runs of one value do not wait on one counter.
        std::array<std::array<std::uint32_t, 256>, 4> partial{};
        std::uint32_t at = 0;
        for (; at + 4 <= n; at += 4) {
            ++partial[0][in[at]];
            ++partial[1][in[at + 1]];
            ++partial[2][in[at + 2]];
            ++partial[3][in[at + 3]];
        }
        for (; at < n; ++at) ++partial[0][in[at]];
        std::array<std::uint32_t, 256> counts{};
        for (std::uint32_t v = 0; v < 256; ++v)
            counts[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];

        // Short-run codes: the first three byte values that never occur.
        for (std::uint32_t v = 0; v < 256 && codeCount_ < 3; ++v) {
            if (counts[v] == 0) {
                codes_[codeCount_++] = static_cast<std::uint8_t>(v);
                counts[v] = 0x7FFFFFFF;
            }
        }
        // Escape: the least frequent remaining value, the lowest on equal counts.
        std::uint32_t escapeValue = 0;
        for (std::uint32_t v = 1; v < 256; ++v)
            if (counts[v] < counts[escapeValue]) escapeValue = v;
        escape_ = static_cast<std::uint8_t>(escapeValue);
    }

    // No token is longer than twice the bytes it stands for; the header takes at most 5.
    static std::size_t largestOutput(std::uint32_t n) { return std::size_t(n) * 2 + 8; }
    bool done() const { return !headerDue_ && i_ >= n_; }

    // Writes tokens at o while o is below stop (the header first); a token may
    // end up to kOverrun bytes past stop. Returns the new end of the output.
    static constexpr std::size_t kOverrun = 5;
    std::uint8_t* encode(std::uint8_t* o, const std::uint8_t* stop) {
        if (headerDue_) {
            headerDue_ = false;
            if (n_ == 0) return o;  // no input: no header either
            *o++ = escape_;
            *o++ = static_cast<std::uint8_t>(codeCount_);
            for (std::uint32_t j = 0; j < codeCount_; ++j) *o++ = codes_[j];
        }
        const std::uint8_t* const in = in_;
        const std::uint32_t n = n_;
        const std::uint8_t escape = escape_;
        const std::uint32_t codeCount = codeCount_;
        const std::uint8_t* const codes = codes_;
        std::uint32_t i = i_;
        const std::uint64_t escapes = kOnes * escape;
        while (i < n && o < stop) {
            // Eight bytes at a time while each differs from the next and is not the
            // escape: each is a literal token of itself.
            while (i + 9 <= n && o + 8 <= stop) {
                const std::uint64_t x = load64(in + i);
                if (anyZeroByte(x ^ load64(in + i + 1)) || anyZeroByte(x ^ escapes)) break;
                std::memcpy(o, in + i, 8);
                o += 8;
                i += 8;
            }
            if (i >= n) break;
            const std::uint8_t b = in[i];
            std::uint32_t run = 1;
            const std::uint32_t longest = std::min<std::uint32_t>(256, n - i);
            const std::uint64_t same = kOnes * b;
            while (run + 8 <= longest) {
                const std::uint64_t differ = load64(in + i + run) ^ same;
                if (differ) {
                    run += static_cast<std::uint32_t>(__builtin_ctzll(differ) >> 3);
                    break;
                }
                run += 8;
            }
            if (run + 8 > longest)
                while (run < longest && in[i + run] == b) ++run;
            i += run;
            if (run == 1) {
                *o++ = b;
                if (b == escape) *o++ = 0;
            } else if (run == 2) {
                if (b == escape) {
                    *o++ = escape;
                    *o++ = 1;
                    *o++ = escape;
                } else {
                    *o++ = b;
                    *o++ = b;
                }
            } else if (run == 3 && codeCount == 0 && b != escape) {
                *o++ = b;
                *o++ = b;
                *o++ = b;
            } else if (run <= codeCount + 2) {
                *o++ = codes[run - 3];
                *o++ = b;
            } else {
                *o++ = escape;
                *o++ = static_cast<std::uint8_t>(run - 1);
                *o++ = b;
            }
        }
        i_ = i;
        return o;
    }

private:
    const std::uint8_t* in_;
    std::uint32_t n_;
    std::uint32_t i_ = 0;
    bool headerDue_ = true;
    std::uint8_t escape_ = 0;
    std::uint8_t codes_[3] = {};
    std::uint32_t codeCount_ = 0;
};

void rleEncodeBytes(const std::uint8_t* in, std::uint32_t n, Buffer& out) {
    out.clear();
    if (n == 0) return;
    RleEncoder rle(in, n);
    // The stop is never reached: the whole input is encoded in one call.
    out.reserve(RleEncoder::largestOutput(n) + RleEncoder::kOverrun);
    std::uint8_t* const o = rle.encode(out.data(), out.data() + RleEncoder::largestOutput(n));
    out.setSize(static_cast<std::size_t>(o - out.data()));
}

// The run-length decoder's view of its header: what each byte value means.
struct RleTokens {
    // Per byte value: 0 a literal, 1 the escape, 3 to 5 a short-run code of that length.
    std::array<std::uint8_t, 256> kind{};
    std::uint8_t escape = 0;
    std::uint32_t first = 0;  // where the tokens start
    // The byte values that are not literals, each repeated over a word, for skipping
    // stretches of literals eight at a time (unused slots repeat the escape).
    std::uint64_t special[4] = {};
};

bool readRleHeader(const std::uint8_t* in, std::uint32_t n, RleTokens& t) {
    if (n < 2) return false;
    t.escape = in[0];
    const std::uint32_t codeCount = in[1];
    if (codeCount > 3 || n < 2 + codeCount) return false;
    // The escape is recognised before the codes; when a damaged header repeats a
    // code the first one listed wins.
    for (std::uint32_t j = codeCount; j-- > 0;) t.kind[in[2 + j]] = static_cast<std::uint8_t>(j + 3);
    t.kind[t.escape] = 1;
    for (std::uint32_t j = 0; j < 4; ++j)
        t.special[j] = kOnes * (j < codeCount ? in[2 + j] : t.escape);
    t.first = 2 + codeCount;
    return true;
}

// The end of the stretch of literals starting at i (the first token or n).
inline std::uint32_t literalsEnd(const std::uint8_t* in, std::uint32_t n, std::uint32_t i, const RleTokens& t) {
    while (i + 8 <= n) {
        const std::uint64_t x = load64(in + i);
        if (anyZeroByte(x ^ t.special[0]) || anyZeroByte(x ^ t.special[1]) || anyZeroByte(x ^ t.special[2]) ||
            anyZeroByte(x ^ t.special[3]))
            break;
        i += 8;
    }
    while (i < n && t.kind[in[i]] == 0) ++i;
    return i;
}

// One pass over the tokens. Without an output it only measures: it checks every
// token and gives the decoded length, refusing anything beyond maxOut; with one
// (room for exactly that length) it writes the bytes.
template <bool kWrite>
bool rleRun(const std::uint8_t* in, std::uint32_t n, const RleTokens& t, std::uint8_t* o, std::size_t maxOut,
            std::size_t& produced) {
    std::size_t used = 0;
    std::uint32_t i = t.first;
    while (i < n) {
        const std::uint8_t x = in[i];
        const std::uint8_t k = t.kind[x];
        if (k == 0) {
            const std::uint32_t stop = literalsEnd(in, n, i + 1, t);
            const std::uint32_t count = stop - i;
            if (count > maxOut - used) return false;
            if constexpr (kWrite) std::memcpy(o + used, in + i, count);
            used += count;
            i = stop;
            continue;
        }
        ++i;
        std::uint32_t count = k;
        std::uint8_t value = 0;
        if (k == 1) {
            if (i >= n) return false;
            const std::uint32_t c = in[i++];
            if (c == 0) {
                value = t.escape;
                count = 1;
            } else {
                if (i >= n) return false;
                value = in[i++];
                count = c + 1;
            }
        } else {
            if (i >= n) return false;
            value = in[i++];
        }
        if (count > maxOut - used) return false;
        if constexpr (kWrite) std::memset(o + used, value, count);
        used += count;
    }
    produced = used;
    return true;
}

// The decoded length of a run-length stream, every token checked; false on a
// damaged stream or one decoding to more than maxOut bytes.
bool rleMeasure(const std::uint8_t* in, std::uint32_t n, std::size_t maxOut, RleTokens& t, std::size_t& length) {
    return readRleHeader(in, n, t) && rleRun<false>(in, n, t, nullptr, maxOut, length);
}

// Decodes a measured stream into exactly `length` bytes at o.
bool rleWrite(const std::uint8_t* in, std::uint32_t n, const RleTokens& t, std::uint8_t* o, std::size_t length) {
    std::size_t produced = 0;
    return rleRun<true>(in, n, t, o, length, produced) && produced == length;
}

bool rleDecodeBytes(const std::uint8_t* in, std::uint32_t n, Buffer& out, std::size_t maxOut = kMaxDecodedBytes) {
    out.clear();
    RleTokens t;
    std::size_t length = 0;
    if (!rleMeasure(in, n, maxOut, t, length)) return false;
    out.reserve(std::max<std::size_t>(length, 1));
    if (!rleWrite(in, n, t, out.data(), length)) return false;
    out.setSize(length);
    return true;
}

// ---------------------------------------------------------------------------
// LZ stage, encoder: greedy longest match within the last 16383 bytes, found
// through hash chains over 3-byte prefixes plus a table of the latest position of
// every 2-byte prefix; among equally long matches the nearest wins.

class LzBitWriter {
public:
    // out must have room for every byte that will be written.
    explicit LzBitWriter(std::uint8_t* out) : start_(out), out_(out) {}
    void put(std::uint32_t value, std::uint32_t n) {
        acc_ = (acc_ << n) | value;
        count_ += n;
        if (count_ >= 32) {
            count_ -= 32;
            const std::uint32_t word = static_cast<std::uint32_t>(acc_ >> count_);
            out_[0] = static_cast<std::uint8_t>(word >> 24);
            out_[1] = static_cast<std::uint8_t>(word >> 16);
            out_[2] = static_cast<std::uint8_t>(word >> 8);
            out_[3] = static_cast<std::uint8_t>(word);
            out_ += 4;
        }
    }
    // Writes the last bits, the final byte filled with zero bits; returns the length.
    std::size_t finish() {
        while (count_ >= 8) {
            count_ -= 8;
            *out_++ = static_cast<std::uint8_t>(acc_ >> count_);
        }
        if (count_ > 0) *out_++ = static_cast<std::uint8_t>(acc_ << (8 - count_));
        count_ = 0;
        return static_cast<std::size_t>(out_ - start_);
    }

private:
    std::uint8_t* start_;
    std::uint8_t* out_;
    std::uint64_t acc_ = 0;
    std::uint32_t count_ = 0;
};

inline void putSymbol(LzBitWriter& bits, std::uint32_t symbol) { bits.put(kCodes[symbol].bits, kCodes[symbol].length); }

inline void putDistance(LzBitWriter& bits, std::uint32_t d, std::uint32_t w) {
    if (w <= 12) {
        bits.put(d, w);
    } else if (d <= 511) {
        bits.put((1u << 9) | d, 10);
    } else {
        bits.put(d, w + 1);  // flag 0, then w bits
    }
}

constexpr int kHashBits = 15;
// The chain holds, for each position of the last window, how far back the
// previous position of the same hash lies (0: none within the window). A
// position's entry is overwritten only by the position one window later, which
// is never searched from before the earlier one has left the window; in 16-bit
// steps the whole chain stays in the first-level cache.
constexpr std::uint32_t kChainMask = kWindow - 1;
constexpr int kMaxChain = 48;
// The quick effort's chain: most of a battle's bytes find their longest match
// among the nearest few candidates, and the decoder reads either alike.
constexpr int kQuickChain = 8;

// How the encoder searches: how many chain entries it follows, and up to which
// match length it enters the positions a match covers in the tables (beyond it
// only the match's first position, as the repeats inside a long match are found
// again from where it started).
struct LzSearch {
    int maxChain = kMaxChain;
    std::uint32_t maxInsert = kMaxMatch;
};
constexpr LzSearch kThoroughSearch{kMaxChain, kMaxMatch};
constexpr LzSearch kQuickSearch{kQuickChain, 4};

inline std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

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

// Match-finder tables, kept per thread. Entries hold positions offset by a base
// that moves past every earlier call's positions by more than the window, so old
// entries read as too far away and the tables need no clearing between calls.
struct MatchTables {
    std::vector<std::uint32_t> head3 = std::vector<std::uint32_t>(std::size_t(1) << kHashBits, 0);
    std::vector<std::uint32_t> head2 = std::vector<std::uint32_t>(65536, 0);
    std::vector<std::uint16_t> chain = std::vector<std::uint16_t>(kChainMask + 1, 0);
    std::uint32_t nextBase = kWindow;

    // The base for an input of n bytes.
    std::uint32_t begin(std::uint32_t n) {
        if (nextBase > 0xFFFFFFFFu - n - 2 * kWindow) {
            std::fill(head3.begin(), head3.end(), 0);
            std::fill(head2.begin(), head2.end(), 0);
            std::fill(chain.begin(), chain.end(), 0);
            nextBase = kWindow;
        }
        const std::uint32_t base = nextBase;
        nextBase = base + n + kWindow;
        return base;
    }
};

// The LZ stage's input seen through a window: positions [start, end) lie at
// data; when finished is false more follows, brought in by a refill that keeps
// the positions from a given one on.
struct LzWindow {
    const std::uint8_t* data = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool finished = true;
};

// How far past a position the encoder reads: the longest match and the word
// reads that compare it.
constexpr std::uint32_t kLookAhead = kMaxMatch + 8;

// Encodes the input in win into out, ending with the end marker; largest bounds
// the input's length. refill(win, keepFrom) must leave win finished or holding
// at least kLookAhead bytes past the position being coded, and keep every
// position from keepFrom on.
template <class Refill>
void lzEncodeWindowed(LzWindow& win, std::size_t largest, Buffer& out, LzSearch search, Refill&& refill) {
    // A literal takes 10 bits; nothing takes more per input byte.
    out.reserve(largest * 10 / 8 + 16);
    LzBitWriter bits(out.data());
    std::uint32_t w = 1;

    thread_local MatchTables tables;
    const std::uint32_t base =
        tables.begin(static_cast<std::uint32_t>(std::min<std::size_t>(largest, 0xFFFFFFFFu - 2 * kWindow)));
    std::uint32_t* const head3 = tables.head3.data();
    std::uint32_t* const head2 = tables.head2.data();
    std::uint16_t* const chain = tables.chain.data();

    // The input's length once it is known; until then every position the
    // encoder looks at lies at least kLookAhead before it.
    std::uint32_t n = win.finished ? win.end : 0xFFFFFFFFu;
    auto at = [&](std::uint32_t p) { return win.data + (p - win.start); };

    // Enters pos into the tables; h is its 3-byte hash when pos + 2 < n.
    auto insertHashed = [&](std::uint32_t pos, std::uint32_t h) {
        if (pos + 2 < n) {
            const std::uint32_t here = pos + base, previous = head3[h];
            const std::uint32_t back = here - previous;
            chain[here & kChainMask] = static_cast<std::uint16_t>(previous < here && back <= kMaxDistance ? back : 0);
            head3[h] = here;
        }
        if (pos + 1 < n) {
            const std::uint8_t* p = at(pos);
            head2[std::uint32_t(p[0]) << 8 | p[1]] = pos + base;
        }
    };
    auto insert = [&](std::uint32_t pos) { insertHashed(pos, pos + 2 < n ? hash3(at(pos)) : 0); };

    std::uint32_t pos = 0;
    for (;;) {
        if (!win.finished && pos + kLookAhead > win.end) {
            refill(win, pos > kWindow ? pos - kWindow : win.start);
            if (win.finished) n = win.end;
        }
        if (pos >= n) break;
        const std::uint8_t* const cur = at(pos);
        const std::uint32_t maxLen = std::min<std::uint32_t>(kMaxMatch, n - pos);
        const std::uint32_t here = pos + base;
        std::uint32_t best = 0;
        std::uint32_t bestDistance = 0;
        const std::uint32_t h = maxLen >= 3 ? hash3(cur) : 0;
        if (maxLen >= 3) {
            std::uint32_t cand = head3[h];
            for (int depth = 0; depth < search.maxChain; ++depth) {
                const std::uint32_t d = here - cand;
                if (cand >= here || d > kMaxDistance) break;
                const std::uint8_t* c = cur - d;
                if (c[best] == cur[best]) {
                    const std::uint32_t len = matchLength(c, cur, maxLen);
                    if (len > best) {
                        best = len;
                        bestDistance = d;
                        if (len == maxLen) break;
                    }
                }
                const std::uint32_t back = chain[cand & kChainMask];
                if (back == 0) break;
                cand -= back;
            }
        }
        if (best < kMinMatch && maxLen >= kMinMatch) {
            const std::uint32_t cand = head2[std::uint32_t(cur[0]) << 8 | cur[1]];
            if (cand < here && here - cand <= kMaxDistance) {
                best = kMinMatch;
                bestDistance = here - cand;
            }
        }
        if (best >= kMinMatch) {
            putSymbol(bits, best);
            putDistance(bits, bestDistance, w);
            insertHashed(pos, h);
            if (best <= search.maxInsert)
                for (std::uint32_t k = 1; k < best; ++k) insert(pos + k);
            pos += best;
        } else {
            bits.put(kCodes[1].bits << 8 | cur[0], kCodes[1].length + 8u);
            insertHashed(pos, h);
            ++pos;
        }
        w = widenFor(w, pos);
    }
    // End marker: symbol 2 with distance 0, written as w + 1 zero bits.
    putSymbol(bits, 2);
    bits.put(0, w + 1);
    out.setSize(bits.finish());
}

void lzEncodeBytes(const std::uint8_t* in, std::uint32_t n, Buffer& out) {
    LzWindow whole{in, 0, n, true};
    lzEncodeWindowed(whole, n, out, kThoroughSearch, [](LzWindow&, std::uint32_t) {});
}

// Both stages at once: the run-length stage is made a stretch at a time into a
// buffer that keeps the LZ window behind the position being coded, so the whole
// stage (up to twice the input) is never held.
void packBytes(const std::uint8_t* in, std::uint32_t n, Buffer& stage, Buffer& out, LzSearch search) {
    constexpr std::size_t kStretch = std::size_t(1) << 20;
    const std::size_t capacity = kWindow + kLookAhead + kStretch + RleEncoder::kOverrun;
    RleEncoder rle(in, n);
    stage.clear();
    stage.reserve(capacity);
    LzWindow win{stage.data(), 0, 0, false};
    lzEncodeWindowed(win, RleEncoder::largestOutput(n), out, search, [&](LzWindow& w, std::uint32_t keepFrom) {
        std::uint8_t* const buffer = stage.data();
        const std::uint32_t kept = w.end - keepFrom;
        std::memmove(buffer, buffer + (keepFrom - w.start), kept);
        std::uint8_t* const o = rle.encode(buffer + kept, buffer + capacity - RleEncoder::kOverrun);
        w.start = keepFrom;
        w.end = keepFrom + static_cast<std::uint32_t>(o - buffer);
        w.finished = rle.done();
    });
}

// ---------------------------------------------------------------------------
// LZ stage, decoder.

// Room kept after the decoded bytes: a match is copied in whole 8-byte words and
// may write up to 7 bytes past its end.
constexpr std::size_t kLzAhead = 8;

// The first room given to the decoded bytes, per input byte: the state a saved
// game holds packs to about a ninth, so most blocks decode without growing;
// what is not written is never touched, so a block that decodes to less costs
// only address space.
constexpr std::size_t kLzFirstRoomPerByte = 16;
constexpr std::size_t kLzFirstRoomLeast = std::size_t(64) << 10;

// The literal's code (symbol 1), which eight bits of the byte follow.
constexpr std::uint32_t kLiteralCode = kCodes[1].bits;
constexpr std::uint32_t kLiteralCodeBits = kCodes[1].length;
static_assert(kLiteralCodeBits + 8 == 10, "a literal takes ten bits");

// Decodes the bit stream into out in one pass, every code and distance checked
// as it comes. The output grows as the bytes arrive, never beyond maxOut (plus
// kLzAhead): a block that would decode to more is refused there.
bool lzRun(const std::uint8_t* in, std::uint32_t n, Buffer& out, std::size_t maxOut, std::size_t& produced) {
    const std::uint64_t inputBits = std::uint64_t(n) * 8;
    std::size_t used = 0;
    out.reserve(std::min(maxOut, std::max(std::size_t(n) * kLzFirstRoomPerByte, kLzFirstRoomLeast)) + kLzAhead);
    std::uint8_t* o = out.data();
    // Bytes that may be written before the output grows; kLzAhead stays spare.
    std::size_t room = out.capacity() - kLzAhead;
    // Room for at least `need` decoded bytes (need <= maxOut).
    auto grow = [&](std::size_t need) {
        const std::size_t wanted = std::min(maxOut, std::max(need, 2 * room));
        out.reserve(wanted + kLzAhead);
        o = out.data();
        room = out.capacity() - kLzAhead;
    };

    // Bit reader, most significant bit first. Past the input it reads zeros; the
    // count of bits taken exposes any read beyond the input.
    std::uint64_t acc = 0;
    std::uint32_t have = 0;        // valid bits in acc
    std::uint64_t loadedBits = 0;  // bits moved into acc so far, zeros past the end included
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + n;

    auto take = [&](std::uint32_t k) -> std::uint32_t {
        const std::uint32_t v = static_cast<std::uint32_t>(acc >> (64 - k));
        acc <<= k;
        have -= k;
        return v;
    };

    // While whole words of input remain every bit in the reader is real input; only
    // near the end can a read run past it, so only there is it checked.
    bool nearEnd = false;
    std::uint32_t w = 1;
    for (;;) {
        // Refill to at least 57 bits.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            acc |= __builtin_bswap64(word) >> have;
            const std::uint32_t bytes = (63 - have) >> 3;
            p += bytes;
            have += bytes * 8;
            loadedBits += bytes * 8;
        } else {
            nearEnd = true;
            while (have <= 56) {
                const std::uint64_t byte = p < end ? *p++ : 0;
                acc |= byte << (56 - have);
                have += 8;
                loadedBits += 8;
            }
        }
        // A symbol with its distance takes at most 28 bits: decode while that many remain.
        while (have >= 28) {
            if (used > maxOut) return false;
            const DecodeEntry e = kDecodeTable[acc >> (64 - kMaxCodeBits)];
            if (e.symbol == 1) {
                // Literals come in runs: while the bits in hand hold another
                // literal's code it is stored at once, without the table or the
                // width (which only a match reads; it is brought up to date after
                // the run). A literal at maxOut itself lands in the spare bytes;
                // the block is refused at the next symbol or at its end.
                do {
                    if (used >= room && used < maxOut) grow(used + 1);
                    o[used] = static_cast<std::uint8_t>(acc >> (64 - 10));
                    ++used;
                    acc <<= 10;
                    have -= 10;
                    if (nearEnd && loadedBits - have > inputBits) return false;
                } while (have >= 10 && used <= maxOut && (acc >> (64 - kLiteralCodeBits)) == kLiteralCode);
            } else {
                if (e.symbol == 0) return false;
                take(e.length);
                std::uint32_t d;
                if (w <= 12) {
                    d = take(w);
                } else {
                    d = take(1) ? take(9) : take(w);
                }
                if (nearEnd && loadedBits - have > inputBits) return false;
                if (d == 0) goto done;  // end marker
                if (d > used) return false;
                const std::uint32_t len = e.symbol;
                if (len > maxOut - used) return false;
                if (len > room - used) grow(used + len);
                std::uint8_t* to = o + used;
                const std::uint8_t* from = to - d;
                if (d >= 8) {
                    for (std::uint32_t k = 0; k < len; k += 8) std::memcpy(to + k, from + k, 8);
                } else {
                    for (std::uint32_t k = 0; k < len; ++k) to[k] = from[k];
                }
                used += len;
            }
            if (w < kMaxWidth) w = widenFor(w, used);
        }
    }
done:
    if (used > maxOut) return false;
    produced = used;
    return true;
}

bool lzDecodeBytes(const std::uint8_t* in, std::uint32_t n, Buffer& out, std::size_t maxOut = kMaxDecodedBytes) {
    out.clear();
    std::size_t length = 0;
    if (!lzRun(in, n, out, maxOut, length)) return false;
    out.setSize(length);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream interface

void buildLzDecodeTable() {
    // The table is built at compile time; nothing remains to prepare.
}

void rleEncode(Stream& dst, Stream& src) {
    Scratch& s = scratch();
    const Input in = takeInput(src, 0xFFFFFFFFu, s.input);
    rleEncodeBytes(in.data, in.length, s.output);
    writeOut(dst, s.output);
    s.trim();
}

bool rleDecode(Stream& dst, Stream& src, std::uint32_t n) {
    if (n == 0) n = src.remaining();
    if (n > src.remaining()) return false;
    Scratch& s = scratch();
    const Input in = takeInput(src, n, s.input);
    const bool ok = rleDecodeBytes(in.data, in.length, s.output);
    if (ok) writeOut(dst, s.output);
    s.trim();
    return ok;
}

void lzEncode(Stream& dst, Stream& src) {
    Scratch& s = scratch();
    const Input in = takeInput(src, 0xFFFFFFFFu, s.input);
    lzEncodeBytes(in.data, in.length, s.output);
    writeOut(dst, s.output);
    s.trim();
}

bool lzDecode(Stream& dst, Stream& src, std::uint32_t n) {
    if (n == 0) n = src.remaining();
    Scratch& s = scratch();
    const Input in = takeInput(src, n, s.input);
    const bool ok = lzDecodeBytes(in.data, in.length, s.output);
    if (ok) writeOut(dst, s.output);
    s.trim();
    return ok;
}

void compressStream(Stream& dst, Stream& src) { compressStream(dst, src, PackEffort::Thorough); }

void compressStream(Stream& dst, Stream& src, PackEffort effort) {
    src.rewind();
    src.seek(0, kSeekStart);
    Scratch& s = scratch();
    const Input in = takeInput(src, 0xFFFFFFFFu, s.input);
    packBytes(in.data, in.length, s.stage, s.output, effort == PackEffort::Quick ? kQuickSearch : kThoroughSearch);
    const std::uint32_t length = static_cast<std::uint32_t>(s.output.size());
    std::uint8_t head[4];
    putU32(head, length);
    dst.write(head, 4);
    writeOut(dst, s.output);
    s.trim();
}

bool decompressStream(Stream& dst, Stream& src) { return decompressStream(dst, src, kMaxDecodedBytes); }

bool decompressStream(Stream& dst, Stream& src, std::uint32_t maxOutput) {
    maxOutput = std::min(maxOutput, kMaxDecodedBytes);
    // The run-length stage at most doubles its input (an escape byte is written
    // as two) plus its small header: the LZ stage never needs to give more.
    const std::size_t maxStage = std::size_t(maxOutput) * 2 + 8;
    Scratch& s = scratch();
    auto finish = [&](bool ok) {
        if (!ok) {
            dst.seek(0, kSeekStart);
            dst.commit();
        }
        s.trim();
        return ok;
    };
    std::uint8_t head[4];
    if (src.read(head, 4) != 4) return finish(false);
    const std::uint32_t length = getU32(head);
    if (length > src.remaining()) {
        src.seek(0, kSeekEnd);
        return finish(false);
    }
    const Input in = takeInput(src, length, s.input);
    if (in.length != length) return finish(false);
    if (!lzDecodeBytes(in.data, in.length, s.stage, maxStage)) return finish(false);
    // The run-length stage is measured (and checked) first, then decoded straight
    // into a memory stream's own buffer.
    RleTokens tokens;
    std::size_t decoded = 0;
    if (!s.stage.empty() &&
        !rleMeasure(s.stage.data(), static_cast<std::uint32_t>(s.stage.size()), maxOutput, tokens, decoded))
        return finish(false);
    const std::uint32_t stageSize = static_cast<std::uint32_t>(s.stage.size());
    if (auto* memory = dynamic_cast<MemoryStream*>(&dst)) {
        std::uint8_t* o = memory->prepareWrite(static_cast<std::uint32_t>(decoded), false);
        if (decoded && !rleWrite(s.stage.data(), stageSize, tokens, o, decoded)) return finish(false);
    } else {
        s.output.clear();
        if (decoded) {
            s.output.reserve(decoded);
            if (!rleWrite(s.stage.data(), stageSize, tokens, s.output.data(), decoded)) return finish(false);
            s.output.setSize(decoded);
        }
        dst.seek(0, kSeekStart);
        dst.reserve(static_cast<std::uint32_t>(decoded));
        writeOut(dst, s.output);
        dst.commit();
    }
    dst.seek(0, kSeekStart);
    return finish(true);
}
