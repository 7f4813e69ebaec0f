#include "ui/theme/MessageDialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace MessageDialog {

namespace {
std::optional<int> nextAnswer;
std::optional<MessageDialogContent> last;
} // namespace

int run(QWidget *parent, const MessageDialogContent &content) {
    last = content;
    if (nextAnswer) {
        const int answer = *nextAnswer;
        nextAnswer.reset();
        return answer;
    }

    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setText(content.text);
    box.setInformativeText(content.informativeText);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < content.buttons.size(); ++i) {
        QPushButton *button = box.addButton(content.buttons.at(i), QMessageBox::ActionRole);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    if (content.escapeButton && *content.escapeButton >= 0 && *content.escapeButton < buttons.size())
        box.setEscapeButton(buttons.at(*content.escapeButton));
    if (!content.accessoryText.isEmpty()) {
        // QMessageBox has no accessory view; its grid takes one more row under the texts.
        auto *accessory = new QLabel(content.accessoryText, &box);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(12);
        accessory->setFont(mono);
        accessory->setTextFormat(Qt::PlainText);
        accessory->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        accessory->setWordWrap(true);
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addWidget(accessory, grid->rowCount(), 1, 1, grid->columnCount() - 1);
    }
    box.exec();
    const int index = int(buttons.indexOf(box.clickedButton()));
    if (index < 0)
        return content.escapeButton.value_or(-1);
    return index;
}

void setNextAnswer(int buttonIndex) {
    nextAnswer = buttonIndex;
}

std::optional<MessageDialogContent> lastShown() {
    return last;
}

} // namespace MessageDialog
