#include "ui/theme/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

const char *const roleProperty = "burrowlyAccessibleRole";

class RoleWidget : public QAccessibleWidget {
public:
    RoleWidget(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // A label's own interface would name it by its text; this one must as well.
        if (t == QAccessible::Name && text.isEmpty())
            text = widget()->property("text").toString();
        return text;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void AccessibleRole::set(QWidget *widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

void AccessibleRole::setLiveStatus(QWidget *widget) {
    set(widget, QAccessible::Notification);
}

void AccessibleRole::announce(QWidget *widget, const QString &text) {
    if (widget->accessibleName() != text)
        widget->setAccessibleName(text);
    if (text.isEmpty() || !widget->isVisible())
        return;
    // Orca speaks a notification when it starts showing; the name change keeps the
    // reader's copy of the text up to date for the review keys.
    QAccessibleEvent shown(widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
