// The program's own stream codec: a run-length stage followed by an LZ stage with
// a fixed prefix code and a 16 KiB window. compressStream and decompressStream
// apply both stages between two streams; the stages are also available alone for
// callers that frame the data themselves.
//
// Compressed block: u32 little-endian L, then L bytes of LZ bit stream which
// encodes the run-length stage's output.
//
// Every decoder bounds what it reads by the bytes its source holds and what it
// produces by kMaxDecodedBytes, and reports damaged input with a false result.
#pragma once

#include <cstdint>

class Stream;

// Largest output any decoder produces before it gives up on its input.
constexpr std::uint32_t kMaxDecodedBytes = 256u << 20;

// How hard the packer looks for matches. Both give blocks of the same format that
// every decoder reads; Thorough (the default, whose bytes never change) packs
// tighter, Quick takes about half the time for a slightly larger block.
enum class PackEffort { Thorough, Quick };

// Compresses all of src (rewound first: a src whose position is not 0 is committed
// there) and writes the compressed block at dst's position.
void compressStream(Stream& dst, Stream& src);
void compressStream(Stream& dst, Stream& src, PackEffort effort);
// Reads one compressed block from src. On success dst holds exactly the
// decompressed bytes, positioned at 0, src is positioned after the block and the
// result is true. On damaged or truncated input the result is false, dst is
// emptied and src is left after the block's bytes as far as they exist.
bool decompressStream(Stream& dst, Stream& src);
// The same, refusing (false, dst emptied) a block whose output would exceed
// maxOutput bytes: decoding stops there, so a small hostile block never costs
// more than the caller is willing to accept.
bool decompressStream(Stream& dst, Stream& src, std::uint32_t maxOutput);

// Run-length encodes the remaining bytes of src into dst (nothing for no bytes).
void rleEncode(Stream& dst, Stream& src);
// Decodes n bytes of src (n = 0: all remaining) into dst. False on a header of
// fewer than 2 bytes, a code count above 3, a token cut short, more than n bytes
// announced than src holds, or output beyond kMaxDecodedBytes.
bool rleDecode(Stream& dst, Stream& src, std::uint32_t n);

// LZ encodes the remaining bytes of src into dst, ending with the end marker.
void lzEncode(Stream& dst, Stream& src);
// Decodes n bytes of src (n = 0: all remaining) into dst up to the end marker;
// never reads more than n bytes of src. False on an invalid code, a distance
// reaching before the first output byte, input ending without an end marker, or
// output beyond kMaxDecodedBytes.
bool lzDecode(Stream& dst, Stream& src, std::uint32_t n);

// Prepares the decoder's symbol lookup table. Called once at start-up; the
// decoders also work without it (the table is built on first use).
void buildLzDecodeTable();
