// Speed and ratio of the stream codec beside zlib on the same inputs: 1 MiB of
// structured records shaped like a saved battle, and 1 MiB of text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/codec.h"
#include "core/io/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kInputBytes = 1 << 20;

// Entity records: ids counting up, small enums, positions on an 8 m grid, health,
// flag bytes, runs of zero padding, and repeats of earlier records.
Bytes battleRecords() {
    // A fixed seed, and a generator whose output the C++ standard lays down, give the same records
    // on every run.
    std::mt19937 rng(1234);
    Bytes b;
    b.reserve(kInputBytes + 256);
    std::uint32_t id = 1000;
    while (b.size() < kInputBytes) {
        // Starting from zero leaves bytes 6-7, 22-23, 25-27 and 32-39 as padding, since no field
        // below is written there.
        std::uint8_t r[40] = {};
        std::memcpy(r, &id, 4);
        r[4] = static_cast<std::uint8_t>(rng() % 6);  // kind
        r[5] = static_cast<std::uint8_t>(rng() % 2);  // side
        // Gives the centre of a grid square, from 4 to 1020: a remainder of 5 becomes 44.
        float x = static_cast<float>(rng() % 128) * 8.0f + 4.0f;
        float y = static_cast<float>(rng() % 128) * 8.0f + 4.0f;
        float z = static_cast<float>(rng() % 20) * 0.5f;
        std::memcpy(r + 8, &x, 4);
        std::memcpy(r + 12, &y, 4);
        std::memcpy(r + 16, &z, 4);
        // About three records in four have full health of 100; the others get 0 to 99.
        std::uint16_t health = static_cast<std::uint16_t>(rng() % 4 == 0 ? rng() % 100 : 100);
        std::memcpy(r + 20, &health, 2);
        r[24] = static_cast<std::uint8_t>(rng() % 8 == 0 ? rng() : 0);
        // Moves in step with the id, 50 per record, so id 1000 has time 50000.
        std::uint32_t time = id * 50;
        std::memcpy(r + 28, &time, 4);
        b.insert(b.end(), r, r + sizeof r);
        // One record in ten is followed by 16 to 215 zero bytes, so later records do not stay on
        // multiples of 40 from the start.
        if (rng() % 10 == 0) b.insert(b.end(), 16 + rng() % 200, 0);
        // The repeat starts at most 150 * 40 = 6000 bytes back, so the 8000-byte floor keeps the
        // subtraction from going below zero.
        if (rng() % 6 == 0 && b.size() > 8000) {
            std::size_t from = b.size() - 40 * (1 + rng() % 150);
            // Copied out first because a vector may not be given a range of its own elements to
            // insert: growing it would invalidate the iterators being read.
            Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from) + 40);
            b.insert(b.end(), copy.begin(), copy.end());
        }
        ++id;
    }
    // The last pass may overshoot, so the surplus is cut, possibly in the middle of a record.
    b.resize(kInputBytes);
    return b;
}

// Sentences from a vocabulary drawn with a Zipf-like skew, as briefing and
// message texts read.
Bytes text() {
    static const char* const words[] = {
        "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "for", "on", "are", "with", "as", "his",
        "they", "at", "be", "this", "from", "have", "or", "by", "one", "had", "not", "but", "what", "all", "were",
        "when", "we", "there", "can", "an", "your", "which", "their", "said", "if", "do", "will", "each", "about",
        "how", "up", "out", "them", "then", "she", "many", "some", "so", "these", "would", "other", "into", "has",
        "more", "her", "two", "like", "him", "see", "time", "could", "no", "make", "than", "first", "been", "its",
        "who", "now", "people", "my", "made", "over", "did", "down", "only", "way", "find", "use", "may", "water",
        "long", "little", "very", "after", "words", "called", "just", "where", "most", "know", "squad", "platoon",
        "company", "battalion", "tank", "infantry", "artillery", "mortar", "machine", "gun", "bridge", "village",
        "river", "forest", "road", "hill", "enemy", "objective", "flank", "advance", "withdraw", "defend", "attack",
        "support", "reinforcements", "morning", "evening", "fire", "smoke", "armour", "vehicle", "crew", "orders"};
    const std::size_t count = sizeof words / sizeof words[0];
    std::mt19937 rng(99);
    std::vector<double> weights(count);
    // The weight falls with the word's place in the list: the first word is drawn twice as often
    // as the second and ten times as often as the tenth. Reordering the list therefore changes the
    // text and its ratio.
    for (std::size_t i = 0; i < count; ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::string s;
    s.reserve(kInputBytes + 64);
    bool capital = true;
    while (s.size() < kInputBytes) {
        std::string w = words[pick(rng)];
        // Relies on each word starting with a lowercase ASCII letter: 't' - 'a' + 'A' is 'T'.
        if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        s += w;
        capital = false;
        // Of 100 equally weighted values, 0-7 end a sentence, 8-11 add a comma, 12 ends a
        // paragraph and the other 87 add a plain space. Only the two endings make the next word
        // start with a capital.
        unsigned r = rng() % 100;
        if (r < 8) {
            s += ". ";
            capital = true;
        } else if (r < 12) {
            s += ", ";
        } else if (r < 13) {
            s += ".\n\n";
            capital = true;
        } else {
            s += ' ';
        }
    }
    s.resize(kInputBytes);
    return Bytes(s.begin(), s.end());
}

// Both inputs are made on the first call, whichever is asked for, and kept for the whole run. The
// benchmarks call this before their timed loops, so making the data is never measured. Zero
// selects the records and any other value the text.
const Bytes& input(std::int64_t which) {
    static const Bytes records = battleRecords();
    static const Bytes words = text();
    return which == 0 ? records : words;
}

const char* inputName(std::int64_t which) { return which == 0 ? "battle records" : "text"; }

// Leaves the stream holding just these bytes and positioned at the start, since writing moves the
// position to the end and the codec reads from the current one.
void fill(MemoryStream& s, const Bytes& b) {
    s.clear();
    s.write(b.data(), static_cast<std::uint32_t>(b.size()));
    s.rewind();
}

void BM_CodecCompress(benchmark::State& state) {
    const Bytes& in = input(state.range(0));
    MemoryStream src(static_cast<std::uint32_t>(in.size()));
    fill(src, in);
    MemoryStream dst(static_cast<std::uint32_t>(in.size()));
    for (auto _ : state) {
        // Emptied on each pass so that output does not pile up from one pass to the next.
        dst.clear();
        compressStream(dst, src);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetLabel(inputName(state.range(0)));
    // Throughput is counted in uncompressed bytes here and in the three benchmarks below, so the
    // rates of both codecs and both directions can be set side by side.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["compressed_bytes"] = dst.size();
}

void BM_CodecDecompress(benchmark::State& state) {
    const Bytes& in = input(state.range(0));
    MemoryStream src(static_cast<std::uint32_t>(in.size()));
    fill(src, in);
    MemoryStream packed(static_cast<std::uint32_t>(in.size()));
    compressStream(packed, src);
    packed.rewind();
    MemoryStream out(static_cast<std::uint32_t>(in.size()));
    for (auto _ : state) {
        // The previous pass has read the packed data, so the position goes back to the start
        // before each new one.
        packed.seek(0, kSeekStart);
        if (!decompressStream(out, packed)) state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Checked once, outside the timing. Comparing sizes first keeps memcmp from reading past the
    // end of a short result. The check also demands a single copy of the input, so it would fail
    // if the passes added up in out.
    if (out.size() != in.size() || std::memcmp(out.data(), in.data(), in.size()) != 0)
        state.SkipWithError("round trip differs");
    state.SetLabel(inputName(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["compressed_bytes"] = packed.size();
}

void BM_ZlibCompress6(benchmark::State& state) {
    const Bytes& in = input(state.range(0));
    Bytes out(compressBound(static_cast<uLong>(in.size())));
    uLongf length = 0;
    for (auto _ : state) {
        // compress2 takes the buffer's capacity in length and overwrites it with the packed size.
        // Without this reset, the second pass would be offered only the first result's size as
        // room.
        length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, in.data(), static_cast<uLong>(in.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(inputName(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["compressed_bytes"] = static_cast<double>(length);
}

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& in = input(state.range(0));
    Bytes packed(compressBound(static_cast<uLong>(in.size())));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedLength, in.data(), static_cast<uLong>(in.size()), 6);
    Bytes out(in.size());
    for (auto _ : state) {
        // As with compress2, length goes in as the capacity and comes back as the size produced,
        // so it is set afresh on each pass.
        uLongf length = static_cast<uLongf>(out.size());
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(inputName(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["compressed_bytes"] = static_cast<double>(packedLength);
}

}  // namespace

// Argument 0 runs the battle records and 1 the text, matching input() and inputName().
BENCHMARK(BM_CodecCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
