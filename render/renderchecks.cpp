#include "render/renderchecks.h"

#include "clips/clipstart.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

const char* const kTestModeNotice = "Test modus is on,\nI render just 15 seconds!";
const char* const kNoClipsLoaded = "No clips loaded!";

QVector<ClipItem> runClips(const QVector<ClipItem>& todolist)
{
    QVector<ClipItem> clips;
    for (const ClipItem& clip : todolist) {
        if (clip.display && clip.renderState != RenderState::Done)
            clips << clip;
    }
    return clips;
}

std::optional<QString> renderRefusal(const QVector<ClipItem>& clips, const RenderSettings& settings, const QString& fontPath)
{
    if (!settings.patchlist.contains(true))
        return QStringLiteral("No input channel is ticked.\nTick the channels to mix under \"Use input channels:\".");
    // A list rate the output has no rate for stops every clip alike. A clip's own trouble (no
    // length, no sound, no rate of its own, a start that cannot be read) fails that clip alone
    // when its turn comes, and the others render.
    if (settings.listRate.isSameAsSource() || outputRateFor(settings.listRate))
        return std::nullopt;
    QStringList problems;
    for (const ClipItem& clip : clips) {
        const auto cmd = buildRenderCommand(clip, settings, fontPath);
        if (!cmd)
            problems << clip.fn + QStringLiteral(": ") + cmd.error();
    }
    if (problems.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips cannot be rendered:\n\n") + problems.join(QLatin1Char('\n'));
}

std::optional<QString> outputClashes(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    // Windows and macOS do not tell letter case apart in file names, nor do the FAT and exFAT
    // cards Linux writes to; macOS stores names decomposed. Names that differ only so clash
    // everywhere.
    QMap<QString, QStringList> byOutput;
    // The key is case-folded and unfit for display, so the path as spelled is kept beside it; of
    // several spellings the last clip's is shown.
    QMap<QString, QString> shownPath;
    for (const ClipItem& clip : clips) {
        const QString out = outputPathFor(clip, settings);
        // "/out/T1.mp3" and "/out/t1.mp3" both become "/out/t1.mp3" and land in one entry, which
        // then holds two source paths and counts as a clash.
        const QString key = out.normalized(QString::NormalizationForm_C).toCaseFolded();
        byOutput[key] << clip.fullpath;
        shownPath[key] = out;
    }
    QStringList clashes;
    for (auto it = byOutput.cbegin(); it != byOutput.cend(); ++it) {
        if (it.value().size() > 1)
            clashes << shownPath[it.key()] + QStringLiteral(" from:\n  ") + it.value().join(QStringLiteral("\n  "));
    }
    if (clashes.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips would be rendered to the same file, one over the other:\n\n")
        + clashes.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nTick \"Retain subfolders on output\" to keep them apart. Nothing was rendered.");
}

std::optional<QString> outputsOnSources(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    // The sources of all clips are gathered before any output is checked, because an output may
    // land on the source of a clip later in the list.
    QMap<QString, QString> sources;
    for (const ClipItem& clip : clips) {
        sources.insert(fileIdentity(clip.fullpath, settings.platform), clip.fullpath);
        for (const ClipItem& child : clip.children)
            sources.insert(fileIdentity(child.fullpath, settings.platform), child.fullpath);
    }
    QStringList hits;
    for (const ClipItem& clip : clips) {
        const QString out = outputPathFor(clip, settings);
        // Both sides must go through fileIdentity with the same platform, or two spellings of one
        // file would not meet.
        const auto source = sources.constFind(fileIdentity(out, settings.platform));
        if (source != sources.constEnd())
            hits << clip.fn + QStringLiteral(": ") + out + QStringLiteral(" is the source ") + source.value();
    }
    if (hits.isEmpty())
        return std::nullopt;
    return QStringLiteral("These clips would be rendered over source files of this run:\n\n") + hits.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nChoose another output folder. Nothing was rendered.");
}
