#include "cliplist/clipexport.h"

#include "base/csvfield.h"

#include "cliplist/cliptable.h"
#include "clips/clipjson.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace {

const QStringList kCsvColumns
    = {"Name", "Start", "End", "Duration", "Rate", "Channels", "Scene", "Take", "Tape", "Reel", "Start Source", "Full Path"};

// Columns ALE knows, by its names, then ours as custom columns.
const QStringList kAleColumns
    = {"Name", "Tracks", "Start", "End", "Duration", "Tape", "Scene", "Take", "Source File", "Reel", "Start Source", "Full Path"};

// ALE has no quoting: a tab or line break inside a field becomes a space.
QString aleField(QString field)
{
    // The loop goes by reference and so changes the function's own copy. Each character is
    // replaced singly, so a CR LF pair leaves two spaces.
    for (QChar& c : field) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return field;
}

// The tracks are strung together without a separator: video with two channels gives "VA1A2", a
// mono recording "A1", and a clip with neither an empty field.
QString tracksOf(const ExportRow& row)
{
    QString tracks = row.video ? QStringLiteral("V") : QString();
    for (int channel = 1; channel <= row.channels; ++channel)
        tracks += QStringLiteral("A%1").arg(channel);
    return tracks;
}

// Avid's names for double-system sound: the recording's roll and its timecode at the first frame.
// "Sound Sync" says how sure the place is: a place that was never confirmed is checked by hand.
const QStringList kSoundColumns = {"Sound Roll", "Sound TC", "Sound Sync"};

// One row with a roll is enough to add the sound columns to the whole file; rows without a pair
// then carry three empty fields.
bool withSound(const QVector<ExportRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const ExportRow& r) { return !r.soundRoll.isEmpty(); });
}

// The names of the recordings' ticked channels, a column of their own only where a recorder
// named any, so a list without them reads as before.
const QString kSoundTracksColumn = QStringLiteral("Sound Tracks");

bool withSoundTracks(const QVector<ExportRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const ExportRow& r) { return !r.soundTracks.isEmpty(); });
}

QStringList soundColumns(const QVector<ExportRow>& rows)
{
    if (!withSound(rows))
        return {};
    return withSoundTracks(rows) ? kSoundColumns + QStringList{kSoundTracksColumn} : kSoundColumns;
}

QStringList soundFields(const QVector<ExportRow>& rows, const ExportRow& row)
{
    if (!withSound(rows))
        return {};
    QStringList fields = {row.soundRoll, row.soundTc, row.soundSync};
    if (withSoundTracks(rows))
        fields << row.soundTracks.join(QStringLiteral(", "));
    return fields;
}

QByteArray csv(const QVector<ExportRow>& rows)
{
    QStringList lines;
    QStringList header;
    for (const QString& column : kCsvColumns + soundColumns(rows))
        header << csvField(column);
    lines << header.join(QLatin1Char(','));
    for (const ExportRow& r : rows) {
        QStringList fields = {r.name,  r.start, r.end,  r.duration, r.rate,   QString::number(r.channels),
                              r.scene, r.take,  r.tape, r.reel,     r.source, r.fullpath};
        fields << soundFields(rows, r);
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field);
        lines << quoted.join(QLatin1Char(','));
    }
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

Result<QByteArray> ale(const QVector<ExportRow>& rows, const FrameRate& listRate)
{
    FrameRate rate = listRate;
    if (listRate.isSameAsSource() && !rows.isEmpty()) {
        const ExportRow& first = rows.first();
        for (const ExportRow& row : rows) {
            if (row.rate != first.rate)
                return mixedRateRefusal(QStringLiteral("An ALE file"), first.rate, row.rate);
        }
        if (!first.frameRate)
            return Failure{FailureKind::Invalid, QStringLiteral("unknown frame rate \"%1\"").arg(first.rate)};
        rate = *first.frameRate;
    } else if (listRate.isSameAsSource()) {
        rate = FrameRate::byDefault();
    }
    // Avid names rates by their value: 23.976, 29.97, 59.94; drop-frame shows in the timecodes.
    const QString fps = QString(rate.text()).remove(QLatin1Char('d'));

    // The recordings' sample rate, the most common one when they differ; 48 kHz without any.
    QMap<int, int> samrates;
    for (const ExportRow& row : rows) {
        if (row.samrate > 0)
            ++samrates[row.samrate];
    }
    int samrate = 48000;
    for (auto it = samrates.cbegin(); it != samrates.cend(); ++it) {
        if (it.value() > samrates.value(samrate))
            samrate = it.key();
    }
    // Avid's clip names are the names without extension; a stem two files share keeps its extension.
    QMap<QString, int> stems;
    for (const ExportRow& row : rows)
        ++stems[row.base];

    QStringList lines = {QStringLiteral("Heading"),
                         QStringLiteral("FIELD_DELIM\tTABS"),
                         QStringLiteral("VIDEO_FORMAT\t1080"),
                         QStringLiteral("AUDIO_FORMAT\t%1khz").arg(samrate / 1000),
                         QStringLiteral("FPS\t") + fps,
                         QString(),
                         QStringLiteral("Column"),
                         (kAleColumns + soundColumns(rows)).join(QLatin1Char('\t')),
                         QString(),
                         QStringLiteral("Data")};
    for (const ExportRow& r : rows) {
        QStringList fields = {stems.value(r.base) > 1 ? r.name : r.base,
                              tracksOf(r),
                              r.start,
                              r.end,
                              r.duration,
                              r.tape,
                              r.scene,
                              r.take,
                              r.name,
                              r.reel,
                              r.source,
                              r.fullpath};
        fields << soundFields(rows, r);
        QStringList cleaned;
        for (const QString& field : fields)
            cleaned << aleField(field);
        lines << cleaned.join(QLatin1Char('\t'));
    }
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

QByteArray tsv(const QVector<ClipItem>& clips, const FrameRate& listRate)
{
    QByteArray out;
    // No header line is written and lines end in a bare LF, unlike CSV and ALE. The fields are the
    // table's own cells, "?" and "NA" included.
    for (const ClipRow& row : tableRows(clips, listRate).rows) {
        QStringList fields;
        for (const QString& cell : row.cells)
            fields << tsvField(cell);
        out += (fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
    }
    return out;
}

QByteArray json(const QVector<ClipItem>& clips)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The display flag is not looked at, so a clip without a row is written as a record of its
    // own, in list order.
    for (const ClipItem& clip : clips)
        list.push_back(clipToJson(clip));
    return QByteArray::fromStdString(list.dump()) + '\n';
}

// The rows of CSV and ALE, with the double-system sound columns of each camera clip's pair.
QVector<ExportRow> rowsWithSound(const QVector<ClipItem>& clips, const FrameRate& listRate, const QVector<SoundPair>& pairs)
{
    QVector<ExportRow> rows = exportRows(clips, listRate);
    for (ExportRow& row : rows) {
        const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const SoundPair& p) { return p.camera == row.fullpath; });
        if (pair != pairs.end()) {
            row.soundRoll = pair->soundRoll;
            row.soundTc = pair->soundTimecode;
            row.soundSync = pair->verdictWord();
            row.soundTracks = pair->soundTracks;
        }
    }
    return rows;
}

Result<QByteArray> writeTsv(const QVector<ClipItem>& clips, const FrameRate& listRate, const QVector<SoundPair>&)
{
    return tsv(clips, listRate);
}

Result<QByteArray> writeCsv(const QVector<ClipItem>& clips, const FrameRate& listRate, const QVector<SoundPair>& pairs)
{
    return csv(rowsWithSound(clips, listRate, pairs));
}

Result<QByteArray> writeAle(const QVector<ClipItem>& clips, const FrameRate& listRate, const QVector<SoundPair>& pairs)
{
    return ale(rowsWithSound(clips, listRate, pairs), listRate);
}

Result<QByteArray> writeJson(const QVector<ClipItem>& clips, const FrameRate&, const QVector<SoundPair>&) { return json(clips); }

} // namespace

const std::array<ClipListFormat, 4> kClipListFormats = {{
    {ExportFormat::Tsv, "tsv", "txt", nullptr, "the table", writeTsv},
    {ExportFormat::Csv, "csv", "csv", "CSV", nullptr, writeCsv},
    {ExportFormat::Ale, "ale", "ale", "Avid Log Exchange", nullptr, writeAle},
    {ExportFormat::Json, "json", "json", "JSON", "the whole clip list", writeJson},
}};

// The backslash is doubled so that the escapes can be told from real text: a tab becomes \t, while
// a backslash followed by the letter t becomes \\t. Control characters without a short form are
// written as two hex digits, a carriage return as \x0d. Letters of other scripts pass unchanged.
QString tsvField(const QString& cell)
{
    QString field;
    for (const QChar c : cell) {
        if (c == QLatin1Char('\\'))
            field += QLatin1String("\\\\");
        else if (c == QLatin1Char('\t'))
            field += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            field += QLatin1String("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            field += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            field += c;
    }
    return field;
}

QVector<ExportRow> exportRows(const QVector<ClipItem>& clips, const FrameRate& listRate)
{
    QVector<ExportRow> rows;
    const TableRows table = tableRows(clips, listRate);
    for (int i = 0; i < table.rows.size(); ++i) {
        const ClipRow& shown = table.rows[i];
        const ClipItem& clip = clips[table.indexlist[i]];
        ExportRow row;
        row.name = clip.fn;
        row.base = QFileInfo(clip.fn).completeBaseName();
        row.start = shown.cells.value(StartColumn);
        row.duration = shown.cells.value(DurationColumn);
        row.rate = shown.cells.value(RateColumn);
        row.frameRate = listedRate(clip, listRate);
        if (row.frameRate) {
            const auto start = Timecode::fromText(*row.frameRate, row.start);
            const auto duration = Timecode::fromText(*row.frameRate, row.duration);
            if (start && duration)
                row.end = Timecode::fromFrames(*row.frameRate, start->frames() + duration->frames())->text();
        }
        row.channels = clip.numchan;
        if (clip.isWav())
            row.samrate = clip.samrate.value_or(0);
        if (clip.tracklist) {
            for (const Track& track : *clip.tracklist)
                row.video = row.video || track.channels == 0;
        }
        // A camera clip's scene and take are the render tags' stand-ins (its name, "NA"), not
        // what anyone logged.
        const bool standIns = !clip.isWav();
        row.scene = standIns && clip.scene == row.base ? QString() : clip.scene;
        row.take = standIns && clip.take == QLatin1String("NA") ? QString() : clip.take;
        row.tape = clip.recorder.tape;
        if (clip.details && clip.details->reelname)
            row.reel = *clip.details->reelname;
        row.source = startSourceWord(clip.tcsource);
        row.fullpath = clip.fullpath;
        rows << row;
    }
    return rows;
}

Result<QByteArray> exportClipList(const QVector<ClipItem>& clips, const FrameRate& listRate, ExportFormat format,
                                  const QVector<SoundPair>& pairs)
{
    for (const ClipListFormat& entry : kClipListFormats) {
        if (entry.format == format)
            return entry.write(clips, listRate, pairs);
    }
    return Failure{FailureKind::Refused, QStringLiteral("unknown clip list format")};
}

Result<QByteArray> exportRowsAs(const QVector<ExportRow>& rows, const FrameRate& listRate, ExportFormat format)
{
    // Each format but Ale falls through to CSV, so Tsv and Json have to be dealt with before this
    // call, as exportClipList does.
    if (format == ExportFormat::Ale)
        return ale(rows, listRate);
    return csv(rows);
}

std::optional<Failure> exportRefusal(const QVector<ClipItem>& clips)
{
    // A list whose clips are all hidden is refused just like an empty one.
    for (const ClipItem& clip : clips) {
        if (clip.display)
            return std::nullopt;
    }
    return Failure{FailureKind::Refused, QStringLiteral("There are no clips to export.")};
}

Failure mixedRateRefusal(const QString& holder, const QString& first, const QString& second)
{
    return Failure{FailureKind::MixedRates,
                   QStringLiteral("%1 holds one frame rate, and these clips run at %2 and %3.").arg(holder, first, second)};
}

QString withRateAdvice(const Failure& failure, const QString& advice)
{
    return failure.kind == FailureKind::MixedRates ? failure.message + QLatin1Char('\n') + advice : failure.message;
}
