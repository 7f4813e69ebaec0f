/*
 * Holds pairs of palette role and theme colour for one widget and writes the resolved colours into
 * its palette. This happens on creation, on each appearance change and after each colour set. The
 * widget's child list serves as the registry through which a binding is found again.
 */
#include "ui/controls/ThemedPalette.h"

#include <QWidget>

ThemedPalette::ThemedPalette(QWidget *widget, const QList<Entry> &entries)
    : QObject(widget)
    , m_widget(widget)
    , m_entries(entries) {
    setObjectName(QStringLiteral("themedPalette"));
    connect(BurrowlyTheme::notifier(), &BurrowlyThemeNotifier::appearanceChanged, this, [this] { apply(); });
    apply();
}

ThemedPalette *ThemedPalette::bind(QWidget *widget, const QList<Entry> &entries) {
    // Deleted before the new one is made, so that two bindings never write the same palette and
    // of() finds just one. Deleting null, when there was none, does nothing.
    delete of(widget);
    return new ThemedPalette(widget, entries);
}

ThemedPalette *ThemedPalette::of(const QWidget *widget) {
    // Direct children only, or a nested widget's binding could be taken for this one's.
    return widget->findChild<ThemedPalette *>(QString(), Qt::FindDirectChildrenOnly);
}

void ThemedPalette::setColor(QPalette::ColorRole role, const ThemeColor &color, QPalette::ColorGroup group) {
    for (Entry &entry : m_entries) {
        if (entry.role == role && entry.group == group) {
            entry.color = color;
            apply();
            return;
        }
    }
    m_entries.append({role, color, group});
    apply();
}

void ThemedPalette::apply() {
    // Starting from the current palette leaves roles without an entry as they are.
    QPalette palette = m_widget->palette();
    // Entries for all groups go first so that a group-specific one can override them;
    // an inactive window must not fall back to the desktop's colours.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.group == QPalette::All)
            palette.setColor(QPalette::All, entry.role, entry.color.resolve());
    }
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.group != QPalette::All)
            palette.setColor(entry.group, entry.role, entry.color.resolve());
    }
    m_widget->setPalette(palette);
}
