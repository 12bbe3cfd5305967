// Spare stream-to-stream transforms: an LZW compressor, a byte-wise Huffman
// compressor, and the text armour (a base-85 text form of binary data with
// framing lines). Bits are packed most significant first; the last byte is
// filled with zero bits.
//
// The decoders read outside bytes: every length they read is bounded by the
// bytes that remain, their output by kSpareMaxDecodedBytes, and malformed input
// gives false (what was written so far stays in the receiving stream).
#pragma once

#include <cstdint>

class Stream;

// Largest output a spare decoder produces before it gives up on its input.
constexpr uint32_t kSpareMaxDecodedBytes = 64u << 20;

// ---- LZW: codes 0-255 bytes, 256 end, 257 clear, 258 widen, entries from 259 ----
void lzwEncode(Stream& dst, Stream& src);
// Decodes n bytes of src (0: all remaining). True when the end code is reached.
bool lzwDecode(Stream& dst, Stream& src, uint32_t n);

// ---- Huffman: 256 count bytes, then the codes of the bytes and of the end symbol ----
struct HuffmanNode {
    int32_t symbol = 0;
    uint32_t count = 0;
    int32_t left = -1;  // -1 for a leaf
    int32_t right = -1;
};

struct HuffmanCode {
    uint32_t code = 0;
    uint32_t bits = 0;
};

// Leaves: the byte values 0-255 and the end symbol 256.
constexpr uint32_t kHuffmanSymbols = 257;
// Room for the leaves and every inner node.
constexpr uint32_t kHuffmanNodes = 2 * kHuffmanSymbols;

// Encodes the remaining bytes of src; src is left where it started.
void huffmanEncode(Stream& dst, Stream& src);
// Decodes n bytes of src (0: all remaining). True when the end symbol is reached.
bool huffmanDecode(Stream& dst, Stream& src, uint32_t n);
// nodes: kHuffmanNodes entries whose first tableSize counts are set in symbol
// order. Builds the tree after them and fills codeTable (tableSize entries,
// indexed by symbol). Returns the index of the root.
int32_t buildHuffmanTree(HuffmanNode* nodes, HuffmanCode* codeTable, uint32_t tableSize);
// Walks from node: a left child gets code x 2, a right child code x 2 + 1, one
// level deeper; a leaf stores its code and depth for its symbol.
void assignHuffmanCodes(uint32_t code, uint32_t depth, int32_t node, const HuffmanNode* nodes,
                        HuffmanCode* codeTable);

// ---- Text armour ----
// The 30 printable characters that open the framed data.
extern const char kTextArmourMarker[31];
// Writes all of data (from its start) as armour text at text's position.
void encodeTextArmour(Stream& text, Stream& data, bool framed);
// Decodes all of text (from its start) into data at its position.
bool decodeTextArmour(Stream& data, Stream& text, bool framed);
