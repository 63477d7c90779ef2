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
    QSet<QString> textFolders;
    QSet<QString> numberFolders;
    for (const ClipItem& clip : clips)
        (std::holds_alternative<qint64>(clip.tc) ? numberFolders : textFolders).insert(clip.folder);
    const bool mixed = textFolders.intersects(numberFolders);

    std::stable_sort(clips.begin(), clips.end(), [mixed](const ClipItem& a, const ClipItem& b) {
        if (const int byFolder = compareText(a.folder, b.folder))
            return byFolder < 0;
        if (!mixed) {
            if (const int byStart = compareStart(a.tc, b.tc))
                return byStart < 0;
        }
        return compareText(a.fn, b.fn) < 0;
    });
}

void checkspanned(QVector<ClipItem>& clips)
{
    bool haveLast = false;
    QString lastFolder;
    StartTime lastStart;
    QString lastExt;
    int parent = 0;
    for (int i = 0; i < clips.size(); ++i) {
        ClipItem& clip = clips[i];
        if (!clip.isWav())
            continue;
        const QString ext = clip.ext.toLower();
        if (haveLast && ext == lastExt && sameStart(clip.tc, lastStart) && clip.folder == lastFolder) {
            clips[parent].children.append(clip);
            clips[parent].numchan += clip.numchan;
            clip.display = false;
        } else {
            parent = i;
        }
        haveLast = true;
        lastFolder = clip.folder;
        lastStart = clip.tc;
        lastExt = ext;
    }
}
