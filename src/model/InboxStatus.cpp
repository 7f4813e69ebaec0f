#include "model/InboxStatus.h"

using namespace Qt::StringLiterals;

bool isOpen(InboxStatus status) {
    return status != InboxStatus::replied && status != InboxStatus::dismissed;
}

QString label(InboxStatus status) {
    switch (status) {
    case InboxStatus::newItem:
        return u"新消息"_s;
    case InboxStatus::dispatched:
        return u"处理中"_s;
    case InboxStatus::drafted:
        return u"有草稿"_s;
    case InboxStatus::replied:
        return u"已回复"_s;
    case InboxStatus::dismissed:
        return u"已忽略"_s;
    case InboxStatus::failed:
        return u"失败"_s;
    }
    return {};
}

QString rawValue(InboxStatus status) {
    switch (status) {
    case InboxStatus::newItem:
        return u"new"_s;
    case InboxStatus::dispatched:
        return u"dispatched"_s;
    case InboxStatus::drafted:
        return u"drafted"_s;
    case InboxStatus::replied:
        return u"replied"_s;
    case InboxStatus::dismissed:
        return u"dismissed"_s;
    case InboxStatus::failed:
        return u"failed"_s;
    }
    return {};
}

template <> const QList<InboxStatus> &allCases<InboxStatus>() {
    static const QList<InboxStatus> cases{InboxStatus::newItem, InboxStatus::dispatched, InboxStatus::drafted,
                                          InboxStatus::replied, InboxStatus::dismissed,  InboxStatus::failed};
    return cases;
}

template <> std::optional<InboxStatus> fromRawValue<InboxStatus>(const QString &raw) {
    for (const InboxStatus status : allCases<InboxStatus>()) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}
