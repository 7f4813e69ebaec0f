#pragma once

class QWindow;

// What the companion's floating windows need from the window system beyond Qt: being on
// every desktop, and knowing whether a compositor draws translucent pixels (without one
// a rounded or shaped window needs a shape mask, or its corners show black).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Keeps the window on every virtual desktop. Call after the native window exists;
    // harmless where the window system has no such notion.
    virtual void showOnAllDesktops(QWindow *window) = 0;
    virtual bool hasCompositor() const = 0;
};
