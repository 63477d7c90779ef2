/*
 * Runs the finding, downloading and installing of FFmpeg and FFprobe against shell scripts that
 * pose as the programs and a local HTTP server that poses as the download site. Some tests drive
 * single parts, such as one download or one archive. Others build a Setup, point its settings at
 * the server, run the whole flow and then look at the stored paths, the installed files and the
 * recorded prompts. The code under test answers through callbacks, so the waiting helpers turn the
 * event loop until the answer comes or 30 s pass. The real ffmpeg, ffprobe and 7za must be
 * installed too.
 */
#include "base/appcontext.h"
#include "httpserver.h"
#include "settings/prefs.h"
#include "tools/downloader.h"
#include "tools/findffmpeg.h"
#include "tools/toolcheck.h"
#include "tools/toolpick.h"
#include "tools/zipfilewithpermissions.h"

#include <zip.h>

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QtTest>

Q_DECLARE_METATYPE(FailureKind)

namespace {

// The presence test as the tool check runs it.
bool presenceOf(const QString& path, int timeoutMs = 10000)
{
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    return presenceIn(runProgram(path, {}, options));
}

// The pick test's evidence as the pick runs it.
QString pickOf(const QString& path, int timeoutMs = 10000)
{
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    return pickAnswer(runProgram(path, {"-hide_banner"}, options));
}

// A whole pick, to its end.
PickOutcome pickNow(const QString& ffmpeg)
{
    // The outcome arrives by signal, possibly only after start() has returned, so the loop below
    // keeps events running. If none comes within 30 s the caller gets a default PickOutcome, not
    // an error.
    ToolPick pick;
    std::optional<PickOutcome> found;
    QObject::connect(&pick, &ToolPick::finished, [&](const PickOutcome& outcome) { found = outcome; });
    pick.start(Platform::Other, ffmpeg);
    QElapsedTimer clock;
    clock.start();
    while (!found && clock.elapsed() < 30000)
        QTest::qWait(5);
    return found.value_or(PickOutcome());
}

// A stand-in program: a shell script that writes `stderrText` on its error output.
QByteArray standIn(const QByteArray& stderrText) { return "#!/bin/sh\nprintf '" + stderrText + "' >&2\n"; }

// Creates missing folders, replaces what was there and returns the path so that calls can be
// nested. The owner's execute bit is what lets a script run directly.
QString writeProgram(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    // Closed before anyone runs it: buffered bytes may reach the disk only now, and Linux refuses
    // to execute a file that is still open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A zip archive written with libzip: each entry's content and Unix mode.
struct Entry {
    QString name;
    QByteArray content;
    quint32 mode;
};
// Writes the archive at the path and returns its bytes as well, so that a test can serve them,
// take their checksum or patch them.
QByteArray makeZip(const QString& path, const QList<Entry>& entries)
{
    int error = 0;
    zip* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const Entry& e : entries) {
        // libzip reads a source only in zip_close, after this loop turn is over, so it gets a copy
        // of its own. The 1 in zip_source_buffer hands that copy over to be released with free,
        // hence malloc.
        char* copy = static_cast<char*>(malloc(size_t(e.content.size())));
        memcpy(copy, e.content.constData(), size_t(e.content.size()));
        zip_source_t* source = zip_source_buffer(z, copy, zip_uint64_t(e.content.size()), 1);
        const zip_int64_t index = zip_file_add(z, e.name.toUtf8().constData(), source, ZIP_FL_OVERWRITE);
        // For Unix entries the upper 16 bits of the external attributes hold the file mode, so
        // 0100755 is shifted by 16. A mode of 0 leaves an entry without any permission
        // information.
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    // The archive is written out only here, so it can be read back only after this call.
    zip_close(z);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

// Records what the tool flow shows and answers its questions.
struct Prompts : ToolPrompts {
    QStringList warnings;
    QStringList questions;
    QStringList progressTexts;
    int opened = 0;
    int closed = 0;
    bool answer = false;
    void warn(const QString& text, const QString&) override { warnings << text; }
    bool ask(const QString& text, const QString&, bool yesIsDefault) override
    {
        // The default button is recorded with the text, so a test can check both in one
        // comparison.
        questions << text + (yesIsDefault ? " [Yes]" : " [No]");
        return answer;
    }
    DownloadProgress progress() override
    {
        // The three callbacks keep a pointer to this object, so it has to outlive any download
        // that uses them.
        DownloadProgress p;
        p.open = [this] { ++opened; };
        p.show = [this](const QString& t) { progressTexts << t; };
        p.close = [this] { ++closed; };
        return p;
    }
};

// A settings folder, a program folder and a temporary folder of the test's own.
struct Setup {
    // Members are destroyed in reverse order: find goes first, while the settings, context and
    // prompts it was built with still exist, and the folders go last.
    QTemporaryDir home, program, temp;
    Prefs prefs;
    std::unique_ptr<AppContext> ctx;
    Prompts prompts;
    std::unique_ptr<FindFFmpeg> find;

    explicit Setup(Platform platform)
    {
        // Set before the context and the settings are made, so that a data folder they look up
        // lies in this test's home. The variable belongs to the whole process: a second Setup in
        // the same test redirects it to its own folder.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        ctx = std::make_unique<AppContext>(program.path(), platform);
        prefs.say = [](const QString&) {};
        prefs.complain = [](const QString&) {};
        prefs.loadprefs(*ctx);
        find = std::make_unique<FindFFmpeg>(prefs, *ctx, prompts);
        // A temporary folder of the test's own lets it check afterwards that the flow left nothing
        // behind.
        find->tempFolder = temp.path();
        find->testTimeoutMs = 10000;
    }
    QString installFolder() const
    {
        // Spells out the expected folder instead of asking the code under test; on Windows it lies
        // one level deeper.
        return home.path() + (ctx->platform() == Platform::Windows ? "/BKW/Tollamere/FFmpeg" : "/Tollamere/FFmpeg");
    }
};

// Serves a zip archive at the server path, with its checksum beside it unless told otherwise.
QByteArray serveZip(HttpServer& server, const QTemporaryDir& work, const QString& path, const QList<Entry>& entries,
                    bool withChecksum = true)
{
    // The number of routes so far gives the file its name, such as 0.zip and then 2.zip, because a
    // served archive normally adds two routes.
    const QByteArray zip = makeZip(work.filePath(QString::number(server.routes.size()) + ".zip"), entries);
    // A route is a status, a body, whether the length is announced, and after how many bytes to
    // cut the body off, with -1 for sending it whole.
    server.routes[path] = {200, zip, true, -1};
    // The checksum is followed by two spaces and a name, as sha256sum prints it, so the reader has
    // to take the first word. The 7-Zip test serves a bare checksum instead.
    if (withChecksum)
        server.routes[path + ".sha256"] = {200, sha256(zip) + "  archive\n", true, -1};
    return zip;
}

const char* const kEssentials = "/ffmpeg/builds/ffmpeg-release-essentials.zip";

// Waits (the event loop turning) until `ready` says so, for at most 30 s.
template <class Ready> void waitUntil(Ready ready)
{
    // Running out of time is not reported: the function simply returns, so a caller has to test
    // its own condition again.
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < 30000)
        QTest::qWait(5);
}

// A download to its end.
Result<qint64> downloadNow(QNetworkAccessManager& network, const QUrl& url, const QString& path, const DownloadProgress& progress,
                           qint64 maxBytes = qint64(1) << 30)
{
    // The optional tells "no answer yet" from an answer that is itself a failure.
    std::optional<Result<qint64>> got;
    download(
        network, url, path, progress, [&](const Result<qint64>& result) { got.emplace(result); }, maxBytes);
    waitUntil([&] { return got.has_value(); });
    // A download that did not end becomes an ordinary failure, so the tests need only one kind of
    // check.
    return got ? *got : Result<qint64>(Failure{FailureKind::Network, "the download did not end"});
}

std::optional<QByteArray> checksumNow(QNetworkAccessManager& network, const QUrl& url)
{
    // An empty answer is a valid one, meaning that no checksum is published, so a separate flag
    // marks the end.
    bool ended = false;
    std::optional<QByteArray> published;
    publishedChecksum(network, url, [&](const std::optional<QByteArray>& answer) {
        published = answer;
        ended = true;
    });
    waitUntil([&] { return ended; });
    return published;
}

// The whole download flow to its end.
void downloadAndWait(FindFFmpeg& find)
{
    // The flow's callback carries no result. What happened is read from the settings, the files
    // and the recorded prompts.
    bool ended = false;
    find.downloadFFmpeg([&] { ended = true; });
    waitUntil([&] { return ended; });
}

// The doubled backslash leaves \n for the shell's printf to turn into a line break. The text is
// printf's format inside single quotes, so a percent sign or a quote in it would change the
// script. The wording satisfies both the presence test and the pick test.
const QByteArray kFFmpeg = standIn("ffmpeg version 9.9 Copyright\\nHyper fast Audio and Video encoder\\n");
const QByteArray kFFprobe = standIn("ffprobe version 9.9\\nSimple multimedia streams analyzer\\n");

} // namespace

class TestTools : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presenceAndPickTests();
    void pickFindsTheNeighbour();
    void downloadProgress();
    void downloadFailures();
    void selfSignedHttpsIsRefused();
    void zipModesKeepOnlyPermissions();
    void macFlowFallsBackToTheSettingsFolder();
    void macFlowStopsWhenFFmpegFails();
    void windowsEssentials();
    void windowsArchiveWithoutFFprobe();
    void windowsSevenZipRoute();
    void checksums();
    void otherSystemsOnlyRetest();
    void everyRedirectIsChecked();
    void downloadsAreCappedAndNeverWriteThroughLinks();
    void zipMembersAreCheckedAndCapped();
    void plainHttpServersAreRefused();
};

void TestTools::presenceAndPickTests()
{
    QTemporaryDir dir;
    // Unlike the real program's lower-case "ffmpeg version", this is spelled with capitals, so
    // passing shows that the presence test ignores letter case.
    const QString capital = writeProgram(dir.filePath("capital"), standIn("FFmpeg Version 1\\n"));
    const QString lower = writeProgram(dir.filePath("lower"), standIn("hyper fast\\n"));
    // With exec the sleep takes the shell's place, so ending the process at the timeout ends the
    // sleep too and leaves no child running.
    const QString hang = writeProgram(dir.filePath("hang"), "#!/bin/sh\nexec sleep 600\n");
    const QString text = dir.filePath("notes.txt");
    QFile(text).open(QIODevice::WriteOnly);

    QVERIFY(presenceOf(capital));
    QVERIFY(!presenceOf(lower));
    QVERIFY(!presenceOf(text));
    QVERIFY(!presenceOf(dir.filePath("missing")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!presenceOf(hang, 1000));
    // The limit was 1 s; the wide margin allows for a busy machine and still shows that nobody
    // waited for the 600 s sleep.
    QVERIFY(timer.elapsed() < 8000);

    // The pick looks for "Hyper fast" with exact case, so the lower-case text is no evidence.
    QVERIFY(!pickOf(lower).contains("Hyper fast"));
    QCOMPARE(pickOf(hang, 1000), QString());

    // The real programs pass both tests.
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // Without an installed program findExecutable returns an empty path and the checks below fail;
    // they are not skipped.
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    QVERIFY(presenceOf(ffmpeg));
    QVERIFY(presenceOf(ffprobe));
    QVERIFY(pickOf(ffmpeg).contains("Hyper fast"));
    QVERIFY(pickOf(ffprobe).contains("multimedia streams analyzer"));
}

void TestTools::pickFindsTheNeighbour()
{
    QTemporaryDir dir;
    const QString ffmpeg = writeProgram(dir.filePath("bin/ffmpeg"), kFFmpeg);
    // Only a lower-case ffprobe beside it: found where letter case matters.
    writeProgram(dir.filePath("bin/ffprobe"), kFFprobe);
    PickOutcome found = pickNow(ffmpeg);
    QVERIFY(found.ffmpegFound);
    QVERIFY(found.ffprobeFound);
    QCOMPARE(found.ffprobePath, dir.filePath("bin/ffprobe"));

    // No FFprobe at all: FFmpeg is still found.
    const QString alone = writeProgram(dir.filePath("alone/ffmpeg"), kFFmpeg);
    found = pickNow(alone);
    QVERIFY(found.ffmpegFound);
    QVERIFY(!found.ffprobeFound);
    // The path is filled in even when nothing was found, so ffprobeFound has to be asked, not
    // whether the path is empty.
    QCOMPARE(found.ffprobePath, dir.filePath("alone/FFprobe"));
    QCOMPARE(pickFilter(Platform::Windows), QStringLiteral("FFmpeg (FFmpeg.*)"));
    QCOMPARE(pickFilter(Platform::MacOS), QStringLiteral("FFmpeg (ffmpeg)"));
}

void TestTools::downloadProgress()
{
    HttpServer server;
    QVERIFY(server.listenLocal());
    // Ten blocks of 8192 bytes, so each block moves the progress by exactly 10%.
    const QByteArray body(81920, 'x');
    server.routes["/ffmpeg.zip"] = {200, body, true, -1};
    server.routes["/stream"] = {200, QByteArray(20000, 'y'), false, -1};
    QTemporaryDir dir;
    QNetworkAccessManager network;
    QStringList texts;
    int opened = 0;
    int closed = 0;
    DownloadProgress progress;
    progress.open = [&] { ++opened; };
    progress.show = [&](const QString& t) { texts << t; };
    progress.close = [&] { ++closed; };

    const auto got = downloadNow(network, QUrl(server.base() + "/ffmpeg.zip"), dir.filePath("ffmpeg.zip"), progress);
    QVERIFY2(got.ok(), qPrintable(got.error()));
    QCOMPARE(got.value(), qint64(81920));
    // The first text is empty. Then comes one text for each block, showing what had arrived before
    // it: 0% to 90%, with no 100% at the end.
    QStringList expected{QString()};
    for (int p = 0; p <= 90; p += 10)
        expected << QStringLiteral("downloading FFmpeg: %1%").arg(p);
    QCOMPARE(texts, expected);
    QCOMPARE(opened, 1);
    QCOMPARE(closed, 1);
    QFile f(dir.filePath("ffmpeg.zip"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), body);

    // Without a length, the amount received so far.
    texts.clear();
    QVERIFY(downloadNow(network, QUrl(server.base() + "/stream"), dir.filePath("full.7z"), progress).ok());
    // 20000 bytes come as blocks of 8192, so the texts show 0, 8192 and 16384 bytes as 0, 8 and 16
    // kB. The leading empty text is left out. The address is /stream, so the wording comes from
    // the name of the saved file, full.7z.
    QCOMPARE(texts.mid(1),
             QStringList({"downloading FFmpeg / FFprobe: 0 kB", "downloading FFmpeg / FFprobe: 8 kB",
                          "downloading FFmpeg / FFprobe: 16 kB"}));
    QCOMPARE(QFileInfo(dir.filePath("full.7z")).size(), qint64(20000));
    QCOMPARE(downloadPrefix("/tmp/ffprobe.zip"), QStringLiteral("downloading FFprobe: "));
}

void TestTools::downloadFailures()
{
    HttpServer server;
    QVERIFY(server.listenLocal());
    // Announces 100000 bytes and stops after 30000, like a connection that breaks off halfway.
    server.routes["/cut"] = {200, QByteArray(100000, 'z'), true, 30000};
    QTemporaryDir dir;
    QNetworkAccessManager network;
    int opened = 0;
    bool open = false;
    DownloadProgress progress;
    progress.open = [&] {
        ++opened;
        open = true;
    };
    progress.close = [&] { open = false; };

    const auto missing = downloadNow(network, QUrl(server.base() + "/nothing.zip"), dir.filePath("ffprobe.zip"), progress);
    QVERIFY(!missing.ok());
    QCOMPARE(missing.error(), QStringLiteral("Download failed: status code 404\nno such file"));
    QVERIFY(!QFile::exists(dir.filePath("ffprobe.zip")));
    // An error status is noticed before any progress is shown, so there is no progress window to
    // close.
    QCOMPARE(opened, 0);

    const auto cut = downloadNow(network, QUrl(server.base() + "/cut"), dir.filePath("essentials.zip"), progress);
    QVERIFY(!cut.ok());
    QVERIFY(cut.error().startsWith("Something went wrong downloading..."));
    QVERIFY(!QFile::exists(dir.filePath("essentials.zip")));
    // This download had started, so progress was opened; it has to be closed again and the partial
    // file removed even though the download failed.
    QCOMPARE(opened, 1);
    QVERIFY(!open);

    // Nobody listening.
    const quint16 port = server.serverPort();
    // The port is read before closing, because a closed server reports port 0. With nobody
    // listening there, the connection fails at once.
    server.close();
    const auto refused
        = downloadNow(network, QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), dir.filePath("x"), progress);
    QCOMPARE(refused.error(), QStringLiteral("Something went wrong downloading..."));
}

void TestTools::selfSignedHttpsIsRefused()
{
    HttpServer server;
    QTemporaryDir dir;
    QVERIFY(server.useSelfSignedCertificate(dir));
    QVERIFY(server.listenLocal());
    server.routes["/ffmpeg.zip"] = {200, "payload", true, -1};
    QNetworkAccessManager network;
    // The certificate is signed by no known authority, so the connection fails before the payload
    // is sent, and the message is the one for a server that cannot be reached.
    const auto got = downloadNow(network, QUrl(server.base() + "/ffmpeg.zip"), dir.filePath("ffmpeg.zip"), DownloadProgress());
    QVERIFY(!got.ok());
    QCOMPARE(got.error(), QStringLiteral("Something went wrong downloading..."));
    QVERIFY(!QFile::exists(dir.filePath("ffmpeg.zip")));
}

void TestTools::zipModesKeepOnlyPermissions()
{
    QTemporaryDir dir;
    // Four cases: a normal program, one with the setuid bit, one without any mode, and a name that
    // leads out of the target folder.
    makeZip(dir.filePath("a.zip"),
            {{"ffprobe", "#!/bin/sh\n", 0100755}, {"setuid", "x", 0104755}, {"plain", "y", 0}, {"../escape", "z", 0100644}});
    const auto zip = ZipFileWithPermissions::open(dir.filePath("a.zip"));
    QVERIFY(zip.ok());
    // names() lists the entries in archive order and leaves out nothing, not even "../escape";
    // only extract() refuses that one.
    QCOMPARE(zip.value()->names(), QStringList({"ffprobe", "setuid", "plain", "../escape"}));
    const auto placed = zip.value()->extract("ffprobe", dir.filePath("out"));
    QVERIFY(placed.ok());
    QCOMPARE(placed.value(), dir.filePath("out/ffprobe"));
    QVERIFY(QFileInfo(placed.value()).isExecutable());
    QVERIFY(zip.value()->extract("setuid", dir.filePath("out")).ok());
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(dir.filePath("out/setuid")).constData(), &st), 0);
    // 07777 keeps the setuid, setgid and sticky bits in the comparison, so 04755 would fail here;
    // 0104755 in the archive has to arrive as 0755.
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    QVERIFY(zip.value()->extract("plain", dir.filePath("out")).ok());
    // No write bit for group or others reaches an installed program.
    makeZip(dir.filePath("b.zip"), {{"open", "#!/bin/sh\n", 0100777}});
    QVERIFY(ZipFileWithPermissions::open(dir.filePath("b.zip")).value()->extract("open", dir.filePath("out")).ok());
    QCOMPARE(stat(QFile::encodeName(dir.filePath("out/open")).constData(), &st), 0);
    // 0777 without the write bits for group and others (022) is 0755.
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    QVERIFY(!zip.value()->extract("../escape", dir.filePath("out")).ok());
    QVERIFY(!zip.value()->extract("missing", dir.filePath("out")).ok());
    QVERIFY(!ZipFileWithPermissions::open(dir.filePath("nothing.zip")).ok());
}

void TestTools::macFlowFallsBackToTheSettingsFolder()
{
    Setup s(Platform::MacOS);
    HttpServer server;
    QVERIFY(server.listenLocal());
    QTemporaryDir work;
    serveZip(server, work, "/ffmpeg/getrelease/ffprobe/zip", {{"ffprobe", kFFprobe, 0100755}});
    serveZip(server, work, "/ffmpeg/getrelease/ffmpeg/zip", {{"ffmpeg", kFFmpeg, 0100755}});
    s.prefs.set(setting::macBuildServer, server.base());
    // An applications folder that cannot be written: a path below a plain file.
    QFile blocker(work.filePath("Applications"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Creating anything below a plain file fails for every user, while a write-protected folder
    // would not stop root.
    s.find->applicationsFolder = work.filePath("Applications/");

    downloadAndWait(*s.find);
    QCOMPARE(s.prefs.get(setting::FFprobe), s.installFolder() + "/ffprobe");
    QCOMPARE(s.prefs.get(setting::FFmpeg), s.installFolder() + "/ffmpeg");
    QVERIFY(QFileInfo(s.installFolder() + "/ffmpeg").isExecutable());
    // One message for both programs, and no complaint about the applications folder that could not
    // be used.
    QCOMPARE(s.prompts.warnings, QStringList{"Ok, FFmpeg / FFprobe are installed!"});
    QVERIFY(s.prompts.progressTexts.contains("downloading FFprobe: 0%"));
    // The archives went to a private folder of the download's own, gone with it.
    QCOMPARE(QDir(s.temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Where it may write, the applications folder is used.
    Setup t(Platform::MacOS);
    t.prefs.set(setting::macBuildServer, server.base());
    t.find->applicationsFolder = work.filePath("Apps/");
    // Made beforehand, so this time the first choice can be written and the settings folder is not
    // needed.
    QDir().mkpath(work.filePath("Apps"));
    downloadAndWait(*t.find);
    QCOMPARE(t.prefs.get(setting::FFprobe), work.filePath("Apps/ffprobe"));
}

void TestTools::macFlowStopsWhenFFmpegFails()
{
    Setup s(Platform::MacOS);
    HttpServer server;
    QVERIFY(server.listenLocal());
    QTemporaryDir work;
    serveZip(server, work, "/ffmpeg/getrelease/ffprobe/zip", {{"ffprobe", kFFprobe, 0100755}});
    server.routes["/ffmpeg/getrelease/ffmpeg/zip"] = {500, "busy", true, -1};
    s.prefs.set(setting::macBuildServer, server.base());
    s.find->applicationsFolder = work.filePath("Apps/");
    // Loading the settings may give these paths defaults, so the test compares with what was there
    // and not with empty text.
    const QString before = s.prefs.get(setting::FFmpeg);
    const QString probeBefore = s.prefs.get(setting::FFprobe);
    downloadAndWait(*s.find);
    // Both programs or neither: FFprobe is not installed without its partner.
    QCOMPARE(s.prefs.get(setting::FFprobe), probeBefore);
    QCOMPARE(s.prefs.get(setting::FFmpeg), before);
    QVERIFY(!QFile::exists(work.filePath("Apps/ffprobe")));
    // Exactly one warning: the failure is shown once, and no success message follows it.
    QCOMPARE(s.prompts.warnings, QStringList{"Download failed: status code 500\nbusy"});

    // The second program cannot be installed: the first is taken away again.
    Setup t(Platform::MacOS);
    // This archive downloads well and matches its checksum but holds no entry called ffmpeg, so
    // the flow fails only at installing.
    serveZip(server, work, "/ffmpeg/getrelease/ffmpeg/zip", {{"not-ffmpeg", kFFmpeg, 0100755}});
    t.prefs.set(setting::macBuildServer, server.base());
    t.find->applicationsFolder = work.filePath("Apps/");
    downloadAndWait(*t.find);
    QCOMPARE(t.prefs.get(setting::FFprobe), probeBefore);
    QVERIFY(!QFile::exists(work.filePath("Apps/ffprobe")));
    QVERIFY(!QFile::exists(work.filePath("Apps/ffmpeg")));
    QCOMPARE(t.prompts.warnings.size(), 1);
}

void TestTools::windowsEssentials()
{
    Setup s(Platform::Windows);
    HttpServer server;
    QVERIFY(server.listenLocal());
    QTemporaryDir work;
    // The programs lie below a folder that carries a version, so they have to be found by file
    // name. ffplay.exe is there to show that nothing else is installed. Mode 0 means the archive
    // gives no permissions.
    serveZip(server, work, kEssentials,
             {{"ffmpeg-6.1-essentials/bin/ffplay.exe", "play", 0},
              {"ffmpeg-6.1-essentials/bin/ffmpeg.exe", kFFmpeg, 0},
              {"ffmpeg-6.1-essentials/bin/ffprobe.exe", kFFprobe, 0}});
    s.prefs.set(setting::winBuildServer, server.base());
    // The stored paths point where the programs go (here in the form this system can run).
    s.prefs.set(setting::FFmpeg, s.installFolder() + "/ffmpeg.exe");
    s.prefs.set(setting::FFprobe, s.installFolder() + "/ffprobe.exe");

    downloadAndWait(*s.find);
    QFile installed(s.installFolder() + "/ffmpeg.exe");
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), kFFmpeg);
    QVERIFY(QFile::exists(s.installFolder() + "/ffprobe.exe"));
    QVERIFY(!QFile::exists(s.installFolder() + "/ffplay.exe"));
    // The files are in place but not executable on this system, so the flow cannot report working
    // programs.
    QCOMPARE(s.prompts.warnings, QStringList());
    QVERIFY(s.prompts.progressTexts.contains("downloading FFmpeg / FFprobe: 0%"));
    // Copied content keeps the default permissions: make them runnable as Windows would.
    for (const char* name : {"/ffmpeg.exe", "/ffprobe.exe"})
        QFile::setPermissions(s.installFolder() + name, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    downloadAndWait(*s.find);
    // The same flow with the same settings now reports success, because the programs at the stored
    // paths can be run.
    QCOMPARE(s.prompts.warnings, QStringList{"Ok, FFmpeg / FFprobe are installed!"});
}

void TestTools::windowsArchiveWithoutFFprobe()
{
    Setup s(Platform::Windows);
    HttpServer server;
    QVERIFY(server.listenLocal());
    QTemporaryDir work;
    serveZip(server, work, kEssentials, {{"bin/ffmpeg.exe", kFFmpeg, 0}, {"bin/ffplay.exe", "p", 0}});
    s.prefs.set(setting::winBuildServer, server.base());
    downloadAndWait(*s.find);
    QCOMPARE(s.prompts.warnings, QStringList{"Something went wrong, please install FFmpeg / FFprobe manually!"});
    // FFmpeg was in the archive, yet it must not stay behind without FFprobe.
    QVERIFY(!QFile::exists(s.installFolder() + "/ffmpeg.exe"));
}

void TestTools::windowsSevenZipRoute()
{
    const QString sevenZip = QStandardPaths::findExecutable("7za");
    QVERIFY2(!sevenZip.isEmpty(), "7za must be installed");
    Setup s(Platform::Windows);
    // Puts the system's 7-Zip into the program folder under the name the Windows flow uses, so
    // real unpacking is tested.
    QVERIFY(QFile::link(sevenZip, s.program.filePath("7za.exe")));
    HttpServer server;
    QVERIFY(server.listenLocal());
    // Without the essentials archive the flow has to go on to the full one, which is a 7z file.
    server.routes["/ffmpeg/builds/ffmpeg-release-essentials.zip"] = {404, "gone", true, -1};

    // The full archive: bin/ffmpeg.exe and doc/x/ffprobe.exe inside.
    QTemporaryDir work;
    writeProgram(work.filePath("pack/bin/ffmpeg.exe"), kFFmpeg);
    writeProgram(work.filePath("pack/doc/x/ffprobe.exe"), kFFprobe);
    writeProgram(work.filePath("pack/doc/readme.txt"), "read me");
    QProcess pack;
    // Packing from inside the folder keeps the names relative, such as bin/ffmpeg.exe.
    pack.setWorkingDirectory(work.filePath("pack"));
    pack.start(sevenZip, {"a", work.filePath("full.7z"), "bin", "doc"});
    QVERIFY(pack.waitForFinished(60000) && pack.exitCode() == 0);
    QFile archive(work.filePath("full.7z"));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray full = archive.readAll();
    server.routes["/ffmpeg/builds/ffmpeg-release-full.7z"] = {200, full, true, -1};
    server.routes["/ffmpeg/builds/ffmpeg-release-full.7z.sha256"] = {200, sha256(full), true, -1};
    archive.close();
    // A full.7z planted in the shared temporary folder is never taken.
    writeProgram(s.temp.filePath("full.7z"), "planted");
    s.prefs.set(setting::winBuildServer, server.base());
    s.prefs.set(setting::FFmpeg, s.installFolder() + "/ffmpeg.exe");
    s.prefs.set(setting::FFprobe, s.installFolder() + "/ffprobe.exe");

    downloadAndWait(*s.find);
    // The failed first attempt is still reported, and the success of the second follows as a
    // separate message.
    QCOMPARE(s.prompts.warnings, QStringList({"Download failed: status code 404\ngone", "Ok, FFmpeg / FFprobe are installed!"}));
    QVERIFY(server.requested.contains("/ffmpeg/builds/ffmpeg-release-full.7z"));
    QVERIFY(QFile::exists(s.installFolder() + "/ffmpeg.exe"));
    QVERIFY(QFile::exists(s.installFolder() + "/ffprobe.exe"));
    // Only the two programs come out, both directly into the install folder although they lay at
    // different depths.
    QVERIFY(!QFile::exists(s.installFolder() + "/readme.txt"));
    // The planted file is the only thing left: the flow used a folder of its own and removed it
    // again.
    QCOMPARE(QDir(s.temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"full.7z"});

    // An archive without FFprobe: 7-Zip ends well, the missing program is found missing.
    Setup t(Platform::Windows);
    QVERIFY(QFile::link(sevenZip, t.program.filePath("7za.exe")));
    QVERIFY(QFile::remove(work.filePath("pack/doc/x/ffprobe.exe")));
    // A new archive name is needed, because the 7-Zip command "a" adds to an existing archive and
    // full.7z would keep its ffprobe.exe.
    pack.start(sevenZip, {"a", work.filePath("partial.7z"), "bin", "doc"});
    QVERIFY(pack.waitForFinished(60000) && pack.exitCode() == 0);
    QFile partial(work.filePath("partial.7z"));
    QVERIFY(partial.open(QIODevice::ReadOnly));
    const QByteArray partialBytes = partial.readAll();
    server.routes["/ffmpeg/builds/ffmpeg-release-full.7z"] = {200, partialBytes, true, -1};
    // The checksum has to change together with the archive, or the flow would stop at the mismatch
    // and not reach the unpacking.
    server.routes["/ffmpeg/builds/ffmpeg-release-full.7z.sha256"] = {200, sha256(partialBytes), true, -1};
    t.prefs.set(setting::winBuildServer, server.base());
    downloadAndWait(*t.find);
    QCOMPARE(t.prompts.warnings.size(), 2);
    QVERIFY2(t.prompts.warnings[1].startsWith("7-Zip did not unpack a working ffprobe.exe"), qPrintable(t.prompts.warnings[1]));
}

void TestTools::checksums()
{
    HttpServer server;
    QVERIFY(server.listenLocal());
    QTemporaryDir work;
    const QByteArray zip
        = serveZip(server, work, kEssentials, {{"bin/ffmpeg.exe", kFFmpeg, 0}, {"bin/ffprobe.exe", kFFprobe, 0}});
    // 64 hexadecimal digits have the right form for SHA-256, so this tests a wrong checksum and
    // not an unreadable one.
    server.routes[QString(kEssentials) + ".sha256"] = {200, QByteArray(64, 'a'), true, -1};
    {
        Setup s(Platform::Windows);
        s.prefs.set(setting::winBuildServer, server.base());
        downloadAndWait(*s.find);
        QCOMPARE(s.prompts.warnings.size(), 1);
        QVERIFY(s.prompts.warnings[0].contains("does not match the checksum"));
        QVERIFY(!QFile::exists(s.installFolder() + "/ffmpeg.exe"));
    }
    // From here the server answers 404 for the checksum, which means that none is published.
    server.routes.remove(QString(kEssentials) + ".sha256");
    {
        // No checksum published: the user decides, No being the default.
        Setup s(Platform::Windows);
        s.prefs.set(setting::winBuildServer, server.base());
        downloadAndWait(*s.find);
        QCOMPARE(s.prompts.questions.size(), 1);
        QVERIFY(s.prompts.questions[0].endsWith("Install it anyway? [No]"));
        QVERIFY(!QFile::exists(s.installFolder() + "/ffmpeg.exe"));
        // The same Setup runs again with Yes as the answer, so the answer alone decides whether
        // the archive is installed.
        s.prompts.answer = true;
        downloadAndWait(*s.find);
        QVERIFY(QFile::exists(s.installFolder() + "/ffmpeg.exe"));
    }
    QNetworkAccessManager network;
    QVERIFY(!checksumNow(network, QUrl(server.base() + "/nothing")));
    const QString copy = work.filePath("copy.zip");
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(zip);
    out.close();
    // An unreadable file would give empty text here and fail the comparison.
    QCOMPARE(fileChecksum(copy).value_or(""), sha256(zip));
}

void TestTools::otherSystemsOnlyRetest()
{
    Setup s(Platform::Other);
    HttpServer server;
    QVERIFY(server.listenLocal());
    s.prefs.set(setting::macBuildServer, server.base());
    s.prefs.set(setting::winBuildServer, server.base());
    s.prefs.set(setting::FFmpeg, "/nowhere/ffmpeg");
    downloadAndWait(*s.find);
    // Neither build server is asked, although both are set and the stored FFmpeg path leads
    // nowhere.
    QVERIFY(server.requested.isEmpty());
    QVERIFY(s.prompts.warnings.isEmpty());

    // The start-up check: both working, nothing; one missing, the five-line question.
    s.prefs.set(setting::FFmpeg, QStandardPaths::findExecutable("ffmpeg"));
    s.prefs.set(setting::FFprobe, QStandardPaths::findExecutable("ffprobe"));
    // It runs both tests at once and answers through the event loop.
    int ended = 0;
    s.find->check([&] { ++ended; });
    // Right after the call the check is still under way, since its answer comes only once the
    // event loop turns.
    QVERIFY(s.find->checking());
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 20000);
    QVERIFY(s.prompts.questions.isEmpty());
    s.prefs.set(setting::FFprobe, "/nowhere/ffprobe");
    s.find->check([&] { ++ended; });
    QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 20000);
    const QStringList expected = {QString::fromLatin1(kToolsMissingQuestion) + " [Yes]"};
    // The whole list is compared: the first check asked nothing and the second asked exactly once,
    // with Yes as the default.
    QCOMPARE(s.prompts.questions, expected);
    QCOMPARE(s.prompts.questions[0].count('\n'), 4);
    // The question was answered with No, so the stored path stays as it was, even though it does
    // not work.
    QCOMPARE(s.prefs.get(setting::FFprobe), QStringLiteral("/nowhere/ffprobe"));
}

void TestTools::everyRedirectIsChecked()
{
    HttpServer server;
    QVERIFY(server.listenLocal());
    server.routes["/file"] = {200, "the program", true, -1};
    server.redirects["/here"] = (server.base() + "/file").toLatin1();
    // Names ending in .invalid are reserved and resolve nowhere, so following this redirect could
    // only end in a lookup error. The test expects the refusal's own message instead.
    server.redirects["/away"] = "http://downloads.invalid/file";
    server.redirects["/away.sha256"] = "http://downloads.invalid/file.sha256";
    QTemporaryDir dir;
    QNetworkAccessManager network;
    // On to this machine again: followed.
    const auto followed = downloadNow(network, QUrl(server.base() + "/here"), dir.filePath("a.zip"), DownloadProgress());
    QVERIFY2(followed.ok(), qPrintable(followed.error()));
    // "the program" is 11 bytes long, so the target's content was saved and not the redirect's own
    // answer.
    QCOMPARE(followed.value(), qint64(11));
    // On to a plain http address elsewhere: refused before it is asked, nothing kept.
    const auto refused = downloadNow(network, QUrl(server.base() + "/away"), dir.filePath("b.zip"), DownloadProgress());
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains("sent the download on to http://downloads.invalid/file, which is not an https address"),
             qPrintable(refused.error()));
    QVERIFY(!QFile::exists(dir.filePath("b.zip")));
    // A checksum sent on so is no checksum.
    bool answered = false;
    // Starts with a value, so the check at the end shows that the callback really delivered an
    // empty answer.
    std::optional<QByteArray> checksum = QByteArray("x");
    publishedChecksum(network, QUrl(server.base() + "/away"), [&](const std::optional<QByteArray>& got) {
        checksum = got;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QVERIFY(!checksum);
}

void TestTools::downloadsAreCappedAndNeverWriteThroughLinks()
{
    HttpServer server;
    QVERIFY(server.listenLocal());
    server.routes["/ffmpeg.zip"] = {200, QByteArray(50000, 'x'), true, -1};
    server.routes["/stream.zip"] = {200, QByteArray(50000, 'x'), false, -1};
    server.routes["/error"] = {500, QByteArray(200000, 'e'), true, -1};
    QTemporaryDir dir;
    QNetworkAccessManager network;

    // A link planted at the download's path: the file it points to stays as it was.
    writeProgram(dir.filePath("victim"), "keep me");
    QVERIFY(QFile::link(dir.filePath("victim"), dir.filePath("ffmpeg.zip")));
    QVERIFY(downloadNow(network, QUrl(server.base() + "/ffmpeg.zip"), dir.filePath("ffmpeg.zip"), DownloadProgress()).ok());
    // The download put a file of its own in place of the link. Opening the path for writing would
    // have followed the link and overwritten the victim.
    QVERIFY(!QFileInfo(dir.filePath("ffmpeg.zip")).isSymLink());
    QCOMPARE(QFileInfo(dir.filePath("ffmpeg.zip")).size(), qint64(50000));
    QFile victim(dir.filePath("victim"));
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep me"));

    // Larger than allowed, announced or not: refused, and nothing stays.
    for (const char* path : {"/ffmpeg.zip", "/stream.zip"}) {
        // The limit is 20000 of 50000 bytes. /ffmpeg.zip announces its length and can be refused
        // by it; /stream.zip does not, so there the bytes have to be counted as they arrive.
        const auto big = downloadNow(network, QUrl(server.base() + path), dir.filePath("big.zip"), DownloadProgress(), 20000);
        QVERIFY(!big.ok());
        QVERIFY2(big.error().contains("larger than 20000 bytes"), qPrintable(big.error()));
        QVERIFY(!QFile::exists(dir.filePath("big.zip")));
    }
    // An error page is shown only in part.
    const auto failed = downloadNow(network, QUrl(server.base() + "/error"), dir.filePath("e.zip"), DownloadProgress());
    QVERIFY(!failed.ok());
    // The server sends an error page of 200000 bytes, while the message built from it has to stay
    // below 70000 characters.
    QVERIFY(failed.error().size() < 70000);
}

void TestTools::zipMembersAreCheckedAndCapped()
{
    QTemporaryDir dir;
    const QByteArray content(1000, 'p');
    QByteArray zip = makeZip(dir.filePath("a.zip"), {{"ffmpeg", content, 0100755}});
    {
        auto archive = ZipFileWithPermissions::open(dir.filePath("a.zip")).value();
        // A link at the install target is replaced, not written through.
        writeProgram(dir.filePath("elsewhere"), "keep me");
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("out/ffmpeg")));
        QVERIFY(archive->extract("ffmpeg", dir.filePath("out")).ok());
        QVERIFY(!QFileInfo(dir.filePath("out/ffmpeg")).isSymLink());
        QFile kept(dir.filePath("elsewhere"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));

        // One byte less than the member's 1000, so the limit is tested right at its edge.
        archive->maxMemberBytes = 999;
        const auto capped = archive->extract("ffmpeg", dir.filePath("capped"));
        QVERIFY(!capped.ok());
        // A member over the limit counts as Refused, while the damaged one further down counts as
        // Malformed, so a caller can tell them apart.
        QCOMPARE(capped.errorKind(), FailureKind::Refused);
        QVERIFY(!QFile::exists(dir.filePath("capped/ffmpeg")));
    }
    // The central directory claims more than the member holds: it would come out short.
    const int central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    // Bytes P, K, 1, 2 open an entry in the central directory. The first entry's local header
    // comes before it, so a valid position is above 0.
    QVERIFY(central > 0);
    const quint32 claimed = 2000;
    // The uncompressed size is at offset 24 of the entry, four bytes with the lowest first: 2000
    // is 0x7D0, so D0 07 00 00 is written.
    for (int b = 0; b < 4; ++b)
        zip[central + 24 + b] = char((claimed >> (8 * b)) & 0xff);
    QFile patched(dir.filePath("short.zip"));
    QVERIFY(patched.open(QIODevice::WriteOnly));
    patched.write(zip);
    patched.close();
    const auto opened = ZipFileWithPermissions::open(dir.filePath("short.zip"));
    // Opening succeeds, because the wrong size shows only when the member is read and ends after
    // 1000 bytes.
    QVERIFY(opened.ok());
    const auto shortOne = opened.value()->extract("ffmpeg", dir.filePath("short"));
    QVERIFY(!shortOne.ok());
    QCOMPARE(shortOne.errorKind(), FailureKind::Malformed);
    QVERIFY(!QFile::exists(dir.filePath("short/ffmpeg")));
}

void TestTools::plainHttpServersAreRefused()
{
    for (const Platform platform : {Platform::MacOS, Platform::Windows}) {
        Setup s(platform);
        s.prefs.set(setting::macBuildServer, "http://downloads.invalid");
        // Both servers are set whatever the platform, so the loop needs no case for the one each
        // flow reads.
        s.prefs.set(setting::winBuildServer, "http://downloads.invalid");
        downloadAndWait(*s.find);
        // One warning only: a refused server ends the flow, with no second attempt at another
        // archive.
        QCOMPARE(s.prompts.warnings.size(), 1);
        QVERIFY2(s.prompts.warnings[0].startsWith("The download server \"http://downloads.invalid\" is not an https address"),
                 qPrintable(s.prompts.warnings[0]));
        QVERIFY(s.prompts.progressTexts.isEmpty());
    }
    QVERIFY(!refusedServer(QUrl("https://evermeet.cx")));
    // Plain http is accepted for this machine's own address, which is what lets the other tests
    // use a local server. The ftp line shows that being local does not excuse other schemes.
    QVERIFY(!refusedServer(QUrl("http://127.0.0.1:8080")));
    QVERIFY(refusedServer(QUrl("ftp://127.0.0.1")));
}

// Downloads, processes and timers need an application object with an event loop, but no windows,
// so the tests run without a display.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
