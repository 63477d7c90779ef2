#pragma once

#include "base/appcontext.h"
#include "base/platform.h"
#include "base/result.h"
#include "settings/settingkeys.h"
#include "settings/settinglist.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The one settings record: named fields in an order that is part of the file format. Fields are
// read and written through their declared `Setting` (settings/settingkeys.h); a reader falls back
// to the field's default when a field is missing or holds a value of the wrong type, so a
// hand-edited file can never break a caller.
class Prefs {
public:
    using Record = nlohmann::ordered_json;

    explicit Prefs(const QString& version = QStringLiteral(TOLLAMERE_VERSION));

    // The record as it stands, every field read or not.
    const Record& record() const { return rec_; }
    // Takes a record read elsewhere (a hand-edited file's content), checked on every read as a
    // loaded file's is.
    void setRecord(Record record) { rec_ = std::move(record); }

    // Finds the settings folder, seeds its files, loads preferences.json or sets defaults.
    void loadprefs(const AppContext& ctx);
    // A reader only (the command-line tool): defaults fill a missing or broken file in memory,
    // and neither preferences.json nor videores.json is ever written.
    bool readOnly = false;
    // Every field back to its default (tool paths kept while both still exist), then saved.
    void refreshprefs();
    // Writes the settings this instance changed over preferences.json as it is on disk now, under
    // a lock, so two windows do not undo each other; the whole record when there is no readable
    // file. The failure says why it could not be written.
    Result<void> saveprefs();
    // What the load has to tell the user once (a broken file kept aside); taken by the window.
    QStringList loadWarnings;

    // The settings folder in the platform's native form, as the record stores it.
    QString folder() const;
    Platform platform() const { return platform_; }
    QString preferencesFile() const;
    QString videoresFile() const;

    // The record that defaults would give, in the order of a fresh file; made once for the
    // settings folder in use.
    const Record& defaults() const;

    // A value the setting does not accept, or of another type, reads as the default and is named
    // once in the debug log (`say`).
    QString get(const Setting<QString>& setting) const;
    // A flag stored as a boolean or as a number (0 is off).
    bool get(const Setting<bool>& setting) const;
    // An integer stored as a number or as a text that holds one.
    int get(const Setting<int>& setting) const;
    QVector<int> get(const Setting<QVector<int>>& setting) const;
    QStringList get(const Setting<QStringList>& setting) const;
    // Always sixteen entries, channel 1 first.
    QVector<bool> patchlist() const;

    void set(const Setting<QString>& setting, const QString& value);
    // Flags are written as booleans.
    void set(const Setting<bool>& setting, bool value);
    void set(const Setting<int>& setting, int value);
    void set(const Setting<QVector<int>>& setting, const QVector<int>& values);
    void set(const Setting<QStringList>& setting, const QStringList& values);
    void setPatch(int channel, bool on);

    // Diagnostic lines: `say` for standard output as the settings folder reports them,
    // `complain` for standard error. Tests replace them to read what was said.
    std::function<void(const QString&)> say;
    std::function<void(const QString&)> complain;

private:
    SettingPlace place() const;
    // Every setting's default, those written only once set included.
    const Record& fallbacks() const;
    void changed(const char* key);
    void report(const char* key) const;
    void migrate();
    // Saves what the load added or changed; a failure becomes a load warning.
    void saveAtLoad();
    void keepBrokenFile();
    QVector<int> integers(const char* key) const;
    QStringList texts(const char* key) const;

    bool storedToolsExist() const;
    void seed(const AppContext& ctx, const QString& name);
    Result<void> writeVideoresWhenMissing();
    QStringList readVideores();
    Result<void> writeFile(const QString& path, const Record& value);
    Record readFile(const QString& path) const;

    Record rec_;
    QString version_;
    // The defaults for the folder and platform in use, made on first need.
    mutable std::optional<Record> fresh_;
    mutable std::optional<Record> fallbacks_;
    // Keys set since the last save, in the order they were first set, which a save writes over
    // the file on disk (new keys at its end in that order).
    QStringList changed_;
    // Keys whose stored value was not taken, already named in the debug log.
    mutable QSet<QString> reported_;
    QString folder_; // with "/" separators, for the file operations
    Platform platform_;
};

// A settings file's text as a record, or a discarded value when it is no JSON, larger than the
// program ever writes, or nested deeper than any settings file is.
Prefs::Record parseSettingsText(const QByteArray& text);
