#include "sync/syncexport.h"

#include "base/csvfield.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// An offset that is not known becomes an empty field, which keeps it apart from a true offset of
// 0.
QString optionalText(const std::optional<qint64>& value) { return value ? QString::number(*value) : QString(); }

// Parts per million to a tenth.
double ppm(double value) { return std::round(value * 10) / 10; }

QStringList fieldsOf(const SoundPair& pair)
{
    return {pair.camera,
            pair.sound,
            pair.cameraStart,
            pair.soundStart,
            optionalText(pair.offsetSamples),
            optionalText(pair.waveformOffsetSamples),
            QString::number(pair.confidence, 'f', 2),
            verdictField(pair.verdict),
            pair.speedPpm ? QString::number(ppm(*pair.speedPpm), 'f', 1) : QString()};
}

const QStringList kColumns = {"camera",     "sound",   "camera_start", "sound_start", "offset_samples", "waveform_offset_samples",
                              "confidence", "verdict", "speed_ppm"};

QByteArray json(const QVector<SoundPair>& pairs)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const auto orNull = [](const std::optional<qint64>& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(); };
    for (const SoundPair& p : pairs) {
        nlohmann::ordered_json j;
        j["camera"] = p.camera.toStdString();
        j["sound"] = p.sound.toStdString();
        j["camera_start"] = p.cameraStart.toStdString();
        j["sound_start"] = p.soundStart.toStdString();
        j["offset_samples"] = orNull(p.offsetSamples);
        j["waveform_offset_samples"] = orNull(p.waveformOffsetSamples);
        j["confidence"] = std::round(p.confidence * 100) / 100;
        j["verdict"] = verdictField(p.verdict).toStdString();
        j["speed_ppm"] = p.speedPpm ? nlohmann::ordered_json(ppm(*p.speedPpm)) : nlohmann::ordered_json();
        auto notes = nlohmann::ordered_json::array();
        for (const QString& note : p.notes)
            notes.push_back(note.toStdString());
        j["notes"] = notes;
        list.push_back(j);
    }
    return QByteArray::fromStdString(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + '\n';
}

} // namespace

Result<QByteArray> exportPairs(const QVector<SoundPair>& pairs, const QVector<ClipItem>& clips, const FrameRate& listRate,
                               ExportFormat format)
{
    switch (format) {
    case ExportFormat::Tsv: {
        QByteArray out;
        for (const SoundPair& pair : pairs) {
            QStringList fields;
            for (const QString& field : fieldsOf(pair))
                fields << tsvField(field);
            out += (fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
        }
        return out;
    }
    case ExportFormat::Csv: {
        QStringList lines = {kColumns.join(QLatin1Char(','))};
        for (const SoundPair& pair : pairs) {
            QStringList fields;
            for (const QString& field : fieldsOf(pair))
                fields << csvField(field);
            lines << fields.join(QLatin1Char(','));
        }
        return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
    }
    case ExportFormat::Json: return json(pairs);
    case ExportFormat::Ale: {
        // One row a pair: the camera clip as the clip list exports it, with its recording.
        QVector<ExportRow> rows;
        for (const SoundPair& pair : pairs) {
            const auto camera
                = std::find_if(clips.begin(), clips.end(), [&](const ClipItem& c) { return c.fullpath == pair.camera; });
            if (camera == clips.end())
                continue;
            ClipItem shown = *camera;
            shown.display = true;
            const QVector<ExportRow> row = exportRows({shown}, listRate);
            if (row.isEmpty())
                continue;
            rows << row.first();
            rows.last().soundRoll = pair.soundRoll;
            rows.last().soundTc = pair.soundTimecode;
            rows.last().soundSync = pair.verdictWord();
            rows.last().soundTracks = pair.soundTracks;
        }
        return exportRowsAs(rows, listRate, ExportFormat::Ale);
    }
    }
    return QByteArray();
}
