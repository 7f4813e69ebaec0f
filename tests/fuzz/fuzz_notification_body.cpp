// The body of a posted notification on a server that reads markup (dunst's subset: <b> <i>
// <u> <a href> <img> and entities). Whatever the daemon sends as subtitle and body, the
// body must parse as that markup, carry no tag of its own, and read back as the text sent.
#include "FuzzCheck.h"

#include "app/core/NotificationDelivery.h"
#include "platform/linux/FreedesktopNotificationCenter.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

struct Markup {
    bool wellFormed = true;
    int tags = 0;
    QString text; // the characters shown, entities resolved
};

// Just enough of the markup dunst accepts to tell whether a body parses and what it says.
Markup parseMarkup(const QString &markup) {
    static const QStringList paired{u"b"_s, u"i"_s, u"u"_s, u"a"_s};
    Markup result;
    QList<QString> open;
    qsizetype i = 0;
    while (i < markup.size()) {
        const QChar c = markup.at(i);
        if (c == u'&') {
            const qsizetype end = markup.indexOf(u';', i);
            if (end < 0)
                return {false, result.tags, {}};
            const QString name = markup.mid(i + 1, end - i - 1);
            if (name == u"amp")
                result.text += u'&';
            else if (name == u"lt")
                result.text += u'<';
            else if (name == u"gt")
                result.text += u'>';
            else if (name == u"quot")
                result.text += u'"';
            else if (name == u"apos")
                result.text += u'\'';
            else
                return {false, result.tags, {}};
            i = end + 1;
        } else if (c == u'<') {
            const qsizetype end = markup.indexOf(u'>', i);
            if (end < 0)
                return {false, result.tags, {}};
            QString tag = markup.mid(i + 1, end - i - 1);
            ++result.tags;
            i = end + 1;
            if (tag.startsWith(u'/')) {
                if (open.isEmpty() || open.takeLast() != tag.mid(1))
                    return {false, result.tags, {}};
            } else if (tag.startsWith(u"img "_s) && tag.endsWith(u'/')) {
                continue;
            } else {
                const QString name = tag.section(u' ', 0, 0);
                if (!paired.contains(name) || (name == u"a") != tag.startsWith(u"a href=\""_s))
                    return {false, result.tags, {}};
                open.append(name);
            }
        } else if (c == u'>') {
            // Allowed by XML in text, but an escaper that leaves it is suspect; ours does not.
            return {false, result.tags, {}};
        } else {
            result.text += c;
            ++i;
        }
    }
    result.wellFormed = open.isEmpty();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Subtitle and body are the two halves around the first NUL byte; without one the
    // whole input is the body.
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    NotificationRequest request;
    request.id = u"N-1"_s;
    request.title = u"Burrowly"_s;
    if (cut >= 0) {
        request.subtitle = QString::fromUtf8(bytes.left(cut));
        request.body = QString::fromUtf8(bytes.mid(cut + 1));
    } else {
        request.body = QString::fromUtf8(bytes);
    }

    const NotificationCenter::Content content = NotificationDelivery::buildContent(request);
    const QString shown = content.subtitle.isEmpty() ? content.body : content.subtitle + u'\n' + content.body;
    FUZZ_CHECK(content.body == request.body, request.body);

    const QString plain = FreedesktopNotificationCenter::composeBody(content.subtitle, content.body, false);
    FUZZ_CHECK(plain == shown, plain);

    const QString escaped = FreedesktopNotificationCenter::composeBody(content.subtitle, content.body, true);
    FUZZ_CHECK(!escaped.contains(u'<'), escaped);
    const Markup parsed = parseMarkup(escaped);
    FUZZ_CHECK(parsed.wellFormed, escaped);
    FUZZ_CHECK(parsed.tags == 0, escaped);
    FUZZ_CHECK(parsed.text == shown, escaped);
    return 0;
}
