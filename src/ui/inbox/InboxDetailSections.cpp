/*
 * Builds the widgets for the parts of a detail that cannot be edited. Each function returns a new
 * tree without a parent, and the caller's layout takes ownership when it is added. Wording comes
 * mainly from InboxPanelRules, while fonts, colours and spacing are chosen here. Nothing is kept
 * between calls or updated later with new data; a change means building the part again. The sent
 * reply is a class of its own because its bubble's width limit has to follow each resize.
 */
#include "ui/inbox/InboxDetailSections.h"

#include "ui/controls/SpinnerView.h"
#include "ui/controls/ThemedPalette.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/AvatarCircleView.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SurfaceBox.h"
#include "ui/theme/TruncatingLabel.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

namespace InboxDetailSections {

namespace {

// For text that stays on one line and is cut when space runs out; selectableText is its
// counterpart for text that wraps and can be copied.
TruncatingLabel *lineLabel(const QString &text, const QFont &font, Token color, QWidget *parent = nullptr) {
    auto *label = new TruncatingLabel(text, parent);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

WrappingLabel *selectableText(const QString &text, const QFont &font, Token color) {
    auto *label = new WrappingLabel(text, font, color);
    label->setSelectable(true);
    return label;
}

// A box layout of the given margins and spacing, installed on widget.
template <typename Layout> Layout *inset(QWidget *widget, int horizontal, int vertical, int spacing) {
    // Constructing the layout with the widget installs it, so the widget must not have a layout
    // yet.
    auto *layout = new Layout(widget);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The part kept when the line is cut is everything but as many characters as the space name has.
// With a name of 12 in a line of 30, the last 18 stay. This relies on the name standing at the
// start of the text.
QWidget *factsLine(const InboxItem &item) {
    auto *label =
        lineLabel(InboxPanelRules::factsLine(item), BurrowlyTheme::tabularFont(11), Token::mutedForeground);
    label->setObjectName(u"factsLine"_s);
    // A long space name gives way before the received time does.
    label->setKeptSuffixLength(label->text().size() - item.spaceName.size());
    return label;
}

QWidget *sectionTitle(const QString &text) {
    auto *label = lineLabel(text, BurrowlyTheme::font(11.5, QFont::DemiBold), Token::mutedForeground);
    label->setObjectName(u"sectionTitle"_s);
    return label;
}

// Avatar on the left, header and bubble in a column beside it. Only the presence of viaAgent
// counts here: it changes the avatar and the bubble's tint.
QWidget *messageBubbleRow(const InboxMessage &message) {
    const bool viaAgent = message.viaAgent.has_value();
    auto *row = new QWidget;
    row->setObjectName(u"messageRow"_s);
    auto *avatar = new AvatarCircleView(message.senderName, viaAgent, row);
    // Fixed, so neither a narrow row nor a tall message changes the circle's size.
    avatar->setFixedSize(AvatarCircleView::side, AvatarCircleView::side);

    auto *header = lineLabel(InboxPanelRules::messageHeader(message),
                             BurrowlyTheme::tabularFont(11, QFont::Medium), Token::mutedForeground);
    header->setObjectName(u"messageHeader"_s);

    auto *bubble = new SurfaceBox(viaAgent ? Token::primaryTintedBg : Token::muted, std::nullopt, 14);
    bubble->setObjectName(u"messageBubble"_s);
    auto *body =
        selectableText(InboxPanelRules::messageBody(message), BurrowlyTheme::font(12.5), Token::foreground);
    body->setObjectName(u"messageBody"_s);
    inset<QVBoxLayout>(bubble, 11, 8, 0)->addWidget(body);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(header);
    // A stretch beside the bubble rather than an alignment: the bubble takes the width of
    // its text up to the column's, and box layout sizes its height for that width.
    auto *bubbleRow = new QHBoxLayout;
    bubbleRow->setContentsMargins(0, 0, 0, 0);
    bubbleRow->addWidget(bubble);
    bubbleRow->addStretch(1);
    column->addLayout(bubbleRow);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top alignment keeps the avatar beside the header when the message runs over many lines.
    layout->addWidget(avatar, 0, Qt::AlignTop);
    // The header and bubble had no parent so far; adding their column to the row's layout makes
    // the row their owner.
    layout->addLayout(column, 1);
    return row;
}

QWidget *workingCard() {
    auto *card = new SurfaceBox(Token::warningBg, ThemeColor(Token::border), 14);
    card->setObjectName(u"workingCard"_s);
    auto *spinner = new SpinnerView(card);
    auto *text = new WrappingLabel(u"本地 Agent 正在阅读群聊上下文并撰写摘要与草稿（无工具只读模式）…"_s,
                                   BurrowlyTheme::font(12, QFont::Medium), Token::warningText, card);
    // The card says what the agent is doing: a screen reader hears it when it appears.
    AccessibleRole::setLiveStatus(card);
    // Taken from the label itself, so the spoken and the visible text cannot drift apart.
    card->setAccessibleName(text->text());
    auto *layout = inset<QHBoxLayout>(card, 12, 10, 8);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addWidget(text, 1);
    return card;
}

// rebuild asks for this card only when there is a summary to show; value_or covers a caller that
// does not check, giving an empty body instead of reading an empty optional.
QWidget *summaryCard(const InboxAgentRun &agent) {
    auto *card = new SurfaceBox(Token::primaryTintedBg, std::nullopt, 14);
    card->setObjectName(u"summaryCard"_s);
    auto *layout = inset<QVBoxLayout>(card, 12, 10, 4);
    layout->addWidget(lineLabel(InboxPanelRules::summaryHeader(agent),
                                BurrowlyTheme::font(11, QFont::DemiBold), Token::primaryTintedText));
    layout->addWidget(
        selectableText(agent.summary.value_or(QString()), BurrowlyTheme::font(12.5), Token::foreground));
    return card;
}

// The error text can be selected for copying. A log path that is missing or empty leaves the card
// without its button row.
QWidget *errorCard(const QString &error, const std::optional<QString> &logPath, QObject *context,
                   std::function<void(const QString &)> openLog) {
    auto *card = new SurfaceBox(Token::destructiveBg, std::nullopt, 14);
    card->setObjectName(u"errorCard"_s);
    auto *layout = inset<QVBoxLayout>(card, 12, 10, 4);
    layout->addWidget(
        lineLabel(u"Agent 运行失败"_s, BurrowlyTheme::font(11.5, QFont::DemiBold), Token::destructive));
    layout->addWidget(selectableText(error, BurrowlyTheme::font(12), Token::destructive));
    if (logPath && !logPath->isEmpty()) {
        auto *button = new PillButton(u"查看运行记录"_s, u"doc.text"_s, PillButton::Variant::outline, 24, 10);
        button->setObjectName(u"openRunLogButton"_s);
        button->setAccessibleName(button->titleText());
        // Copied because logPath refers to the caller's data, which may be gone by the time the
        // button is clicked.
        const QString path = *logPath;
        // Tying the connection to context ends it when that object is destroyed. The pane passes
        // itself, since its callback captures this.
        QObject::connect(button, &PillButton::clicked, context, [openLog, path] { openLog(path); });
        auto *buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addWidget(button);
        // Keeps the button at its own width on the left instead of stretching it across the card.
        buttonRow->addStretch(1);
        layout->addLayout(buttonRow);
    }
    return card;
}

QWidget *repliedSection(const InboxReply &reply) {
    return new RepliedSection(reply);
}

} // namespace InboxDetailSections

// The bubble is made in the initializer list because resizeEvent works on it. Its width has no
// limit until the first resize sets one.
RepliedSection::RepliedSection(const InboxReply &reply, QWidget *parent)
    : QWidget(parent)
    , m_bubble(new SurfaceBox(Token::primary, std::nullopt, 15, this)) {
    setObjectName(u"repliedSection"_s);
    auto *label = new TruncatingLabel(InboxPanelRules::repliedLabel(reply), this);
    label->setFont(BurrowlyTheme::tabularFont(11, QFont::Medium));
    label->setTextColor(Token::mutedForeground);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_bubble->setObjectName(u"replyBubble"_s);
    auto *text = new WrappingLabel(reply.text, BurrowlyTheme::font(12.5), Token::primaryForeground, m_bubble);
    text->setSelectable(true);
    // Selection tinted like the rest of the panel would vanish on the blue bubble.
    ThemedPalette::of(text)->setColor(QPalette::Highlight, ThemeColor(Token::primaryForeground, 0.3));
    auto *bubbleLayout = new QVBoxLayout(m_bubble);
    bubbleLayout->setContentsMargins(12, 8, 12, 8);
    bubbleLayout->addWidget(text);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label);
    auto *bubbleRow = new QHBoxLayout;
    bubbleRow->setContentsMargins(0, 0, 0, 0);
    // The stretch comes before the bubble, the mirror of messageBubbleRow, and pushes a short
    // reply to the right edge.
    bubbleRow->addStretch(1);
    bubbleRow->addWidget(m_bubble);
    layout->addLayout(bubbleRow);
}

// Rounded down so the bubble never passes its share: a section 401 wide gives 368.92, so 368. It
// is a maximum, not a fixed width, so a short reply keeps a narrow bubble.
void RepliedSection::resizeEvent(QResizeEvent *event) {
    m_bubble->setMaximumWidth(qFloor(event->size().width() * bubbleWidthFraction));
    QWidget::resizeEvent(event);
}
