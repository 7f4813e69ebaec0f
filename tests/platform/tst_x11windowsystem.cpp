#include "PrivateXvfb.h"
#include "platform/linux/X11WindowSystem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr uint32_t allDesktops = 0xFFFFFFFF;

// The window manager's side of the conversation, as another X client on the same server
// sees it: requests to the manager go to the root window, so a client that listens there
// hears each of them, in order with the windows' mapping. No manager runs, so nothing
// answers: what is checked is what the companion asked and when, which is all a manager
// like KWin gets (it ignores the desktop request of a window not yet mapped, and marks a
// window it did not activate as demanding attention).
class ManagerSide {
public:
    struct Request {
        xcb_window_t window;
        xcb_atom_t type;
        std::array<uint32_t, 5> data;
        // How often the window had been mapped when the request came.
        int mapsBefore;
    };

    ManagerSide()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~ManagerSide() { xcb_disconnect(m_connection); }

    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // Reads what arrived so far.
    void drain() {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                ++m_maps[reinterpret_cast<xcb_map_notify_event_t *>(event)->window];
                break;
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                Request request{message->window, message->type, {}, m_maps.value(message->window)};
                for (int i = 0; i < 5; ++i)
                    request.data[i] = message->data.data32[i];
                requests.append(request);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }
    QList<Request> requestsOf(xcb_window_t window, xcb_atom_t type) const {
        QList<Request> found;
        for (const Request &request : requests)
            if (request.window == window && request.type == type)
                found << request;
        return found;
    }
    int maps(xcb_window_t window) const { return m_maps.value(window); }

    QList<uint32_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        QList<uint32_t> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values << data[i];
        }
        std::free(reply);
        return values;
    }
    // What KWin does to a window it did not activate.
    void markDemandingAttention(xcb_window_t window) {
        QList<uint32_t> states = property(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        states << atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                            32, uint32_t(states.size()), states.constData());
        xcb_flush(m_connection);
    }

    QList<Request> requests;

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    QHash<xcb_window_t, int> m_maps;
};

std::unique_ptr<QWidget> floatingWindow(const QString &title) {
    auto window = std::make_unique<QWidget>();
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(title);
    window->resize(90, 60);
    return window;
}

xcb_window_t idOf(QWidget *window) {
    return xcb_window_t(window->winId());
}

} // namespace

// The floating windows' hints on a real X server, as a window manager receives them.
class TestX11WindowSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Every desktop" is asked again after the window is mapped, on every show: a manager
    // that ignores it for an unmapped window (KWin) still gets it.
    void everyDesktopAfterEachMapping() {
        X11WindowSystem windows;
        ManagerSide manager;
        const xcb_atom_t desktop = manager.atom("_NET_WM_DESKTOP");
        auto pet = floatingWindow(u"pet"_s);
        pet->winId();
        for (int show = 1; show <= 2; ++show) {
            windows.prepareAccessoryWindow(pet->windowHandle());
            pet->show();
            QTRY_COMPARE((manager.drain(), manager.maps(idOf(pet.get()))), show);
            QTRY_VERIFY((manager.drain(),
                         !manager.requestsOf(idOf(pet.get()), desktop).isEmpty() &&
                             manager.requestsOf(idOf(pet.get()), desktop).last().mapsBefore == show));
            const auto request = manager.requestsOf(idOf(pet.get()), desktop).last();
            QCOMPARE(request.data[0], allDesktops);
            QCOMPARE(manager.property(idOf(pet.get()), desktop, XCB_ATOM_CARDINAL),
                     QList<uint32_t>{allDesktops});
            pet->hide();
        }

        // The inbox window asks for every desktop alone, and gets the same after mapping.
        auto inbox = floatingWindow(u"inbox"_s);
        inbox->winId();
        windows.showOnAllDesktops(inbox->windowHandle());
        inbox->show();
        QTRY_VERIFY(
            (manager.drain(), !manager.requestsOf(idOf(inbox.get()), desktop).isEmpty() &&
                                  manager.requestsOf(idOf(inbox.get()), desktop).last().mapsBefore == 1));
    }

    // The pet never asks for attention: when the manager marks it (as KWin does with a
    // window it did not activate), it asks to have the mark taken off, and it never sets
    // the urgency hint.
    void accessoryNeverDemandsAttention() {
        X11WindowSystem windows;
        ManagerSide manager;
        const xcb_atom_t state = manager.atom("_NET_WM_STATE");
        const xcb_atom_t attention = manager.atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        auto pet = floatingWindow(u"pet"_s);
        pet->winId();
        windows.prepareAccessoryWindow(pet->windowHandle());
        pet->show();
        QTRY_COMPARE((manager.drain(), manager.maps(idOf(pet.get()))), 1);
        QVERIFY(!manager.property(idOf(pet.get()), state, XCB_ATOM_ATOM).contains(attention));
        const QList<uint32_t> hints = manager.property(idOf(pet.get()), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        QVERIFY(!hints.isEmpty());
        QCOMPARE(hints.first() & (1u << 8), 0u);

        manager.markDemandingAttention(idOf(pet.get()));
        const auto removals = [&] {
            manager.drain();
            int count = 0;
            for (const auto &request : manager.requestsOf(idOf(pet.get()), state))
                count += request.data[0] == 0 && request.data[1] == attention;
            return count;
        };
        QTRY_VERIFY(removals() >= 1);
    }

    // The bubble: a notification window first (kept visible while another application
    // is active), a utility window for managers without the type, above the others, no
    // keyboard focus, on every desktop and out of the taskbar like the pet.
    void bubbleIsANotificationWindow() {
        X11WindowSystem windows;
        ManagerSide manager;
        auto bubble = floatingWindow(u"bubble"_s);
        bubble->winId();
        windows.prepareNotificationWindow(bubble->windowHandle());
        bubble->show();
        QTRY_COMPARE((manager.drain(), manager.maps(idOf(bubble.get()))), 1);
        const xcb_window_t id = idOf(bubble.get());

        const QList<uint32_t> types =
            manager.property(id, manager.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
        QVERIFY(types.size() >= 2);
        QCOMPARE(types.at(0), manager.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
        QVERIFY(types.contains(manager.atom("_NET_WM_WINDOW_TYPE_UTILITY")));
        const QList<uint32_t> states = manager.property(id, manager.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        for (const char *name :
             {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            QVERIFY2(states.contains(manager.atom(name)), name);
        // WM_HINTS: flags, then input; the input flag (bit 0) set with input false.
        const QList<uint32_t> hints = manager.property(id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        QVERIFY(hints.size() >= 2);
        QVERIFY(hints.at(0) & 1u);
        QCOMPARE(hints.at(1), 0u);
        QCOMPARE(manager.property(id, manager.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL),
                 QList<uint32_t>{allDesktops});

        // Shown again (the next notification), it is still one.
        bubble->hide();
        windows.prepareNotificationWindow(bubble->windowHandle());
        bubble->show();
        QTRY_COMPARE((manager.drain(), manager.maps(id)), 2);
        QCOMPARE(manager.property(id, manager.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM).value(0),
                 manager.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
    }
};

int main(int argc, char *argv[]) {
    QProcess xvfb;
    if (!startPrivateXvfb(xvfb))
        return 1;
    int code = 0;
    {
        QApplication app(argc, argv);
        TestX11WindowSystem test;
        code = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return code;
}

#include "tst_x11windowsystem.moc"
