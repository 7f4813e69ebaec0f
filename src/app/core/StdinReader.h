#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <thread>

// Reads a descriptor on a thread of its own until end of input and hands every complete
// line to onLine on that same thread, or calls onOverlongLine for a line beyond
// LineSplitter's cap; onEnd runs there too, once, at end of input (a last line without a
// line feed is dropped). Input is read in bounded chunks, so no line, however long, is held
// in memory beyond the cap. The callbacks must be thread-safe.
class StdinReader {
public:
    using LineHandler = std::function<void(const QByteArray &line)>;
    using OverlongHandler = std::function<void()>;
    using EndHandler = std::function<void()>;

    StdinReader(int fd, LineHandler onLine, OverlongHandler onOverlongLine, EndHandler onEnd);
    ~StdinReader();
    StdinReader(const StdinReader &) = delete;
    StdinReader &operator=(const StdinReader &) = delete;

    void start();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
