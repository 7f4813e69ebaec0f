/*
 * Takes the home directory from the user's account entry, and from Qt when that entry is missing
 * or names none.
 */
#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString accountHomeDirectory() {
    // QDir::homePath() would answer "/" here, because it only reads HOME.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() may give -1 for no fixed limit. The entry's strings live in this buffer, so the
    // path is converted before returning.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] != '\0')
        return QFile::decodeName(result->pw_dir);
    return QDir::homePath();
}
