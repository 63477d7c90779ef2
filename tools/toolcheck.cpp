/*
 * Judges FFmpeg and FFprobe by what a finished run wrote to its error output, and finds the
 * FFprobe that goes with a chosen FFmpeg. Callers take off the macOS mark with quarantine, run the
 * program themselves and pass the result to presenceIn or pickAnswer. Nothing is kept between
 * calls.
 */
#include "tools/toolcheck.h"

#include "base/processrunner.h"

#include <QFileInfo>

const char* const kToolsMissingQuestion = "FFmpeg and/or FFprobe could not be found\n"
                                          "Shall I download and install it?\n"
                                          "(Nothing will work without it!)\n"
                                          "It might take a while,\n"
                                          "but I'll warn you when it's done.)";
const char* const kPickWorks = "Ok, seems to work!";
const char* const kPickWorksTitle = "happy happy joy joy";
const char* const kPickFailed = "FFmpeg / FFprobe could not be found!<br>See the manual about installing it.";

void quarantine(Platform platform, const QString& path)
{
    if (platform != Platform::MacOS)
        return;
    ProcessOptions options;
    options.timeoutMs = 10000;
    // The outcome is not looked at; the test run that follows shows whether the program starts.
    runProgram(QStringLiteral("xattr"), {"-dr", "com.apple.quarantine", path}, options);
}

bool presenceIn(const ProcessResult& run)
{
    return run.finished() && run.errorOutput.toLower().contains(QLatin1String("version"));
}

QString pickAnswer(const ProcessResult& run) { return run.finished() ? run.errorOutput : QString(); }

QString ffprobeBeside(Platform platform, const QString& ffmpeg)
{
    const QString folder = QFileInfo(slashPath(platform, ffmpeg)).path();
    const QString probe = folder + QStringLiteral("/FFprobe");
    // The lower-case name is taken only if that file exists and "FFprobe" does not. With neither
    // there, the "FFprobe" path is returned.
    if (platform == Platform::Other && !QFileInfo::exists(probe) && QFileInfo::exists(folder + QStringLiteral("/ffprobe")))
        return folder + QStringLiteral("/ffprobe");
    return nativePath(platform, probe);
}

QString pickFilter(Platform platform)
{
    return platform == Platform::Windows ? QStringLiteral("FFmpeg (FFmpeg.*)") : QStringLiteral("FFmpeg (ffmpeg)");
}
