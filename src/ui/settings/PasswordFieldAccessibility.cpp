/*
 * Puts a filter in front of Qt's accessibility update handler, so that edits of a masked line edit
 * go out with mask characters in place of their text. install() makes handle() the process's
 * handler and remembers the one it displaces. For each update handle() asks maskedCopy() for a
 * substitute, then sends that or, when there is none, the original through forward(). The state
 * they share is two process-wide variables, the displaced handler and the installed flag.
 */
#include "ui/settings/PasswordFieldAccessibility.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>

namespace {

QAccessible::UpdateHandler previousHandler = nullptr;
bool installed = false;

// Declared ahead because forward() has to put it back as the installed handler.
void handle(QAccessibleEvent *event);

// The field an update is about when it edits the text of a field that hides its text.
const QLineEdit *maskedField(QAccessibleEvent *event) {
    // Only these three types carry inserted or removed text; any other update gives null and is
    // passed on as it came.
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        break;
    default:
        return nullptr;
    }
    // An update may name its source by object or only by its interface, so the second is tried
    // when the first is missing.
    QObject *object = event->object();
    if (!object) {
        if (QAccessibleInterface *iface = event->accessibleInterface())
            object = iface->object();
    }
    const auto *field = qobject_cast<const QLineEdit *>(object);
    return field && field->echoMode() != QLineEdit::Normal ? field : nullptr;
}

// One mask character stands for each UTF-16 unit, so "abc" becomes three and the positions in the
// update still fit. A field with no echo gives an empty string, which hides the length too.
QString mask(const QLineEdit *field, const QString &text) {
    if (field->echoMode() == QLineEdit::NoEcho || text.isEmpty())
        return {};
    const int maskCharacter =
        field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field);
    return QString(text.size(), QChar(char16_t(maskCharacter)));
}

void forward(QAccessibleEvent *event) {
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // Qt offers no other way to hand an update to the platform bridge than the public
    // entry point itself, which calls the installed handler: step aside for the call.
    QAccessible::installUpdateHandler(nullptr);
    // With handle() still installed, this call would come straight back here and recurse without
    // end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handle);
}

void handle(QAccessibleEvent *event) {
    QAccessibleEvent *masked = PasswordFieldAccessibility::maskedCopy(event);
    if (!masked) {
        forward(event);
        return;
    }
    forward(masked);
    // maskedCopy() hands over ownership, so the copy is freed here once it has been forwarded.
    delete masked;
}

} // namespace

QAccessibleEvent *PasswordFieldAccessibility::maskedCopy(QAccessibleEvent *event) {
    const QLineEdit *field = maskedField(event);
    if (!field)
        return nullptr;
    QObject *object = const_cast<QLineEdit *>(field);
    QAccessibleEvent *copy = nullptr;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        copy = new QAccessibleTextInsertEvent(object, insert->changePosition(),
                                              mask(field, insert->textInserted()));
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *remove = static_cast<QAccessibleTextRemoveEvent *>(event);
        copy = new QAccessibleTextRemoveEvent(object, remove->changePosition(),
                                              mask(field, remove->textRemoved()));
        break;
    }
    // maskedField() has let through only the three text types, so what is left here is a
    // TextUpdated.
    default: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        copy = new QAccessibleTextUpdateEvent(object, update->changePosition(),
                                              mask(field, update->textRemoved()),
                                              mask(field, update->textInserted()));
        break;
    }
    }
    // The constructors assume a cursor position from the text they are given, which may now be
    // empty, so the original position is copied over.
    static_cast<QAccessibleTextCursorEvent *>(copy)->setCursorPosition(
        static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition());
    return copy;
}

void PasswordFieldAccessibility::install() {
    // A second pass would record handle() as its own predecessor, and forward() would then call it
    // for ever.
    if (installed)
        return;
    installed = true;
    previousHandler = QAccessible::installUpdateHandler(handle);
}
