#include "cliplist/scanorder.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

int compareText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive); }

// A recording's samples, -1 for none: recordings with and without a time reference sort together.
qint64 sampleKey(const StartTime& start) { return start.isSamples() ? start.samples() : -1; }

// Starts of the same kind only: counts of samples (or none), or labels.
int compareStart(const StartTime& a, const StartTime& b)
{
    if (!a.isLabel()) {
        const qint64 na = sampleKey(a);
        const qint64 nb = sampleKey(b);
        return na < nb ? -1 : (na > nb ? 1 : 0);
    }
    return compareText(a.label(), b.label());
}

bool sameStart(const StartTime& a, const StartTime& b) { return a.isLabel() == b.isLabel() && compareStart(a, b) == 0; }

} // namespace

void orderClips(QVector<ClipItem>& clips)
{
    // Starts of both kinds in one folder cannot be compared: that folder alone goes by name.
    QSet<QString> textFolders;
    QSet<QString> numberFolders;
    for (const ClipItem& clip : clips)
        (clip.tc.isLabel() ? textFolders : numberFolders).insert(clip.folder);
    const QSet<QString> mixed = textFolders & numberFolders;

    std::stable_sort(clips.begin(), clips.end(), [&mixed](const ClipItem& a, const ClipItem& b) {
        if (const int byFolder = compareText(a.folder, b.folder))
            return byFolder < 0;
        if (!mixed.contains(a.folder)) {
            if (const int byStart = compareStart(a.tc, b.tc))
                return byStart < 0;
        }
        return compareText(a.fn, b.fn) < 0;
    });
}

namespace {

// A start that names a moment: not "no time reference" (-1) and not an IRIG miss.
bool knownStart(const StartTime& start)
{
    if (!start.isLabel())
        return start.isSamples() && start.samples() >= 0;
    const QString& text = start.label();
    return text != QLatin1String("99:99:99:99") && text != QLatin1String("-1") && text != QLatin1String("NA");
}

// Parts of one recording: same folder, kind, known start, sample rate and length.
bool sameRecording(const ClipItem& a, const ClipItem& b)
{
    return a.folder == b.folder && a.ext.toLower() == b.ext.toLower() && knownStart(a.tc) && sameStart(a.tc, b.tc)
        && a.samrate == b.samrate && a.durationSamplesOrSeconds == b.durationSamplesOrSeconds;
}

// Where a file says it belongs in a split set: the set it names and its place in it.
struct SetPlace {
    QString set;
    int index = 0;
};

// iXML's FILE_SET when the recorder wrote one (a set of one file is a polyphonic file, in no
// set); else the recorders' split names, NAME_1.WAV or NAME_Tr1.WAV.
std::optional<SetPlace> setPlace(const ClipItem& clip)
{
    const RecorderMetadata& r = clip.recorder;
    if (!r.familyUid.isEmpty() || r.totalFiles > 0) {
        if (r.familyUid.isEmpty() || r.totalFiles < 2)
            return std::nullopt;
        return SetPlace{QStringLiteral("uid:") + r.familyUid, r.fileSetIndex};
    }
    static const QRegularExpression splitName(QStringLiteral("^(.+)_(tr)?([0-9]{1,3})$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString base = clip.fn.left(clip.fn.size() - clip.ext.size());
    const auto match = splitName.match(base);
    if (!match.hasMatch())
        return std::nullopt;
    return SetPlace{QStringLiteral("name:") + match.captured(1) + QLatin1Char('_') + match.captured(2).toLower(),
                    match.captured(3).toInt()};
}

} // namespace

void checkspanned(QVector<ClipItem>& clips)
{
    QVector<bool> taken(clips.size(), false);
    for (int first = 0; first < clips.size(); ++first) {
        if (taken[first] || !clips[first].isWav())
            continue;
        const auto place = setPlace(clips[first]);
        if (!place)
            continue;
        // The set's members in list order, each with its place.
        QVector<QPair<int, int>> members{{place->index, first}};
        for (int other = first + 1; other < clips.size(); ++other) {
            if (taken[other] || !clips[other].isWav() || !sameRecording(clips[first], clips[other]))
                continue;
            const auto otherPlace = setPlace(clips[other]);
            if (otherPlace && otherPlace->set == place->set)
                members.append({otherPlace->index, other});
        }
        if (members.size() < 2)
            continue;
        // Channels follow the set's order: the first file's record shows the group.
        std::stable_sort(members.begin(), members.end(),
                         [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first < b.first; });
        for (const auto& member : members)
            taken[member.second] = true;
        QVector<ClipItem> parts;
        for (const auto& member : members)
            parts.append(clips[member.second]);
        ClipItem head = parts.takeFirst();
        for (ClipItem& part : parts) {
            head.children.append(part);
            head.numchan += part.numchan;
            part.display = false;
        }
        // The group shows where its first member in the list was; the others follow it hidden.
        QVector<int> places;
        for (const auto& member : members)
            places.append(member.second);
        std::sort(places.begin(), places.end());
        clips[places[0]] = head;
        for (int i = 1; i < places.size(); ++i)
            clips[places[i]] = parts[i - 1];
    }
}
