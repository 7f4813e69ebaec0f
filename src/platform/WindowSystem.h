#pragma once

#include <QObject>

class QWindow;

// What the companion's floating windows need from the window system beyond Qt: being on
// every desktop, staying out of the taskbar and the pager, not being moved by the window
// manager behind the application's back, and knowing whether a compositor draws
// translucent pixels (without one a rounded or shaped window needs a shape mask, or its
// corners show black). A compositor can come and go while the windows are shown.
class WindowSystem : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Keeps the window on every virtual desktop. Call after the native window exists;
    // harmless where the window system has no such notion.
    virtual void showOnAllDesktops(QWindow *window) = 0;
    // A small floating accessory (the pet, its bubble): on every desktop, no taskbar or
    // pager entry, and no move or resize offered by the window manager. Call after the
    // native window exists, before each show (a window manager forgets the hints of a
    // withdrawn window).
    virtual void prepareAccessoryWindow(QWindow *window) = 0;
    // An accessory that speaks up (the pet's speech bubble): also shown while another
    // application is the active one, above the others, without taking the focus.
    virtual void prepareNotificationWindow(QWindow *window) = 0;
    virtual bool hasCompositor() const = 0;
    // Whether the window system tells a client where its windows are. Native Wayland does
    // not (every position reads 0,0, and a move is ignored): there no position is saved,
    // since it would spoil the next run on X, and windows are dragged by the compositor.
    virtual bool reportsWindowPositions() const { return true; }
    // Whether a popup (an override-redirect window) gets the keyboard. Under XWayland the
    // compositor gives it only to windows it manages, so there a panel the user types into
    // must be an ordinary window that is activated.
    virtual bool popupsTakeKeyboard() const { return true; }

Q_SIGNALS:
    // A compositor started (true) or stopped (false).
    void compositorChanged(bool running);
};
