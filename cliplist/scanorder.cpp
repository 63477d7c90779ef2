#include "cliplist/scanorder.h"

#include <QSet>

#include <algorithm>

namespace {

int compareText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive); }

// Starts of the same kind only.
int compareStart(const StartTime& a, const StartTime& b)
{
    if (const auto* na = std::get_if<qint64>(&a)) {
        const qint64 nb = std::get<qint64>(b);
        return *na < nb ? -1 : (*na > nb ? 1 : 0);
    }
    return compareText(std::get<QString>(a), std::get<QString>(b));
}

bool sameStart(const StartTime& a, const StartTime& b) { return a.index() == b.index() && compareStart(a, b) == 0; }

} // namespace

void orderClips(QVector<ClipItem>& clips)
{
    // Starts of both kinds in one folder cannot be compared: that folder alone goes by name.
    QSet<QString> textFolders;
    QSet<QString> numberFolders;
    for (const ClipItem& clip : clips)
        (std::holds_alternative<qint64>(clip.tc) ? numberFolders : textFolders).insert(clip.folder);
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
    if (const auto* samples = std::get_if<qint64>(&start))
        return *samples >= 0;
    const QString& text = std::get<QString>(start);
    return text != QLatin1String("99:99:99:99") && text != QLatin1String("-1") && text != QLatin1String("NA");
}

// Parts of one recording: same folder, kind, known start, sample rate and length.
bool sameRecording(const ClipItem& a, const ClipItem& b)
{
    return a.folder == b.folder && a.ext.toLower() == b.ext.toLower() && knownStart(a.tc) && sameStart(a.tc, b.tc)
        && a.samrate == b.samrate && a.durationSamplesOrSeconds == b.durationSamplesOrSeconds;
}

} // namespace

void checkspanned(QVector<ClipItem>& clips)
{
    int last = -1;
    int parent = 0;
    for (int i = 0; i < clips.size(); ++i) {
        ClipItem& clip = clips[i];
        if (!clip.isWav())
            continue;
        if (last >= 0 && sameRecording(clip, clips[last])) {
            clips[parent].children.append(clip);
            clips[parent].numchan += clip.numchan;
            clip.display = false;
        } else {
            parent = i;
        }
        last = i;
    }
}
