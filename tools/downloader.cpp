/*
 * Streams a web download into a file while reporting progress, and obtains SHA-256 sums from a
 * server or from a file on disk. A download is a shared Transfer driven by its reply's signals:
 * readyRead drains whole pieces to disk, and finished runs outcome, which takes the rest, cleans
 * up and hands one result to the callback. A reason found along the way is stored in streamError
 * before the reply is aborted, and outcome prefers it to the network's own message. Both kinds of
 * request share the same timeout and redirect check.
 */
#include "tools/downloader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

// Heads the message for broken transfers and local write errors; a status of 400 or more gets its
// own wording in outcome.
const char* const kDownloadWentWrong = "Something went wrong downloading...";

namespace {

constexpr int kPiece = 8192;
constexpr int kStallMs = 60000;

// With this redirect policy the reply waits at each redirect until redirectAllowed is emitted, so
// a request made here also needs followSafeRedirects.
QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    // Every hop is checked as the first address was (https, or plain http on this machine).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // A server that stops sending ends the download instead of stalling it for ever.
    request.setTransferTimeout(kStallMs);
    return request;
}

// The flush has to come first: it hands Qt's buffer to the system, and the sync can only write out
// what the system already holds.
bool forceToDisk(QFile& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Gives 0 while no status has arrived, which begin takes as no answer yet.
int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// Lets a redirect through only to an address a download may come from; another one is told to
// `refused` and ends the reply.
void followSafeRedirects(QNetworkReply* reply, std::function<void(const QUrl&)> refused)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refused = std::move(refused)](const QUrl& to) {
        if (refusedServer(to)) {
            // The reason is recorded before the abort, because aborting can emit finished at once
            // and outcome reads the reason there.
            refused(to);
            reply->abort();
            return;
        }
        Q_EMIT reply->redirectAllowed();
    });
}

} // namespace

QString downloadPrefix(const QString& targetPath)
{
    if (targetPath.endsWith(QLatin1String("ffmpeg.zip")))
        return QStringLiteral("downloading FFmpeg: ");
    if (targetPath.endsWith(QLatin1String("ffprobe.zip")))
        return QStringLiteral("downloading FFprobe: ");
    return QStringLiteral("downloading FFmpeg / FFprobe: ");
}

// A returned text means refusal, and nothing means the address is allowed.
std::optional<QString> refusedServer(const QUrl& base)
{
    if (base.scheme() == QLatin1String("https"))
        return std::nullopt;
    const QString host = base.host();
    if (base.scheme() == QLatin1String("http") && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()))
        return std::nullopt;
    return QStringLiteral("The download server \"%1\" is not an https address, so nothing was downloaded.\n"
                          "Set an https address in preferences.json.")
        .arg(base.toString());
}

namespace {

// One download under way: the reply's signals drive it, and it ends by calling `done` once.
struct Transfer {
    QNetworkReply* reply = nullptr;
    QFile file;
    QString targetPath;
    QString prefix;
    DownloadProgress progress;
    qint64 maxBytes = 0;
    std::function<void(const Result<qint64>&)> done;
    // Set once an answer that is neither an error nor a redirect is seen; from then on begin does
    // nothing.
    bool started = false;
    // Keeps drain away from an error page, which stays unread in the reply for outcome to quote.
    bool failedStatus = false;
    // The transfer's own reason for failing. Once it is set, nothing more is written.
    QString streamError;
    // The Content-Length, or 0 when the server names none; progress then counts kilobytes instead
    // of percent.
    qint64 announced = 0;
    qint64 pieces = 0;
    qint64 received = 0;

    // Runs at the start of every drain, as the status is known only once headers are in. It opens
    // the window and the file the first time a usable answer shows, and returns early otherwise.
    void begin()
    {
        if (started || failedStatus || !streamError.isEmpty())
            return;
        const int status = statusOf(reply);
        if (status >= 400) {
            failedStatus = true;
            return;
        }
        if (status == 0 || (status >= 300 && status < 400))
            return; // no answer yet, or a redirect still being followed
        started = true;
        announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Refuses by the announced length before the target file is opened; drain repeats the
        // limit on the bytes that really arrive.
        if (announced > maxBytes) {
            streamError = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
            reply->abort();
            return;
        }
        progress.open();
        progress.show(QString());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            streamError = QStringLiteral("%1 cannot be written: %2").arg(targetPath, file.errorString());
    }

    void drain()
    {
        begin();
        if (!started || !streamError.isEmpty())
            return;
        // Whole pieces while the body streams, the rest at its end.
        while (reply->bytesAvailable() >= kPiece || (reply->isFinished() && reply->bytesAvailable() > 0)) {
            const QByteArray piece = reply->read(kPiece);
            if (piece.isEmpty())
                break;
            if (announced > 0) {
                // A double, because a body smaller than one piece would give zero whole steps to
                // divide by. With 81920 bytes announced there are 10 steps, so the sixth piece
                // shows 50%.
                const double steps = double(announced) / kPiece;
                progress.show(prefix + QString::number(qint64(double(pieces) * 100 / steps)) + QLatin1Char('%'));
            } else {
                progress.show(prefix + QStringLiteral("%1 kB").arg(received / 1024));
            }
            // Tested before the write, so the file never grows past the limit even when the
            // announced length is absent or too low.
            if (received + piece.size() > maxBytes) {
                streamError = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
                reply->abort();
                return;
            }
            if (file.write(piece) != piece.size() || !forceToDisk(file)) {
                streamError = QStringLiteral("%1 cannot be written: %2").arg(targetPath, file.errorString());
                reply->abort();
                return;
            }
            // Counted only after the piece is on disk, so the result reports bytes written.
            ++pieces;
            received += piece.size();
        }
    }

    // Decides the result once the reply has finished. An error status comes first, since its body
    // is a message rather than file content.
    Result<qint64> outcome()
    {
        const QNetworkReply::NetworkError error = reply->error();
        const int status = statusOf(reply);
        if (status >= 400) {
            // An error page is shown, but only as much of it as a message can hold.
            const QString body = QString::fromUtf8(reply->read(64 * 1024));
            // begin opens no window for an error status, so the close callback must tolerate a
            // window that was not opened.
            progress.close();
            file.remove();
            return Failure{FailureKind::Network, QStringLiteral("Download failed: status code %1\n%2").arg(status).arg(body)};
        }
        // Picks up the last piece, which is usually shorter than kPiece and was left waiting while
        // the body streamed. For an empty body this is also where begin can first create the file.
        if (error == QNetworkReply::NoError && streamError.isEmpty())
            drain();
        // The answer never got as far as opening a window or file, so there is nothing to clean
        // up. A refused redirect ends here with its address in the message.
        if (!started && error != QNetworkReply::NoError)
            return Failure{FailureKind::Network,
                           QString::fromLatin1(kDownloadWentWrong)
                               + (streamError.isEmpty() ? QString() : QStringLiteral("\n") + streamError)};

        if (started || !streamError.isEmpty())
            progress.close();
        if (!streamError.isEmpty() || error != QNetworkReply::NoError) {
            file.close();
            file.remove();
            // After an abort the reply's own text only says that the operation was cancelled, so
            // the stored reason goes first.
            const QString why = streamError.isEmpty() ? reply->errorString() : streamError;
            return Failure{FailureKind::Network, QString::fromLatin1(kDownloadWentWrong) + QStringLiteral("\n") + why};
        }
        if (!started) {
            // An empty body: nothing arrived to start the file with.
            begin();
            progress.close();
        }
        file.close();
        return received;
    }
};

} // namespace

// Returns at once; the result comes later through the finished signal. Only redirect targets are
// put to refusedServer here, so the first address is for the caller to check. The network manager
// must outlive the transfer, as it owns the reply.
void download(QNetworkAccessManager& network, const QUrl& url, const QString& targetPath, const DownloadProgress& progress,
              std::function<void(const Result<qint64>&)> done, qint64 maxBytes)
{
    // A link planted at the download's path would have the body written wherever it points.
    if (QFileInfo(targetPath).isSymLink())
        QFile::remove(targetPath);
    // Shared by the handlers below, which keep it alive after this function returns.
    auto transfer = std::make_shared<Transfer>();
    transfer->reply = network.get(requestFor(url));
    transfer->file.setFileName(targetPath);
    transfer->targetPath = targetPath;
    transfer->prefix = downloadPrefix(targetPath);
    transfer->progress = progress;
    transfer->maxBytes = maxBytes;
    transfer->done = std::move(done);
    QNetworkReply* reply = transfer->reply;
    followSafeRedirects(reply, [transfer](const QUrl& to) {
        transfer->streamError
            = QStringLiteral("the server sent the download on to %1, which is not an https address").arg(to.toString());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer] { transfer->drain(); });
    // The transfer lives as long as the reply's connections; the reply goes once it has ended.
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] {
        const Result<qint64> result = transfer->outcome();
        // Disconnecting drops the handlers and their hold on the transfer. The callback runs last,
        // when the file is closed or removed and the reply is already detached.
        transfer->reply->disconnect();
        transfer->reply->deleteLater();
        transfer->done(result);
    });
}

void publishedChecksum(QNetworkAccessManager& network, const QUrl& fileUrl,
                       std::function<void(const std::optional<QByteArray>&)> done)
{
    QUrl url = fileUrl;
    // Added to the path and not to the whole address, so a query stays behind it: "/a.zip?x=1"
    // becomes "/a.zip.sha256?x=1".
    url.setPath(fileUrl.path() + QStringLiteral(".sha256"));
    QNetworkReply* reply = network.get(requestFor(url));
    // No reason is kept here: the abort leaves an error on the reply, which ends as no checksum.
    followSafeRedirects(reply, [](const QUrl&) {});
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        const QByteArray body = reply->read(4096);
        const bool ok = reply->error() == QNetworkReply::NoError && statusOf(reply) < 400;
        reply->disconnect();
        reply->deleteLater();
        // Finds the sum alone or beside a file name. The word boundaries keep a longer run of hex
        // digits, such as a 128-digit SHA-512, from being read by its first half.
        static const QRegularExpression hex(QStringLiteral("\\b([0-9a-fA-F]{64})\\b"));
        const auto match = hex.match(QString::fromLatin1(body));
        // A failed request and a missing or unreadable sum look the same to the caller.
        if (!ok || !match.hasMatch())
            return done(std::nullopt);
        // Lower case matches what fileChecksum returns, so the two can be compared directly.
        done(match.captured(1).toLower().toLatin1());
    });
}

std::optional<QByteArray> fileChecksum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through to its end without loading it whole. An empty file still has a
    // checksum; only a failed open or read gives nothing.
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}
