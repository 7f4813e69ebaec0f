// The one gate for links that are stored in a notification or opened: whatever it
// accepts is an http or https link to some host.
#include "FuzzCheck.h"

#include "model/HttpUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const std::optional<QUrl> url = isAllowedHttpUrl(text);
    if (!url)
        return 0;
    FUZZ_CHECK(url->isValid(), text);
    FUZZ_CHECK(url->scheme() == u"http" || url->scheme() == u"https", text);
    FUZZ_CHECK(!url->host().isEmpty(), text);
    // What is opened is the link as Qt prints it; that text must pass the gate again.
    const QString printed = url->toString(QUrl::FullyEncoded);
    const std::optional<QUrl> reread = isAllowedHttpUrl(printed);
    FUZZ_CHECK(reread.has_value(), printed);
    FUZZ_CHECK(reread->host() == url->host(), printed);
    return 0;
}
