// The stream's own readers of outside bytes: strings, string lists, nested blocks,
// bit groups and quantised floats, driven in an order the input chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/stream.h"

// Each step spends one byte as an opcode, and its remainder by 6 picks the reader. A failed read
// is no error; only a result outside its bounds aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream s(static_cast<std::uint32_t>(size));
    if (size) s.write(data, static_cast<std::uint32_t>(size));
    s.rewind();
    std::string text;
    std::vector<std::string> list;
    // The step cap guarantees an end, since a seek by a negative offset can bring bytes back and
    // keep remaining() above zero.
    for (int step = 0; step < 64 && s.remaining() > 0; ++step) {
        std::uint8_t op = 0;
        s.read(&op, 1);
        const std::uint32_t before = s.remaining();
        switch (op % 6) {
            case 0:
                if (s.readString(text) && text.size() > 65535) std::abort();
                break;
            case 1:
                // With 9 bytes left, at most 4 strings may come back.
                if (s.readStringList(list) && list.size() > before / 2) std::abort();
                break;
            case 2: {
                MemoryStream nested(16);
                // Opcode 2 passes false here and opcode 8 passes true.
                if (nested.readSubStream(s, (op & 8) != 0) && nested.size() > before) std::abort();
                break;
            }
            case 3: {
                std::uint8_t count = 0;
                s.read(&count, 1);
                // A count of 0 still meets the loop's requests, 0 to 39 and 780 in sum.
                s.loadBits(count * 5u);
                for (int i = 0; i < 40; ++i) s.readBits(static_cast<std::uint32_t>(i));
                break;
            }
            case 4: {
                std::uint8_t n = 0;
                s.read(&n, 1);
                s.loadBits(4);
                float v = s.readQuantized(n % 33, -10.f, 10.f);
                // Written as a negated range so that NaN aborts too.
                if (!(v >= -10.f && v <= 10.f)) std::abort();
                break;
            }
            default: {
                std::uint8_t where = 0;
                s.read(&where, 1);
                s.seek(static_cast<std::int8_t>(where), op & 1 ? kSeekCurrent : kSeekEnd);
                break;
            }
        }
    }
    return 0;
}
