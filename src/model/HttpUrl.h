#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The one test for links that may be stored in a notification or opened: the text must
// parse as a URL whose scheme, in any letter case, is "http" or "https", with a host.
std::optional<QUrl> isAllowedHttpUrl(const QString &text);
