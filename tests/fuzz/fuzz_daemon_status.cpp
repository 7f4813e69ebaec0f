// The daemon's status.json: decoding never crashes, decode -> write -> decode keeps the
// record, and what the tray shows from it holds together.
#include "FuzzCheck.h"
#include "RecordJson.h"
#include "RoundTrip.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<DaemonHealthStatus> status = checkRoundTrip<DaemonHealthStatus>(
        fuzzBytes(data, size), [](const QByteArray &bytes) { return DaemonHealthStatus::fromJsonBytes(bytes); },
        [](const DaemonHealthStatus &record) { return recordjson::toJson(record); });
    if (!status)
        return 0;

    const auto alive = [](qint64) { return true; };
    const auto dead = [](qint64) { return false; };
    FUZZ_CHECK(!status->isAnySpaceConnected(dead), status->pid);
    FUZZ_CHECK(status->isProcessAlive(alive) == (status->pid > 0), status->pid);
    if (status->connectedSpaces.isEmpty())
        FUZZ_CHECK(status->primarySpaceName() == u"Burrowly"_s, status->primarySpaceName());
    if (const std::optional<QString> error = status->firstError())
        FUZZ_CHECK(!error->isEmpty(), status->pid);
    return 0;
}
