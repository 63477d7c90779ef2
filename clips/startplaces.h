#pragma once

#include "clips/startsource.h"

#include <QString>

#include <array>
#include <optional>

// The places a camera or rendered file may keep its start, in the order one is taken: the first
// that holds a label gives the clip its start. Every reader fills the places it reads (the
// prober's answer and FFprobe's alike, then the MXF and MPEG-2 headers), and takes its start
// from this one list.
// - A file this program rendered: the tags it was given.
// - MXF: the file source package's time code (the camera's label for its essence) over the
//   material package's, which FFprobe gives as the container's and an edit may have moved.
// - A container tag; else a QuickTime or MXF timecode track: the first video stream's, a data
//   stream's, or the sound's (an audio-only MXF keeps its source package's timecode there).
// - MPEG-2's first group-of-pictures header, where the container has none.
// - An AVCHD camera's MDPM message (its own time code), then H.264's picture timing; only the
//   scan's prober reads these.
enum class StartPlace {
    RenderedTags,
    MxfSourcePackage,
    Container,
    VideoTrack,
    DataTrack,
    AudioTrack,
    GopHeader,
    CameraPack,
    PictureTiming
};

inline constexpr std::array<StartPlace, 9> kStartPrecedence
    = {StartPlace::RenderedTags, StartPlace::MxfSourcePackage, StartPlace::Container,
       StartPlace::VideoTrack,   StartPlace::DataTrack,        StartPlace::AudioTrack,
       StartPlace::GopHeader,    StartPlace::CameraPack,       StartPlace::PictureTiming};

// How the record names a start from each place.
StartSource sourceOf(StartPlace place);

// The labels found, by place.
class StartPlaces {
public:
    void set(StartPlace place, const std::optional<QString>& label) { labels_[size_t(place)] = label; }
    const std::optional<QString>& at(StartPlace place) const { return labels_[size_t(place)]; }

    struct Taken {
        QString label;
        StartPlace place;
    };
    // The label of the first place in kStartPrecedence that holds one; none where none does.
    std::optional<Taken> taken() const;

private:
    std::array<std::optional<QString>, kStartPrecedence.size()> labels_;
};
