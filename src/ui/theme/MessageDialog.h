#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every modal alert of the companion goes through here, so a test can answer one without
// a person at the keyboard: setNextAnswer() makes the next run() return at once with that
// button, and lastShown() tells what would have been on screen.
struct MessageDialogContent {
    QString text;
    QString informativeText;
    // Shown below the texts in a monospaced, selectable label (a command to copy).
    QString accessoryText;
    // Button titles, left to right in reading order; the first is the default button.
    QStringList buttons;
    // The button that Escape presses, if any.
    std::optional<int> escapeButton;

    bool operator==(const MessageDialogContent &) const = default;
};

namespace MessageDialog {

// Shows the alert modally over parent and returns the index of the button pressed (the
// escape button, or -1 without one, when the dialog is closed otherwise).
int run(QWidget *parent, const MessageDialogContent &content);

// Test seam: the next run() shows nothing and answers buttonIndex.
void setNextAnswer(int buttonIndex);
// The content of the last run(), answered or shown.
std::optional<MessageDialogContent> lastShown();

} // namespace MessageDialog
