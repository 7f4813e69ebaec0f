#include "ui/inbox/InboxCardListView.h"

#include "ui/controls/OverlayScrollBar.h"
#include "ui/inbox/InboxCardDelegate.h"
#include "ui/inbox/InboxListModel.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

InboxCardListView::InboxCardListView(InboxListModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new InboxCardDelegate(this)) {
    setModel(model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The current card is the selected one, so that assistive technology can tell which
    // card Enter opens; the delegate draws the focus ring, not a selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A click opens the card at once, so only the keyboard brings a focus ring.
    setFocusPolicy(Qt::TabFocus);
    new OverlayScrollBar(this);

    connect(model, &InboxListModel::rowHeightsChanged, this, [this] { scheduleDelayedItemsLayout(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_pressedId.clear();
        if (m_model->rowOfId(hoveredId()) < 0)
            m_delegate->setHoveredId(QString());
    });
}

void InboxCardListView::initViewItemOption(QStyleOptionViewItem *option) const {
    QListView::initViewItemOption(option);
    // The card delegate draws its ring from this: the focus came by the keyboard.
    option->state.setFlag(QStyle::State_KeyboardFocusChange, m_focusFromKeyboard);
}

QString InboxCardListView::hoveredId() const {
    return m_delegate->hoveredId();
}

QString InboxCardListView::idAt(int row) const {
    return row >= 0 && row < m_model->rowCount() ? m_model->row(row).item.id : QString();
}

QRect InboxCardListView::cardVisualRect(int row) const {
    const QModelIndex index = m_model->index(row);
    if (!index.isValid())
        return {};
    return InboxCardDelegate::cardRect(visualRect(index), row, m_model->rowCount());
}

int InboxCardListView::cardRowAt(const QPoint &viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return -1;
    return cardVisualRect(index.row()).contains(viewportPos) ? index.row() : -1;
}

void InboxCardListView::updateCard(const QString &id) {
    const int row = m_model->rowOfId(id);
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
}

void InboxCardListView::setHoveredId(const QString &id) {
    const QString old = hoveredId();
    if (id == old)
        return;
    m_delegate->setHoveredId(id);
    updateCard(old);
    updateCard(id);
}

bool InboxCardListView::viewportEvent(QEvent *event) {
    // Scrolling moves the cards under a still pointer; the hover follows the card now
    // under it, as a tracking area would.
    if (event->type() == QEvent::Paint && viewport()->underMouse()) {
        const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
        setHoveredId(idAt(cardRowAt(pos)));
    }
    return QListView::viewportEvent(event);
}

void InboxCardListView::mouseMoveEvent(QMouseEvent *event) {
    setHoveredId(idAt(cardRowAt(event->position().toPoint())));
    event->accept();
}

void InboxCardListView::leaveEvent(QEvent *event) {
    setHoveredId({});
    QListView::leaveEvent(event);
}

void InboxCardListView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressedId = idAt(cardRowAt(event->position().toPoint()));
    if (m_focusFromKeyboard) {
        m_focusFromKeyboard = false;
        viewport()->update();
    }
    event->accept();
}

void InboxCardListView::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double click is one more press, nothing else.
    mousePressEvent(event);
}

void InboxCardListView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QString pressed = std::exchange(m_pressedId, QString());
    if (pressed.isEmpty())
        return;
    const int row = m_model->rowOfId(pressed);
    if (row >= 0 && cardVisualRect(row).contains(event->position().toPoint()))
        Q_EMIT cardActivated(pressed);
}

void InboxCardListView::keyPressEvent(QKeyEvent *event) {
    if (!m_focusFromKeyboard) {
        m_focusFromKeyboard = true;
        viewport()->update();
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (currentIndex().isValid()) {
                Q_EMIT cardActivated(idAt(currentIndex().row()));
                event->accept();
                return;
            }
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            QListView::keyPressEvent(event);
            return;
        }
        break;
    default:
        break;
    }
    // Everything else (typing to search, Escape, shortcuts) belongs to the panel.
    event->ignore();
}

void InboxCardListView::focusInEvent(QFocusEvent *event) {
    // Focus that went to another window or a popup comes back as it left.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_focusFromKeyboard = event->reason() != Qt::MouseFocusReason;
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
    if (currentIndex().isValid() && !selectionModel()->isSelected(currentIndex()))
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    // Qt announces the list as a whole once the focus has moved; the card that Enter
    // would open is what the user needs to hear, after that.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!hasFocus() || !currentIndex().isValid() || !QAccessible::isActive())
                return;
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(currentIndex().row());
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
    viewport()->update();
}

void InboxCardListView::focusOutEvent(QFocusEvent *event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}
