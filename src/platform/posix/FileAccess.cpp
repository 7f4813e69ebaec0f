/*
 * Lists directories, reads whole regular files up to a size cap and reads the wall clock through
 * POSIX calls. A full listing and a file read build their stamps with the same helper, while a
 * names-only listing fills in just device and inode when the entry type is known to be a regular
 * file. Listing and reading report failure as an empty optional, never as a partial result.
 */
#include "platform/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 nsPerSecond = 1'000'000'000;

FileStamp stampOf(const struct stat &st) {
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2,000,000,005.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * nsPerSecond + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * nsPerSecond + st.st_ctim.tv_nsec;
    return stamp;
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, perhaps hitting a descriptor opened in between.
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::optional<QList<DirectoryEntry>> listDirectory(const QString &path, ListDetail detail) {
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return std::nullopt;
    // This descriptor belongs to dir and goes with closedir(). Looking entries up relative to it
    // keeps them in the opened directory even if the path is renamed meanwhile.
    const int dirFd = ::dirfd(dir);
    struct stat dirStat {};
    if (::fstat(dirFd, &dirStat) != 0) {
        ::closedir(dir);
        return std::nullopt;
    }
    QList<DirectoryEntry> entries;
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Skips only "." and ".."; other hidden names are kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        DirectoryEntry listed{QFile::decodeName(name), std::nullopt, entry->d_ino};
        // The type readdir() reports spares a stat call for each entry. Links and unknown types
        // still need one, to learn what they lead to.
        if (detail == ListDetail::namesOnly && entry->d_type == DT_REG) {
            FileStamp stamp;
            stamp.device = dirStat.st_dev;
            stamp.inode = entry->d_ino;
            listed.stamp = stamp;
        } else if (detail == ListDetail::namesOnly && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            // A directory, FIFO, socket or device: nothing to read.
        } else if (struct stat st {}; ::fstatat(dirFd, name, &st, 0) == 0) {
            // The lookup follows links, so inode and stamp are the target's. When it fails, as for
            // a dangling link, the entry is still listed, with readdir()'s inode and no stamp.
            listed.inode = st.st_ino;
            if (S_ISREG(st.st_mode))
                listed.stamp = stampOf(st);
        }
        entries.append(std::move(listed));
    }
    ::closedir(dir);
    return entries;
}

std::optional<FileContents> readRegularFile(const QString &path, qint64 maxBytes) {
    if (path.isEmpty())
        return std::nullopt;
    // O_NONBLOCK: a FIFO put where a file belongs must not stall the caller on open.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    // Asking the open descriptor, not the path, makes the checks and the stamp describe the very
    // file that is read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;

    FileContents contents{QByteArray(), stampOf(st)};
    // One byte more than the cap tells a file that grew past it while being read.
    contents.bytes.resize(qsizetype(st.st_size) + 1);
    qint64 total = 0;
    for (;;) {
        // A full buffer means the file may have grown. With a cap of 10000 and a size of 100, the
        // buffer goes from 101 to 4298 to 10001 bytes; filling the last one proves the file too
        // large.
        if (total == contents.bytes.size()) {
            if (total > maxBytes)
                return std::nullopt;
            contents.bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, total * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.get(), contents.bytes.data() + total, size_t(contents.bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxBytes)
        return std::nullopt;
    contents.bytes.truncate(qsizetype(total));
    return contents;
}

// Uses the same epoch and unit as the stamps' times, so they can be compared; it may jump when the
// system clock is set.
qint64 wallClockNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * nsPerSecond + now.tv_nsec;
}
