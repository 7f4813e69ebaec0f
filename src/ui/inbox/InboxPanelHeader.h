#pragma once

#include "ui/inbox/InboxPanelRules.h"

#include <QWidget>

class BurrowlyMouseBadgeView;
class PillButton;
class SurfaceBox;
class TruncatingLabel;

// The panel's header bar: the mascot in the store's mood, the product title over the
// connection line, and the row of icon buttons (desktop pet, refresh, more, drafting
// settings and, in the floating window, close).
class InboxPanelHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 50;

    explicit InboxPanelHeader(bool showCloseButton, QWidget *parent = nullptr);

    void setMascot(const MouseDrawState &state);
    void setConnection(const InboxPanelRules::ConnectionLine &line);
    void setPetShown(bool shown);

    BurrowlyMouseBadgeView *iconView() const { return m_icon; }
    TruncatingLabel *titleLabel() const { return m_title; }
    SurfaceBox *statusDot() const { return m_dot; }
    TruncatingLabel *statusLabel() const { return m_status; }
    PillButton *petToggleButton() const { return m_pet; }
    PillButton *refreshButton() const { return m_refresh; }
    PillButton *moreButton() const { return m_more; }
    PillButton *draftSettingsButton() const { return m_settings; }
    // Absent in the popover, which the user closes by clicking elsewhere.
    PillButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void petToggleClicked();
    void refreshClicked();
    void moreClicked();
    void draftSettingsClicked();
    void closeClicked();

private:
    BurrowlyMouseBadgeView *m_icon;
    TruncatingLabel *m_title;
    SurfaceBox *m_dot;
    TruncatingLabel *m_status;
    PillButton *m_pet;
    PillButton *m_refresh;
    PillButton *m_more;
    PillButton *m_settings;
    PillButton *m_close = nullptr;
};
