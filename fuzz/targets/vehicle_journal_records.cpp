// Reads one vehicle journal record (head and body) from arbitrary bytes; the
// first byte picks the compact form, a fixed time and (bits 2 and 3) the age of
// the file the bytes come from: the newest layouts, a file older than the
// packed track record, one older than the byte steering record, or one whose
// tilt record holds bytes. A record that reads is
// written back in the newest layout and read again: the second writing must
// equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "stream_bytes.h"
#include "vehicles/journal/vehicle_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    VehicleRecordForm form;
    form.compact = (data[0] & 1) != 0;
    const bool fixedTime = (data[0] & 2) != 0;
    const uint32_t versions[4] = {kNewestVehicleRecordLayout, kPackedTrackMotionVersion - 1,
                                  kByteSteeringVersion - 1, kFloatTiltAgainVersion - 1};
    form.dataVersion = versions[(data[0] >> 2) & 3];
    VehicleRecordForm newest = form;
    newest.dataVersion = kNewestVehicleRecordLayout;
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    VehicleRecord r;
    if (!readVehicleRecordHead(r, in, fixedTime, 500) || !readVehicleRecordBody(r, in, form)) return 0;
    MemoryStream first(128);
    if (!writeVehicleRecordHead(r, first, fixedTime)) std::abort();
    writeVehicleRecordBody(r, first, newest);
    first.rewind();
    VehicleRecord back;
    if (!readVehicleRecordHead(back, first, fixedTime, 500) || !readVehicleRecordBody(back, first, newest))
        std::abort();
    MemoryStream second(128);
    writeVehicleRecordHead(back, second, fixedTime);
    writeVehicleRecordBody(back, second, newest);
    if (!holdsBytes(second, first.data(), first.size())) std::abort();
    return 0;
}
