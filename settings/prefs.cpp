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

// Offered when videores.json cannot be read or holds no text entry, and written to it when it is
// missing.
const QStringList kDefaultVideoSizes = {
    QStringLiteral("original"),
    QStringLiteral("1280x720"),
    QStringLiteral("720x404"),
    QStringLiteral("400x224"),
};

std::string utf8(const QString& text) { return text.toStdString(); }

bool isFlagValue(const Record& v) { return v.is_boolean() || v.is_number(); }

bool flagValue(const Record& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    return v.get<double>() != 0.0;
}

// Writes *out only on success. A number with a fraction part, such as 36.0, is refused, while the
// text " 36 " gives 36.
bool intValue(const Record& v, int* out)
{
    if (v.is_number_integer()) {
        // Read wide first, so 3000000000 is refused instead of being cut down to some other int.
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

// Loads nothing: until loadprefs or setRecord runs, the record holds only the version and the
// getters answer with defaults.
Prefs::Prefs(const QString& version) : version_(version), folder_(settingsFolder(currentPlatform())), platform_(currentPlatform())
{
    rec_ = Record::object();
    rec_[setting::version.key] = utf8(version);
    say = [](const QString& line) { printLine(stdout, line); };
    complain = [](const QString& line) { printLine(stderr, line); };
}

QString Prefs::folder() const { return nativePath(platform_, folder_); }

QString Prefs::preferencesFile() const { return folder_ + QStringLiteral("/preferences.json"); }

QString Prefs::videoresFile() const { return folder_ + QStringLiteral("/videores.json"); }

SettingPlace Prefs::place() const { return SettingPlace{platform_, folder(), version_}; }

// Built on first need and kept. The reference holds until loadprefs resets the cache, because the
// default paths depend on the folder and platform.
const Prefs::Record& Prefs::defaults() const
{
    if (!fresh_)
        fresh_ = defaultRecord(place(), true);
    return *fresh_;
}

const Prefs::Record& Prefs::fallbacks() const
{
    if (!fallbacks_)
        fallbacks_ = defaultRecord(place(), false);
    return *fallbacks_;
}

// True only when both paths name existing files. One missing tool makes callers replace both
// paths, so the two come from the same lookup.
bool Prefs::storedToolsExist() const
{
    for (const char* key : {"FFmpeg", "FFprobe"}) {
        const auto it = rec_.find(key);
        if (it == rec_.end() || !it->is_string())
            return false;
        if (!QFileInfo(QString::fromStdString(it->get<std::string>())).isFile())
            return false;
    }
    return true;
}

void Prefs::refreshprefs()
{
    const Record& d = defaults();
    // setRecord can have put any JSON value here, and the assignments by key below need an object.
    if (!rec_.is_object())
        rec_ = Record::object();
    if (!storedToolsExist()) {
        rec_[setting::FFmpeg.key] = d[setting::FFmpeg.key];
        rec_[setting::FFprobe.key] = d[setting::FFprobe.key];
    }
    // Assignment keeps a field's place; new fields go to the end. A fresh record holds only
    // `version`, so it ends up in the order of the defaults table.
    for (const auto& field : d.items()) {
        // The tool paths were settled above; writing them here would undo the choice to keep tools
        // that still exist.
        if (field.key() != setting::FFmpeg.key && field.key() != setting::FFprobe.key)
            rec_[field.key()] = field.value();
        // Each default is noted as changed, even where the value is the same, so the save writes
        // it over what the file holds.
        changed(field.key().c_str());
    }
    saveAtLoad();
}

void Prefs::saveAtLoad()
{
    // Only the command-line tool reads without writing; a window whose settings cannot be written
    // says so once it stands, as the changes of this run would be lost too.
    const auto saved = saveprefs();
    if (!saved && !readOnly)
        loadWarnings << QStringLiteral("Your settings cannot be saved: %1").arg(saved.error());
}

void Prefs::migrate()
{
    // Every setting an older version wrote keeps its meaning: only what it lacks is added, with
    // its default, and tools that are gone are looked for again.
    const Record& d = defaults();
    if (!storedToolsExist()) {
        for (const char* key : {setting::FFmpeg.key, setting::FFprobe.key}) {
            rec_[key] = d[key];
            changed(key);
        }
    }
    for (const auto& field : d.items()) {
        if (!rec_.contains(field.key())) {
            rec_[field.key()] = field.value();
            changed(field.key().c_str());
        }
    }
    // The loop above leaves an existing version alone, so it is set here; otherwise each later
    // load would see a difference and migrate again.
    rec_[setting::version.key] = utf8(version_);
    changed(setting::version.key);
    saveAtLoad();
}

void Prefs::keepBrokenFile()
{
    const QString broken = preferencesFile();
    const QString stamp
        = broken + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stamp;
    // A second broken file within the same second gets "-2" after the stamp, the next "-3", so no
    // kept file is in the way of the rename.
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

// Each key is listed once, at the place of its first change. Code that writes to rec_ directly has
// to call this too, or saveprefs leaves the file's old value standing.
void Prefs::changed(const char* key)
{
    if (!changed_.contains(QString::fromLatin1(key)))
        changed_ << QString::fromLatin1(key);
}

// reported_ is not cleared, so a key is named once in the life of this object, however often it is
// read and even if it is set again.
void Prefs::report(const char* key) const
{
    if (reported_.contains(QString::fromLatin1(key)))
        return;
    reported_.insert(QString::fromLatin1(key));
    const auto it = rec_.find(key);
    say(QStringLiteral("settings: %1 holds %2, which it does not take; its default is used")
            .arg(QString::fromLatin1(key), it == rec_.end() ? QStringLiteral("nothing") : QString::fromStdString(it->dump())));
}

// A missing field falls back silently; one of the wrong type or with a refused value is reported
// first. A videoRes of "1280" is reported and read as "1280x720".
QString Prefs::get(const Setting<QString>& setting) const
{
    const auto it = rec_.find(setting.key);
    if (it != rec_.end() && it->is_string()) {
        const QString value = QString::fromStdString(it->get<std::string>());
        if (!setting.accepts || setting.accepts(value))
            return value;
    }
    if (it != rec_.end())
        report(setting.key);
    if (!setting.fallback.lookUp)
        return QString::fromUtf8(setting.fallback.text);
    // Reading by key from a const record does not add a missing field, so every setting with a
    // lookUp must be present in the record of fallbacks().
    return QString::fromStdString(fallbacks()[setting.key].get<std::string>());
}

bool Prefs::get(const Setting<bool>& setting) const
{
    const auto it = rec_.find(setting.key);
    if (it != rec_.end() && isFlagValue(*it))
        return flagValue(*it);
    return setting.fallback.value;
}

// gainVol reads as 12 from either 12 or "12"; 45 is outside its range, so it is reported and the
// default 9 is returned.
int Prefs::get(const Setting<int>& setting) const
{
    int value = 0;
    const auto it = rec_.find(setting.key);
    if (it != rec_.end() && intValue(*it, &value) && (!setting.accepts || setting.accepts(value)))
        return value;
    if (it != rec_.end())
        report(setting.key);
    return setting.fallback.value;
}

namespace {

// Far beyond any settings file; a larger one is broken.
constexpr int kMostSettingsBytes = 4 * 1024 * 1024;

} // namespace

Prefs::Record parseSettingsText(const QByteArray& text)
{
    // A deeper file is broken too, and would take the parser and every reader after it deep into
    // the stack.
    constexpr int kMaxDepth = 32;
    if (text.size() > kMostSettingsBytes)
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
    return parseSettingsText(file.read(kMostSettingsBytes + 1));
}

Result<void> Prefs::writeFile(const QString& path, const Record& value)
{
    if (readOnly)
        return Failure{FailureKind::Refused, QStringLiteral("%1 is only read here").arg(path)};
    // Nothing is saved that the next start would refuse and put aside.
    const QByteArray text = settingsFileText(value, platform_);
    if (text.size() > kMostSettingsBytes) {
        const QString why = QStringLiteral("%1 would be over %2 MB, more than a start reads; it was not written")
                                .arg(nativePath(platform_, path))
                                .arg(kMostSettingsBytes / (1024 * 1024));
        complain(why);
        return Failure{FailureKind::WriteFailed, why};
    }
    // A crash or a full disk never leaves half a file where the good one was.
    const auto written = writeWholeFile(path, text);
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
            const auto it = rec_.find(utf8(key));
            if (it != rec_.end())
                onDisk[utf8(key)] = *it;
        }
    } else {
        onDisk = rec_;
    }
    // A value refused when read goes back to its default here, so that a file broken by hand is
    // mended by the next save rather than kept (and grown past what a start reads).
    for (const QString& key : reported_) {
        const std::string name = utf8(key);
        if (defaults().contains(name))
            onDisk[name] = defaults()[name];
        else
            onDisk.erase(name);
    }
    const auto written = writeFile(preferencesFile(), onDisk);
    if (written)
        changed_.clear();
    return written;
}

// An existing file is left as it is, so a font or background the user put there survives. A failed
// copy is only logged and does not stop the load.
void Prefs::seed(const AppContext& ctx, const QString& name)
{
    const QString target = folder_ + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        return;
    const QString source = ctx.resource(name);
    if (source.isEmpty() || !QFile::copy(source, target))
        say(QStringLiteral("failed"));
}

Result<void> Prefs::writeVideoresWhenMissing()
{
    if (readOnly || QFileInfo::exists(videoresFile()))
        return {};
    Record sizes = Record::object();
    // Keys count from "1", so the four built-in sizes become "1" to "4".
    for (int i = 0; i < kDefaultVideoSizes.size(); ++i)
        sizes[std::to_string(i + 1)] = utf8(kDefaultVideoSizes[i]);
    return writeFile(videoresFile(), sizes);
}

QStringList Prefs::readVideores()
{
    const Record sizes = readFile(videoresFile());
    if (!sizes.is_object())
        return kDefaultVideoSizes;
    QStringList list;
    // Goes through the entries in file order and passes over those that are not text; the key
    // names play no part.
    for (const auto& item : sizes.items()) {
        if (item.value().is_string())
            list << QString::fromStdString(item.value().get<std::string>());
    }
    return list.isEmpty() ? kDefaultVideoSizes : list;
}

void Prefs::loadprefs(const AppContext& ctx)
{
    // These replace the constructor's values and come before everything below, since the file
    // paths and the defaults are derived from them.
    platform_ = ctx.platform();
    folder_ = settingsFolder(platform_);
    // The defaults depend on both.
    fresh_.reset();
    fallbacks_.reset();
    say(folder());

    if (!QFileInfo(folder_).isDir())
        say(QDir().mkpath(folder_) ? QStringLiteral("succes") : QStringLiteral("mkdir settingsfolder failed"));

    seed(ctx, QStringLiteral("courbd.ttf"));
    seed(ctx, QStringLiteral("bg.png"));
    // Without the file the built-in sizes are offered; the debug log says why it is missing.
    if (const auto written = writeVideoresWhenMissing(); !written)
        say(written.error());

    Record sizes = Record::array();
    for (const QString& size : readVideores())
        sizes.push_back(utf8(size));

    Record stored = readFile(preferencesFile());
    if (stored.is_object()) {
        rec_ = std::move(stored);
        const auto version = rec_.find(setting::version.key);
        // A missing or non-text version counts as a different one, so such a file is migrated as
        // well.
        if (version == rec_.end() || !version->is_string() || version->get<std::string>() != utf8(version_))
            migrate();
    } else {
        // A file that cannot be read is the user's all the same: it is kept, never written over.
        if (QFileInfo(preferencesFile()).isFile() && !readOnly)
            keepBrokenFile();
        // Runs after the broken file was moved aside, so saveprefs finds no readable record and
        // writes the whole of rec_.
        refreshprefs();
    }
    // What the program sets on every start is written with whatever the user changes.
    rec_[setting::videoResList.key] = sizes;
    rec_[setting::prefpath.key] = utf8(folder());
    changed(setting::videoResList.key);
    changed(setting::prefpath.key);
}

QVector<int> Prefs::get(const Setting<QVector<int>>& setting) const
{
    const QVector<int> values = integers(setting.key);
    if (!setting.accepts || setting.accepts(values))
        return values;
    report(setting.key);
    return {};
}

QStringList Prefs::get(const Setting<QStringList>& setting) const
{
    const QStringList values = texts(setting.key);
    if (!setting.accepts || setting.accepts(values))
        return values;
    report(setting.key);
    return {};
}

QVector<int> Prefs::integers(const char* key) const
{
    QVector<int> values;
    const auto it = rec_.find(key);
    if (it == rec_.end() || !it->is_array())
        return values;
    for (const auto& element : *it) {
        int n = 0;
        // The type is checked first because intValue also takes text. One bad element empties the
        // whole list: [10, "20"] gives nothing, as dropping just one would shift the values behind
        // it.
        if (!element.is_number_integer() || !intValue(element, &n))
            return {};
        values << n;
    }
    return values;
}

QStringList Prefs::texts(const char* key) const
{
    QStringList values;
    const auto it = rec_.find(key);
    if (it == rec_.end() || !it->is_array())
        return values;
    for (const auto& element : *it) {
        // As with integers, one element of another type gives an empty list, not a shortened one.
        if (!element.is_string())
            return {};
        values << QString::fromStdString(element.get<std::string>());
    }
    return values;
}

QVector<bool> Prefs::patchlist() const
{
    const auto it = rec_.find(setting::patchlist.key);
    // Only a list of exactly sixteen flags is taken. An element that is no flag ends the loop
    // early, the count falls short and the default with channels 1 and 2 on is returned.
    if (it != rec_.end() && it->is_array() && it->size() == 16) {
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

// The value is not checked against accepts here: a refused one is stored as given, and get then
// answers with the default. This holds for the other setters too, and none of them writes to disk.
void Prefs::set(const Setting<QString>& setting, const QString& value)
{
    rec_[setting.key] = utf8(value);
    changed(setting.key);
}

void Prefs::set(const Setting<bool>& setting, bool value)
{
    rec_[setting.key] = value;
    changed(setting.key);
}

void Prefs::set(const Setting<int>& setting, int value)
{
    changed(setting.key);
    // Keeps the form the file uses for the field: a gainVol of 9 is stored as "9", a gop of 100 as
    // the number 100.
    if (setting.form == SettingForm::Text)
        rec_[setting.key] = utf8(QString::number(value));
    else
        rec_[setting.key] = value;
}

void Prefs::set(const Setting<QVector<int>>& setting, const QVector<int>& values)
{
    Record list = Record::array();
    for (int v : values)
        list.push_back(v);
    rec_[setting.key] = list;
    changed(setting.key);
}

void Prefs::set(const Setting<QStringList>& setting, const QStringList& values)
{
    Record list = Record::array();
    for (const QString& v : values)
        list.push_back(v.toStdString());
    rec_[setting.key] = list;
    changed(setting.key);
}

void Prefs::setPatch(int channel, bool on)
{
    // Channels count from 1; a number outside 1 to 16 is ignored and nothing is noted as changed.
    if (channel < 1 || channel > 16)
        return;
    // Starts from the checked list, so a damaged one is replaced as a whole. With no list stored,
    // switching channel 3 on stores 1, 2 and 3 as on.
    QVector<bool> patch = patchlist();
    patch[channel - 1] = on;
    Record list = Record::array();
    for (bool b : patch)
        list.push_back(b);
    rec_[setting::patchlist.key] = list;
    changed(setting::patchlist.key);
}
