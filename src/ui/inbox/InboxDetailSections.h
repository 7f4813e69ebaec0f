#pragma once

#include "model/InboxItem.h"

#include <QWidget>

#include <functional>
#include <optional>

class SurfaceBox;

// The read-only parts of an item's detail, each built fresh for one rendering: the facts
// line, the message bubbles, the agent's working, summary and failure cards and the
// reply already sent.
namespace InboxDetailSections {

QWidget *factsLine(const InboxItem &item);
QWidget *sectionTitle(const QString &text);
QWidget *messageBubbleRow(const InboxMessage &message);
QWidget *workingCard();
QWidget *summaryCard(const InboxAgentRun &agent);
// The button to the run's log is there only when the run names one; openLog runs while
// context lives.
QWidget *errorCard(const QString &error, const std::optional<QString> &logPath, QObject *context,
                   std::function<void(const QString &)> openLog);
QWidget *repliedSection(const InboxReply &reply);

} // namespace InboxDetailSections

// The reply already sent, as the user's own bubble on the right: never wider than 92 %
// of the section, however long the text.
class RepliedSection : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal bubbleWidthFraction = 0.92;

    RepliedSection(const InboxReply &reply, QWidget *parent = nullptr);

    SurfaceBox *bubble() const { return m_bubble; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SurfaceBox *m_bubble;
};
