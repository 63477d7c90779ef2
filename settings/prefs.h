#pragma once

#include "base/appcontext.h"
#include "base/platform.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The one settings record: named fields in an order that is part of the file format. Fields are
// read and written by name; the typed readers fall back to the field's default when a field is
// missing or holds a value of the wrong type, so a hand-edited file can never break a caller.
class Prefs {
public:
    using Record = nlohmann::ordered_json;

    explicit Prefs(const QString& version = QStringLiteral(TOLLAMERE_VERSION));

    Record rec;

    // Finds the settings folder, seeds its files, loads preferences.json or sets defaults.
    void loadprefs(const AppContext& ctx);
    // A reader only (the command-line tool): defaults fill a missing or broken file in memory,
    // and neither preferences.json nor videores.json is ever written.
    bool readOnly = false;
    // Every field back to its default (tool paths kept while both still exist), then saved.
    void refreshprefs();
    // Writes the whole record to preferences.json; false when the file could not be written.
    bool saveprefs();

    // The settings folder in the platform's native form, as the record stores it.
    QString folder() const;
    Platform platform() const { return platform_; }
    QString preferencesFile() const;
    QString videoresFile() const;

    // The record that defaults would give, in the order of a fresh file.
    Record defaults() const;

    QString text(const char* key) const;
    bool flag(const char* key) const;
    // Integer fields, and text fields that hold an integer (gainVol, fontsize).
    int integer(const char* key) const;
    QVector<int> integers(const char* key) const;
    QStringList texts(const char* key) const;
    // Always sixteen entries, channel 1 first.
    QVector<bool> patchlist() const;

    void setText(const char* key, const QString& value);
    void setFlag(const char* key, bool value);
    void setInteger(const char* key, int value);
    void setIntegers(const char* key, const QVector<int>& values);
    void setPatch(int channel, bool on);

    // Diagnostic lines: `say` for standard output as the settings folder reports them,
    // `complain` for standard error. Tests replace them to read what was said.
    std::function<void(const QString&)> say;
    std::function<void(const QString&)> complain;

private:
    QString defaultToolPath(const QString& name) const;
    bool storedToolsExist() const;
    void seed(const AppContext& ctx, const QString& name);
    void writeVideoresWhenMissing();
    QStringList readVideores();
    bool writeFile(const QString& path, const Record& value);
    Record readFile(const QString& path) const;

    QString version_;
    QString folder_; // with "/" separators, for the file operations
    Platform platform_;
};

// A settings file's text as a record, or a discarded value when it is no JSON, larger than the
// program ever writes, or nested deeper than any settings file is.
Prefs::Record parseSettingsText(const QByteArray& text);
