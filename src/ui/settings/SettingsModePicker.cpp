/*
 * Replaces the look of a combo box while leaving its list and selection to Qt. sizeHint() and
 * paintEvent() use the same paddings, so the longest title fits without being elided at the hinted
 * size. The popup's Hide event, caught by the event filter, starts a timer that listJustClosed()
 * reads to tell whether a key press may still belong to the list.
 */
#include "ui/settings/SettingsModePicker.h"

#include "ui/settings/SettingsTextField.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/SymbolIcons.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

SettingsModePicker::SettingsModePicker(QWidget *parent)
    : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The list lives in a popup window of its own, which the stock combo box creates
    // together with its view.
    view()->window()->installEventFilter(this);
}

// Before the first close the timer is invalid and only a visible popup counts. After a close, 300
// ms still gives true and 450 ms gives false.
bool SettingsModePicker::listJustClosed() const {
    return view()->window()->isVisible() ||
           (m_sinceListClosed.isValid() && !m_sinceListClosed.hasExpired(listKeyGraceMs));
}

bool SettingsModePicker::eventFilter(QObject *watched, QEvent *event) {
    // Each close restarts the grace period; the event itself still goes on to the base class.
    if (watched == view()->window() && event->type() == QEvent::Hide)
        m_sinceListClosed.start();
    return QComboBox::eventFilter(watched, event);
}

// A longest title of 60 pixels gives 10 + 60 + 8 + 12 + 10 = 100 pixels. With no items only the
// paddings, gap and chevron remain.
QSize SettingsModePicker::sizeHint() const {
    int textWidth = 0;
    for (int i = 0; i < count(); ++i)
        textWidth = qMax(textWidth, fontMetrics().horizontalAdvance(itemText(i)));
    return {horizontalPadding + textWidth + chevronGap + chevronSize + horizontalPadding,
            SettingsTextField::fieldHeight};
}

QSize SettingsModePicker::minimumSizeHint() const {
    return sizeHint();
}

void SettingsModePicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    SettingsTextField::paintFieldBox(painter, rect(), hasFocus(), isEnabled());

    const QColor textColor = BurrowlyTheme::color(isEnabled() ? Token::foreground : Token::mutedForeground);
    const QRect textRect =
        rect().adjusted(horizontalPadding, 0, -(horizontalPadding + chevronSize + chevronGap), 0);
    painter.setPen(textColor);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));

    // The symbol set draws a left chevron; a quarter turn makes it point down.
    const QRectF chevron(width() - horizontalPadding - chevronSize, (height() - chevronSize) / 2.0,
                         chevronSize, chevronSize);
    // Moving the origin to the chevron's centre and back makes the turn happen in place, not
    // around the widget's corner.
    painter.translate(chevron.center());
    painter.rotate(-90);
    painter.translate(-chevron.center());
    SymbolIcons::paint(painter, u"chevron.left"_s, chevron, BurrowlyTheme::color(Token::mutedForeground));
}
