#include "render/conformcopy.h"

#include "base/filereplace.h"
#include "base/partialfiles.h"
#include "base/processrunner.h"
#include "clips/wavreader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

namespace {

// Who wrote the copy, in its bext originator: what tells a copy of ours from a user's file.
const QByteArray kOriginator = "Tollamere";

// The rate FFmpeg sees the recording at while it converts: a thousand times its own.
constexpr qint64 kRateScale = 1000;

bool isOurCopy(const QString& path)
{
    const auto header = parseWav(path);
    return header && header->bextOriginator == QLatin1String(kOriginator);
}

// Appends a chunk to a RIFF file written whole, and counts it in the file's size.
Result<void> appendChunk(const QString& path, const QByteArray& id, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.read(4) != "RIFF")
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 is not a RIFF file").arg(path)};
    const qint64 end = file.size();
    QByteArray chunk = id;
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    chunk.append(size, 4).append(body);
    if (body.size() & 1)
        chunk.append('\0');
    if (end + chunk.size() - 8 > qint64(0xffffffffu))
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 is too large for its iXML").arg(path)};
    qToLittleEndian<quint32>(quint32(end + chunk.size() - 8), size);
    if (!file.seek(end) || file.write(chunk) != chunk.size() || !file.seek(4) || file.write(size, 4) != 4 || !file.flush())
        return Failure{FailureKind::WriteFailed, QStringLiteral("could not write %1: %2").arg(path, file.errorString())};
    return {};
}

} // namespace

QString clockConformFilter(int samrate, double speedPpm)
{
    const qint64 seen = qint64(samrate) * kRateScale;
    const qint64 converted = std::llround(double(seen) / (1 + speedPpm / 1e6));
    return QStringLiteral("asetrate=%1,aresample=%2:resampler=soxr:precision=28,asetrate=%3")
        .arg(seen)
        .arg(converted)
        .arg(samrate);
}

QByteArray ixmlStartingAt(const QByteArray& ixml, qint64 startSamples)
{
    QString text = QString::fromUtf8(ixml);
    const auto set = [&text](const QString& element, quint64 value) {
        static const QString pattern = QStringLiteral("(<%1>)\\s*\\d+\\s*(</%1>)");
        text.replace(QRegularExpression(pattern.arg(element)), QStringLiteral("\\1%1\\2").arg(value));
    };
    set(QStringLiteral("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"), quint64(startSamples) >> 32);
    set(QStringLiteral("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"), quint64(startSamples) & 0xffffffffu);
    return text.toUtf8();
}

QStringList conformArguments(const ConformSpan& span, const QString& partial)
{
    const QString filters = QStringLiteral("atrim=start_sample=%1:end_sample=%2,asetpts=PTS-STARTPTS,")
                                .arg(span.fromSample)
                                .arg(span.fromSample + span.samples)
        + clockConformFilter(span.samrate, span.speedPpm);
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-y"),
            QStringLiteral("-i"),
            span.source,
            QStringLiteral("-map"),
            QStringLiteral("0:a:0"),
            QStringLiteral("-map_metadata"),
            QStringLiteral("-1"),
            QStringLiteral("-af"),
            filters,
            QStringLiteral("-c:a"),
            QStringLiteral("pcm_s24le"),
            QStringLiteral("-rf64"),
            QStringLiteral("auto"),
            QStringLiteral("-write_bext"),
            QStringLiteral("1"),
            QStringLiteral("-metadata"),
            QStringLiteral("description=") + span.description,
            QStringLiteral("-metadata"),
            QStringLiteral("originator=") + QString::fromLatin1(kOriginator),
            QStringLiteral("-metadata"),
            QStringLiteral("time_reference=%1").arg(span.startSamples),
            QStringLiteral("-f"),
            QStringLiteral("wav"),
            partial};
}

Result<void> writeConformedCopy(const QString& ffmpeg, const ConformSpan& span, const std::function<bool()>& cancelled)
{
    if (QFileInfo::exists(span.output) && !isOurCopy(span.output))
        return Failure{FailureKind::Refused,
                       QStringLiteral("%1 exists and is not a conformed copy; it was left as it is").arg(span.output)};
    const QString partial = partialOutputPath(span.output);
    ProcessOptions options;
    options.cancelled = cancelled;
    // A span is played through once; an hour of eight channels takes well under this.
    options.timeoutMs = 30 * 60 * 1000;
    const ProcessResult ran = runProgram(ffmpeg, conformArguments(span, partial), options);
    if (!ran.succeeded()) {
        QFile::remove(partial);
        const QString why = ran.finished() ? ran.errorOutput.trimmed() : ran.problem;
        return Failure{FailureKind::ToolFailed,
                       QStringLiteral("could not conform %1: %2").arg(QFileInfo(span.source).fileName(), why)};
    }
    if (!span.ixml.isEmpty()) {
        if (const auto added = appendChunk(partial, "iXML", ixmlStartingAt(span.ixml, span.startSamples)); !added) {
            QFile::remove(partial);
            return added.failure();
        }
    }
    if (const auto moved = replaceFile(partial, span.output); !moved) {
        QFile::remove(partial);
        return moved.failure();
    }
    return {};
}
