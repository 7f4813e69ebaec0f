/*
 * Builds a QMessageBox from a content record, runs it modally and maps the clicked button back to
 * its index. run() records the content first, then either uses up a preset answer or shows the
 * box, with addAccessory() fitting the optional command into its grid. The preset answer and the
 * last content are process-wide and unlocked, so calls belong on the GUI thread.
 */
#include "ui/theme/MessageDialog.h"

#include "ui/theme/BurrowlyTheme.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace MessageDialog {

namespace {
std::optional<int> nextAnswer;
std::optional<MessageDialogContent> last;

// QMessageBox has no accessory view. The command goes between the texts and the buttons,
// on one line (a command broken over lines reads as several), in the theme's monospaced
// size: the box grows to fit it.
void addAccessory(QMessageBox &box, const QString &text) {
    auto *accessory = new QLabel(text, &box);
    accessory->setObjectName(QStringLiteral("accessoryText"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPointSizeF(BurrowlyTheme::font(12).pointSizeF());
    accessory->setFont(mono);
    accessory->setTextFormat(Qt::PlainText);
    accessory->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    accessory->setWordWrap(false);
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *buttons = box.findChild<QDialogButtonBox *>();
    const int at = grid && buttons ? grid->indexOf(buttons) : -1;
    // When the button box is not found in the grid, the label takes a new last row instead.
    if (at < 0) {
        if (grid)
            grid->addWidget(accessory, grid->rowCount(), 1, 1, grid->columnCount() - 1);
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    // The label takes over the buttons' row from column 1 on, and the buttons move one row down
    // with their old column and spans.
    grid->removeWidget(buttons);
    grid->addWidget(accessory, row, 1, 1, grid->columnCount() - 1);
    grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
}
} // namespace

int run(QWidget *parent, const MessageDialogContent &content) {
    last = content;
    if (nextAnswer) {
        const int answer = *nextAnswer;
        // Used up here, so the following run() shows a dialog again.
        nextAnswer.reset();
        return answer;
    }

    QMessageBox box(parent);
    box.setPalette(BurrowlyTheme::stockPalette(box.palette()));
    box.setIcon(QMessageBox::Information);
    box.setText(content.text);
    box.setInformativeText(content.informativeText);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < content.buttons.size(); ++i) {
        // One role for all of them, because the box groups buttons by role.
        QPushButton *button = box.addButton(content.buttons.at(i), QMessageBox::ActionRole);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    if (content.escapeButton && *content.escapeButton >= 0 && *content.escapeButton < buttons.size())
        box.setEscapeButton(buttons.at(*content.escapeButton));
    if (!content.accessoryText.isEmpty())
        addAccessory(box, content.accessoryText);
    box.exec();
    // This is -1 when the clicked button is not in the list; the escape index then stands in for
    // it.
    const int index = int(buttons.indexOf(box.clickedButton()));
    if (index < 0)
        return content.escapeButton.value_or(-1);
    return index;
}

// Holds a single answer: a second call before run() replaces the first.
void setNextAnswer(int buttonIndex) {
    nextAnswer = buttonIndex;
}

std::optional<MessageDialogContent> lastShown() {
    return last;
}

} // namespace MessageDialog
