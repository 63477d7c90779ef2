#pragma once

#include "base/appcontext.h"
#include "base/asyncprocess.h"
#include "settings/prefs.h"
#include "tools/downloader.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

// What the tool check and the download need from the window: messages, a Yes/No question and the
// download's progress window.
class ToolPrompts {
public:
    virtual ~ToolPrompts() = default;
    virtual void warn(const QString& text, const QString& title) = 0;
    // True for Yes; `yesIsDefault` decides the button that Enter presses.
    virtual bool ask(const QString& text, const QString& title, bool yesIsDefault) = 0;
    virtual DownloadProgress progress() = 0;
};

// Makes sure FFmpeg and FFprobe are there: the start-up check and, when the user agrees, the
// download and install for the platform. Downloaded archives are checked against the checksums
// their server publishes before anything in them is installed.
class FindFFmpeg {
public:
    FindFFmpeg(Prefs& prefs, const AppContext& ctx, ToolPrompts& prompts);

    // Presence-tests both tools at once, without holding up the event loop; once both have
    // answered, offers the download when either failed. `ended` is called when all that is done.
    void check(std::function<void()> ended = {});
    // While a presence test runs (the start-up check, or the test after a download).
    bool checking() const { return waiting_ > 0; }
    // Downloads and installs the tools for the platform, then tests them again; every download
    // and checksum arrives through the event loop. `ended` is called when all that is done.
    void downloadFFmpeg(std::function<void()> ended = {});

    void warnuser(const QString& text, const QString& title = QStringLiteral("Warning"));
    bool askuser(const QString& text, const QString& title = QStringLiteral("Warning"));

    // Where macOS programs go first, the folder under which each download flow makes a private
    // folder of its own for its archives, and how long a test run may take.
    QString applicationsFolder = QStringLiteral("/Applications/");
    QString tempFolder;
    int testTimeoutMs;

private:
    // The next step of a download flow, told how the one before it ended.
    using Step = std::function<void(const Result<void>&)>;
    void download(const QUrl& url, const QString& targetPath, Step then);
    void verify(const QUrl& url, const QString& file, Step then);
    void fetchAndVerify(const QUrl& url, const QString& file, Step then);
    void macFlow(Step then);
    void macTool(int index, Step then);
    void windowsFlow(Step then);
    void windowsFull(Step then);
    Result<void> installEssentials(const QString& essentials);
    void unpackFull(const QString& full, Step then);
    // Presence-tests two programs at once; `then` hears whether each answered.
    void testBoth(const QString& ffmpeg, const QString& ffprobe, std::function<void(bool, bool)> then);
    Result<void> serverAllowed(const QUrl& server);
    // Installs one program of an archive; the path it was placed at.
    Result<QString> installMacTool(const QString& archive, const QString& member);
    void installMacTools(Step then);
    QString downloadPath(const QString& name) const;
    QString installFolder() const;

    std::unique_ptr<AsyncProcess> presence_[2];
    ProcessResult answers_[2];
    int waiting_ = 0;
    std::function<void(bool, bool)> presenceEnded_;
    std::unique_ptr<AsyncProcess> unpacking_;
    bool downloading_ = false;
    // The private folder of the download flow under way, gone when the flow ends.
    std::unique_ptr<QTemporaryDir> downloads_;

    Prefs& prefs_;
    const AppContext& ctx_;
    ToolPrompts& prompts_;
    QNetworkAccessManager network_;
};

// The settings that hold the build servers' base addresses.
QUrl macBuildServer(const Prefs& prefs);
QUrl windowsBuildServer(const Prefs& prefs);
