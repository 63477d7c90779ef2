#include "timeline/mediaurl.h"

#include <QUrl>

QString fileUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

QString localhostUrl(const QString& path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setHost(QStringLiteral("localhost"));
    return url.toString(QUrl::FullyEncoded);
}
