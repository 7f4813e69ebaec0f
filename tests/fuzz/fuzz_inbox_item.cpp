// An inbox item file as the daemon might leave it: decoding never crashes, decode -> write
// -> decode keeps the record, and the summaries shown for it are never blank.
#include "FuzzCheck.h"
#include "RecordJson.h"
#include "RoundTrip.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<InboxItem> item = checkRoundTrip<InboxItem>(
        fuzzBytes(data, size), [](const QByteArray &bytes) { return InboxItem::fromJsonBytes(bytes); },
        [](const InboxItem &record) { return recordjson::toJson(record); });
    if (!item)
        return 0;

    FUZZ_CHECK(!item->previewText().isEmpty(), item->id);
    if (item->messages.isEmpty())
        FUZZ_CHECK(item->senderSummary() == u"未知成员"_s, item->senderSummary());
    // A pid may only come from an unfinished run of a dispatched item, and only a real one.
    const std::optional<qint64> pid = item->agentRunPid();
    if (pid) {
        FUZZ_CHECK(*pid > 0, item->id);
        FUZZ_CHECK(item->status == InboxStatus::dispatched && item->agent && !item->agent->finishedAt, item->id);
    }
    FUZZ_CHECK(item->isAgentRunAlive([](qint64) { return true; }) == pid.has_value(), item->id);
    FUZZ_CHECK(!item->isAgentRunAlive([](qint64) { return false; }), item->id);
    return 0;
}
