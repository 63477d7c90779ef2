#pragma once

#include <QString>

#include <optional>

// The three tags of a transcription file Tollamere rendered, which carry what a transcript needs
// to be laid back against the source: Title "SC=scene TK=take", Album "FR=025.000-ND D=duration"
// and Artist "date TC=start".
struct RenderedTags {
    QString scene;
    QString take;
    // The output rate ("23.976", "24", "25", "29.97", "29.97d", "30") and the clip's duration as a
    // timecode at it.
    QString rate;
    QString duration;
    // The recording date as the clip holds it (possibly empty), and the start timecode.
    QString date;
    QString start;
};

struct RenderedTagTexts {
    QString title;
    QString album;
    QString artist;
};

// The tag texts FFmpeg writes; nothing for a rate that has no album form.
std::optional<RenderedTagTexts> renderedTagTexts(const RenderedTags& tags);

// What a rendered file's tags say. A file counts as rendered by Tollamere when it has all three
// tags and its Artist holds "="; the start is what stands after the Artist's first "=", the rate
// is read when the Album begins with "FR=". Nothing for any other file.
struct ReadTags {
    QString start;
    std::optional<QString> rate;
    // True when the Album holds "=" too: the start was written by a render, so its ";" says
    // drop-frame only as the render meant it.
    bool complete = false;
    // The clip's duration as the Album's "D=" gives it, a timecode at the rate.
    std::optional<QString> duration;
};
std::optional<ReadTags> readRenderedTags(const std::optional<QString>& title, const std::optional<QString>& album,
                                         const std::optional<QString>& artist);
