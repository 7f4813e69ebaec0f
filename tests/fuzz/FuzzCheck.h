#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A property that failed is a finding: print what broke and abort, so libFuzzer keeps the
// input as a crash file and the corpus runner fails.
#define FUZZ_CHECK(condition, detail)                                                                    \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);        \
            qWarning().noquote() << "detail:" << (detail);                                               \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)

inline QByteArray fuzzBytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
