#include "ui/theme/MessageDialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace MessageDialog {

namespace {
std::optional<int> nextAnswer;
std::optional<MessageDialogSpec> last;
} // namespace

int run(QWidget *parent, const MessageDialogSpec &spec) {
    last = spec;
    if (nextAnswer) {
        const int answer = *nextAnswer;
        nextAnswer.reset();
        return answer;
    }

    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setText(spec.text);
    box.setInformativeText(spec.informativeText);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < spec.buttons.size(); ++i) {
        QPushButton *button = box.addButton(spec.buttons.at(i), QMessageBox::ActionRole);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    if (spec.escapeButton && *spec.escapeButton >= 0 && *spec.escapeButton < buttons.size())
        box.setEscapeButton(buttons.at(*spec.escapeButton));
    if (!spec.accessoryText.isEmpty()) {
        // QMessageBox has no accessory view; its grid takes one more row under the texts.
        auto *accessory = new QLabel(spec.accessoryText, &box);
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
        return spec.escapeButton.value_or(-1);
    return index;
}

void setNextAnswer(int buttonIndex) {
    nextAnswer = buttonIndex;
}

std::optional<MessageDialogSpec> lastShown() {
    return last;
}

} // namespace MessageDialog
