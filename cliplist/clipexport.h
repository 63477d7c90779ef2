#pragma once

#include "base/fileformat.h"
#include "base/result.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

// The clip list as a file other tools read: the table as TSV, CSV (RFC 4180), an Avid Log
// Exchange file, or the whole list as JSON.
enum class ExportFormat { Tsv, Csv, Ale, Json };

using ClipListWriter
    = Result<QByteArray> (*)(const QVector<ClipItem>& clips, const FrameRate& listRate, const QVector<SoundPair>& pairs);
using ClipListFormat = FileFormat<ExportFormat, ClipListWriter>;
// The clip list's formats: tsv (also .txt), csv, ale, json.
extern const std::array<ClipListFormat, 4> kClipListFormats;

// One shown clip as the exports write it: times at the list's rate.
struct ExportRow {
    QString name; // file name
    QString base; // file name without extension
    QString start;
    QString end;
    QString duration;
    QString rate;
    std::optional<FrameRate> frameRate; // none for a clip without a rate
    int channels = 0;
    bool video = false;
    int samrate = 0; // a recording's sample rate; 0 for a camera clip
    QString scene;
    QString take;
    QString tape;
    QString reel;
    QString source; // where the start came from
    QString fullpath;
    // A camera clip's paired recording: its roll and its timecode at the clip's first frame.
    QString soundRoll;
    QString soundTc;
    // How far the sound's place can be trusted: the pair's verdict ("by timecode" unchecked).
    QString soundSync;
    // What the recorder named the ticked channels, in their order.
    QStringList soundTracks;
};

// The shown clips, in table order; a clip without a rate shows "?" where the rate is needed.
QVector<ExportRow> exportRows(const QVector<ClipItem>& clips, const FrameRate& listRate);

// The clip list in a format. ALE needs one rate for every clip: a list at each clip's own rate
// whose clips differ fails. JSON holds every clip record, hidden group members included. With
// pairs, CSV and ALE gain the double-system sound columns ("Sound Roll", "Sound TC"), from each
// camera clip's first pair.
Result<QByteArray> exportClipList(const QVector<ClipItem>& clips, const FrameRate& listRate, ExportFormat format,
                                  const QVector<SoundPair>& pairs = {});

// Rows as CSV or ALE (the sound columns when a row has a sound roll); TSV and JSON are the clip
// list's own.
Result<QByteArray> exportRowsAs(const QVector<ExportRow>& rows, const FrameRate& listRate, ExportFormat format);

// Why a file that holds one frame rate ("An ALE file") cannot hold clips that run at two, with
// where to choose one.
Failure mixedRateRefusal(const QString& holder, const QString& first, const QString& second);
// A failure's message, with how to choose one rate after it where several were the trouble: the
// window names its Setup menu, the CLI its --rate.
QString withRateAdvice(const Failure& failure, const QString& advice);

// Why a list cannot be exported at all: it has no shown clip.
std::optional<Failure> exportRefusal(const QVector<ClipItem>& clips);

// A table cell as one TSV field: tabs, line breaks, backslashes and other control characters
// escaped, so every line keeps its columns.
QString tsvField(const QString& cell);
