#include "render/progress.h"

#include <QRegularExpression>

QStringList LineSplitter::push(const QString& chunk)
{
    tail_ += chunk;
    QStringList lines;
    int start = 0;
    for (int i = 0; i < tail_.size(); ++i) {
        const QChar c = tail_[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // The gap inside a CR LF pair and blank lines give empty pieces, which are dropped.
            if (i > start)
                lines << tail_.mid(start, i - start);
            start = i + 1;
        }
    }
    tail_ = tail_.mid(start);
    return lines;
}

bool isProgressLine(const QString& line)
{
    // Only the first eight characters count, so a message that mentions "size=" further on is no
    // progress line.
    const QString head = line.left(8);
    return head.contains(QLatin1String("size=")) || head.contains(QLatin1String("frame"));
}

std::optional<QString> progressText(const QString& line, const QString& clipName)
{
    if (!isProgressLine(line))
        return std::nullopt;
    // In words, never FFmpeg's own fields: how far it is, and how fast where it says.
    QString text = QStringLiteral("Working on ") + clipName;
    const auto seconds = progressSeconds(line);
    if (!seconds)
        return text;
    const qint64 whole = qint64(*seconds);
    text += QStringLiteral(": %1:%2:%3 done")
                .arg(whole / 3600, 2, 10, QLatin1Char('0'))
                .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(whole % 60, 2, 10, QLatin1Char('0'));
    static const QRegularExpression speed(QStringLiteral("speed=\\s*(\\d+(?:\\.\\d+)?)x"));
    if (const auto fast = speed.match(line); fast.hasMatch())
        text += QStringLiteral(", %1 times real time").arg(fast.captured(1));
    return text;
}

std::optional<double> progressSeconds(const QString& line)
{
    static const QRegularExpression time(QStringLiteral("time=(-?)(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)"));
    const auto m = time.match(line);
    if (!m.hasMatch() || !m.captured(1).isEmpty())
        return std::nullopt;
    // "time=00:01:05.43" gives 0 + 60 + 5.43 = 65.43; a negative time has already returned
    // nothing.
    return m.captured(2).toDouble() * 3600 + m.captured(3).toDouble() * 60 + m.captured(4).toDouble();
}
