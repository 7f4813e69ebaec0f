#pragma once

#include <QWidget>

// The plain container that documents of scroll areas are built in. Widgets already put
// the origin at the top-left, so rows added to it stack downwards from the top as they
// should; it exists so that the panel code can name the container it lays rows into.
class FlippedView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    static constexpr bool isFlipped() { return true; }
};
