#include "sync/pairedsound.h"

QHash<QString, PairedSound> pairedSounds(const QVector<SoundPair>& pairs, const QVector<ClipItem>& clips)
{
    QHash<QString, const ClipItem*> byPath;
    for (const ClipItem& clip : clips)
        byPath.insert(clip.fullpath, &clip);
    QHash<QString, PairedSound> chosen;
    QHash<QString, bool> checked;
    for (const SoundPair& pair : pairs) {
        const ClipItem* sound = byPath.value(pair.sound);
        // A pair is passed over when its recording is not among the clips or it has no offset to
        // cut at.
        const auto offset = pair.measuredOffset();
        if (!sound || !offset)
            continue;
        const bool agreed = pair.waveformOffsetSamples.has_value();
        // The first agreed pair is final, while a timecode pair only holds the place. With
        // timecode A, agreed B and agreed C in that order, A is inserted, B replaces it and C is
        // skipped.
        if (chosen.contains(pair.camera) && (checked.value(pair.camera) || !agreed))
            continue;
        chosen.insert(pair.camera, PairedSound{*sound, *offset, pair.speedPpm.value_or(0)});
        checked.insert(pair.camera, agreed);
    }
    return chosen;
}

std::optional<QString> ownSoundNotice(const QVector<ClipItem>& clips, const QHash<QString, PairedSound>& paired)
{
    QStringList alone;
    for (const ClipItem& clip : clips) {
        if (clip.display && !clip.isWav() && !paired.contains(clip.fullpath))
            alone << clip.fn;
    }
    if (alone.isEmpty())
        return std::nullopt;
    return QStringLiteral("These camera clips have no paired recording and keep their own sound:\n\n")
        + alone.join(QLatin1Char('\n'));
}
