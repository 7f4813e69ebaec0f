/*
 * Shows one line of text next to a check box. Hints and toasts share the same label, so whichever
 * of showHint() and showToast() was called last is what the user sees; nothing here ends a toast,
 * and the caller has to call showHint() again for that. The check box state flows in through
 * setDockChecked() and out through dockToggled.
 */
#include "ui/inbox/InboxPanelFooter.h"

#include "ui/controls/ThemedPalette.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/TruncatingLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

InboxPanelFooter::InboxPanelFooter(QWidget *parent)
    : QWidget(parent)
    , m_label(new TruncatingLabel(QString(), this))
    , m_dock(new QCheckBox(u"显示 Dock 图标"_s, this)) {
    setObjectName(u"footerView"_s);
    setFixedHeight(barHeight);
    m_label->setObjectName(u"footerLabel"_s);
    m_label->setFont(BurrowlyTheme::font(11));
    m_label->setTextColor(Token::mutedForeground);
    // Ignoring the size hint stops a long text from widening the footer; the label takes the width
    // its stretch leaves it.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AccessibleRole::setLiveStatus(m_label);
    m_dock->setObjectName(u"dockToggleButton"_s);
    m_dock->setFont(BurrowlyTheme::font(11, QFont::Medium));
    m_dock->setToolTip(InboxPanelRules::dockToolTip);
    m_dock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemedPalette::bind(m_dock, {{QPalette::WindowText, Token::foreground},
                                 {QPalette::Base, Token::card},
                                 {QPalette::Text, Token::foreground},
                                 {QPalette::Button, Token::card},
                                 {QPalette::Highlight, Token::primary}});

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    layout->addWidget(m_dock, 0, Qt::AlignVCenter);

    // clicked, unlike toggled, is not emitted by setChecked(), so setDockChecked() cannot echo
    // back as a user choice.
    connect(m_dock, &QCheckBox::clicked, this, &InboxPanelFooter::dockToggled);
}

// The colour is set even when the text is unchanged, since a toast may have left its own.
void InboxPanelFooter::showHint(const QString &text) {
    m_label->setTextColor(Token::mutedForeground);
    if (m_label->text() != text) {
        m_label->setText(text);
        m_label->setAccessibleName(text);
    }
}

// Repeating the toast already on display updates its colour but is not announced again.
void InboxPanelFooter::showToast(const QString &text, bool isError) {
    m_label->setTextColor(isError ? Token::destructive : Token::primaryTintedText);
    if (m_label->text() != text) {
        m_label->setText(text);
        // A toast is news: a screen reader says it wherever the focus is.
        AccessibleRole::announce(m_label, text);
    }
}

void InboxPanelFooter::setDockChecked(bool checked) {
    if (m_dock->isChecked() != checked)
        m_dock->setChecked(checked);
}
