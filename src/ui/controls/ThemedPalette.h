#pragma once

#include "ui/theme/ThemeColor.h"

#include <QList>
#include <QObject>
#include <QPalette>

class QWidget;

// Stock widgets (text editors, check boxes, selectable labels) paint from their palette,
// not from theme tokens, so the tokens have to be copied into it: once now and again on
// every appearance change. The binding lives as a child of the widget and goes with it.
class ThemedPalette : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QPalette::ColorRole role;
        ThemeColor color;
        // All groups unless one is named (a disabled editor greys its text, say).
        QPalette::ColorGroup group = QPalette::All;
    };

    // Replaces any earlier binding of the widget.
    static ThemedPalette *bind(QWidget *widget, const QList<Entry> &entries);
    static ThemedPalette *of(const QWidget *widget);

    void setColor(QPalette::ColorRole role, const ThemeColor &color,
                  QPalette::ColorGroup group = QPalette::All);
    void apply();

private:
    ThemedPalette(QWidget *widget, const QList<Entry> &entries);

    QWidget *m_widget;
    QList<Entry> m_entries;
};
