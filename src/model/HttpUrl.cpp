#include "model/HttpUrl.h"

std::optional<QUrl> isAllowedHttpUrl(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // "http:foo" and "https:///path" parse, but lead nowhere: a browser would guess a host
    // from the path or show an error page.
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}
