/*
 * Checks the translation between the companion's notifications and GTK's form of them, without a
 * bus or a display. Content and its category go in, a map with title, body, buttons and targets
 * comes out, and the target is then read back as it would be after a click. Targets of another
 * shape must be rejected.
 */
#include "platform/linux/GtkNotifications.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
NotificationCenter::Category category() {
    return {u"BURROWLY_MESSAGE"_s,
            {{u"OPEN_CONVERSATION"_s, u"打开对话"_s, true},
             {u"OPEN_INBOX"_s, u"在 Inbox 查看"_s, true},
             {u"DISMISS_ITEM"_s, u"忽略"_s, false}}};
}
} // namespace

// What goes to org.gtk.Notifications, and what comes back as an application action.
class TestGtkNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionNamesRoundTrip_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        // Names are the identifiers in lower case with hyphens for underscores. The click is the
        // exception on the way back: default must stay default, not become DEFAULT.
        QTest::newRow("click") << u"default"_s << u"default"_s;
        QTest::newRow("open") << u"OPEN_CONVERSATION"_s << u"open-conversation"_s;
        QTest::newRow("inbox") << u"OPEN_INBOX"_s << u"open-inbox"_s;
        QTest::newRow("dismiss") << u"DISMISS_ITEM"_s << u"dismiss-item"_s;
    }
    void actionNamesRoundTrip() {
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QCOMPARE(GtkNotifications::actionName(identifier), name);
        QCOMPARE(GtkNotifications::actionIdentifier(name), identifier);
    }

    void notificationCarriesItsTargetOnEveryButton() {
        NotificationCenter::Content content;
        content.title = u"小林 提到了你"_s;
        content.subtitle = u"#产品"_s;
        content.body = u"<b>看一下</b>"_s;
        // Matches the identifier in category(), whose three actions become the buttons.
        content.categoryIdentifier = u"BURROWLY_MESSAGE"_s;
        content.userInfo = {{u"notificationId"_s, u"n1"_s}, {u"url"_s, u"https://chat.example.com/c/1"_s}};
        const QVariantMap notification = GtkNotifications::notification(content, {category()}, 77);

        QCOMPARE(notification.value(u"title"_s).toString(), content.title);
        // Shown as plain text: nothing is escaped or interpreted.
        QCOMPARE(notification.value(u"body"_s).toString(), u"#产品\n<b>看一下</b>"_s);
        QCOMPARE(notification.value(u"default-action"_s).toString(), u"app.default"_s);
        // The expected target is userInfo plus the poster, 77, as a 64-bit integer. The default
        // action and each button must carry all of it, since a click hands back only its own
        // target.
        QVariantMap target = content.userInfo;
        target.insert(GtkNotifications::postedByKey, qint64(77));
        QCOMPARE(notification.value(u"default-action-target"_s).toMap(), target);
        const auto buttons = notification.value(u"buttons"_s).value<QList<QVariantMap>>();
        QCOMPARE(buttons.size(), 3);
        QStringList seen;
        for (const QVariantMap &button : buttons) {
            seen << button.value(u"label"_s).toString() + u'=' + button.value(u"action"_s).toString();
            QCOMPARE(button.value(u"target"_s).toMap(), target);
        }
        // Buttons keep the order of the category's actions; joining label and action makes a
        // swapped pair show up.
        QCOMPARE(seen, (QStringList{u"打开对话=app.open-conversation"_s, u"在 Inbox 查看=app.open-inbox"_s,
                                    u"忽略=app.dismiss-item"_s}));

        // Reading back takes the poster out again, so userInfo equals the original without the
        // added key.
        const std::optional<GtkNotifications::Target> back = GtkNotifications::readTarget(target);
        QVERIFY(back);
        QCOMPARE(back->postedBy, 77);
        QCOMPARE(back->userInfo, content.userInfo);
    }

    // A target counts only as a map that has both a notificationId and a non-zero poster; each row
    // lacks at least one of these.
    void foreignTargetsAreNotOurs_data() {
        QTest::addColumn<QVariant>("target");
        QTest::newRow("none") << QVariant();
        QTest::newRow("string") << QVariant(u"n1"_s);
        QTest::newRow("no poster") << QVariant(QVariantMap{{u"notificationId"_s, u"n1"_s}});
        QTest::newRow("no id") << QVariant(QVariantMap{{GtkNotifications::postedByKey, qint64(5)}});
        QTest::newRow("bad poster") << QVariant(
            QVariantMap{{u"notificationId"_s, u"n1"_s}, {GtkNotifications::postedByKey, qint64(0)}});
    }
    void foreignTargetsAreNotOurs() {
        QFETCH(QVariant, target);
        QVERIFY(!GtkNotifications::readTarget(target));
    }
};

QTEST_GUILESS_MAIN(TestGtkNotifications)
#include "tst_gtknotifications.moc"
