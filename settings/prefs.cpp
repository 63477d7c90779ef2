#include "settings/prefs.h"

#include "base/wholefile.h"
#include "settings/jsonlayout.h"
#include "settings/settingsfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cstdio>
#include <limits>
#include <map>

namespace {

using Record = Prefs::Record;

const QStringList kDefaultVideoSizes = {
    QStringLiteral("original"),
    QStringLiteral("1280x720"),
    QStringLiteral("720x404"),
    QStringLiteral("400x224"),
};

std::string utf8(const QString& text) { return text.toStdString(); }

// Settings read with these defaults and never written until they are set: the base addresses of
// the servers the media tools are downloaded from, and settings newer than the file's layout, so
// an older file loads as it is and keeps its field order.
const std::map<std::string, std::string> kUnwrittenDefaults = {
    {setting::macBuildServer.key, "https://evermeet.cx"},
    {setting::winBuildServer.key, "https://www.gyan.dev"},
    // Added after the file's layout was fixed: written only once it is changed, at the end.
    {setting::parallelRenders.key, "Automatic"},
};

bool isFlagValue(const Record& v) { return v.is_boolean() || v.is_number(); }

bool flagValue(const Record& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    return v.get<double>() != 0.0;
}

bool intValue(const Record& v, int* out)
{
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        *out = static_cast<int>(n);
        return true;
    }
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            *out = n;
        return ok;
    }
    return false;
}

void printLine(FILE* stream, const QString& line)
{
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

Prefs::Prefs(const QString& version) : version_(version), folder_(settingsFolder(currentPlatform())), platform_(currentPlatform())
{
    rec = Record::object();
    rec["version"] = utf8(version);
    say = [](const QString& line) { printLine(stdout, line); };
    complain = [](const QString& line) { printLine(stderr, line); };
}

QString Prefs::folder() const { return nativePath(platform_, folder_); }

QString Prefs::preferencesFile() const { return folder_ + QStringLiteral("/preferences.json"); }

QString Prefs::videoresFile() const { return folder_ + QStringLiteral("/videores.json"); }

QString Prefs::defaultToolPath(const QString& name) const
{
    switch (platform_) {
    case Platform::MacOS: return QStringLiteral("/Applications/") + name;
    case Platform::Windows: return nativeJoin(platform_, folder(), QStringLiteral("FFmpeg/") + name + QStringLiteral(".exe"));
    case Platform::Other: break;
    }
    // A Windows program name can never run here: take the system's own tool when there is one.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return nativeJoin(platform_, folder(), QStringLiteral("FFmpeg/") + name);
}

Prefs::Record Prefs::defaults() const
{
    Record d = Record::object();
    d[setting::version.key] = utf8(version_);
    d[setting::FFmpeg.key] = utf8(defaultToolPath(QStringLiteral("ffmpeg")));
    d[setting::FFprobe.key] = utf8(defaultToolPath(QStringLiteral("ffprobe")));
    d[setting::huntirig.key] = false;
    d[setting::presetpath.key] = utf8(folder());
    d[setting::colorsystem.key] = "25";
    d[setting::lastloc.key] = "";
    d[setting::lastinputloc.key] = "";
    d[setting::sourceSub.key] = 1;
    d[setting::videoOut.key] = 0;
    d[setting::gop.key] = 100;
    d[setting::videoRes.key] = "1280x720";
    d[setting::burnIn.key] = 0;
    d[setting::retainSub.key] = 0;
    d[setting::gain.key] = 0;
    d[setting::gainVol.key] = "9";
    d[setting::acodec.key] = "AAC";
    d["patchlist"]
        = {true, true, false, false, false, false, false, false, false, false, false, false, false, false, false, false};
    d[setting::reversedpatch.key] = false;
    d[setting::mainPos.key] = Record::array();
    d[setting::columnwidth.key] = Record::array();
    d[setting::fontfile.key] = utf8(nativeJoin(platform_, folder(), QStringLiteral("courbd.ttf")));
    d[setting::bgfile.key] = utf8(nativeJoin(platform_, folder(), QStringLiteral("bg.png")));
    d[setting::fontsize.key] = "36";
    d[setting::testmodus.key] = 0;
    d[setting::bgpng.key] = "";
    d[setting::videoResList.key] = Record::array();
    d[setting::debugmode.key] = false;
    return d;
}

bool Prefs::storedToolsExist() const
{
    for (const char* key : {"FFmpeg", "FFprobe"}) {
        const auto it = rec.find(key);
        if (it == rec.end() || !it->is_string())
            return false;
        if (!QFileInfo(QString::fromStdString(it->get<std::string>())).isFile())
            return false;
    }
    return true;
}

void Prefs::refreshprefs()
{
    const Record d = defaults();
    if (!rec.is_object())
        rec = Record::object();
    if (!storedToolsExist()) {
        rec[setting::FFmpeg.key] = d[setting::FFmpeg.key];
        rec[setting::FFprobe.key] = d[setting::FFprobe.key];
    }
    // Assignment keeps a field's place; new fields go to the end. A fresh record holds only
    // `version`, so it ends up in the order of the defaults table.
    for (const auto& field : d.items()) {
        if (field.key() != setting::FFmpeg.key && field.key() != setting::FFprobe.key)
            rec[field.key()] = field.value();
        changed(field.key().c_str());
    }
    saveprefs();
}

void Prefs::migrate()
{
    // Every setting an older version wrote keeps its meaning: only what it lacks is added, with
    // its default, and tools that are gone are looked for again.
    const Record d = defaults();
    if (!storedToolsExist()) {
        for (const char* key : {setting::FFmpeg.key, setting::FFprobe.key}) {
            rec[key] = d[key];
            changed(key);
        }
    }
    for (const auto& field : d.items()) {
        if (!rec.contains(field.key())) {
            rec[field.key()] = field.value();
            changed(field.key().c_str());
        }
    }
    rec[setting::version.key] = utf8(version_);
    changed(setting::version.key);
    saveprefs();
}

void Prefs::keepBrokenFile()
{
    const QString broken = preferencesFile();
    const QString stamp
        = broken + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stamp;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = stamp + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(broken, kept)) {
        complain(QStringLiteral("%1 could not be read nor kept aside").arg(nativePath(platform_, broken)));
        return;
    }
    loadWarnings << QStringLiteral("Your settings file %1 could not be read, so Tollamere starts with its default "
                                   "settings.\nThe file is kept as %2.")
                        .arg(nativePath(platform_, broken), nativePath(platform_, kept));
}

void Prefs::changed(const char* key)
{
    if (!changed_.contains(QString::fromLatin1(key)))
        changed_ << QString::fromLatin1(key);
}

void Prefs::report(const char* key) const
{
    if (reported_.contains(QString::fromLatin1(key)))
        return;
    reported_.insert(QString::fromLatin1(key));
    const auto it = rec.find(key);
    say(QStringLiteral("settings: %1 holds %2, which it does not take; its default is used")
            .arg(QString::fromLatin1(key), it == rec.end() ? QStringLiteral("nothing") : QString::fromStdString(it->dump())));
}

QString Prefs::get(const Setting<QString>& setting) const
{
    const QString value = text(setting.key);
    if (!setting.accepts || setting.accepts(value))
        return value;
    report(setting.key);
    return defaultText(setting.key);
}

int Prefs::get(const Setting<int>& setting) const
{
    const int value = integer(setting.key);
    if (!setting.accepts || setting.accepts(value))
        return value;
    report(setting.key);
    int fallback = 0;
    const Record d = defaults();
    const auto it = d.find(setting.key);
    return it != d.end() && intValue(*it, &fallback) ? fallback : 0;
}

Prefs::Record parseSettingsText(const QByteArray& text)
{
    // Far beyond any settings file; a larger or deeper one is broken, and a deep one would take
    // the parser and every reader after it deep into the stack.
    constexpr int kMaxBytes = 4 * 1024 * 1024;
    constexpr int kMaxDepth = 32;
    if (text.size() > kMaxBytes)
        return Record(Record::value_t::discarded);
    int depth = 0;
    bool inString = false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth)
                return Record(Record::value_t::discarded);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return Record::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

Prefs::Record Prefs::readFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Record(Record::value_t::discarded);
    return parseSettingsText(file.read(4 * 1024 * 1024 + 1));
}

Result<void> Prefs::writeFile(const QString& path, const Record& value)
{
    if (readOnly)
        return Failure{FailureKind::Refused, QStringLiteral("%1 is only read here").arg(path)};
    // A crash or a full disk never leaves half a file where the good one was.
    const auto written = writeWholeFile(path, settingsFileText(value, platform_));
    if (!written) {
        complain(written.error());
        return written.failure();
    }
    return {};
}

Result<void> Prefs::saveprefs()
{
    if (readOnly)
        return Failure{FailureKind::Refused, QStringLiteral("%1 is only read here").arg(preferencesFile())};
    say(QStringLiteral("SAVING"));
    // Another window may have saved since this one loaded: its settings stay, ours go over them.
    QLockFile lock(preferencesFile() + QStringLiteral(".lock"));
    if (!lock.tryLock(5000)) {
        const QString why = lock.error() == QLockFile::LockFailedError
            ? QStringLiteral("%1 is being written by another Tollamere")
            : QStringLiteral("%1 cannot be locked for writing");
        complain(why.arg(nativePath(platform_, preferencesFile())));
        return Failure{FailureKind::WriteFailed, why.arg(nativePath(platform_, preferencesFile()))};
    }
    Record onDisk = readFile(preferencesFile());
    if (onDisk.is_object()) {
        for (const QString& key : changed_) {
            const auto it = rec.find(utf8(key));
            if (it != rec.end())
                onDisk[utf8(key)] = *it;
        }
    } else {
        onDisk = rec;
    }
    const auto written = writeFile(preferencesFile(), onDisk);
    if (written)
        changed_.clear();
    return written;
}

void Prefs::seed(const AppContext& ctx, const QString& name)
{
    const QString target = folder_ + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        return;
    const QString source = ctx.resource(name);
    if (source.isEmpty() || !QFile::copy(source, target))
        say(QStringLiteral("failed"));
}

void Prefs::writeVideoresWhenMissing()
{
    if (readOnly || QFileInfo::exists(videoresFile()))
        return;
    Record sizes = Record::object();
    for (int i = 0; i < kDefaultVideoSizes.size(); ++i)
        sizes[std::to_string(i + 1)] = utf8(kDefaultVideoSizes[i]);
    writeFile(videoresFile(), sizes);
}

QStringList Prefs::readVideores()
{
    const Record sizes = readFile(videoresFile());
    if (!sizes.is_object())
        return kDefaultVideoSizes;
    QStringList list;
    for (const auto& item : sizes.items()) {
        if (item.value().is_string())
            list << QString::fromStdString(item.value().get<std::string>());
    }
    return list.isEmpty() ? kDefaultVideoSizes : list;
}

void Prefs::loadprefs(const AppContext& ctx)
{
    platform_ = ctx.platform();
    folder_ = settingsFolder(platform_);
    say(folder());

    if (!QFileInfo(folder_).isDir())
        say(QDir().mkpath(folder_) ? QStringLiteral("succes") : QStringLiteral("mkdir settingsfolder failed"));

    seed(ctx, QStringLiteral("courbd.ttf"));
    seed(ctx, QStringLiteral("bg.png"));
    writeVideoresWhenMissing();

    Record sizes = Record::array();
    for (const QString& size : readVideores())
        sizes.push_back(utf8(size));

    Record stored = readFile(preferencesFile());
    if (stored.is_object()) {
        rec = std::move(stored);
        const auto version = rec.find(setting::version.key);
        if (version == rec.end() || !version->is_string() || version->get<std::string>() != utf8(version_))
            migrate();
    } else {
        // A file that cannot be read is the user's all the same: it is kept, never written over.
        if (QFileInfo(preferencesFile()).isFile() && !readOnly)
            keepBrokenFile();
        refreshprefs();
    }
    // What the program sets on every start is written with whatever the user changes.
    rec[setting::videoResList.key] = sizes;
    rec[setting::prefpath.key] = utf8(folder());
    changed(setting::videoResList.key);
    changed(setting::prefpath.key);
}

QString Prefs::text(const char* key) const
{
    const auto it = rec.find(key);
    if (it != rec.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it != rec.end())
        report(key);
    return defaultText(key);
}

QString Prefs::defaultText(const char* key) const
{
    const auto unwritten = kUnwrittenDefaults.find(key);
    if (unwritten != kUnwrittenDefaults.end())
        return QString::fromStdString(unwritten->second);
    const Record d = defaults();
    const auto fallback = d.find(key);
    return fallback != d.end() && fallback->is_string() ? QString::fromStdString(fallback->get<std::string>()) : QString();
}

bool Prefs::flag(const char* key) const
{
    const auto it = rec.find(key);
    if (it != rec.end() && isFlagValue(*it))
        return flagValue(*it);
    const Record d = defaults();
    const auto fallback = d.find(key);
    return fallback != d.end() && isFlagValue(*fallback) && flagValue(*fallback);
}

int Prefs::integer(const char* key) const
{
    int value = 0;
    const auto it = rec.find(key);
    if (it != rec.end() && intValue(*it, &value))
        return value;
    if (it != rec.end())
        report(key);
    const Record d = defaults();
    const auto fallback = d.find(key);
    if (fallback != d.end() && intValue(*fallback, &value))
        return value;
    return 0;
}

QVector<int> Prefs::integers(const char* key) const
{
    QVector<int> values;
    const auto it = rec.find(key);
    if (it == rec.end() || !it->is_array())
        return values;
    for (const auto& element : *it) {
        int n = 0;
        if (!element.is_number_integer() || !intValue(element, &n))
            return {};
        values << n;
    }
    return values;
}

QStringList Prefs::texts(const char* key) const
{
    QStringList values;
    const auto it = rec.find(key);
    if (it == rec.end() || !it->is_array())
        return values;
    for (const auto& element : *it) {
        if (!element.is_string())
            return {};
        values << QString::fromStdString(element.get<std::string>());
    }
    return values;
}

QVector<bool> Prefs::patchlist() const
{
    const auto it = rec.find("patchlist");
    if (it != rec.end() && it->is_array() && it->size() == 16) {
        QVector<bool> values;
        for (const auto& element : *it) {
            if (!isFlagValue(element))
                break;
            values << flagValue(element);
        }
        if (values.size() == 16)
            return values;
    }
    QVector<bool> values(16, false);
    values[0] = values[1] = true;
    return values;
}

void Prefs::set(const Setting<QString>& setting, const QString& value)
{
    rec[setting.key] = utf8(value);
    changed(setting.key);
}

void Prefs::set(const Setting<bool>& setting, bool value)
{
    rec[setting.key] = value;
    changed(setting.key);
}

void Prefs::set(const Setting<int>& setting, int value)
{
    changed(setting.key);
    if (setting.form == SettingForm::Text)
        rec[setting.key] = utf8(QString::number(value));
    else
        rec[setting.key] = value;
}

void Prefs::set(const Setting<QVector<int>>& setting, const QVector<int>& values)
{
    Record list = Record::array();
    for (int v : values)
        list.push_back(v);
    rec[setting.key] = list;
    changed(setting.key);
}

void Prefs::setPatch(int channel, bool on)
{
    if (channel < 1 || channel > 16)
        return;
    QVector<bool> patch = patchlist();
    patch[channel - 1] = on;
    Record list = Record::array();
    for (bool b : patch)
        list.push_back(b);
    rec["patchlist"] = list;
    changed("patchlist");
}
