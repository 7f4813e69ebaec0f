/*
 * Checks the path from a notification request to what the notification centre receives and the
 * JSON result line handed back. The static steps are tested alone first: choosing a sound,
 * admitting a link, building the content and the category. Then whole deliveries run against an
 * in-memory centre whose public fields set the permission state and errors beforehand and record
 * what was added afterwards. The delivery tests mostly go through one helper, which also checks
 * that the result is reported exactly once. A request must also survive being turned into a map
 * and back.
 */
#include "InMemoryNotificationCenter.h"
#include "TestSupport.h"
#include "app/core/NotificationDelivery.h"
#include "model/HttpUrl.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Sound = NotificationCenter::Sound;
using Status = NotificationCenter::AuthorizationStatus;

// Needed so that optional values can be stored in table columns and fetched again.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<Sound>)

class TestNotificationDelivery : public QObject {
    Q_OBJECT

    QTemporaryDir m_sounds;
    // Ends in a slash because the expected sound path is this text with the file name appended
    // directly.
    QString soundDir() const { return m_sounds.path() + u'/'; }

    // Runs one request to its end on a delivery of its own, so calls share no state but the
    // centre. The result and counter are captured by reference, which is why the function waits
    // for the answer before it returns.
    QJsonObject deliver(InMemoryNotificationCenter &center, const NotificationDelivery::Request &request) {
        NotificationDelivery delivery(&center);
        std::optional<QJsonObject> result;
        int calls = 0;
        delivery.deliverNotification(request, [&](const QJsonObject &line) {
            ++calls;
            result = line;
        });
        // The check macros contain a bare return, which a function with a return value cannot use,
        // so they sit in void lambdas. A failure therefore leaves just the lambda: the test is
        // marked failed and this function goes on to return an empty object.
        [&] { QTRY_VERIFY(result.has_value()); }();
        // Keeps the event loop turning a little longer, so that a second callback would be
        // counted.
        QTest::qWait(10);
        [&] { QCOMPARE(calls, 1); }();
        return result.value_or(QJsonObject{});
    }

private Q_SLOTS:
    // Lays out the files the sound rows look for; the contents do not matter to those rows, only
    // names and places.
    void initTestCase() {
        QVERIFY(m_sounds.isValid());
        QVERIFY(testsupport::writeFile(m_sounds.filePath(u"bell.oga"_s), "ogg"));
        QVERIFY(testsupport::writeFile(m_sounds.filePath(u"Ding.oga"_s), "ogg"));
        QVERIFY(testsupport::writeFile(m_sounds.filePath(u"dir.oga/x"_s), "")); // a directory, not a sound
        // This file exists, so the row with the path out of the directory tests the rule itself
        // and cannot pass merely because nothing is there.
        QVERIFY(testsupport::writeFile(m_sounds.filePath(u"../outside.oga"_s), "ogg"));
    }

    void soundRule_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<Sound>>("expected");
        // A default Sound stands for the standard one, while nullopt means no sound at all. Both
        // are typed as optional so the table cells match the column type.
        const std::optional<Sound> standard = Sound{};
        const std::optional<Sound> silence = std::nullopt;
        const auto file = [this](const char *name) {
            return std::optional<Sound>(Sound{Sound::Kind::file, soundDir() + QString::fromUtf8(name)});
        };

        QTest::newRow("absent") << std::optional<QString>() << standard;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << standard;
        // White space counts as no name, giving the standard sound and not silence.
        QTest::newRow("blank") << std::optional<QString>(u" \n\t"_s) << standard;
        QTest::newRow("none") << std::optional<QString>(u"none"_s) << silence;
        // The words for silence and for the standard sound are matched after trimming and without
        // regard to letter case.
        QTest::newRow("Silent padded") << std::optional<QString>(u"  SiLeNt \n"_s) << silence;
        QTest::newRow("OFF") << std::optional<QString>(u"OFF"_s) << silence;
        QTest::newRow("Default") << std::optional<QString>(u" DEFAULT "_s) << standard;
        // The name is trimmed and the extension added: " bell " leads to bell.oga. The next row
        // shows that an extension already there is not doubled.
        QTest::newRow("existing without extension")
            << std::optional<QString>(u" bell "_s) << file("bell.oga");
        QTest::newRow("existing with extension") << std::optional<QString>(u"bell.oga"_s) << file("bell.oga");
        QTest::newRow("letter case kept") << std::optional<QString>(u"Ding"_s) << file("Ding.oga");
        // File names, unlike the special words, must match in letter case: "ding" does not find
        // Ding.oga.
        QTest::newRow("wrong letter case") << std::optional<QString>(u"ding"_s) << standard;
        // Only the lower-case extension is recognised, so the name sought would be bell.OGA.oga,
        // which was not created.
        QTest::newRow("capital extension gets a second one")
            << std::optional<QString>(u"bell.OGA"_s) << standard;
        // A sound that cannot be found falls back to the standard one, so a wrong name does not
        // silence the notification.
        QTest::newRow("missing") << std::optional<QString>(u"trumpet"_s) << standard;
        QTest::newRow("a directory") << std::optional<QString>(u"dir"_s) << standard;
        QTest::newRow("path out of the directory") << std::optional<QString>(u"../outside"_s) << standard;
    }

    void soundRule() {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<Sound>, expected);
        QCOMPARE(NotificationDelivery::buildSound(name, soundDir()), expected);
    }

    // Each row states only whether a text is accepted. The allowed ones have an http or https
    // scheme, in either letter case, and a host.
    void linkRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << u"https://chat.example.com/c/1?x=1#m"_s << true;
        QTest::newRow("http") << u"http://localhost:8080/"_s << true;
        QTest::newRow("capital scheme") << u"HTTPS://EXAMPLE.COM/"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("custom scheme") << u"burrowly://open"_s << false;
        QTest::newRow("no scheme") << u"example.com/path"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("does not parse") << u"https://exa mple.com/"_s << false;
        // This and the next three rows have an accepted scheme but no host, so testing the scheme
        // alone would let them through. The last of them has a user and a port, which do not make
        // up for the host.
        QTest::newRow("no host, no slashes") << u"http:foo"_s << false;
        QTest::newRow("no host, three slashes") << u"https:///path"_s << false;
        QTest::newRow("only a scheme") << u"HTTP:"_s << false;
        QTest::newRow("user and port, no host") << u"http://user@:80/"_s << false;
        QTest::newRow("IPv6 host") << u"http://[::1]:8080/"_s << true;
    }

    void linkRule() {
        QFETCH(QString, text);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedHttpUrl(text).has_value(), allowed);
    }

    // Builds one request with empty or refused optional fields and one with usable ones. The
    // fields stand in this order: id, title, subtitle, body, link, thread id, sound, inbox item
    // id.
    void contentCarriesOnlyWhatIsPresent() {
        NotificationDelivery::Request request{u"N"_s,         u"T"_s, u""_s,    u"B"_s,
                                              u"ftp://x/y"_s, u""_s,  u"off"_s, u""_s};
        NotificationCenter::Content content = NotificationDelivery::buildContent(request);
        QCOMPARE(content.subtitle, QString());
        QCOMPARE(content.threadIdentifier, QString());
        QCOMPARE(content.sound, std::nullopt);
        QCOMPARE(content.categoryIdentifier, u"BURROWLY_MESSAGE"_s);
        // The ftp link is refused and the item id is empty, so neither key appears. Comparing the
        // whole map also catches a key added with an empty value.
        QCOMPARE(content.userInfo, (QVariantMap{{u"notificationId"_s, u"N"_s}}));

        request = {u"N"_s,  u"T"_s,       u"S"_s,   u"B"_s, u"Https://x.example/c"_s,
                   u"th"_s, std::nullopt, u"item"_s};
        content = NotificationDelivery::buildContent(request);
        QCOMPARE(content.subtitle, u"S"_s);
        QCOMPARE(content.threadIdentifier, u"th"_s);
        // An absent sound gives the standard one, whereas "off" in the first request gave none.
        QCOMPARE(content.sound, std::optional<Sound>(Sound{}));
        // The link is carried exactly as written, capital letter included, although its scheme was
        // checked without regard to case.
        QCOMPARE(content.userInfo, (QVariantMap{{u"notificationId"_s, u"N"_s},
                                                {u"url"_s, u"Https://x.example/c"_s},
                                                {u"inboxItemId"_s, u"item"_s}}));
    }

    // The identifier must equal the one put into the content above, since that is what ties a
    // notification to its buttons. The action identifiers are the strings a NotificationResponder
    // is later given, so they must change together.
    void categoryHasItsThreeActionsInOrder() {
        const NotificationCenter::Category category = NotificationDelivery::category();
        QCOMPARE(category.identifier, u"BURROWLY_MESSAGE"_s);
        QCOMPARE(category.actions,
                 (QList<NotificationCenter::Action>{{u"OPEN_CONVERSATION"_s, u"打开对话"_s, true},
                                                    {u"OPEN_INBOX"_s, u"在 Inbox 查看"_s, true},
                                                    {u"DISMISS_ITEM"_s, u"忽略"_s, false}}));
    }

    void authorisedDelivery() {
        InMemoryNotificationCenter center;
        // The empty braces leave the optional fields absent; subtitle, link, thread, sound and
        // item are unset here.
        const QJsonObject line = deliver(center, {u"id-1"_s, u"T"_s, {}, u"B"_s, {}, {}, {}, {}});
        QCOMPARE(line, (QJsonObject{{u"type"_s, u"result"_s},
                                    {u"id"_s, u"id-1"_s},
                                    {u"ok"_s, true},
                                    {u"authStatus"_s, u"authorized"_s}}));
        QCOMPARE(center.added.size(), 1);
        // Permission is already there, so asking again would be wrong.
        QCOMPARE(center.authorizationRequests, 0);
    }

    // One instance hands a request to another as a map: every field survives, absent ones
    // stay absent, and the poster marks what it posted for someone else.
    void requestCrossesToAnotherProcess() {
        const NotificationDelivery::Request full{
            u"id-2"_s,   u"小林"_s, u"#产品"_s,   u"看一下"_s, u"https://e.com/1"_s,
            u"conv-1"_s, u"bell"_s, u"demo-001"_s};
        QCOMPARE(NotificationDelivery::Request::fromVariantMap(full.toVariantMap()), std::optional(full));
        const NotificationDelivery::Request bare{u"id-3"_s, u"T"_s, {}, QString(), {}, {}, {}, {}};
        // Id, title and body make three: the body is written even when empty, while the five
        // absent fields leave no key behind.
        QCOMPARE(bare.toVariantMap().size(), 3);
        QCOMPARE(NotificationDelivery::Request::fromVariantMap(bare.toVariantMap()), std::optional(bare));

        // One field of the wrong type makes the whole map invalid; the link is not simply dropped.
        QVariantMap wrongType = full.toVariantMap();
        wrongType.insert(u"url"_s, 5);
        QCOMPARE(NotificationDelivery::Request::fromVariantMap(wrongType), std::nullopt);
        // The id must be non-empty, and below the title must be present. Either fault yields
        // nullopt, so no half-filled request comes out.
        QVariantMap noId = full.toVariantMap();
        noId.insert(u"id"_s, QString());
        QCOMPARE(NotificationDelivery::Request::fromVariantMap(noId), std::nullopt);
        QVariantMap noTitle = full.toVariantMap();
        noTitle.remove(u"title"_s);
        QCOMPARE(NotificationDelivery::Request::fromVariantMap(noTitle), std::nullopt);

        InMemoryNotificationCenter center;
        NotificationDelivery delivery(&center);
        bool done = false;
        // The last argument says the request came from another process. It adds a mark to
        // userInfo, which is how a later click can be told apart from one on a notification of our
        // own.
        delivery.deliverNotification(
            bare, [&](const QJsonObject &) { done = true; }, true);
        // The callback writes to a local variable, so the test waits for it before going on.
        QTRY_VERIFY(done);
        QCOMPARE(center.added.size(), 1);
        QCOMPARE(center.added.first().second.userInfo.value(NotificationDelivery::postedForAnotherKey),
                 QVariant(true));
        // The same request without that argument must carry no mark at all, not a mark set to
        // false.
        deliver(center, bare);
        QVERIFY(!center.added.last().second.userInfo.contains(NotificationDelivery::postedForAnotherKey));
    }

    // A refusal already made is final here: nothing reaches the centre, the user is not asked
    // again, and the result explains where to change the setting.
    void deniedPostsNothing() {
        InMemoryNotificationCenter center;
        center.status = Status::denied;
        const QJsonObject line = deliver(center, {u"id-2"_s, u"T"_s, {}, u"B"_s, {}, {}, {}, {}});
        QCOMPARE(line,
                 (QJsonObject{{u"type"_s, u"result"_s},
                              {u"id"_s, u"id-2"_s},
                              {u"ok"_s, false},
                              {u"authStatus"_s, u"denied"_s},
                              {u"error"_s, u"Notification permission denied. Enable 'Burrowly Channel' in "
                                           u"System Settings -> Notifications."_s}}));
        QVERIFY(center.added.isEmpty());
        QCOMPARE(center.authorizationRequests, 0);
    }

    void undecidedAsksOnceAndReportsTheGrant() {
        InMemoryNotificationCenter center;
        center.status = Status::notDetermined;
        const QJsonObject line = deliver(center, {u"id-3"_s, u"T"_s, {}, u"B"_s, {}, {}, {}, {}});
        QCOMPARE(line.value(u"ok"_s), QJsonValue(true));
        // The state reported is the one after the answer, not the undecided one the delivery
        // started from.
        QCOMPARE(line.value(u"authStatus"_s), QJsonValue(u"authorized"_s));
        QCOMPARE(center.authorizationRequests, 1);
        QCOMPARE(center.added.size(), 1);
    }

    // A failed request fails the result even though the centre accepted the notification.
    void failedRequestFailsTheResult() {
        InMemoryNotificationCenter center;
        center.status = Status::notDetermined;
        // The request neither grants nor denies: it ends with an error, so the state in the result
        // remains notDetermined.
        center.grantOnRequest = false;
        center.requestError = u"The name is not activatable"_s;
        const QJsonObject line = deliver(center, {u"id-4"_s, u"T"_s, {}, u"B"_s, {}, {}, {}, {}});
        QCOMPARE(line, (QJsonObject{{u"type"_s, u"result"_s},
                                    {u"id"_s, u"id-4"_s},
                                    {u"ok"_s, false},
                                    {u"authStatus"_s, u"notDetermined"_s},
                                    {u"error"_s, u"The name is not activatable"_s}}));
        // The notification was still handed over, so a false "ok" does not prove that nothing was
        // posted.
        QCOMPARE(center.added.size(), 1);
    }

    // Both steps fail with different texts, which shows which one reaches the result line: the
    // error from adding the notification.
    void centreErrorWinsOverRequestError() {
        InMemoryNotificationCenter center;
        center.status = Status::notDetermined;
        center.grantOnRequest = false;
        center.requestError = u"request failed"_s;
        center.addError = u"service rejected it"_s;
        const QJsonObject line = deliver(center, {u"id-5"_s, u"T"_s, {}, u"B"_s, {}, {}, {}, {}});
        QCOMPARE(line.value(u"error"_s), QJsonValue(u"service rejected it"_s));
        QCOMPARE(line.value(u"ok"_s), QJsonValue(false));
    }

    // The column holds plain integers so that a row can go past the last enumerator.
    void statusWords_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        QTest::newRow("notDetermined") << int(Status::notDetermined) << u"notDetermined"_s;
        QTest::newRow("denied") << int(Status::denied) << u"denied"_s;
        QTest::newRow("authorized") << int(Status::authorized) << u"authorized"_s;
        // Relies on authorized having the highest value; a new enumerator placed after it would
        // need this row to move.
        QTest::newRow("out of range") << int(Status::authorized) + 1 << u"unknown"_s;
    }

    void statusWords() {
        QFETCH(int, status);
        QFETCH(QString, word);
        QCOMPARE(authStatusString(Status(status)), word);
    }
};

QTEST_GUILESS_MAIN(TestNotificationDelivery)
#include "tst_NotificationDelivery.moc"
