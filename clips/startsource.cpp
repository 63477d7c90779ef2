#include "clips/startsource.h"

QString startSourceWord(StartSource source)
{
    switch (source) {
    case StartSource::None: break;
    case StartSource::Bext: return QStringLiteral("bext");
    case StartSource::Ixml: return QStringLiteral("ixml");
    case StartSource::Container: return QStringLiteral("container");
    case StartSource::Stream: return QStringLiteral("stream");
    case StartSource::Gop: return QStringLiteral("gop");
    case StartSource::Mdpm: return QStringLiteral("mdpm");
    case StartSource::Sei: return QStringLiteral("sei");
    case StartSource::Irig: return QStringLiteral("irig");
    case StartSource::Ltc: return QStringLiteral("ltc");
    case StartSource::Sync: return QStringLiteral("sync");
    }
    return QStringLiteral("none");
}
