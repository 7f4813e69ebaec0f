/*
 * Checks a message dialog through its test seam and as a real modal window. run() blocks until a
 * button answers, so each real-dialog test first queues an action with whenShown(), then calls
 * run(), whose event loop fires it. The action reads widgets into locals and closes the box; the
 * locals and the returned button index are compared afterwards. The appearance is process-wide, so
 * a test that turns it dark has to put light back.
 */
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MessageDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// run() answers with an index into the button list: 复制命令 is 0 and 关闭 is 1. The last field points
// at 关闭, the answer expected from Escape.
const MessageDialogContent loginContent{u"登录 Claude Code"_s,
                                        u"在终端运行以下命令，完成登录后回来拟稿。"_s,
                                        u"claude login"_s,
                                        {u"复制命令"_s, u"关闭"_s},
                                        1};

// Acts on the dialog once it is on screen, from inside its modal loop.
void whenShown(std::function<void(QMessageBox *)> act) {
    // The zero timer fires only once an event loop runs, so this must be called before run(). The
    // action is captured by value because whenShown() has returned by then; locals the action
    // refers to must outlive run().
    QTimer::singleShot(0, [act] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        act(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    });
}

} // namespace

class TestMessageDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSeamAnswersWithoutShowing() {
        // The later tests need the real dialog, so this prepared answer must be used up by the one
        // run() below.
        MessageDialog::setNextAnswer(0);
        QCOMPARE(MessageDialog::run(nullptr, loginContent), 0);
        QCOMPARE(MessageDialog::lastShown(), std::optional<MessageDialogContent>(loginContent));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The real dialog: texts, the selectable command, buttons in order, Escape on 关闭.
    void realDialogShowsEverythingAndAnswersTheButtonPressed() {
        QStringList buttons;
        QString accessory;
        whenShown([&](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            for (QLabel *label : box->findChildren<QLabel *>())
                if (label->text() == u"claude login"_s &&
                    label->textInteractionFlags() & Qt::TextSelectableByMouse)
                    accessory = label->text();
            QCOMPARE(box->text(), loginContent.text);
            QCOMPARE(box->informativeText(), loginContent.informativeText);
            for (QAbstractButton *button : box->buttons())
                if (button->text() == u"复制命令"_s)
                    button->click();
        });
        QCOMPARE(MessageDialog::run(nullptr, loginContent), 0);
        // Sorting makes the check independent of the button layout; 关 (U+5173) comes before 复
        // (U+590D).
        buttons.sort();
        QCOMPARE(buttons, (QStringList{u"关闭"_s, u"复制命令"_s}));
        QCOMPARE(accessory, u"claude login"_s);

        whenShown([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(MessageDialog::run(nullptr, loginContent), 1);
    }

    // The dialog is drawn in the current appearance, dark included.
    void theDialogFollowsTheAppearance() {
        BurrowlyTheme::setAppearance(Appearance::dark);
        // A failing QCOMPARE returns from the test at once, and the guard still restores light for
        // later tests.
        const auto backToLight = qScopeGuard([] { BurrowlyTheme::setAppearance(Appearance::light); });
        QColor window, text, painted;
        whenShown([&](QMessageBox *box) {
            window = box->palette().color(QPalette::Window);
            text = box->palette().color(QPalette::WindowText);
            // The grabbed pixel shows what was painted, not just what the palette holds. Lightness
            // runs from 0 to 255, so below 80 is dark.
            painted = box->grab().toImage().pixelColor(2, 2);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(MessageDialog::run(nullptr, loginContent), 1);
        QCOMPARE(window, BurrowlyTheme::color(BurrowlyTheme::Token::background, Appearance::dark));
        QCOMPARE(text, BurrowlyTheme::color(BurrowlyTheme::Token::foreground, Appearance::dark));
        QVERIFY2(painted.lightness() < 80, qPrintable(painted.name()));
    }

    // A long command stays one line of monospaced text, no larger than the texts above it,
    // between those texts and the buttons, and wholly visible.
    void theCommandSitsAboveTheButtonsOnOneLine() {
        MessageDialogContent install = loginContent;
        install.accessoryText = u"curl -fsSL https://claude.ai/install.sh | bash -s -- --channel stable"_s;
        QRect command, buttonRow, informative;
        QFont commandFont, informativeFont;
        int commandTextWidth = 0;
        whenShown([&](QMessageBox *box) {
            auto *label = box->findChild<QLabel *>(u"accessoryText"_s);
            QVERIFY(label);
            command = label->geometry();
            commandFont = label->font();
            commandTextWidth = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
            buttonRow = box->findChild<QDialogButtonBox *>()->geometry();
            auto *info = box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s);
            QVERIFY(info);
            informative = info->geometry();
            informativeFont = info->font();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(MessageDialog::run(nullptr, install), 1);
        QVERIFY2(command.top() >= informative.bottom(), "the command is below the texts");
        QVERIFY2(command.bottom() < buttonRow.top(), "the command is above the buttons");
        // QFontInfo describes the font really in use, while a QFont only holds what was requested.
        QVERIFY(QFontInfo(commandFont).fixedPitch());
        QVERIFY(QFontInfo(commandFont).pointSizeF() <= QFontInfo(informativeFont).pointSizeF());
        // Two wrapped lines would need about twice the line spacing, and a label narrower than its
        // text would cut it off.
        QVERIFY(command.height() < 2 * QFontMetrics(commandFont).lineSpacing());
        QVERIFY(command.width() >= commandTextWidth);
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
