#pragma once

#include <QAccessible>

class QWidget;

// What assistive technology is told a plain widget is, where Qt's guess from the class
// is wrong: a top-level QWidget is a "filler" to it, a status label a plain label. The
// role is kept on the widget; a factory installed on first use reads it.
namespace AccessibleRole {

void set(QWidget *widget, QAccessible::Role role);

// Makes the widget a live status region (a notification to assistive technology).
void setLiveStatus(QWidget *widget);
// Names a live status region by text and announces it as a notification appearing,
// which screen readers speak without the focus moving. An empty text only clears the
// name; a hidden widget is only renamed.
void announce(QWidget *widget, const QString &text);

} // namespace AccessibleRole
