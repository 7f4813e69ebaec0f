#include "PrivateXvfb.h"
#include "platform/linux/HotKeyRoutes.h"
#include "platform/linux/XcbHotKeyGrabber.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void pressKeys(const QString &keys) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"key"_s, keys});
    QVERIFY(xdotool.waitForFinished(5000));
    QCOMPARE(xdotool.exitCode(), 0);
}

// A second X client, as another application holding shortcuts would be.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x0070);
        m_keycode = codes[0];
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool grabControlAltP() {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(m_connection, 1, m_root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, m_keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }
    // Waits for the server to have done it: our grab comes on another connection, which
    // the server may otherwise serve first.
    void release() {
        const xcb_void_cookie_t cookie =
            xcb_ungrab_key_checked(m_connection, m_keycode, m_root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        std::free(xcb_request_check(m_connection, cookie));
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
};

} // namespace

// Runs on an Xvfb of its own (started in main below) with real key presses from xdotool.
class TestHotKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pressOfTheShortcutTriggersOnALaterTurn() {
        XcbHotKeyGrabber grabber;
        QVERIFY(grabber.registerControlOptionP());
        QVERIFY(grabber.registerControlOptionP()); // again: still one grab of ours
        QSignalSpy triggered(&grabber, &HotKeyGrabber::triggered);

        pressKeys(u"ctrl+alt+p"_s);
        QVERIFY(triggered.wait(3000));
        QCOMPARE(triggered.size(), 1);

        pressKeys(u"ctrl+alt+o"_s);
        pressKeys(u"ctrl+p"_s);
        QTest::qWait(300);
        QCOMPARE(triggered.size(), 1);

        // With Caps Lock on the press still counts.
        pressKeys(u"Caps_Lock"_s);
        pressKeys(u"ctrl+alt+p"_s);
        pressKeys(u"Caps_Lock"_s);
        QTRY_COMPARE(triggered.size(), 2);
    }

    // A plain X server has no XWAYLAND extension: there the grab is global and is the route.
    void aRealXServerIsNotAWaylandSession() {
        const HotKeySession session = HotKeySession::detect(true, QProcessEnvironment());
        QVERIFY(session.x11);
        QVERIFY(!session.waylandSession);
        QCOMPARE(hotKeyRoutes(session), QList<HotKeyRoute>{HotKeyRoute::x11Grab});
    }

    void anotherClientsGrabWinsAndOursIsReleasedWithUs() {
        {
            OtherClient other;
            QVERIFY(other.grabControlAltP());
            XcbHotKeyGrabber grabber;
            QVERIFY(!grabber.registerControlOptionP());
            QVERIFY(!grabber.isRegistered());
            other.release();
            QVERIFY(grabber.registerControlOptionP());
            QVERIFY(!other.grabControlAltP());
        }
        OtherClient after;
        QVERIFY(after.grabControlAltP());
        after.release();
    }
};

int main(int argc, char *argv[]) {
    QProcess xvfb;
    if (!startPrivateXvfb(xvfb))
        return 1;
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        TestHotKey test;
        code = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return code;
}

#include "tst_hotkey.moc"
