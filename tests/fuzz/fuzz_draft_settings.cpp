// What "agent-settings show" prints: decoding never crashes and decode -> write -> decode
// keeps the snapshot.
#include "FuzzCheck.h"
#include "RoundTrip.h"

#include "store/DraftSettingsSnapshot.h"

using namespace Qt::StringLiterals;

namespace {
QJsonObject toJson(const DraftSettingsSnapshot &snapshot) {
    QJsonObject object{{u"mode"_s, rawValue(snapshot.mode)}, {u"hasApiKey"_s, snapshot.hasApiKey}};
    if (snapshot.model)
        object.insert(u"model"_s, *snapshot.model);
    if (snapshot.baseUrl)
        object.insert(u"baseUrl"_s, *snapshot.baseUrl);
    return object;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The program's output reaches the companion as text, so invalid UTF-8 is already
    // replaced by then; decoding from the text is what the store does.
    const QString output = QString::fromUtf8(fuzzBytes(data, size));
    checkRoundTrip<DraftSettingsSnapshot>(
        output.toUtf8(),
        [](const QByteArray &bytes) { return DraftSettingsSnapshot::fromOutput(QString::fromUtf8(bytes)); },
        toJson);
    return 0;
}
