#include "transcript/cues.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <QRegularExpression>
#include <QStringList>

namespace {

// "01:02:03,456", "01:02:03.456" or, in WebVTT, "02:03.456".
std::optional<qint64> parseTime(const QString& text)
{
    // Hours of up to six digits: any more is no transcript's, and would overflow the count.
    static const QRegularExpression form(QStringLiteral("^(?:(\\d{1,6}):)?([0-5]\\d):([0-5]\\d)[,.](\\d{3})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A missing hour group is captured as empty text and counts as 0. "01:02:03,456" gives ((1 *
    // 60 + 2) * 60 + 3) * 1000 + 456 = 3723456.
    const qint64 hours = match.captured(1).isEmpty() ? 0 : match.captured(1).toLongLong();
    return ((hours * 60 + match.captured(2).toLongLong()) * 60 + match.captured(3).toLongLong()) * 1000
        + match.captured(4).toLongLong();
}

} // namespace

CueFormat cueFormatOf(const QByteArray& text)
{
    QByteArray start = text.left(16);
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    // Whatever does not start with the WebVTT signature counts as SubRip, empty text included.
    return start.startsWith("WEBVTT") ? CueFormat::Vtt : CueFormat::Srt;
}

Result<QByteArray> readTranscriptFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{FailureKind::Unreadable, QStringLiteral("%1: no such file").arg(path)};
    if (!info.isFile())
        return Failure{FailureKind::Refused,
                       QStringLiteral("%1 is not a file; a transcript is a SubRip or WebVTT file").arg(path)};
    if (info.size() > kMostTranscriptBytes)
        return Failure{
            FailureKind::Refused,
            QStringLiteral("%1 is over %2 MB; a transcript is text").arg(path).arg(kMostTranscriptBytes / (1024 * 1024))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{FailureKind::Unreadable, QStringLiteral("%1 cannot be read (%2)").arg(path, file.errorString())};
    // The size read, not the size said: a file that grows meanwhile is read no further.
    const QByteArray bytes = file.read(kMostTranscriptBytes + 1);
    if (bytes.size() > kMostTranscriptBytes)
        return Failure{
            FailureKind::Refused,
            QStringLiteral("%1 is over %2 MB; a transcript is text").arg(path).arg(kMostTranscriptBytes / (1024 * 1024))};
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), int(bytes.size()), &state);
    if (bytes.contains('\0') || state.invalidChars > 0)
        return Failure{FailureKind::Malformed,
                       QStringLiteral("%1 is not text; a transcript is a SubRip or WebVTT file").arg(path)};
    return bytes;
}

Result<QVector<Cue>> readCues(const QByteArray& text, CueFormat format)
{
    QString all = QString::fromUtf8(text);
    // A mark left in place would cling to a timing line that opens the text, and its start time
    // would not parse.
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    // The pairs go first; otherwise each would become two line breaks, and the blank line between
    // them would split every block.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = all.split(QLatin1Char('\n'));

    QVector<Cue> cues;
    int i = 0;
    if (format == CueFormat::Vtt) {
        // The header block ends at the first blank line.
        while (i < lines.size() && !lines[i].trimmed().isEmpty())
            ++i;
    }
    while (i < lines.size()) {
        // One block: lines up to a blank one.
        while (i < lines.size() && lines[i].trimmed().isEmpty())
            ++i;
        if (i >= lines.size())
            break;
        const int first = i;
        QStringList block;
        while (i < lines.size() && !lines[i].trimmed().isEmpty())
            block << lines[i++];
        if (format == CueFormat::Vtt
            && (block[0].startsWith(QLatin1String("NOTE")) || block[0] == QLatin1String("STYLE")
                || block[0] == QLatin1String("REGION")))
            continue;
        // An identifier (SubRip's number, WebVTT's optional name) may come before the timing.
        int timing = block[0].contains(QLatin1String("-->")) ? 0 : 1;
        // A block of one line without an arrow has timing 1 and size 1, so the size test catches
        // it before the list is read past its end.
        if (timing >= block.size() || !block[timing].contains(QLatin1String("-->")))
            return Failure{FailureKind::Malformed,
                           QStringLiteral("line %1: a cue without a timing line (\"start --> end\")").arg(first + 1)};
        const int lineNumber = first + timing + 1;
        const QStringList parts = block[timing].split(QLatin1String("-->"));
        const auto start = parseTime(parts.value(0).trimmed());
        // WebVTT may follow the end time with cue settings.
        const auto end = parseTime(parts.value(1).trimmed().section(QLatin1Char(' '), 0, 0));
        if (parts.size() != 2 || !start || !end)
            return Failure{FailureKind::Malformed,
                           QStringLiteral("line %1: \"%2\" is not a cue timing (\"00:01:02,500 --> 00:01:04,000\")")
                               .arg(lineNumber)
                               .arg(block[timing])};
        // Equal times are accepted, so a cue may last 0 ms.
        if (*end < *start)
            return Failure{FailureKind::Malformed, QStringLiteral("line %1: the cue ends before it starts").arg(lineNumber)};
        // A cue with nothing after its timing line is kept with empty text.
        cues.append({*start, *end, block.mid(timing + 1).join(QLatin1Char('\n')), lineNumber});
    }
    return cues;
}

QString cueTime(qint64 ms, CueFormat format)
{
    // The widths are minimums, so long times keep all their digits: 360000000 ms gives
    // "100:00:00,000" for SubRip. The hours are written for WebVTT too, even when they are 00.
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(format == CueFormat::Srt ? QLatin1Char(',') : QLatin1Char('.'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}
