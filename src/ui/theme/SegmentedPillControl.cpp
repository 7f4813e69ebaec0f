/*
 * Keeps a row of segment buttons in step with a single selected index, on a capsule track it
 * paints itself. A click on a segment and an assignment from code take the same path: the index is
 * stored, the buttons are matched to it, and then the handler and the signal report it, in that
 * order.
 */
#include "ui/theme/SegmentedPillControl.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/SegmentItemButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

SegmentedPillControl::SegmentedPillControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QHBoxLayout(this)) {
    m_stack->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    m_stack->setSpacing(segmentSpacing);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new SegmentItemButton(titles.at(i), i, this);
        // Ignoring the segments' own widths and stretching them alike gives every
        // segment the same share of the track.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        connect(button, &QAbstractButton::clicked, this, [this, i] { segmentTapped(i); });
        m_buttons.append(button);
        m_stack->addWidget(button, 1);
    }
    setFixedHeight(controlHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The index starts at 0, so setSelectedIndex(0) would return early; the first segment is
    // marked here instead, with no report.
    for (SegmentItemButton *button : std::as_const(m_buttons)) {
        button->setSelectedSegment(button->tag() == m_selectedIndex);
        button->updateAppearance();
    }
}

void SegmentedPillControl::segmentTapped(int tag) {
    setSelectedIndex(tag);
}

void SegmentedPillControl::setSelectedIndex(int index) {
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    for (SegmentItemButton *button : std::as_const(m_buttons)) {
        // The selection goes first because updateAppearance picks the font weight from it.
        button->setSelectedSegment(button->tag() == index);
        button->updateAppearance();
    }
    const QPointer<SegmentedPillControl> self(this);
    // The handler runs from a local copy, so it survives if the call replaces m_onSelect or
    // deletes the control; the guarded pointer then stops the signal from a deleted object.
    if (const std::function<void(int)> handler = m_onSelect)
        handler(index);
    if (self)
        Q_EMIT selectedIndexChanged(index);
}

void SegmentedPillControl::setTitle(const QString &title, int index) {
    if (index < 0 || index >= m_buttons.size())
        return;
    m_buttons.at(index)->setRawTitle(title);
    m_buttons.at(index)->updateAppearance();
    updateGeometry();
}

QSize SegmentedPillControl::sizeHint() const {
    int widest = 0;
    for (const SegmentItemButton *button : m_buttons)
        widest = qMax(widest, button->sizeHint().width());
    const int count = int(m_buttons.size());
    const int gaps = count > 1 ? (count - 1) * segmentSpacing : 0;
    // Every segment gets the widest one's width: three segments, the widest 60, need 2 * 3 + 3 *
    // 60 + 2 * 2 = 190.
    return QSize(2 * trackInset + count * widest + gaps, controlHeight);
}

QSize SegmentedPillControl::minimumSizeHint() const {
    return QSize(2 * trackInset, controlHeight);
}

void SegmentedPillControl::paintEvent(QPaintEvent *) {
    const QRectF bounds(rect());
    QPainterPath track;
    track.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(track, BurrowlyTheme::muted());
}
