#include "app/shell/WaysIn.h"

#include <QByteArrayList>

using namespace Qt::StringLiterals;

QByteArray WaysIn::terminalLine() const {
    if (tray)
        return {};
    QByteArrayList ways;
    if (hotKey)
        ways << "with Ctrl+Alt+P";
    if (pet)
        ways << "from the desktop pet";
    // Both always work: the desktop entry's action and a second launch hand the request to
    // this process.
    ways << "from the application menu's \"打开 Inbox\" action";
    ways << "with `burrowly-companion --open`";
    const QByteArray last = ways.takeLast();
    return "burrowly-companion: no system tray found; the inbox window opens " + ways.join(", ") + " and " +
           last + "\n";
}

QString WaysIn::petHiddenToast() const {
    return hotKey ? u"已隐藏桌宠 · 按 Ctrl+Alt+P 打开 Inbox"_s : u"已隐藏桌宠 · 从应用菜单“打开 Inbox”"_s;
}
