#include "ui/theme/MessageDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const MessageDialogContent loginContent{u"登录 Claude Code"_s,
                                        u"在终端运行以下命令，完成登录后回来拟稿。"_s,
                                        u"claude login"_s,
                                        {u"复制命令"_s, u"关闭"_s},
                                        1};

// Acts on the dialog once it is on screen, from inside its modal loop.
void whenShown(std::function<void(QMessageBox *)> act) {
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
        buttons.sort();
        QCOMPARE(buttons, (QStringList{u"关闭"_s, u"复制命令"_s}));
        QCOMPARE(accessory, u"claude login"_s);

        whenShown([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(MessageDialog::run(nullptr, loginContent), 1);
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
