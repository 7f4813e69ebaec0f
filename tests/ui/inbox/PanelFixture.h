#pragma once

// A temporary home with the daemon's state, the stand-in daemon CLI and a panel over the
// real store, for the inbox panel tests.

#include "ManualClock.h"
#include "RecordingWorkspace.h"
#include "StoreFixtures.h"
#include "TestSupport.h"

#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxBanner.h"
#include "ui/inbox/InboxCardListView.h"
#include "ui/inbox/InboxDetailPane.h"
#include "ui/inbox/InboxEmptyStateView.h"
#include "ui/inbox/InboxListPane.h"
#include "ui/inbox/InboxPanelFooter.h"
#include "ui/inbox/InboxPanelHeader.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SegmentedPillControl.h"
#include "ui/theme/TruncatingLabel.h"

#include <QApplication>
#include <QJsonArray>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace panelfixture {

using namespace Qt::StringLiterals;

inline QString cliPath() {
    return testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s;
}

inline qint64 ownPid() {
    return QCoreApplication::applicationPid();
}

// ISO time minutes before now, as the daemon writes it.
inline QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

// One item file's JSON with a status and a creation time minutes ago; the rest as in the
// store tests.
inline QJsonObject item(const QString &id, const QString &status = u"new"_s, int minutes = 5) {
    return storefixtures::item(id, minutesAgo(minutes), status);
}

// A status file whose daemon is this test process (alive) or pid 0 (not running), with
// the given spaces.
inline QJsonObject status(bool daemonAlive, const QJsonObject &spaces) {
    return storefixtures::status(daemonAlive ? ownPid() : 0, minutesAgo(0), spaces);
}

// HOME, XDG_CONFIG_HOME and the CLI variables pointed at a fresh temporary home.
class PanelHome {
public:
    PanelHome() {
        tree.home = m_dir.path();
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", m_dir.path().toUtf8()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(u"xdg"_s).toUtf8()));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", cliPath().toUtf8()));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_NODE_BIN", std::nullopt));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_DEMO_DRAFT_DELAY_MS", "300"));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_DEMO_DISPATCH_EXIT", std::nullopt));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_DEMO_DRAFT_RESULT", std::nullopt));
        tree.makeItemsDir();
    }

    bool isValid() const { return m_dir.isValid(); }

    // The stand-in's sample state (demo-001 … demo-007, all six statuses) with this
    // process as the daemon.
    bool seed(const QStringList &extra = {}) const {
        QProcess node;
        node.setStandardInputFile(QProcess::nullDevice());
        node.start(QStandardPaths::findExecutable(u"node"_s), QStringList{cliPath(), u"seed"_s} + extra);
        return node.waitForFinished(30000) && node.exitStatus() == QProcess::NormalExit &&
               node.exitCode() == 0;
    }

    bool writeItem(const QJsonObject &object) const { return tree.writeItem(object); }
    bool removeItem(const QString &id) const {
        return QFile::remove(tree.itemsDir() + u'/' + id + u".json"_s);
    }
    bool writeStatus(const QJsonObject &object) const {
        return testsupport::writeFileAtomically(tree.statusPath(), storefixtures::bytes(object));
    }
    QJsonObject readItem(const QString &id) const {
        return QJsonDocument::fromJson(testsupport::readFile(tree.itemsDir() + u'/' + id + u".json"_s))
            .object();
    }

    storefixtures::StateTree tree;

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

// The panel as a host shows it, over a store of the current home, with the clock in the
// test's hand. Showing it refreshes the store.
struct Panel {
    explicit Panel(bool showCloseButton = false)
        : view(std::make_unique<InboxPopoverViewController>(&store, showCloseButton)) {
        view->show();
        settle();
    }

    // Lets layouts catch up with what was shown or hidden.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }
    ~Panel() {
        // Column pieces replaced during the test are deleted on the next turn of the loop.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    InboxDetailPane *detail() const { return view->detailPane(); }
    InboxListPane *list() const { return view->listPane(); }
    QString footerText() const { return view->footer()->label()->text(); }
    QString toastText() const { return view->toastMessage() ? view->toastMessage()->text : QString(); }
    bool isShowingDetail() const { return view->detailPane()->isVisible(); }

    ManualClock clock;
    RecordingWorkspace workspace;
    InboxStoreBridge store{&workspace};
    std::unique_ptr<InboxPopoverViewController> view;
};

// Counts the panel's syncs and the rebuilds of its detail column from the moment it is made.
// A rebuild puts a new column into the scroll area's viewport.
class SyncCounter : public QObject {
public:
    explicit SyncCounter(const Panel &panel) {
        QObject::connect(panel.view.get(), &InboxPopoverViewController::synced, this, [this] { ++syncs; });
        panel.detail()->scrollArea()->viewport()->installEventFilter(this);
    }
    int syncs = 0;
    int rebuilds = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded)
            ++rebuilds;
        return false;
    }
};

// Types text as key presses one character at a time (QTest's own key clicks only know
// ASCII); a line break is Return.
inline void typeText(QWidget *widget, const QString &text) {
    for (const QChar ch : text) {
        if (ch == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void click(QWidget *widget) {
    QVERIFY(widget);
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + u" is not visible"_s));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace panelfixture
