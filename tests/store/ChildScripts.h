#pragma once

#include "TestSupport.h"

#include <QFile>

// Child programs for runs of the daemon's command-line program: a shell stand-in for Node
// that runs a shell script, and a Node script that reports how it was started.
namespace childscripts {

inline const QByteArray shellNode = "#!/bin/sh\nexec /bin/sh \"$@\"\n";

// Prints {argv, argv0, path, home, stdinLink, input, env} as JSON; reads stdin only
// when it is not /dev/null.
inline const QByteArray echoJs = R"JS(
const fs = require('fs');
let stdinLink = '';
try { stdinLink = fs.readlinkSync('/proc/self/fd/0'); } catch (e) { stdinLink = 'error'; }
let input = '';
if (stdinLink !== '/dev/null') input = fs.readFileSync(0, 'latin1');
process.stdout.write(JSON.stringify({argv: process.argv.slice(2), argv0: process.argv[1],
  path: process.env.PATH, home: process.env.HOME, stdinLink, input, env: process.env}));
)JS";

inline bool writeScript(const QString &path, const QByteArray &content, bool executable = true) {
    if (!testsupport::writeFile(path, content))
        return false;
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        perms |= QFile::ExeOwner;
    return QFile::setPermissions(path, perms);
}

} // namespace childscripts
