/*
 * Builds nested JSON objects by walking down from a root widget. For each widget, walk takes its
 * own fields from nodeFor, its children in order from orderedChildren, and descends only into
 * those that isOnScreen accepts. A card list also gets nodes built from its model by rowNodes. The
 * root is passed all the way down because positions and visibility are measured against it;
 * nothing is kept between calls.
 */
#include "WidgetTree.h"

#include "ui/inbox/InboxCardListView.h"
#include "ui/inbox/InboxListModel.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SegmentItemButton.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace WidgetTree {

namespace {

// The first test catches widgets hidden below the root, the second those with no area left to
// paint, such as ones scrolled out of their parent. The visible region is empty for a widget that
// is not shown, so the root has to be shown before the walk. A rejected widget takes its whole
// subtree with it.
bool isOnScreen(const QWidget *widget, const QWidget *root) {
    return widget->isVisibleTo(root) && !widget->visibleRegion().isEmpty();
}

// The widgets a layout holds, in its order, nested layouts included.
void collectLayoutWidgets(const QLayout *layout, QList<QWidget *> &out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // Spacers are neither a widget nor a layout and are passed over.
        if (QWidget *widget = item->widget())
            out.append(widget);
        else if (const QLayout *inner = item->layout())
            collectLayoutWidgets(inner, out);
    }
}

// Widgets in a layout are also in children(), so the contains check keeps them from being listed
// twice. Child windows, such as dialogs, are left out because they are not drawn inside this
// widget.
QList<QWidget *> orderedChildren(const QWidget *widget) {
    QList<QWidget *> ordered;
    if (const QLayout *layout = widget->layout())
        collectLayoutWidgets(layout, ordered);
    // Children placed by hand (a scroll area's viewport, an overlay) follow in the order
    // they were added.
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !ordered.contains(child))
            ordered.append(child);
    }
    return ordered;
}

// Writes one key or the other. An empty field with placeholder "Search" gets "placeholder" and
// keeps the null "text" from nodeFor; without a placeholder its "text" becomes an empty string.
void putText(QJsonObject &node, const QString &text, const QString &placeholder = {}) {
    if (text.isEmpty() && !placeholder.isEmpty())
        node.insert(u"placeholder"_s, placeholder);
    else
        node.insert(u"text"_s, text);
}

QJsonObject nodeFor(const QWidget *widget, const QWidget *root) {
    const QPoint origin = widget->mapTo(root, QPoint(0, 0));
    QJsonObject node{{u"class"_s, QString::fromLatin1(widget->metaObject()->className())},
                     {u"name"_s, widget->objectName()},
                     {u"x"_s, origin.x()},
                     {u"y"_s, origin.y()},
                     {u"w"_s, widget->width()},
                     {u"h"_s, widget->height()},
                     {u"text"_s, QJsonValue::Null},
                     {u"toolTip"_s, widget->toolTip()},
                     {u"enabled"_s, widget->isEnabled()},
                     {u"checked"_s, false}};
    // The first match wins, so the specific button types must stay ahead of QAbstractButton, which
    // would catch any that derive from it and report text() instead. A widget that matches nothing
    // keeps a null "text", which tells it apart from one whose text is empty.
    if (const auto *pill = qobject_cast<const PillButton *>(widget)) {
        putText(node, pill->titleText());
    } else if (const auto *segment = qobject_cast<const SegmentItemButton *>(widget)) {
        putText(node, segment->rawTitle());
        node.insert(u"checked"_s, segment->isSelectedSegment());
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        putText(node, button->text());
        node.insert(u"checked"_s, button->isCheckable() && button->isChecked());
    } else if (const auto *badge = qobject_cast<const BadgePillView *>(widget)) {
        putText(node, badge->text());
    } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        putText(node, label->text());
    } else if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        putText(node, line->text(), line->placeholderText());
    } else if (const auto *editor = qobject_cast<const QPlainTextEdit *>(widget)) {
        putText(node, editor->toPlainText(), editor->placeholderText());
    }
    return node;
}

QJsonArray rowNodes(const InboxCardListView *view, const QWidget *root) {
    QJsonArray rows;
    const InboxListModel *model = view->listModel();
    const QRect visible = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The card's rectangle is in viewport coordinates, hence the test against the viewport and
        // the mapping from it. A partly visible card is reported at full size: in a viewport 400
        // high, a card at y 380 with height 60 keeps h 60, while one at y 400 is skipped.
        const QRect card = view->cardVisualRect(row);
        if (!card.intersects(visible))
            continue;
        const QPoint origin = view->viewport()->mapTo(root, card.topLeft());
        const QModelIndex index = model->index(row);
        // Has the same keys as a widget node, except that the list "texts" stands in for "text",
        // so a reader can treat both kinds alike.
        rows.append(QJsonObject{
            {u"class"_s, u"row"_s},
            {u"name"_s, model->data(index, InboxListModel::IdRole).toString()},
            {u"x"_s, origin.x()},
            {u"y"_s, origin.y()},
            {u"w"_s, card.width()},
            {u"h"_s, card.height()},
            {u"texts"_s,
             QJsonArray::fromStringList(model->data(index, InboxListModel::TextsRole).toStringList())},
            {u"toolTip"_s, QString()},
            {u"enabled"_s, true},
            {u"checked"_s, false},
            {u"children"_s, QJsonArray()}});
    }
    return rows;
}

QJsonObject walk(const QWidget *widget, const QWidget *root) {
    QJsonObject node = nodeFor(widget, root);
    QJsonArray children;
    for (const QWidget *child : orderedChildren(widget)) {
        if (isOnScreen(child, root))
            children.append(walk(child, root));
    }
    // Rows become children of the list view itself, after its child widgets such as the viewport,
    // not children of the viewport.
    if (const auto *cards = qobject_cast<const InboxCardListView *>(widget)) {
        for (const QJsonValue &row : rowNodes(cards, root))
            children.append(row);
    }
    node.insert(u"children"_s, children);
    return node;
}

} // namespace

// The root must not be null. It is not put through isOnScreen, so it gets a node, at x 0 and y 0,
// even when hidden.
QJsonObject describe(const QWidget *root) {
    return walk(root, root);
}

} // namespace WidgetTree
