#include "cliplist/placedstarts.h"

QVector<ClipItem> withPlacedStarts(QVector<ClipItem> clips, const QVector<ClipItem>& placed)
{
    for (ClipItem& clip : clips) {
        for (const ClipItem& found : placed) {
            if (found.fullpath == clip.fullpath)
                clip = found;
        }
    }
    return clips;
}
