// The part of config.json the companion reads: decoding never crashes and decode -> write
// -> decode keeps the record.
#include "FuzzCheck.h"
#include "RecordJson.h"
#include "RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    checkRoundTrip<ChannelConfigLite>(
        fuzzBytes(data, size), [](const QByteArray &bytes) { return ChannelConfigLite::fromJsonBytes(bytes); },
        [](const ChannelConfigLite &record) { return recordjson::toJson(record); });
    return 0;
}
