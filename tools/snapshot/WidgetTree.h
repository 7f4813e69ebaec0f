#pragma once

#include <QJsonObject>

class QWidget;

// What is on screen in a widget, as JSON: one node per visible widget, depth-first in
// layout order, with geometry in the root's coordinates, its full (unelided) text or
// placeholder, tool tip, enabled and checked state. Rows an item view paints without a
// widget of their own are nodes of class "row" with their strings under "texts".
namespace WidgetTree {

QJsonObject describe(const QWidget *root);

} // namespace WidgetTree
