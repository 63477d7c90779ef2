/*
 * Cuts FFmpeg's output into lines and reads status text and position from them. LineSplitter
 * carries an unfinished line over to the next push, while the other functions keep no state and
 * take one complete line.
 */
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
    QString text = QStringLiteral("Working on ") + clipName;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString& word : line.split(space, Qt::SkipEmptyParts)) {
        if (word.contains(QLatin1String("time")) || word.contains(QLatin1String("speed")))
            text += QLatin1Char(' ') + word;
    }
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
