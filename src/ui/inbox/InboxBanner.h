#pragma once

#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/SurfaceBox.h"

class PillButton;
class WrappingLabel;

// A problem that needs the user, shown above the content with the one action that
// deals with it.
class InboxBanner : public SurfaceBox {
    Q_OBJECT
public:
    explicit InboxBanner(QWidget *parent = nullptr);

    // Replaces colours, text and button title at once.
    void configure(const InboxPanelRules::Banner &banner);

    WrappingLabel *label() const { return m_label; }
    PillButton *actionButton() const { return m_button; }

Q_SIGNALS:
    void actionClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    WrappingLabel *m_label;
    PillButton *m_button;
};
