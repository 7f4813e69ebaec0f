/*
 * Reads an agent run's record from JSON through one reader whose state is checked once, after the
 * last field. Only startedAt is read as required; the other fields stay optional, so a run still
 * in progress can be represented.
 */
#include "model/InboxAgentRun.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<InboxAgentRun> InboxAgentRun::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    InboxAgentRun run;
    run.startedAt = r.string(u"startedAt"_s);
    run.finishedAt = r.optionalString(u"finishedAt"_s);
    run.pid = r.optionalInt32(u"pid"_s);
    run.model = r.optionalString(u"model"_s);
    run.sessionId = r.optionalString(u"sessionId"_s);
    run.note = r.optionalString(u"note"_s);
    run.summary = r.optionalString(u"summary"_s);
    run.draft = r.optionalString(u"draft"_s);
    run.error = r.optionalString(u"error"_s);
    run.logPath = r.optionalString(u"logPath"_s);
    if (!r.ok())
        return std::nullopt;
    return run;
}
