/*
 * Converts data between Stream objects in three independent ways: LZW with codes of 9 to 15 bits,
 * Huffman coding behind a table of 256 byte counts, and base-85 text with an optional frame. LZW
 * and Huffman share a bit writer and a bit reader that buffer between the caller's streams and the
 * coding loops, so an encoder must end with finish() or lose its last bits. Encoder and decoder
 * keep no common state: each side rebuilds the string table, the tree or the column count by the
 * same steps, so a change to one side must be matched in the other. A decoder that returns false
 * may already have written part of its output.
 */
#include "core/io/spare_codecs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/io/byte_order.h"
#include "core/io/stream.h"

// Thirty characters and the closing NUL; kMarkerLength has to change with the text.
const char kTextArmourMarker[31] = "<-- base-85 armoured bytes -->";

namespace {

constexpr uint32_t kReadChunk = 1024;

// Reserves room for extra more bytes after the position, never more than a
// decoder may produce.
void cappedReserve(Stream& s, uint64_t extra) {
    // The sum is made in 64 bits and clamped, because reserve() takes 32 bits and a wrapped sum
    // would ask for too little.
    uint64_t want = uint64_t(s.tell()) + std::min<uint64_t>(extra, kSpareMaxDecodedBytes);
    s.reserve(uint32_t(std::min<uint64_t>(want, 0xFFFFFFFFu)));
}

// Packs bit fields most significant first and hands whole bytes to the stream
// whenever at least flushBits bits are pending; finish() pads the last byte.
class StreamBitWriter {
public:
    StreamBitWriter(Stream& dst, uint32_t flushAt) : dst_(dst), flushAt_(flushAt) {}

    // put(259, 9) sends 1 0000 0011: the byte 0x81 is complete and a single 1 stays in acc_ for
    // the next call to continue.
    void put(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) {
            acc_ = (acc_ << 1) | ((value >> i) & 1u);
            if (++accBits_ == 8) {
                bytes_.push_back(uint8_t(acc_));
                acc_ = 0;
                accBits_ = 0;
            }
        }
        if (bytes_.size() * 8 + accBits_ >= flushAt_) writeWholeBytes();
    }

    // The left-over bits move to the top of the byte with zeros below, so a pending 1 becomes
    // 0x80. No destructor does this, so the call must come after the last put().
    void finish() {
        if (accBits_ > 0) {
            bytes_.push_back(uint8_t(acc_ << (8 - accBits_)));
            acc_ = 0;
            accBits_ = 0;
        }
        writeWholeBytes();
    }

private:
    void writeWholeBytes() {
        if (!bytes_.empty()) dst_.write(bytes_.data(), uint32_t(bytes_.size()));
        bytes_.clear();
    }

    Stream& dst_;
    uint32_t flushAt_;
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0;
    uint32_t accBits_ = 0;
};

// Reads bits most significant first from at most `limit` bytes of a stream,
// loading them in chunks of 1024 bytes.
class StreamBitReader {
public:
    StreamBitReader(Stream& src, uint32_t limit) : src_(src), left_(limit) {}

    // False when the input ends before n bits.
    bool get(uint32_t n, uint32_t& out) {
        // On failure the bits taken so far are gone and out is left unset, so a caller cannot
        // retry with a smaller n.
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (bitInByte_ == 0) {
                if (pos_ == len_ && !load()) return false;
                byte_ = buf_[pos_++];
                bitInByte_ = 8;
            }
            --bitInByte_;
            v = (v << 1) | ((byte_ >> bitInByte_) & 1u);
        }
        out = v;
        return true;
    }

private:
    // Whole chunks are taken from the source, so after decoding it may stand past the last code
    // used. The limit is what keeps the reader out of any data that follows.
    bool load() {
        if (left_ == 0) return false;
        uint32_t want = std::min(left_, kReadChunk);
        uint32_t got = src_.read(buf_, want);
        if (got == 0) return false;
        got = std::min(got, want);
        left_ -= got;
        len_ = got;
        pos_ = 0;
        return true;
    }

    Stream& src_;
    uint32_t left_;
    uint8_t buf_[kReadChunk];
    uint32_t len_ = 0;
    uint32_t pos_ = 0;
    uint8_t byte_ = 0;
    uint32_t bitInByte_ = 0;
};

// The number of source bytes a decoder may read: n, or all remaining for 0,
// never more than remain.
uint32_t inputLength(Stream& src, uint32_t n) {
    uint32_t remaining = src.remaining();
    return n == 0 ? remaining : std::min(n, remaining);
}

// ---- LZW ----

constexpr int32_t kLzwSlots = 40009;
// Codes 0 to 255 are the bytes themselves and 256 to 258 are control codes, so strings are
// numbered from 259. The highest string code, 32767, just fits in 15 bits.
constexpr uint32_t kLzwEnd = 256;
constexpr uint32_t kLzwClear = 257;
constexpr uint32_t kLzwWiden = 258;
constexpr uint32_t kLzwFirst = 259;
constexpr uint32_t kLzwCodeLimit = 32768;
constexpr uint32_t kLzwMaxWidth = 15;

// One hash slot: the string numbered code is the string of prefix followed by byte. A code of -1
// marks a free slot.
struct LzwSlot {
    int32_t code;
    uint32_t prefix;
    uint8_t byte;
};

}  // namespace

// Greedy matching: prefix holds the code of the longest known string ending at the current byte.
// When prefix plus the next byte is unknown, that pair gets a new code, prefix is written, and
// matching restarts from the byte.
void lzwEncode(Stream& dst, Stream& src) {
    StreamBitWriter out(dst, 8147);
    std::vector<LzwSlot> table(kLzwSlots, LzwSlot{-1, 0, 0});
    uint32_t nextCode = kLzwFirst;
    uint32_t width = 9;
    uint32_t limit = 511;
    uint8_t chunk[kReadChunk];
    bool havePrefix = false;
    uint32_t prefix = 0;
    uint32_t left = src.remaining();
    while (left > 0) {
        uint32_t got = src.read(chunk, std::min(left, kReadChunk));
        if (got == 0) break;
        got = std::min(got, std::min(left, kReadChunk));
        left -= got;
        for (uint32_t i = 0; i < got; ++i) {
            uint32_t c = chunk[i];
            if (!havePrefix) {
                prefix = c;
                havePrefix = true;
                continue;
            }
            // Both operands are below 32768, so h is too and lies inside the 40009 slots.
            int32_t h = int32_t((c << 7) ^ prefix);
            // The slot count is prime, so any step from 1 to 40008 reaches every slot. At most
            // 32509 strings are entered before a clear, so a free slot exists and the search ends.
            int32_t step = h == 0 ? 1 : kLzwSlots - h;
            while (table[h].code != -1 && !(table[h].prefix == prefix && table[h].byte == c)) {
                h -= step;
                if (h < 0) h += kLzwSlots;
            }
            if (table[h].code != -1) {
                prefix = uint32_t(table[h].code);
                continue;
            }
            table[h] = LzwSlot{int32_t(nextCode), prefix, uint8_t(c)};
            ++nextCode;
            out.put(prefix, width);
            // The decoder learns the width from this mark, not by counting. When nextCode reaches
            // 512 the mark goes out in 9 bits, and the codes after it take 10.
            if (nextCode < kLzwCodeLimit && nextCode > limit) {
                out.put(kLzwWiden, width);
                ++width;
                limit = limit * 2 + 1;
            } else if (nextCode >= kLzwCodeLimit) {
                // The clear goes out at the old width, 15 bits, before the width drops to 9. The
                // prefix carried over is the single byte c, which needs no table entry.
                out.put(kLzwClear, width);
                std::fill(table.begin(), table.end(), LzwSlot{-1, 0, 0});
                nextCode = kLzwFirst;
                width = 9;
                limit = 511;
            }
            prefix = c;
        }
    }
    // Empty input has no prefix, so only the 9-bit end code is written: 0x80 0x00.
    if (havePrefix) out.put(prefix, width);
    out.put(kLzwEnd, width);
    out.finish();
}

// Rebuilds the encoder's table one code late: an entry is the previous string plus the first byte
// of the current one. Only an end code gives true; running out of input gives false.
bool lzwDecode(Stream& dst, Stream& src, uint32_t n) {
    uint32_t length = inputLength(src, n);
    cappedReserve(dst, uint64_t(length) * 2);
    StreamBitReader in(src, length);
    // Entry k (from 259) is the string of entry prefix[k] followed by byte[k].
    std::vector<uint32_t> prefix(kLzwCodeLimit, 0);
    std::vector<uint8_t> last(kLzwCodeLimit, 0);
    std::vector<uint8_t> text;
    text.reserve(kLzwCodeLimit);
    uint32_t nextCode = kLzwFirst;
    uint32_t width = 9;
    bool havePrevious = false;
    uint32_t previous = 0;
    uint64_t written = 0;

    // Appends the string of code to text (in order); false for an unknown code.
    auto expand = [&](uint32_t code) -> bool {
        text.clear();
        // An entry's prefix is always a lower code, so the walk descends to a plain byte. It
        // yields the string last byte first, hence the reverse.
        while (code >= kLzwFirst) {
            if (text.size() >= kLzwCodeLimit) return false;
            text.push_back(last[code]);
            code = prefix[code];
        }
        if (code > 255) return false;
        text.push_back(uint8_t(code));
        std::reverse(text.begin(), text.end());
        return true;
    };

    for (;;) {
        uint32_t code;
        if (!in.get(width, code)) return false;
        if (code == kLzwEnd) return true;
        if (code == kLzwWiden) {
            if (width >= kLzwMaxWidth) return false;
            ++width;
            continue;
        }
        if (code == kLzwClear) {
            nextCode = kLzwFirst;
            width = 9;
            havePrevious = false;
            continue;
        }
        // At the start and after a clear no strings exist, so only a plain byte is valid, and no
        // entry is made for it.
        if (!havePrevious) {
            if (code > 255) return false;
            text.assign(1, uint8_t(code));
        } else if (code < nextCode) {
            if (!expand(code)) return false;
        } else if (code == nextCode && nextCode < kLzwCodeLimit) {
            // The encoder may use a code right after making it, before this side has entered it.
            // Such a string is the previous one plus its own first byte: "aaa" is sent as 97, 259,
            // and 259 expands to "a" and "a".
            if (!expand(previous)) return false;
            text.push_back(text.front());
        } else {
            return false;
        }
        // Must follow the expansion, since the new entry needs the first byte of the current
        // string. With the table full, decoding goes on with the entries it has.
        if (havePrevious && nextCode < kLzwCodeLimit) {
            prefix[nextCode] = previous;
            last[nextCode] = text.front();
            ++nextCode;
        }
        written += text.size();
        if (written > kSpareMaxDecodedBytes) return false;
        dst.write(text.data(), uint32_t(text.size()));
        previous = code;
        havePrevious = true;
    }
}

// ---- Huffman ----

void assignHuffmanCodes(uint32_t code, uint32_t depth, int32_t node, const HuffmanNode* nodes,
                        HuffmanCode* codeTable) {
    const HuffmanNode& n = nodes[node];
    // A left step appends a 0 and a right step a 1. If the root itself is a leaf, its code has
    // zero bits.
    if (n.left < 0 || n.right < 0) {
        codeTable[n.symbol] = HuffmanCode{code, depth};
        return;
    }
    if (depth >= 31) return;  // cannot happen with byte-sized counts
    assignHuffmanCodes(code * 2, depth + 1, n.left, nodes, codeTable);
    assignHuffmanCodes(code * 2 + 1, depth + 1, n.right, nodes, codeTable);
}

// Needs only the counts filled in, and room in nodes for up to 2 * tableSize - 1 entries. Symbols
// with a zero count get no leaf and no code. Returns the root's index.
int32_t buildHuffmanTree(HuffmanNode* nodes, HuffmanCode* codeTable, uint32_t tableSize) {
    int32_t size = int32_t(tableSize);
    for (int32_t i = 0; i < size; ++i) {
        nodes[i].symbol = i;
        nodes[i].left = -1;
        nodes[i].right = -1;
        codeTable[i] = HuffmanCode{};
    }
    // Zero counts to the front.
    int32_t l = 0, r = size - 1;
    // Only symbol and count are swapped, as no node has children yet. The partition reorders
    // symbols, which affects ties, so encoder and decoder must both come through here with equal
    // counts.
    for (;;) {
        while (l < size && nodes[l].count == 0) ++l;
        while (r >= 0 && nodes[r].count != 0) --r;
        if (!(l < r)) break;
        std::swap(nodes[l].symbol, nodes[r].symbol);
        std::swap(nodes[l].count, nodes[r].count);
    }
    int32_t lo = size - 1;
    // If only the last node has a count, lo stays equal to hi, no merge runs and that leaf is the
    // root.
    for (int32_t i = 0; i < size - 1; ++i)
        if (nodes[i].count != 0) {
            lo = i;
            break;
        }
    int32_t hi = size - 1;
    // The strict comparison lets the earliest of equal counts win, which keeps the tree
    // repeatable.
    auto moveSmallestTo = [&](int32_t at) {
        int32_t best = at;
        for (int32_t i = at + 1; i <= hi; ++i)
            if (nodes[i].count < nodes[best].count) best = i;
        std::swap(nodes[at], nodes[best]);
    };
    // The two rarest nodes settle at lo and lo + 1 and their parent is appended after hi. Nodes
    // below lo never move again, so the child indices stay valid. For "aab" with the end symbol, a
    // gets 0, b gets 10 and the end gets 11.
    while (lo < hi) {
        moveSmallestTo(lo);
        moveSmallestTo(lo + 1);
        HuffmanNode inner;
        inner.symbol = -1;
        inner.count = nodes[lo].count + nodes[lo + 1].count;
        inner.left = lo;
        inner.right = lo + 1;
        nodes[++hi] = inner;
        lo += 2;
    }
    assignHuffmanCodes(0, 0, hi, nodes, codeTable);
    return hi;
}

// Reads the source twice, first to count and then to code, so it must be seekable; it is left
// where it started.
void huffmanEncode(Stream& dst, Stream& src) {
    uint32_t start = src.tell();
    uint32_t length = src.remaining();
    uint32_t counts[kHuffmanSymbols] = {};
    uint8_t chunk[kReadChunk];
    uint32_t left = length;
    while (left > 0) {
        uint32_t want = std::min(left, kReadChunk);
        uint32_t got = std::min(src.read(chunk, want), want);
        if (got == 0) break;
        left -= got;
        for (uint32_t i = 0; i < got; ++i) ++counts[chunk[i]];
    }
    length -= left;
    src.seek(int32_t(start), kSeekStart);
    // Symbol 256 marks the end of the data. Its count is fixed and not stored, so the decoder sets
    // the same 1.
    counts[256] = 1;

    uint32_t largest = 0;
    for (uint32_t i = 0; i < 256; ++i) largest = std::max(largest, counts[i]);
    if (largest >= 256) {
        // Counts must fit a byte in the header. With a largest count of 1000, that one becomes
        // 255, and a count of 2 would fall to 0 but is raised to 1, since a byte that occurs needs
        // a code.
        for (uint32_t i = 0; i < 256; ++i)
            if (counts[i] != 0) counts[i] = std::max<uint32_t>(1, uint32_t(double(counts[i]) * 255.01 / largest));
    }
    uint8_t header[256];
    for (uint32_t i = 0; i < 256; ++i) header[i] = uint8_t(counts[i]);
    dst.write(header, 256);

    HuffmanNode nodes[kHuffmanNodes];
    HuffmanCode codes[kHuffmanSymbols];
    // The tree uses the scaled counts, the very values in the header; the original ones could give
    // codes the decoder would not rebuild.
    for (uint32_t i = 0; i < kHuffmanSymbols; ++i) nodes[i].count = counts[i];
    buildHuffmanTree(nodes, codes, kHuffmanSymbols);

    StreamBitWriter out(dst, 8160);
    left = length;
    while (left > 0) {
        uint32_t want = std::min(left, kReadChunk);
        uint32_t got = std::min(src.read(chunk, want), want);
        if (got == 0) break;
        left -= got;
        for (uint32_t i = 0; i < got; ++i) out.put(codes[chunk[i]].code, codes[chunk[i]].bits);
    }
    // "aab" ends up as 0 0 10 11, padded to the byte 0x2C. Empty input writes the 256 zero counts
    // and no bits at all.
    out.put(codes[256].code, codes[256].bits);
    out.finish();
    src.seek(int32_t(start), kSeekStart);
}

// Walks the tree one bit at a time and returns to the root after each leaf. The end symbol is the
// only way to true, so padding bits after it are never read.
bool huffmanDecode(Stream& dst, Stream& src, uint32_t n) {
    uint32_t length = inputLength(src, n);
    if (length < 256) return false;
    uint8_t header[256];
    if (src.read(header, 256) < 256) return false;
    length -= 256;
    cappedReserve(dst, uint64_t(length) * 3 / 2);

    HuffmanNode nodes[kHuffmanNodes];
    HuffmanCode codes[kHuffmanSymbols];
    for (uint32_t i = 0; i < 256; ++i) nodes[i].count = header[i];
    // With the end symbol always present, the root is either that leaf or an inner node, so each
    // output byte uses up at least one bit and the loop must end.
    nodes[256].count = 1;
    int32_t root = buildHuffmanTree(nodes, codes, kHuffmanSymbols);

    StreamBitReader in(src, length);
    std::vector<uint8_t> pending;
    pending.reserve(4096);
    uint64_t written = 0;
    auto flush = [&]() {
        if (!pending.empty()) dst.write(pending.data(), uint32_t(pending.size()));
        pending.clear();
    };
    int32_t node = root;
    for (;;) {
        const HuffmanNode& nd = nodes[node];
        if (nd.left < 0) {
            if (nd.symbol == 256) {
                flush();
                return true;
            }
            pending.push_back(uint8_t(nd.symbol));
            if (++written > kSpareMaxDecodedBytes) {
                flush();
                return false;
            }
            if (pending.size() >= 4096) flush();
            node = root;
            continue;
        }
        uint32_t bit;
        if (!in.get(1, bit)) {
            flush();
            return false;
        }
        node = bit ? nd.right : nd.left;
    }
}

// ---- Text armour ----

namespace {

constexpr char kArmourFirstLine[] = "--data begins after this line--";
constexpr char kArmourLastLine[] = "--end of data--";
constexpr uint32_t kMarkerLength = 30;
constexpr uint32_t kLineColumns = 65;

// Digits go out lowest first, from '*' for 0 to '~' for 84: 256 is 3 * 85 + 1 and becomes "+-***".
// Five digits are enough because 85 to the fifth power exceeds 2 to the 32nd.
void putGroup(std::string& out, uint32_t v) {
    for (int i = 0; i < 5; ++i) {
        out += char('*' + v % 85);
        v /= 85;
    }
}

// Reads text characters one at a time from at most `limit` bytes.
class CharReader {
public:
    CharReader(Stream& s, uint32_t limit) : s_(s), left_(limit) {}
    // Counts the unread input as well as what is still in the buffer.
    uint32_t remaining() const { return left_ + (len_ - pos_); }
    bool next(uint8_t& c) {
        if (pos_ == len_) {
            if (left_ == 0) return false;
            uint32_t want = std::min(left_, kReadChunk);
            uint32_t got = std::min(s_.read(buf_, want), want);
            if (got == 0) return false;
            left_ -= got;
            len_ = got;
            pos_ = 0;
        }
        c = buf_[pos_++];
        return true;
    }

private:
    Stream& s_;
    uint32_t left_;
    uint8_t buf_[kReadChunk];
    uint32_t len_ = 0;
    uint32_t pos_ = 0;
};

// Five armour characters as one value; false for a character outside '*'..'~'
// or a value beyond 32 bits.
bool readGroup(CharReader& in, uint8_t firstChar, bool haveFirst, uint32_t& value) {
    uint64_t v = 0, scale = 1;
    for (int i = 0; i < 5; ++i) {
        uint8_t c;
        if (i == 0 && haveFirst)
            c = firstChar;
        else if (!in.next(c))
            return false;
        if (c < '*' || c > '~') return false;
        v += uint64_t(c - '*') * scale;
        scale *= 85;
    }
    // Five digits can reach 4437053124, more than 32 bits hold, so "~~~~~" is refused.
    if (v > 0xFFFFFFFFu) return false;
    value = uint32_t(v);
    return true;
}

}  // namespace

// Encodes the whole of data whatever its position, and leaves it at its end. Framing adds the two
// text lines, the marker, the byte count as one group, and line breaks.
void encodeTextArmour(Stream& text, Stream& data, bool framed) {
    uint32_t n = data.size();
    cappedReserve(text, uint64_t(n) * 5 / 4 + 99);
    std::string out;
    if (framed) {
        out += kArmourFirstLine;
        out += "\r\n";
        out.append(kTextArmourMarker, kMarkerLength);
        putGroup(out, n);
    }
    data.seek(0, kSeekStart);
    // The marker's 30 characters and the 5 of the length already stand on this line, so it takes 6
    // groups more; later lines take 13.
    uint32_t column = 35;
    uint8_t chunk[kReadChunk];
    uint32_t left = n;
    while (left > 0) {
        uint32_t want = std::min(left, kReadChunk);
        uint32_t got = std::min(data.read(chunk, want), want);
        if (got == 0) break;
        // Pad the last group with zero bytes.
        uint32_t padded = (got + 3) & ~3u;
        // Stays inside the buffer because the chunk size is a multiple of 4. Five bytes are padded
        // to 8 and give 10 characters; only a frame's length lets the decoder drop the 3 extra
        // zeros.
        if (padded > got) std::memset(chunk + got, 0, padded - got);
        left -= got;
        for (uint32_t i = 0; i < padded; i += 4) {
            uint32_t v = getU32(chunk + i);
            putGroup(out, v);
            if (framed) {
                column += 5;
                if (column >= kLineColumns) {
                    out += "\r\n";
                    column = 0;
                }
            }
        }
        if (out.size() >= 65536) {
            text.write(out.data(), uint32_t(out.size()));
            out.clear();
        }
    }
    if (framed) {
        out += "\r\n";
        out += kArmourLastLine;
        out += "\r\n";
    }
    if (!out.empty()) text.write(out.data(), uint32_t(out.size()));
    data.seek(0, kSeekEnd);
}

bool decodeTextArmour(Stream& data, Stream& text, bool framed) {
    text.seek(0, kSeekStart);
    uint32_t m = text.size();
    cappedReserve(data, uint64_t(m) * 4 / 5 + 99);
    CharReader in(text, m);
    uint64_t length;
    if (framed) {
        uint32_t matched = 0;
        while (matched < kMarkerLength) {
            // One more marker character and the five of the length must still be ahead.
            if (in.remaining() < 6) return false;
            uint8_t c;
            if (!in.next(c)) return false;
            if (c == uint8_t(kTextArmourMarker[matched]))
                ++matched;
            else
                matched = 0;
        }
        uint32_t l;
        if (!readGroup(in, 0, false, l)) return false;
        length = l;
        // Refuses a length the remaining text cannot hold before any data is decoded; a text that
        // still falls short fails in readGroup().
        if (length * 5 / 4 > in.remaining()) return false;
    } else {
        // Without a frame there is no stored length, so the result is a multiple of 4 and keeps
        // the padding zeros: 10 characters give 8 bytes.
        if (m % 5 != 0) return false;
        length = uint64_t(m) / 5 * 4;
    }

    uint32_t column = 35;
    uint64_t left = length;
    std::vector<uint8_t> out;
    out.reserve(4096);
    while (left > 0) {
        uint8_t first = 0;
        bool haveFirst = false;
        if (framed && column >= kLineColumns) {
            // Accepts a two-character line break or a single one. If the second character is not a
            // line feed, it is already the first digit of the next group and is handed on.
            uint8_t skipped;
            if (!in.next(skipped) || !in.next(first)) return false;
            haveFirst = first != '\n';
            column = 0;
        }
        uint32_t v;
        if (!readGroup(in, first, haveFirst, v)) return false;
        column += 5;
        uint32_t take = left >= 4 ? 4 : uint32_t(left);
        // Bytes come out lowest first. The last group is read in full, but only the bytes still
        // owed are kept.
        for (uint32_t i = 0; i < take; ++i) out.push_back(uint8_t(v >> (8 * i)));
        left -= take;
        if (out.size() >= 4096) {
            data.write(out.data(), uint32_t(out.size()));
            out.clear();
        }
    }
    if (!out.empty()) data.write(out.data(), uint32_t(out.size()));
    return true;
}
