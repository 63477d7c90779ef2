#pragma once

#include "mediafixture.h"
#include "programrun.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Running the built tollamere-cli as a user would, and reading what it made.
namespace clirun {

// The processes a process started, as Linux lists them.
inline QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + "/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                children << child.trimmed().toLongLong();
        }
    }
    return children;
}

// True when the process is gone, or a zombie waiting to be reaped.
inline bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

inline QTemporaryDir& dataHome()
{
    // The settings of every run live in a folder of the test's own.
    static QTemporaryDir dir;
    return dir;
}

// Starts a render of movies with the time burnt in, slow enough to be caught mid-clip, and waits
// until its first partial file is there.
inline bool startSlowRender(QProcess& p, const QString& src, const QString& out)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome().path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"),
            {"render", src, "--out", out, "--channels", "1", "--rate", "25", "--burn-in", "--size", "1280x720"});
    if (!p.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty() && clock.elapsed() < 60000)
        QTest::qWait(20);
    return !QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty();
}

inline Run cli(const QStringList& args, const QString& workingDir = QString())
{
    return runFor(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), args, dataHome().path(), workingDir);
}

// The dominant frequency of a file's first audio channel, by counting zero crossings.
inline double toneOf(const QString& path)
{
    const auto pcm = media::runFFmpeg({"-i", path, "-ac", "1", "-f", "s16le", "-acodec", "pcm_s16le", "-ar", "32000", "-"});
    if (!pcm || pcm->size() < 64)
        return -1;
    const auto* samples = reinterpret_cast<const qint16*>(pcm->constData());
    const int count = pcm->size() / 2;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (count / 32000.0);
}

inline QString tagOf(const nlohmann::json& description, const std::string& key)
{
    if (!description.contains("format") || !description["format"].contains("tags"))
        return QString();
    const auto& tags = description["format"]["tags"];
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (QString::fromStdString(it.key()).compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(it.value().get<std::string>());
    }
    return QString();
}

// Mean difference of two grey pictures of equal size.
inline double difference(const QByteArray& a, const QByteArray& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum / a.size();
}

inline const char* const kTextCorner = "crop=iw*0.75:ih*0.3:iw*0.25:ih*0.7,format=gray";

} // namespace clirun
