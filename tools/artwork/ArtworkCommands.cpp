/*
 * Turns a command line into PNG files. runArtworkCommand picks the subcommand from the first
 * argument, parses the remaining ones into an Options object against the names that subcommand
 * accepts, and passes it to a handler such as mascot(). The handlers read and check their options
 * first, render in memory, then give the image to writePng. Bad input is thrown as UsageError and
 * becomes exit status 2 in one place, while a failed write travels back as a return value and
 * becomes 1.
 */
#include "ArtworkCommands.h"

#include "ControlsGallery.h"
#include "MascotGallery.h"
#include "StateArguments.h"
#include "TrayPanels.h"
#include "ui/theme/MouseArtwork.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;
// Bounds the memory a user can ask for: at 4 bytes a pixel, a 4096 by 4096 image already takes 64
// MiB.
constexpr int kMaxSize = 4096;

const QString kUsage = uR"(usage:
  burrowly-artwork mascot --size N [--state FIELD=VALUE]... --out FILE
  burrowly-artwork status-bar [--has-alert] [--working] [--offline] [--bell-swing X] --out FILE
  burrowly-artwork app-icon --size N --out FILE
  burrowly-artwork icons --out-dir DIR
  burrowly-artwork gallery --out FILE
  burrowly-artwork tray-panels --out FILE
)"_s;

// Carries only the reason. runArtworkCommand adds the program name in front and the usage text
// behind, so messages should contain neither. It does not derive from std::exception, so a handler
// for that type would not catch it.
struct UsageError {
    QString message;
};

// Walks the options after the subcommand; every option is checked against the ones the
// subcommand accepts.
class Options {
public:
    Options(const QStringList &args, const QStringList &flags, const QStringList &valued) {
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (flags.contains(arg)) {
                m_flags << arg;
            } else if (valued.contains(arg)) {
                // The next argument is taken as the value whatever it looks like, which lets
                // "--bell-swing -0.4" through. It also means "--out --size" stores "--size" as the
                // path.
                if (i + 1 >= args.size())
                    throw UsageError{u"%1 needs a value"_s.arg(arg)};
                m_values.append({arg, args[++i]});
            } else {
                throw UsageError{u"unexpected argument \"%1\""_s.arg(arg)};
            }
        }
    }

    bool flag(const QString &name) const { return m_flags.contains(name); }

    // Keeps command-line order, which matters for --state: when a field is assigned twice, the
    // later assignment wins.
    QStringList all(const QString &name) const {
        QStringList out;
        for (const auto &[key, value] : m_values) {
            if (key == name)
                out << value;
        }
        return out;
    }

    std::optional<QString> single(const QString &name) const {
        const QStringList values = all(name);
        // A repeated option is refused even when both values are equal, so no value is dropped
        // silently.
        if (values.size() > 1)
            throw UsageError{u"%1 given more than once"_s.arg(name)};
        if (values.isEmpty())
            return std::nullopt;
        return values.first();
    }

    QString required(const QString &name) const {
        const auto value = single(name);
        // An empty value counts as missing, so --out "" gives the same error as no --out.
        if (!value || value->isEmpty())
            throw UsageError{u"%1 is required"_s.arg(name)};
        return *value;
    }

    int size() const {
        const QString text = required(u"--size"_s);
        bool ok = false;
        const int value = text.toInt(&ok);
        // "16.5" and "abc" fail the conversion; "0" and "4097" convert but fall outside the range.
        if (!ok || value < 1 || value > kMaxSize)
            throw UsageError{
                u"--size must be a whole number from 1 to %1, got \"%2\""_s.arg(kMaxSize).arg(text)};
        return value;
    }

private:
    QStringList m_flags;
    QList<std::pair<QString, QString>> m_values;
};

bool writePng(const QImage &image, const QString &path, QTextStream &err) {
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists. A bare file name resolves to the
    // current directory.
    if (!QDir().mkpath(info.absolutePath())) {
        err << "burrowly-artwork: cannot create the folder " << info.absolutePath() << "\n";
        return false;
    }
    // The format is fixed, so the file holds PNG data whatever suffix the path has.
    if (image.isNull() || !image.save(path, "PNG")) {
        err << "burrowly-artwork: cannot write " << path << "\n";
        return false;
    }
    return true;
}

QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, areas the artwork leaves uncovered
    // would show garbage.
    image.fill(Qt::transparent);
    return image;
}

int mascot(const Options &options, QTextStream &err) {
    const int size = options.size();
    const QString out = options.required(u"--out"_s);
    MouseDrawState state;
    // Assignments build on each other in one state, and the first bad one aborts the command
    // before anything is drawn or written.
    for (const QString &assignment : options.all(u"--state"_s)) {
        QString error;
        if (!applyStateArgument(state, assignment, error))
            throw UsageError{error};
    }
    // The painter lives in an inner block so that it has finished with the image before writePng
    // encodes it.
    QImage image = transparentImage(size, size);
    {
        QPainter painter(&image);
        MouseArtwork::drawBurrowlyMouse(painter, QRectF(0, 0, size, size), state);
    }
    return writePng(image, out, err) ? 0 : kExitWriteFailed;
}

int statusBar(const Options &options, QTextStream &err) {
    const QString out = options.required(u"--out"_s);
    double swing = 0;
    if (const auto text = options.single(u"--bell-swing"_s)) {
        bool ok = false;
        swing = text->toDouble(&ok);
        if (!ok || !std::isfinite(swing))
            throw UsageError{u"--bell-swing must be a number, got \"%1\""_s.arg(*text)};
    }
    const QImage image = MouseArtwork::makeStatusBarImage(
        options.flag(u"--has-alert"_s), options.flag(u"--working"_s), options.flag(u"--offline"_s), swing);
    return writePng(image, out, err) ? 0 : kExitWriteFailed;
}

int appIcon(const Options &options, QTextStream &err) {
    const int size = options.size();
    const QString out = options.required(u"--out"_s);
    return writePng(MouseArtwork::makeAppIconImage(size), out, err) ? 0 : kExitWriteFailed;
}

int icons(const Options &options, QTextStream &err) {
    const QDir root(options.required(u"--out-dir"_s));
    for (int size : iconTreeSizes()) {
        // arg() replaces both occurrences of %1, so size 16 gives
        // hicolor/16x16/apps/burrowly-channel.png below the root. A failure stops the loop and
        // leaves the sizes already written in place.
        const QString path = root.filePath(u"hicolor/%1x%1/apps/burrowly-channel.png"_s.arg(size));
        if (!writePng(MouseArtwork::makeAppIconImage(size), path, err))
            return kExitWriteFailed;
    }
    return 0;
}

QImage stackVertically(const QList<QImage> &parts, const QColor &background) {
    int width = 0;
    int height = 0;
    for (const QImage &part : parts) {
        width = std::max(width, part.width());
        height += part.height();
    }
    // The sheet is as wide as the widest part and as tall as their sum. Parts of 100x40 and 80x60
    // give 100x100, with the second at y 40 and a 20 pixel strip of background to its right. The
    // minimum of 1 keeps the image valid for an empty list.
    QImage out(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter p(&out);
    int y = 0;
    for (const QImage &part : parts) {
        p.drawImage(0, y, part);
        y += part.height();
    }
    return out;
}

int gallery(const Options &options, QTextStream &err) {
    const QString out = options.required(u"--out"_s);
    QList<QImage> columns;
    // Light comes first, so columns[0] is the left half of the sheet. Both renderers restore the
    // appearance they found, so the passes do not affect each other.
    for (bool dark : {false, true}) {
        const QList<QImage> parts{renderMascotGallery(dark), renderControlsGallery(dark)};
        columns << stackVertically(parts, dark ? QColor(0x17, 0x17, 0x17) : QColor(Qt::white));
    }
    QImage sheet(columns[0].width() + columns[1].width(), std::max(columns[0].height(), columns[1].height()),
                 QImage::Format_ARGB32_Premultiplied);
    // Below the shorter column the sheet stays transparent.
    sheet.fill(Qt::transparent);
    {
        QPainter p(&sheet);
        p.drawImage(0, 0, columns[0]);
        p.drawImage(columns[0].width(), 0, columns[1]);
    }
    return writePng(sheet, out, err) ? 0 : kExitWriteFailed;
}

} // namespace

const QList<int> &iconTreeSizes() {
    // Built on first use and kept until the process ends, so callers may hold the reference.
    // icons() writes the files in this order.
    static const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

int runArtworkCommand(const QStringList &arguments, QTextStream &err) {
    // Help is recognised only as the first argument; "mascot --help" is an unexpected argument.
    // Both cases print the usage, but an empty command line counts as an error.
    if (arguments.isEmpty() || arguments.first() == u"--help"_s || arguments.first() == u"-h"_s) {
        err << kUsage;
        return arguments.isEmpty() ? kExitUsage : 0;
    }
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);
    try {
        if (command == u"mascot"_s)
            return mascot(Options(rest, {}, {u"--size"_s, u"--state"_s, u"--out"_s}), err);
        if (command == u"status-bar"_s)
            return statusBar(Options(rest, {u"--has-alert"_s, u"--working"_s, u"--offline"_s},
                                     {u"--bell-swing"_s, u"--out"_s}),
                             err);
        if (command == u"app-icon"_s)
            return appIcon(Options(rest, {}, {u"--size"_s, u"--out"_s}), err);
        if (command == u"icons"_s)
            return icons(Options(rest, {}, {u"--out-dir"_s}), err);
        if (command == u"gallery"_s)
            return gallery(Options(rest, {}, {u"--out"_s}), err);
        if (command == u"tray-panels"_s)
            return writePng(renderTrayPanels(), Options(rest, {}, {u"--out"_s}).required(u"--out"_s), err)
                       ? 0
                       : kExitWriteFailed;
        throw UsageError{u"unknown command \"%1\""_s.arg(command)};
    } catch (const UsageError &error) {
        err << "burrowly-artwork: " << error.message << "\n" << kUsage;
        return kExitUsage;
    }
}
