#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// What identifies one version of a file's contents without reading it: a rewrite in place
// moves the times (and usually the size), a replacement by rename changes the inode.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

struct DirectoryEntry {
    QString name;
    // Only regular files (after following symbolic links) have one: a directory, a FIFO,
    // a device or a dangling link is nothing the store can read.
    std::optional<FileStamp> stamp;
    // The inode the name points at, as the directory itself records it (no stat needed);
    // for a symbolic link, its target's.
    quint64 inode = 0;
};

enum class ListDetail {
    // Every entry is examined: stamps for all regular files.
    stamps,
    // Names and inodes as the directory lists them; only symbolic links and entries of
    // unknown type are examined. Sees files added, removed or replaced by rename, not
    // rewrites in place, at a fraction of the cost in a large directory.
    namesOnly,
};

// The entries of a directory, "." and ".." left out, in no particular order; nullopt when
// the directory cannot be opened (missing, not a directory, no permission). With
// namesOnly, a plain regular file's stamp holds only its device and inode.
std::optional<QList<DirectoryEntry>> listDirectory(const QString &path, ListDetail detail = ListDetail::stamps);

struct FileContents {
    QByteArray bytes;
    // The file as it was opened, which is what the bytes belong to.
    FileStamp stamp;
};

// Reads a regular file whole. nullopt when it cannot be opened or read, is not a regular
// file (opening a FIFO never blocks), or holds more than maxBytes — so a hostile or broken
// file never costs more memory than the cap.
std::optional<FileContents> readRegularFile(const QString &path, qint64 maxBytes);

// The wall clock in nanoseconds since the epoch: the scale file times are given in.
qint64 wallClockNs();
