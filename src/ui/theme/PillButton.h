#pragma once

#include "ui/theme/ThemeColor.h"

#include <QAbstractButton>
#include <QString>

#include <optional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class SymbolImageView;
class TruncatingLabel;

// A capsule push button with an optional symbol and title, in six looks. It fires on a
// release inside the button that follows a press inside it, and only if the pointer
// never left the button in between; a disabled button draws at 0.48 opacity, never
// darkens and never fires. Tab reaches it, Space or Enter activates it, and while the
// keyboard put the focus on it a ring in the primary colour says so. Its accessible
// name follows the title, or the tool tip when there is no title, until one is set.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Variant { primary, secondary, outline, ghost, destructive, tinted };
    Q_ENUM(Variant)

    static constexpr qreal defaultHeight = 28.0;
    static constexpr qreal defaultHorizontalPadding = 12.0;
    static constexpr int stackSpacing = 5;
    static constexpr qreal disabledOpacity = 0.48;
    // Fraction of black mixed into the fill while the button is held down.
    static constexpr qreal pressedDarkening = 0.12;

    PillButton(const QString &title, const std::optional<QString> &symbol, Variant variant,
               qreal height = defaultHeight, qreal horizontalPadding = defaultHorizontalPadding,
               QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);

    QString titleText() const { return m_titleText; }
    void setTitleText(const QString &title);

    std::optional<QString> symbolName() const { return m_symbolName; }
    void setSymbolName(const std::optional<QString> &symbol);

    bool isActiveHighlight() const { return m_isActiveHighlight; }
    void setActiveHighlight(bool highlighted);

    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return isDown(); }
    // The ring shows while the button has the focus and the keyboard, not the pointer,
    // last gave it or touched it.
    bool showsFocusRing() const { return m_focusFromKeyboard && hasFocus(); }
    qreal controlHeight() const { return m_controlHeight; }
    qreal horizontalPadding() const { return m_horizontalPadding; }

    QHBoxLayout *stack() const { return m_stack; }
    SymbolImageView *iconView() const { return m_iconView; }
    TruncatingLabel *titleLabel() const { return m_titleLabel; }

    // Colour of the title and the symbol.
    ThemeColor contentColor() const;
    // Fill for the current state, before any darkening for a press.
    ThemeColor fillColor() const;
    // The fill as drawn now, darkened when held down.
    QColor resolvedFill() const;

    // Size of the title and the symbol for a button of this height.
    static qreal contentPointSize(qreal height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Mixes fraction of black into color, alpha included.
    static QColor blendedWithBlack(const QColor &color, qreal fraction);

    static constexpr qreal focusRingWidth = 1.5;
    // Clear space between the focus ring and the capsule, so the ring stays visible on
    // a fill of its own colour.
    static constexpr qreal focusRingGap = 1.0;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUpIcon();
    void applyContentColor();
    void pointerEntered();
    void pointerExited();
    void setFocusFromKeyboard(bool fromKeyboard);
    void updateAccessibleName();

    Variant m_variant;
    QString m_titleText;
    std::optional<QString> m_symbolName;
    bool m_isActiveHighlight = false;
    QHBoxLayout *m_stack;
    SymbolImageView *m_iconView;
    TruncatingLabel *m_titleLabel;
    bool m_isHovered = false;
    bool m_heldByPointer = false;
    bool m_focusFromKeyboard = false;
    // The name last derived from the title or tool tip; any other name was set by hand.
    QString m_derivedAccessibleName;
    const qreal m_controlHeight;
    const qreal m_horizontalPadding;
    QGraphicsOpacityEffect *m_disabledEffect;
};
