#pragma once

class QAccessibleEvent;

// Keeps what is typed into a password field off the accessibility bus. Qt reports every
// edit of a line edit with the inserted and removed text, whatever its echo mode, and
// the AT-SPI bridge forwards that text to every listener, where a screen reader speaks
// it. Installed once for the process, this passes every accessibility update on, except
// that the text of an edit in a field that does not echo normally is replaced by the
// field's mask character, one per character (nothing at all for a field with no echo).
namespace PasswordFieldAccessibility {

// Idempotent; any update handler installed before keeps receiving every update.
void install();

// The update as it may leave the process, or null when it may leave as it is (it names
// no edit of a masked field). Exposed for tests.
QAccessibleEvent *maskedCopy(QAccessibleEvent *event);

} // namespace PasswordFieldAccessibility
