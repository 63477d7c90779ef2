/*
 * Runs FFmpeg and FFprobe to see whether they answer and, on request, downloads, checks and
 * installs them for the platform. A download flow is a chain of callbacks: a Step is called with
 * an empty success or with the failure that ended the step before it, and both platform flows end
 * in the one handler built in downloadFFmpeg. The presence tests share presence_, answers_,
 * waiting_ and presenceEnded_, which hold a single pair of runs. The archives lie in the folder
 * behind downloads_, which must exist before a flow starts and is dropped when the flow ends.
 */
#include "tools/findffmpeg.h"

#include "base/processrunner.h"
#include "tools/toolcheck.h"
#include "tools/zipfilewithpermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <iterator>

namespace {

Failure folderFailure(const QString& folder)
{
    return Failure{FailureKind::WriteFailed,
                   QStringLiteral("The folder %1 cannot be made, so FFmpeg / FFprobe were not installed.").arg(folder)};
}

QUrl withPath(const QUrl& base, const QString& path)
{
    // setPath replaces the whole path, so the base's own path is put in front again. Its trailing
    // slashes go first because the paths passed here start with one: "/mirror/" and "/ffmpeg/x"
    // give "/mirror/ffmpeg/x".
    QUrl url = base;
    url.setPath(base.path().remove(QRegularExpression(QStringLiteral("/+$"))) + path);
    return url;
}

} // namespace

QUrl macBuildServer(const Prefs& prefs) { return QUrl(prefs.get(setting::macBuildServer)); }

QUrl windowsBuildServer(const Prefs& prefs) { return QUrl(prefs.get(setting::winBuildServer)); }

// The settings, context and prompts are held by reference and must outlive this object.
FindFFmpeg::FindFFmpeg(Prefs& prefs, const AppContext& ctx, ToolPrompts& prompts)
    : tempFolder(QDir::tempPath()), testTimeoutMs(kToolTestTimeoutMs), prefs_(prefs), ctx_(ctx), prompts_(prompts)
{
}

void FindFFmpeg::warnuser(const QString& text, const QString& title) { prompts_.warn(text, title); }

// Yes is the default button here, while the question in verify defaults to No.
bool FindFFmpeg::askuser(const QString& text, const QString& title) { return prompts_.ask(text, title, true); }

void FindFFmpeg::check(std::function<void()> ended)
{
    // A call made while a pair of runs is open returns at once, and its `ended` is not called.
    if (checking())
        return;
    testBoth(prefs_.get(setting::FFmpeg), prefs_.get(setting::FFprobe),
             [this, ended = std::move(ended)](bool ffmpeg, bool ffprobe) {
                 // The question is put only when a program failed. After a Yes, `ended` is handed
                 // on to downloadFFmpeg, so it is not called here as well.
                 if ((!ffmpeg || !ffprobe) && askuser(QString::fromLatin1(kToolsMissingQuestion)))
                     return downloadFFmpeg(ended);
                 if (ended)
                     ended();
             });
}

void FindFFmpeg::testBoth(const QString& ffmpeg, const QString& ffprobe, std::function<void(bool, bool)> then)
{
    const QString paths[2] = {ffmpeg, ffprobe};
    ProcessOptions options;
    options.timeoutMs = testTimeoutMs;
    options.hiddenWindow = true;
    // Set before either program starts: a run that ends at once then brings the count to 1, not to
    // 0 while its partner has yet to begin.
    waiting_ = 2;
    presenceEnded_ = std::move(then);
    for (int i = 0; i < 2; ++i) {
        quarantine(ctx_.platform(), paths[i]);
        // A test may start from the end of the one before, inside its process's own signal.
        if (presence_[i])
            presence_[i].release()->deleteLater();
        presence_[i] = std::make_unique<AsyncProcess>();
        QObject::connect(presence_[i].get(), &AsyncProcess::finished, [this, i](const ProcessResult& run) {
            // Slot 0 is FFmpeg and slot 1 FFprobe, whichever of them ends first.
            answers_[i] = run;
            if (--waiting_ > 0)
                return;
            // Moved to a local before the call, because the callback may start another pair
            // through testBoth, which fills presenceEnded_ again while this one is still running.
            const auto then = std::move(presenceEnded_);
            then(presenceIn(answers_[0]), presenceIn(answers_[1]));
        });
        presence_[i]->start(paths[i], {}, options, false);
    }
}

// The number a successful download reports is dropped, since a Step hears only success or failure.
// The leading :: reaches the free function, which this member's own name would otherwise hide.
void FindFFmpeg::download(const QUrl& url, const QString& targetPath, Step then)
{
    ::download(network_, url, targetPath, prompts_.progress(), [then = std::move(then)](const Result<qint64>& got) {
        if (!got)
            return then(got.failure());
        then({});
    });
}

// Both Windows installs use this folder; on macOS it is the second choice after
// applicationsFolder.
QString FindFFmpeg::installFolder() const
{
    return QDir(slashPath(ctx_.platform(), prefs_.folder())).filePath(QStringLiteral("FFmpeg"));
}

// A matching checksum, or the user's consent when none is published, passes on an empty success. A
// refusal by the user passes on a failure without text, and a mismatch one with a message.
void FindFFmpeg::verify(const QUrl& url, const QString& file, Step then)
{
    publishedChecksum(network_, url, [this, file, then = std::move(then)](const std::optional<QByteArray>& published) {
        const QString name = QFileInfo(file).fileName();
        if (!published) {
            if (prompts_.ask(QStringLiteral("The server publishes no checksum for %1, so it cannot be checked.\n"
                                            "Install it anyway?")
                                 .arg(name),
                             QStringLiteral("Warning"), false))
                return then({});
            // Declined: nothing more to say.
            return then(Failure{FailureKind::Refused, QString()});
        }
        // When no checksum can be worked out for the file, the comparison is skipped and the file
        // is treated like a mismatch.
        const auto actual = fileChecksum(file);
        if (actual && *actual == *published)
            return then({});
        // Deleted before the failure is reported, so no later step finds the rejected archive
        // under this name.
        QFile::remove(file);
        then(Failure{FailureKind::Malformed,
                     QStringLiteral("%1 does not match the checksum its server publishes.\n"
                                    "It may be damaged or not the real program, so it was not installed.")
                         .arg(name)});
    });
}

void FindFFmpeg::fetchAndVerify(const QUrl& url, const QString& file, Step then)
{
    download(url, file, [this, url, file, then = std::move(then)](const Result<void>& got) {
        if (!got)
            return then(got);
        // The same address goes along again, because the published checksum is looked up by the
        // archive's URL.
        verify(url, file, then);
    });
}

Result<QString> FindFFmpeg::installMacTool(const QString& archive, const QString& member)
{
    const auto zip = ZipFileWithPermissions::open(archive);
    if (!zip)
        return zip.failure();
    // Whatever the reason for a failure here, the fallback is tried. A damaged member therefore
    // fails a second time below, and that second error is the one reported.
    if (auto placed = zip.value()->extract(member, applicationsFolder))
        return QDir(applicationsFolder).filePath(member);
    // Most often no right to write into the applications folder: the settings folder then.
    const QString fallback = installFolder();
    if (!QDir().mkpath(fallback))
        return Failure{FailureKind::WriteFailed,
                       QStringLiteral("The folder %1 cannot be made, so %2 was not installed.").arg(fallback, member)};
    const auto placed = zip.value()->extract(member, fallback);
    if (!placed)
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 could not be installed: %2").arg(member, placed.error())};
    return nativePath(ctx_.platform(), placed.value());
}

QString FindFFmpeg::downloadPath(const QString& name) const
{
    // downloadFFmpeg sets downloads_ before it starts a flow, so plain names such as ffmpeg.zip
    // land in that flow's own folder.
    return QDir(downloads_ ? downloads_->path() : tempFolder).filePath(name);
}

Result<void> FindFFmpeg::serverAllowed(const QUrl& server)
{
    // refusedServer yields the reason as text, or nothing when the address may be used.
    if (const auto refusal = refusedServer(server))
        return Failure{FailureKind::Refused, *refusal};
    return {};
}

namespace {

// `path` is appended to the server's address, `file` names the archive in the download folder,
// `member` is the program inside it, and `key` is the setting that receives the installed path.
struct MacTool {
    const char* path;
    const char* file;
    const char* member;
    Setting<QString> key;
};
// macTool and installMacTools both walk this table in order, and installed paths are matched to
// their keys by index.
const MacTool kMacTools[] = {{"/ffmpeg/getrelease/ffprobe/zip", "ffprobe.zip", "ffprobe", setting::FFprobe},
                             {"/ffmpeg/getrelease/ffmpeg/zip", "ffmpeg.zip", "ffmpeg", setting::FFmpeg}};

} // namespace

void FindFFmpeg::macFlow(Step then)
{
    if (const auto allowed = serverAllowed(macBuildServer(prefs_)); !allowed)
        return then(allowed);
    macTool(0, then);
}

void FindFFmpeg::macTool(int index, Step then)
{
    // Both archives are fetched and checked before either program is installed.
    if (index >= int(std::size(kMacTools)))
        return installMacTools(then);
    const MacTool& tool = kMacTools[index];
    const QUrl url = withPath(macBuildServer(prefs_), QString::fromLatin1(tool.path));
    fetchAndVerify(url, downloadPath(QString::fromLatin1(tool.file)),
                   [this, index, then = std::move(then)](const Result<void>& got) {
                       if (!got)
                           return then(got);
                       // Index 0 leads to 1, and 1 to 2, which equals the size of the table, so
                       // that call goes on to the install.
                       macTool(index + 1, then);
                   });
}

void FindFFmpeg::installMacTools(Step then)
{
    // The pair is installed whole or not at all: a program placed before its partner failed is
    // taken away again, and the settings name the new programs only once both are in place.
    QStringList placed;
    for (const MacTool& tool : kMacTools) {
        const auto installed = installMacTool(downloadPath(QString::fromLatin1(tool.file)), QString::fromLatin1(tool.member));
        if (!installed) {
            // If ffprobe was placed and ffmpeg then fails, `placed` holds only the ffprobe path;
            // that file is removed and the settings keep the paths they had.
            for (const QString& path : placed)
                QFile::remove(slashPath(ctx_.platform(), path));
            return then(installed.failure());
        }
        placed << installed.value();
    }
    // placed[i] belongs to kMacTools[i], because the loop above appends in table order and leaves
    // at the first failure.
    for (int i = 0; i < placed.size(); ++i)
        prefs_.set(kMacTools[i].key, placed[i]);
    then({});
}

// Only a failed download of the essentials archive leads on to the full one. A failed checksum, a
// refusal by the user or a failed install ends the flow with that failure.
void FindFFmpeg::windowsFlow(Step then)
{
    const QUrl server = windowsBuildServer(prefs_);
    if (const auto allowed = serverAllowed(server); !allowed)
        return then(allowed);
    const QUrl essentialsUrl = withPath(server, QStringLiteral("/ffmpeg/builds/ffmpeg-release-essentials.zip"));
    const QString essentials = downloadPath(QStringLiteral("essentials.zip"));
    download(essentialsUrl, essentials, [this, essentialsUrl, essentials, then = std::move(then)](const Result<void>& got) {
        if (!got) {
            // Said now: the full archive is tried next.
            warnuser(got.error());
            return windowsFull(then);
        }
        // installEssentials works synchronously, so its result goes straight to the next step; a
        // failed check is passed on unchanged and nothing is unpacked.
        verify(essentialsUrl, essentials,
               [this, essentials, then](const Result<void>& ok) { then(ok ? installEssentials(essentials) : ok); });
    });
}

Result<void> FindFFmpeg::installEssentials(const QString& essentials)
{
    const QString folder = installFolder();
    const auto zip = ZipFileWithPermissions::open(essentials);
    if (!zip)
        return zip.failure();
    QString ffmpeg, ffprobe;
    // Only the end of each name is compared, so the programs are found in any folder of the
    // archive, as in "build/bin/ffmpeg.exe". If several names match, the last one counts.
    for (const QString& name : zip.value()->names()) {
        if (name.endsWith(QLatin1String("ffmpeg.exe")))
            ffmpeg = name;
        if (name.endsWith(QLatin1String("ffprobe.exe")))
            ffprobe = name;
    }
    // Both members must be known before the folder is made or anything is written.
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        return Failure{FailureKind::Malformed, QStringLiteral("Something went wrong, please install FFmpeg / FFprobe manually!")};
    if (!QDir().mkpath(folder))
        return folderFailure(folder);
    // The folders inside the archive are dropped: each program lands directly in the install
    // folder under its plain name.
    for (const auto& [member, target] :
         {std::pair{ffmpeg, QStringLiteral("ffmpeg.exe")}, std::pair{ffprobe, QStringLiteral("ffprobe.exe")}}) {
        const auto copied = zip.value()->copyTo(member, QDir(folder).filePath(target));
        if (!copied)
            return Failure{FailureKind::WriteFailed,
                           QStringLiteral("FFmpeg / FFprobe could not be installed: ") + copied.error()};
    }
    return {};
}

void FindFFmpeg::windowsFull(Step then)
{
    const QUrl fullUrl = withPath(windowsBuildServer(prefs_), QStringLiteral("/ffmpeg/builds/ffmpeg-release-full.7z"));
    const QString full = downloadPath(QStringLiteral("full.7z"));
    // Nothing is tried after this archive, so a failed download or check here ends the whole flow.
    fetchAndVerify(fullUrl, full, [this, full, then](const Result<void>& got) {
        if (!got)
            return then(got);
        unpackFull(full, then);
    });
}

void FindFFmpeg::unpackFull(const QString& full, Step then)
{
    const QString folder = installFolder();
    if (!QDir().mkpath(folder))
        return then(folderFailure(folder));
    const QString sevenZip = ctx_.resource(QStringLiteral("7za.exe"));
    // The command at the end uses 7-Zip's "e", which drops the archive's folders, and "-r", which
    // looks for *.exe in all of them. That is why the programs are expected directly in the folder
    // below.
    ProcessOptions options;
    options.hiddenWindow = true;
    // Ten minutes, as unpacking takes far longer than a test run.
    options.timeoutMs = 600000;
    unpacking_ = std::make_unique<AsyncProcess>();
    QObject::connect(unpacking_.get(), &AsyncProcess::finished, [this, sevenZip, full, folder, then](const ProcessResult& run) {
        // This runs inside the process's own signal, so the object is released and left to
        // deleteLater; destroying it here would take the sender away during its call.
        unpacking_.release()->deleteLater();
        if (!run.finished())
            return then(Failure{FailureKind::ToolFailed,
                                QStringLiteral("7-Zip could not unpack FFmpeg / FFprobe: ")
                                    + (sevenZip.isEmpty() ? QStringLiteral("7za.exe is missing") : run.problem)});
        // 7-Zip's exit code does not tell a missing member; the programs themselves must be there
        // and answer.
        testBoth(QDir(folder).filePath(QStringLiteral("ffmpeg.exe")), QDir(folder).filePath(QStringLiteral("ffprobe.exe")),
                 [this, full, then](bool ffmpeg, bool ffprobe) {
                     // One program is named in the message: ffprobe.exe if ffmpeg answered,
                     // otherwise ffmpeg.exe, also when neither did.
                     if (!ffmpeg || !ffprobe)
                         return then(Failure{
                             FailureKind::ToolFailed,
                             QStringLiteral("7-Zip did not unpack a working %1 from %2, so FFmpeg / FFprobe are not installed.")
                                 .arg(ffmpeg ? QStringLiteral("ffprobe.exe") : QStringLiteral("ffmpeg.exe"), full)});
                     QFile::remove(full);
                     then({});
                 });
    });
    // -y: an older ffmpeg.exe in the folder is replaced instead of 7-Zip waiting for an answer.
    unpacking_->start(sevenZip, {"e", full, "-o" + folder, "*.exe", "-r", "-y"}, options);
}

void FindFFmpeg::downloadFFmpeg(std::function<void()> ended)
{
    // A second call during a flow returns at once, and its `ended` is not called.
    if (downloading_)
        return;
    downloading_ = true;
    // No fixed names in a shared folder: nothing planted there beforehand is ever taken.
    downloads_ = std::make_unique<QTemporaryDir>(QDir(tempFolder).filePath(QStringLiteral("tollamere-download-XXXXXX")));
    // Folder and flag are both put back here, since `finish` does not exist yet; with the flag
    // left set, later calls would return at the test above.
    if (!downloads_->isValid()) {
        downloads_.reset();
        downloading_ = false;
        warnuser(QStringLiteral("No folder for the download can be made in %1.").arg(tempFolder));
        if (ended)
            ended();
        return;
    }
    const auto finish = [this, ended = std::move(ended)](const Result<void>& installed) {
        const auto end = [this, ended] {
            // Dropping the object deletes the private folder with the archives in it. The flag is
            // cleared before `ended` runs, so `ended` may start another download.
            downloads_.reset();
            downloading_ = false;
            if (ended)
                ended();
        };
        // A failure is said once, where the flow ends.
        if (!installed) {
            // Empty text comes from a declined question in verify, and the flow then ends without
            // a message.
            if (!installed.error().isEmpty())
                warnuser(installed.error());
            return end();
        }
        // The tools as the settings now name them are tested again.
        testBoth(prefs_.get(setting::FFmpeg), prefs_.get(setting::FFprobe), [this, end](bool ffmpeg, bool ffprobe) {
            if (ffmpeg && ffprobe)
                warnuser(QStringLiteral("Ok, FFmpeg / FFprobe are installed!"));
            end();
        });
    };
    // On other platforms nothing is fetched: `finish` gets an empty success and goes straight to
    // testing the programs the settings name.
    switch (ctx_.platform()) {
    case Platform::MacOS: return macFlow(finish);
    case Platform::Windows: return windowsFlow(finish);
    case Platform::Other: return finish({});
    }
}
