#include "clips/startplaces.h"

StartSource sourceOf(StartPlace place)
{
    switch (place) {
    case StartPlace::RenderedTags:
    case StartPlace::Container: return StartSource::Container;
    case StartPlace::MxfSourcePackage:
    case StartPlace::VideoTrack:
    case StartPlace::DataTrack:
    case StartPlace::AudioTrack: return StartSource::Stream;
    case StartPlace::GopHeader: return StartSource::Gop;
    case StartPlace::CameraPack: return StartSource::Mdpm;
    case StartPlace::PictureTiming: return StartSource::Sei;
    }
    return StartSource::None;
}

std::optional<StartPlaces::Taken> StartPlaces::taken() const
{
    for (const StartPlace place : kStartPrecedence) {
        if (const auto& label = at(place))
            return Taken{*label, place};
    }
    return std::nullopt;
}
