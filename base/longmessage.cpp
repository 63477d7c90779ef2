/*
 * Cuts a message into head and list, counts the list's non-empty lines and works that count into
 * the head, which becomes the summary.
 */
#include "base/longmessage.h"

#include <QRegularExpression>
#include <QStringList>

std::optional<LongMessage> splitLongMessage(const QString& text, int maxListed)
{
    // The head runs to the first blank line where there is one (it may take two lines), else it is
    // the first line.
    const int blank = text.indexOf(QStringLiteral("\n\n"));
    const int end = blank >= 0 ? blank : text.indexOf(QLatin1Char('\n'));
    if (end < 0)
        return std::nullopt;
    const QString first = text.left(end).simplified();
    // After a blank line the rest still begins with a line break; skipping empty parts keeps it
    // out of the count.
    const QStringList listed = text.mid(end + 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (listed.size() <= maxListed)
        return std::nullopt;
    QString summary = first;
    if (summary.endsWith(QLatin1Char(':')))
        summary.chop(1);
    // With 37 lines listed, "These files could not be read:" becomes "37 files could not be
    // read.", while "Not read:" becomes "Not read (37 files)."
    static const QRegularExpression kThese(QStringLiteral("\\b([Tt]hese) (files|clips)\\b"));
    const auto match = kThese.match(summary);
    if (match.hasMatch())
        summary.replace(match.capturedStart(), match.capturedLength(),
                        QStringLiteral("%1 %2").arg(listed.size()).arg(match.captured(2)));
    else
        summary += QStringLiteral(" (%1 files)").arg(listed.size());
    if (!summary.endsWith(QLatin1Char('.')))
        summary += QLatin1Char('.');
    return LongMessage{summary, listed.join(QLatin1Char('\n'))};
}
