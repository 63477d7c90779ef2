#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// What a download shows while it runs: a progress window opened when the body starts, its text
// updated before each piece is written, and closed at the end.
struct DownloadProgress {
    std::function<void()> open = [] {};
    std::function<void(const QString&)> show = [](const QString&) {};
    std::function<void()> close = [] {};
};

// The progress prefix chosen by the target file's name.
QString downloadPrefix(const QString& targetPath);

// Streams the URL's body into the file in pieces of at most 8192 bytes, each written, flushed and
// forced to disk before the next is read; `done` gets the bytes received or the failure, from the
// event loop, once. Redirects are followed and certificates checked. On a failure the partial
// file is removed and the message says why.
// A link at the target path is replaced, never written through; a body larger than `maxBytes`
// is refused; an error page is shown only up to its first 64 KiB.
void download(QNetworkAccessManager& network, const QUrl& url, const QString& targetPath, const DownloadProgress& progress,
              std::function<void(const Result<qint64>&)> done, qint64 maxBytes = qint64(1) << 30);

// Downloads come only from https servers, or from a server on this machine (where no network
// lies between); the refusal to show for any other address.
std::optional<QString> refusedServer(const QUrl& base);

// The SHA-256 a server publishes beside a file (the file's address followed by ".sha256"), as
// lower-case hex, given to `done` from the event loop; nothing when it publishes none.
void publishedChecksum(QNetworkAccessManager& network, const QUrl& fileUrl,
                       std::function<void(const std::optional<QByteArray>&)> done);

// The SHA-256 of a file as lower-case hex, or nothing when it cannot be read.
std::optional<QByteArray> fileChecksum(const QString& path);

extern const char* const kDownloadWentWrong;
