#include "base/appcontext.h"
#include "settings/prefs.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as empty bytes, the same as a file of length zero; where that
// difference matters, tests check existence separately.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the caller
// runs on. The file closes when the helper returns, so the bytes are there for the next reader.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Keys come out in the order the record holds them, so comparing the lists checks position as well
// as presence.
QStringList keys(const Prefs::Record& rec)
{
    QStringList list;
    for (const auto& item : rec.items())
        list << QString::fromStdString(item.key());
    return list;
}

// The order in which defaults are written. Three settings are left out on purpose: prefpath joins
// the record during the load, so tests append it, while huntltc and parallelRenders enter the file
// once they are set. A new default field has to be added here at its place in the table.
const QStringList kTableOrder = {
    "version",      "FFmpeg",    "FFprobe",  "huntirig",  "presetpath",    "colorsystem",  "lastloc",
    "lastinputloc", "sourceSub", "videoOut", "gop",       "videoRes",      "burnIn",       "retainSub",
    "gain",         "gainVol",   "acodec",   "patchlist", "reversedpatch", "mainPos",      "columnwidth",
    "fontfile",     "bgfile",    "fontsize", "testmodus", "bgpng",         "videoResList", "debugmode",
};

// A private data home for each test, and the lines the store prints.
struct Home {
    // Removed with its contents when the Home goes out of scope, so nothing carries over between
    // tests or data rows.
    QTemporaryDir dir;
    QStringList said;
    QStringList complained;

    // The variable belongs to the whole process, so the Home built last decides the data
    // directory. Tests therefore build the Home first and the Prefs after it.
    Home() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
    QString folder() const { return dir.path() + QStringLiteral("/Tollamere"); }
    QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    // The callbacks hold a pointer to this Home, so it must outlive the Prefs; declaring Home
    // first ensures that. Lines from several Prefs loaded through one Home pile up in the same
    // lists.
    void listen(Prefs& prefs)
    {
        prefs.say = [this](const QString& line) { said << line; };
        prefs.complain = [this](const QString& line) { complained << line; };
    }
    // The callbacks are attached before loadprefs runs, otherwise the lines printed during the
    // load would be lost. Passing the platform lets one machine check the rules for the others.
    void load(Prefs& prefs, Platform platform = Platform::Other)
    {
        listen(prefs);
        prefs.loadprefs(AppContext(QStringLiteral(TOLLAMERE_BIN_DIR), platform));
    }
    // Must run before load, which would otherwise find no file and write defaults. Calling it
    // again overwrites the current file, which lets a test break it a second time.
    void prepare(const QByteArray& preferences)
    {
        QVERIFY(QDir().mkpath(folder()));
        writeAll(file(QStringLiteral("preferences.json")), preferences);
    }
};

} // namespace

class TestPrefs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartSeedsAndWritesDefaults();
    void toggledFlagIsWrittenAsBoolean();
    void newerSettingsComeLastOnceSet();
    void otherVersionKeepsExistingToolPathsAndOrder();
    void otherVersionWithMissingToolsGetsDefaults();
    void unusableFileGivesDefaults_data();
    void unusableFileGivesDefaults();
    void olderVersionIsMigrated();
    void twoInstancesDoNotUndoEachOther();
    void valuesAreCheckedWhereRead_data();
    void valuesAreCheckedWhereRead();
    void refusedValuesAreNotSavedAgain();
    void videoSizesComeFromTheEditedFile();
    void brokenVideoSizesFileGivesDefaultsAndStays();
    void nonAsciiPathRoundTrips();
    void platformDefaultsAndLineEnds();
    void wrongTypesFallBackToDefaults();
    void unwritableFileIsReportedAndLoadGoesOn();
    void fullDiskKeepsTheOldFile();
    void readerNeverWrites();
};

void TestPrefs::firstStartSeedsAndWritesDefaults()
{
    Home home;
    Prefs prefs;
    home.load(prefs);

    // The list is exact: an extra line, a missing one or a corrected spelling of "succes" fails
    // the test.
    QCOMPARE(home.said, QStringList({home.folder(), "succes", "SAVING"}));
    QVERIFY(home.complained.isEmpty());
    QCOMPARE(readAll(home.file("courbd.ttf")), readAll(TOLLAMERE_BIN_DIR "/courbd.ttf"));
    QCOMPARE(readAll(home.file("bg.png")), readAll(TOLLAMERE_BIN_DIR "/bg.png"));
    // The numbered values here are the ones that appear, in the same order, as videoResList
    // further down.
    QCOMPARE(readAll(home.file("videores.json")),
             QByteArray("{\n    \"1\": \"original\",\n    \"2\": \"1280x720\",\n"
                        "    \"3\": \"720x404\",\n    \"4\": \"400x224\"\n}"));

    // The file written at defaults: the table's order, no prefpath, no sizes yet.
    const QByteArray f = home.folder().toUtf8();
    // The two tool paths depend on the machine, so they are taken from the loaded record; the rest
    // is literal. The mixed forms matter: some flags default to 0 or 1, others to false, and
    // gainVol and fontsize are numbers held as text.
    const QByteArray expected = QByteArray("{\n"
                                           "    \"version\": \"3.2.4\",\n"
                                           "    \"FFmpeg\": \"")
        + QByteArray::fromStdString(prefs.record()["FFmpeg"].get<std::string>())
        + "\",\n"
          "    \"FFprobe\": \""
        + QByteArray::fromStdString(prefs.record()["FFprobe"].get<std::string>())
        + "\",\n"
          "    \"huntirig\": false,\n"
          "    \"presetpath\": \""
        + f
        + "\",\n"
          "    \"colorsystem\": \"25\",\n"
          "    \"lastloc\": \"\",\n"
          "    \"lastinputloc\": \"\",\n"
          "    \"sourceSub\": 1,\n"
          "    \"videoOut\": 0,\n"
          "    \"gop\": 100,\n"
          "    \"videoRes\": \"1280x720\",\n"
          "    \"burnIn\": 0,\n"
          "    \"retainSub\": 0,\n"
          "    \"gain\": 0,\n"
          "    \"gainVol\": \"9\",\n"
          "    \"acodec\": \"AAC\",\n"
          "    \"patchlist\": [\n"
          "        true,\n        true,\n        false,\n        false,\n        false,\n        false,\n"
          "        false,\n        false,\n        false,\n        false,\n        false,\n        false,\n"
          "        false,\n        false,\n        false,\n        false\n"
          "    ],\n"
          "    \"reversedpatch\": false,\n"
          "    \"mainPos\": [],\n"
          "    \"columnwidth\": [],\n"
          "    \"fontfile\": \""
        + f
        + "/courbd.ttf\",\n"
          "    \"bgfile\": \""
        + f
        + "/bg.png\",\n"
          "    \"fontsize\": \"36\",\n"
          "    \"testmodus\": 0,\n"
          "    \"bgpng\": \"\",\n"
          "    \"videoResList\": [],\n"
          "    \"debugmode\": false\n"
          "}";
    // This is the file as the load left it, with an empty videoResList and no prefpath, although
    // memory already holds both. They reach the disk with the saveprefs call below.
    QCOMPARE(readAll(home.file("preferences.json")), expected);

    // The tools: the system's own when it has them, else the settings folder's.
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QCOMPARE(prefs.get(setting::FFmpeg), ffmpeg.isEmpty() ? home.file("FFmpeg/ffmpeg") : ffmpeg);

    // In memory after the load, and so in the file written at close.
    QCOMPARE(keys(prefs.record()), kTableOrder + QStringList{"prefpath"});
    QCOMPARE(prefs.get(setting::videoResList), QStringList({"original", "1280x720", "720x404", "400x224"}));
    QCOMPARE(prefs.get(setting::prefpath), home.folder());
    QVERIFY(prefs.saveprefs());
    const QByteArray saved = readAll(home.file("preferences.json"));
    QVERIFY(saved.contains("\"videoResList\": [\n        \"original\",\n        \"1280x720\","));
    QVERIFY(saved.endsWith(QByteArray("    \"prefpath\": \"") + f + "\"\n}"));

    // A second start reads the file back without writing defaults again.
    Prefs second;
    QStringList said;
    // Uses its own list instead of home.listen, so the lines of the first load do not mix with
    // those of the second.
    second.say = [&](const QString& line) { said << line; };
    second.loadprefs(AppContext(QStringLiteral(TOLLAMERE_BIN_DIR), Platform::Other));
    // With the files in place and the version current, the folder is the one line printed: no
    // copying and no "SAVING".
    QCOMPARE(said, QStringList{home.folder()});
    QCOMPARE(second.record(), prefs.record());
}

// A default flag is stored as a number, but set stores a real boolean. sourceSub goes from 1 to
// false, while the untouched videoOut keeps its 0, so a save does not rewrite the form of fields
// nobody changed.
void TestPrefs::toggledFlagIsWrittenAsBoolean()
{
    Home home;
    Prefs prefs;
    home.load(prefs);
    QVERIFY(prefs.get(setting::sourceSub));
    QVERIFY(!prefs.get(setting::videoOut));

    prefs.set(setting::sourceSub, !prefs.get(setting::sourceSub));
    QVERIFY(prefs.saveprefs());
    const QByteArray saved = readAll(home.file("preferences.json"));
    QVERIFY(saved.contains("    \"sourceSub\": false,\n"));
    QVERIFY(saved.contains("    \"videoOut\": 0,\n"));
}

// A setting absent from the file still reads as its default, and a save does not add it. That
// keeps the file unchanged for users who never touch the newer settings.
void TestPrefs::newerSettingsComeLastOnceSet()
{
    Home home;
    Prefs prefs;
    home.load(prefs);
    QVERIFY(!prefs.get(setting::huntltc));
    QCOMPARE(prefs.get(setting::parallelRenders), QStringLiteral("Automatic"));
    QVERIFY(prefs.saveprefs());
    const QByteArray older = readAll(home.file("preferences.json"));
    QVERIFY(!older.contains("huntltc") && !older.contains("parallelRenders"));

    // The file as it was, line for line, with the two settings after its last field.
    prefs.set(setting::huntltc, true);
    prefs.set(setting::parallelRenders, "2");
    QVERIFY(prefs.saveprefs());
    const QByteArray newer = readAll(home.file("preferences.json"));
    // The next line cuts two bytes to remove the closing "\n}" and append the new fields, which is
    // right only if the file ends this way.
    QVERIFY(older.endsWith("\n}"));
    QCOMPARE(newer, older.chopped(2) + ",\n    \"huntltc\": true,\n    \"parallelRenders\": \"2\"\n}");

    Prefs again;
    home.load(again);
    QVERIFY(again.get(setting::huntltc));
    QCOMPARE(again.get(setting::parallelRenders), QStringLiteral("2"));
}

void TestPrefs::otherVersionKeepsExistingToolPathsAndOrder()
{
    Home home;
    // The tools lie outside the settings folder, so the paths cannot be mistaken for defaults.
    // Their content is just "x": being present is enough for the paths to be kept.
    QTemporaryDir tools;
    const QString ffmpeg = tools.filePath("my-ffmpeg");
    const QString ffprobe = tools.filePath("my-ffprobe");
    writeAll(ffmpeg, "x");
    writeAll(ffprobe, "x");
    // The fields are deliberately out of table order and include one the table does not know, to
    // show that migration neither sorts nor drops what it finds.
    home.prepare("{\"colorsystem\": \"50\", \"FFprobe\": \"" + ffprobe.toUtf8()
                 + "\", \"oldfield\": [1, 2],"
                   " \"version\": \"3.1.0\", \"FFmpeg\": \""
                 + ffmpeg.toUtf8() + "\", \"gop\": 12}");

    Prefs prefs;
    home.load(prefs);
    QCOMPARE(prefs.get(setting::FFmpeg), ffmpeg);
    QCOMPARE(prefs.get(setting::FFprobe), ffprobe);
    // An older version's settings keep their values.
    QCOMPARE(prefs.get(setting::colorsystem), QStringLiteral("50"));
    QCOMPARE(prefs.get(setting::gop), 12);
    QCOMPARE(prefs.get(setting::version), QStringLiteral("3.2.4"));
    QCOMPARE(QByteArray::fromStdString(prefs.record()["oldfield"].dump()), QByteArray("[1,2]"));

    // The old file's fields keep their places; the rest follow in the table's order.
    QStringList expected = {"colorsystem", "FFprobe", "oldfield", "version", "FFmpeg", "gop"};
    // Five of the six fields in the file are also in the table of 28, so 23 more are appended,
    // giving 29 before prefpath.
    for (const QString& key : kTableOrder) {
        if (!expected.contains(key))
            expected << key;
    }
    QCOMPARE(keys(prefs.record()), expected + QStringList{"prefpath"});
    // No saveprefs was called: the migrated file was written by the load itself.
    const QByteArray saved = readAll(home.file("preferences.json"));
    QVERIFY(saved.startsWith("{\n    \"colorsystem\": \"50\",\n    \"FFprobe\": "));
    QVERIFY(saved.contains("\"oldfield\": [\n        1,\n        2\n    ],"));
}

// The two tool paths stand or fall together. FFmpeg points to an existing file here, yet the
// missing FFprobe is enough to send FFmpeg back to its default too.
void TestPrefs::otherVersionWithMissingToolsGetsDefaults()
{
    Home home;
    QTemporaryDir tools;
    const QString ffmpeg = tools.filePath("my-ffmpeg");
    writeAll(ffmpeg, "x");
    home.prepare("{\"version\": \"2.0\", \"FFmpeg\": \"" + ffmpeg.toUtf8() + "\", \"FFprobe\": \"/nowhere/ffprobe\"}");

    Prefs prefs;
    home.load(prefs);
    QVERIFY(prefs.get(setting::FFmpeg) != ffmpeg);
    QCOMPARE(prefs.get(setting::FFmpeg), QString::fromStdString(prefs.defaults()["FFmpeg"].get<std::string>()));
}

// The rows are unusable for different reasons: bad syntax, nothing at all, valid JSON that is not
// an object, and nesting that is too deep. The last row is well formed and has the current
// version, so its 40 nested arrays are the sole ground for refusing it.
void TestPrefs::unusableFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("array") << QByteArray("[1, 2, 3]");
    QTest::newRow("broken") << QByteArray("{\"version\": \"3.2.4\", \"gop\": ");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("text") << QByteArray("\"3.2.4\"");
    QTest::newRow("a trailing comma") << QByteArray("{\"version\": \"3.2.4\", \"gop\": 5,}");
    QTest::newRow("nested deeper than any settings file") << QByteArray(100000, '[') + QByteArray(100000, ']');
    QTest::newRow("deep inside a valid record")
        << "{\"version\": \"3.2.4\", \"x\": " + QByteArray(40, '[') + QByteArray(40, ']') + "}";
}

void TestPrefs::unusableFileGivesDefaults()
{
    QFETCH(QByteArray, content);
    Home home;
    home.prepare(content);
    Prefs prefs;
    home.load(prefs);
    QVERIFY(home.said.contains("SAVING"));
    QCOMPARE(prefs.get(setting::colorsystem), QStringLiteral("25"));
    QCOMPARE(prefs.get(setting::version), QStringLiteral("3.2.4"));
    // With exceptions turned off, the parser returns a discarded value for bad text, so the
    // is_object check below fails cleanly instead of an exception ending the test.
    Prefs::Record written = Prefs::Record::parse(readAll(home.file("preferences.json")).toStdString(), nullptr, false);
    QVERIFY(written.is_object());
    QCOMPARE(written["colorsystem"].get<std::string>(), std::string("25"));

    // The broken file is the user's: kept beside, as it was, and named once with it.
    const QStringList kept = QDir(home.folder()).entryList({"preferences.json.broken-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The suffix is eight digits, a hyphen and six digits; the pattern is anchored, so a first
    // copy may carry nothing after them.
    QVERIFY(QRegularExpression("^preferences\\.json\\.broken-[0-9]{8}-[0-9]{6}$").match(kept[0]).hasMatch());
    QCOMPARE(readAll(home.file(kept[0])), content);
    QCOMPARE(prefs.loadWarnings.size(), 1);
    QVERIFY(prefs.loadWarnings[0].contains(home.file("preferences.json") + " could not be read"));
    QVERIFY(prefs.loadWarnings[0].contains(home.file(kept[0])));

    // A second broken file in the same second keeps its own name.
    home.prepare(content);
    Prefs again;
    home.load(again);
    QCOMPARE(QDir(home.folder()).entryList({"preferences.json.broken-*"}, QDir::Files).size(), 2);
}

void TestPrefs::olderVersionIsMigrated()
{
    // A file 3.2.3 wrote: every setting keeps its value, the version is brought up to date and
    // what it lacked is added at its end.
    Home home;
    // The values differ from the defaults, for instance gop 40 against 100 and gainVol 12 against
    // 9, so a setting that was reset instead of carried over would be noticed.
    home.prepare("{\"version\": \"3.2.3\", \"colorsystem\": \"29.97d\", \"gop\": 40, \"gainVol\": \"12\", \"gain\": 1, "
                 "\"acodec\": \"MP3\", \"patchlist\": [true, false, true, false, false, false, false, false, false, false, "
                 "false, false, false, false, false, false], \"lastloc\": \"/renders\", \"fontsize\": \"48\"}");
    Prefs prefs;
    home.load(prefs);
    QCOMPARE(prefs.get(setting::version), QStringLiteral("3.2.4"));
    QCOMPARE(prefs.get(setting::colorsystem), QStringLiteral("29.97d"));
    QCOMPARE(prefs.get(setting::gop), 40);
    QCOMPARE(prefs.get(setting::gainVol), 12);
    QVERIFY(prefs.get(setting::gain));
    QCOMPARE(prefs.get(setting::acodec), QStringLiteral("MP3"));
    QCOMPARE(prefs.patchlist()[2], true);
    QCOMPARE(prefs.get(setting::lastloc), QStringLiteral("/renders"));
    QCOMPARE(prefs.get(setting::fontsize), 48);
    QVERIFY(prefs.loadWarnings.isEmpty());
    const Prefs::Record saved = Prefs::Record::parse(readAll(home.file("preferences.json")).toStdString());
    QCOMPARE(saved["colorsystem"].get<std::string>(), std::string("29.97d"));
    QCOMPARE(saved["version"].get<std::string>(), std::string("3.2.4"));
    // The nine fields the old file had stay first and in their old order; added fields may only
    // follow them.
    QCOMPARE(keys(saved).mid(0, 9),
             QStringList({"version", "colorsystem", "gop", "gainVol", "gain", "acodec", "patchlist", "lastloc", "fontsize"}));
    QVERIFY(saved.contains("FFmpeg") && saved.contains("debugmode"));
}

// Both instances load the same file, so each holds a stale copy of what the other changes. Second
// still has colorsystem 25 in memory when it saves gop 30, and first still has gop 100 when it
// saves again. The file must end with 50 and 30, so a save may carry over just the instance's own
// changes.
void TestPrefs::twoInstancesDoNotUndoEachOther()
{
    Home home;
    Prefs first;
    home.load(first);
    Prefs second;
    home.load(second);
    first.set(setting::colorsystem, "50");
    QVERIFY(first.saveprefs());
    second.set(setting::gop, 30);
    QVERIFY(second.saveprefs());
    // The later save keeps the earlier one's change, and a save of nothing new changes nothing.
    QVERIFY(first.saveprefs());
    Prefs third;
    home.load(third);
    QCOMPARE(third.get(setting::colorsystem), QStringLiteral("50"));
    QCOMPARE(third.get(setting::gop), 30);
    // A lock file that outlived the save could get in the way of a later one.
    QVERIFY(!QFile::exists(home.file("preferences.json.lock")));
}

void TestPrefs::valuesAreCheckedWhereRead_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // as read
    QTest::addColumn<bool>("named"); // in the debug log, as a value not taken
    QTest::newRow("gain as a number") << QByteArray("\"gainVol\": 12") << "gainVol"
                                      << "12" << false;
    QTest::newRow("gain as a text") << QByteArray("\"gainVol\": \"12\"") << "gainVol"
                                    << "12" << false;
    QTest::newRow("gain too high") << QByteArray("\"gainVol\": \"99\"") << "gainVol"
                                   << "9" << true;
    QTest::newRow("gain too low") << QByteArray("\"gainVol\": -11") << "gainVol"
                                  << "9" << true;
    QTest::newRow("gain with a filter") << QByteArray("\"gainVol\": \"0dB,atempo=2,volume=0\"") << "gainVol"
                                        << "9" << true;
    QTest::newRow("font size too large") << QByteArray("\"fontsize\": \"200\"") << "fontsize"
                                         << "36" << true;
    QTest::newRow("font size at its least") << QByteArray("\"fontsize\": 16") << "fontsize"
                                            << "16" << false;
    QTest::newRow("GOP beyond 100") << QByteArray("\"gop\": 150") << "gop"
                                    << "100" << true;
    QTest::newRow("size with a filter") << QByteArray("\"videoRes\": \"1280x720,atempo=2\"") << "videoRes"
                                        << "1280x720" << true;
    QTest::newRow("size kept") << QByteArray("\"videoRes\": \"400x224\"") << "videoRes"
                               << "400x224" << false;
    QTest::newRow("original size") << QByteArray("\"videoRes\": \"original\"") << "videoRes"
                                   << "original" << false;
    QTest::newRow("unknown codec") << QByteArray("\"acodec\": \"OGG\"") << "acodec"
                                   << "AAC" << true;
    QTest::newRow("codec of the wrong type") << QByteArray("\"acodec\": 3") << "acodec"
                                             << "AAC" << true;
    QTest::newRow("jobs out of range") << QByteArray("\"parallelRenders\": \"500\"") << "parallelRenders"
                                       << "Automatic" << true;
    QTest::newRow("scale at the int limit") << QByteArray("\"mainPosScale\": 2147483647") << "mainPosScale"
                                            << "0" << true;
    QTest::newRow("scale of 150%") << QByteArray("\"mainPosScale\": 150") << "mainPosScale"
                                   << "150" << false;
    QTest::newRow("place near the int limits") << QByteArray("\"mainPos\": [2147483000, -2147483000, 400, 800]") << "mainPos"
                                               << "" << true;
    QTest::newRow("place on a screen") << QByteArray("\"mainPos\": [10, 20, 400, 800]") << "mainPos"
                                       << "10,20,400,800" << false;
    QTest::newRow("six recent folders") << QByteArray("\"recentOutputs\": [\"/a\", \"/b\", \"/c\", \"/d\", \"/e\", \"/f\"]")
                                        << "recentOutputs"
                                        << "" << true;
}

void TestPrefs::valuesAreCheckedWhereRead()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, key);
    QFETCH(QString, value);
    Home home;
    home.prepare("{\"version\": \"3.2.4\", " + field + "}");
    Prefs prefs;
    home.load(prefs);
    QString read;
    if (key == "gainVol")
        read = QString::number(prefs.get(setting::gainVol));
    else if (key == "fontsize")
        read = QString::number(prefs.get(setting::fontsize));
    else if (key == "gop")
        read = QString::number(prefs.get(setting::gop));
    else if (key == "videoRes")
        read = prefs.get(setting::videoRes);
    else if (key == "acodec")
        read = prefs.get(setting::acodec);
    else if (key == "mainPosScale")
        read = QString::number(prefs.get(setting::mainPosScale));
    else if (key == "mainPos") {
        QStringList numbers;
        for (int n : prefs.get(setting::mainPos))
            numbers << QString::number(n);
        read = numbers.join(',');
    } else if (key == "recentOutputs")
        read = prefs.get(setting::recentOutputs).join(',');
    else
        read = prefs.get(setting::parallelRenders);
    QCOMPARE(read, value);
    // A value not taken is named once in the debug log, however often it is read.
    prefs.get(setting::gainVol);
    prefs.get(setting::fontsize);
    prefs.get(setting::gop);
    prefs.get(setting::videoRes);
    prefs.get(setting::acodec);
    prefs.get(setting::parallelRenders);
    prefs.get(setting::mainPosScale);
    prefs.get(setting::mainPos);
    prefs.get(setting::recentOutputs);
    const int named = int(home.said.filter("settings: " + key + " holds").size());
    QVERIFY(named <= 1);
    QTEST(named == 1, "named");
}

void TestPrefs::refusedValuesAreNotSavedAgain()
{
    // Three megabytes of recent folders: the file is read, and saved pretty-printed it would be
    // over what the next start reads, which would put it aside and reset every setting.
    QByteArray folders;
    for (int i = 0; i < 90000; ++i)
        folders += (i ? ", " : "") + QByteArray("\"/out/folder/of/a/long/shoot/day/") + QByteArray::number(i) + "\"";
    Home home;
    home.prepare("{\"version\": \"3.2.4\", \"gainVol\": 12, \"recentOutputs\": [" + folders + "]}");
    QVERIFY(QFileInfo(home.file("preferences.json")).size() > 3 * 1024 * 1024);
    {
        Prefs prefs;
        home.load(prefs);
        QVERIFY(prefs.loadWarnings.isEmpty());
        QVERIFY(prefs.get(setting::recentOutputs).isEmpty());
        QVERIFY2(prefs.saveprefs().ok(), qPrintable(home.complained.join('\n')));
    }
    QVERIFY(QFileInfo(home.file("preferences.json")).size() < 64 * 1024);
    Prefs again;
    home.load(again);
    QVERIFY(again.loadWarnings.isEmpty());
    QCOMPARE(again.get(setting::gainVol), 12);
}

void TestPrefs::videoSizesComeFromTheEditedFile()
{
    Home home;
    QVERIFY(QDir().mkpath(home.folder()));
    const QByteArray edited = "{\"1\": \"720x404\", \"2\": \"original\"}";
    writeAll(home.file("videores.json"), edited);
    Prefs prefs;
    // Puts a wrong list into memory before the load, to show that the load replaces it with the
    // sizes from the file rather than keeping or extending it.
    Prefs::Record stale = prefs.record();
    stale["videoResList"] = {"stale"};
    prefs.setRecord(stale);
    home.load(prefs);
    QCOMPARE(prefs.get(setting::videoResList), QStringList({"720x404", "original"}));
    QCOMPARE(readAll(home.file("videores.json")), edited);
}

void TestPrefs::brokenVideoSizesFileGivesDefaultsAndStays()
{
    // One case is cut off, the other is valid JSON but an array instead of an object. The Home is
    // built inside the loop so that each case starts in a fresh folder.
    for (const QByteArray& broken : {QByteArray("{\"1\": "), QByteArray("[\"720x404\"]")}) {
        Home home;
        QVERIFY(QDir().mkpath(home.folder()));
        writeAll(home.file("videores.json"), broken);
        Prefs prefs;
        home.load(prefs);
        QCOMPARE(prefs.get(setting::videoResList), QStringList({"original", "1280x720", "720x404", "400x224"}));
        // Unlike a broken preferences.json, which is replaced by defaults, this file stays in
        // place with its bytes unchanged.
        QCOMPARE(readAll(home.file("videores.json")), broken);
    }
}

void TestPrefs::nonAsciiPathRoundTrips()
{
    Home home;
    Prefs prefs;
    home.load(prefs);
    const QString path = QString::fromUtf8("/Drehtage/Café Über/日本/\xF0\x9D\x84\x9E \"q\" \\b");
    prefs.set(setting::lastloc, path);
    QVERIFY(prefs.saveprefs());

    const QByteArray saved = readAll(home.file("preferences.json"));
    QVERIFY(saved.contains("\"lastloc\": \"/Drehtage/Caf\\u00e9 \\u00dcber/\\u65e5\\u672c/\\ud834\\udd1e \\\"q\\\" \\\\b\","));
    // Where char is signed, a byte of 0x80 or more is negative and would pass a plain comparison,
    // hence the cast.
    for (char c : saved)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);

    Prefs again;
    home.load(again);
    QCOMPARE(again.get(setting::lastloc), path);
}

void TestPrefs::platformDefaultsAndLineEnds()
{
    {
        Home home;
        Prefs prefs;
        home.load(prefs, Platform::Windows);
        const QString unixFolder = home.dir.path() + "/BKW/Tollamere";
        // The store reports and records its folder with backslashes, while the files themselves
        // are looked up here through the slash form, since the test runs on a Unix file system.
        const QString folder = QString(unixFolder).replace('/', '\\');
        QCOMPARE(prefs.folder(), folder);
        QCOMPARE(prefs.get(setting::FFmpeg), folder + "\\FFmpeg\\ffmpeg.exe");
        QCOMPARE(prefs.get(setting::FFprobe), folder + "\\FFmpeg\\ffprobe.exe");
        QCOMPARE(prefs.get(setting::bgfile), folder + "\\bg.png");
        QVERIFY(QFileInfo::exists(unixFolder + "/bg.png"));
        const QByteArray saved = readAll(unixFolder + "/preferences.json");
        QVERIFY(saved.startsWith("{\r\n    \"version\": \"3.2.4\",\r\n"));
        QVERIFY(saved.endsWith("\r\n}"));
        // Equal counts mean that no line feed stands without its carriage return.
        QCOMPARE(saved.count("\n"), saved.count("\r\n"));
    }
    {
        Home home;
        Prefs prefs;
        home.load(prefs, Platform::MacOS);
        QCOMPARE(prefs.get(setting::FFmpeg), QStringLiteral("/Applications/ffmpeg"));
        QCOMPARE(prefs.get(setting::FFprobe), QStringLiteral("/Applications/ffprobe"));
        QVERIFY(!readAll(home.file("preferences.json")).contains('\r'));
    }
}

void TestPrefs::wrongTypesFallBackToDefaults()
{
    Home home;
    // Each field breaks its expected form in some way, except that numbers are accepted for
    // fontsize and for the huntirig flag. The version is current, so the load does no migration.
    home.prepare("{\"version\": \"3.2.4\", \"gainVol\": \"loud\", \"fontsize\": 48, \"patchlist\": [true, false, true],"
                 " \"mainPos\": [1, \"a\", 3, 4], \"columnwidth\": {\"0\": 1}, \"colorsystem\": 25,"
                 " \"sourceSub\": \"yes\", \"huntirig\": 1, \"videoResList\": 7, \"gop\": \"many\"}");
    Prefs prefs;
    home.load(prefs);
    QCOMPARE(prefs.get(setting::gainVol), 9);
    QCOMPARE(prefs.get(setting::fontsize), 48);
    // The stored list has three entries instead of sixteen and is dropped whole. Merging it would
    // have given true, false, true at the start; the default begins true, true, false.
    QCOMPARE(prefs.patchlist(),
             QVector<bool>(
                 {true, true, false, false, false, false, false, false, false, false, false, false, false, false, false, false}));
    // A single text among the four numbers is enough to discard the whole position.
    QVERIFY(prefs.get(setting::mainPos).isEmpty());
    QVERIFY(prefs.get(setting::columnwidth).isEmpty());
    QCOMPARE(prefs.get(setting::colorsystem), QStringLiteral("25"));
    QVERIFY(prefs.get(setting::sourceSub));
    QVERIFY(prefs.get(setting::huntirig));
    QCOMPARE(prefs.get(setting::gop), 100);
    QCOMPARE(prefs.get(setting::lastloc), QString());
    QVERIFY(!prefs.get(setting::testmodus));

    // Patches are counted from 1: number 3 is the entry at index 2, which the next line sees turn
    // from false to true.
    prefs.setPatch(3, true);
    QCOMPARE(prefs.patchlist().mid(0, 3), QVector<bool>({true, true, true}));
    QVERIFY(prefs.saveprefs());
}

void TestPrefs::unwritableFileIsReportedAndLoadGoesOn()
{
    {
        // preferences.json is a folder: nothing can be written over it.
        Home home;
        // mkpath creates preferences.json itself as a directory.
        QVERIFY(QDir().mkpath(home.file("preferences.json")));
        Prefs prefs;
        home.load(prefs);
        QCOMPARE(prefs.get(setting::colorsystem), QStringLiteral("25"));
        QCOMPARE(home.complained.size(), 1);
        QVERIFY(home.complained[0].contains("preferences.json"));
        QVERIFY(!prefs.saveprefs());
    }
    {
        // The settings folder cannot be made: every step says so and the defaults still hold.
        Home home;
        writeAll(home.dir.filePath("Tollamere"), "a file where the folder should be");
        Prefs prefs;
        home.load(prefs);
        // Only the first four lines are pinned: the folder, then the failed directory and the two
        // failures after it. What is printed later is left open.
        QCOMPARE(home.said.mid(0, 4), QStringList({home.folder(), "mkdir settingsfolder failed", "failed", "failed"}));
        QVERIFY(!home.complained.isEmpty());
        QCOMPARE(prefs.get(setting::videoResList).size(), 4);
        QCOMPARE(prefs.get(setting::acodec), QStringLiteral("AAC"));
    }
}

void TestPrefs::fullDiskKeepsTheOldFile()
{
    Home home;
    Prefs prefs;
    home.load(prefs);
    prefs.set(setting::colorsystem, "29.97d");
    QVERIFY(prefs.saveprefs());
    const QByteArray good = readAll(home.file("preferences.json"));

    // A file-size limit stands in for a full disk: every write past 64 bytes fails.
    prefs.set(setting::colorsystem, "24");
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tight = old;
    tight.rlim_cur = 64;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the store can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked after the limit and the handler are restored. A failing check
    // returns at once, and would leave the 64-byte limit on the rest of the run. Only the soft
    // limit was lowered, so it can be raised again.
    const Result<void> saved = prefs.saveprefs();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved);
    QCOMPARE(saved.errorKind(), FailureKind::WriteFailed);
    QVERIFY(!home.complained.isEmpty());
    QCOMPARE(readAll(home.file("preferences.json")), good);
    // Hidden files are listed too, so a partly written temporary file or a leftover lock beside
    // the old file would make the count exceed one.
    QCOMPARE(QDir(home.folder()).entryList(QDir::Files | QDir::Hidden).filter("preferences").size(), 1);
}

void TestPrefs::readerNeverWrites()
{
    Home home;
    home.prepare("{\"version\": \"1.0\", broken");
    Prefs prefs;
    // Has to be set before the load, since a normal load would already move the broken file aside
    // and write defaults.
    prefs.readOnly = true;
    home.load(prefs);
    // Defaults in memory; the broken file and the missing sizes file stay as they are.
    QCOMPARE(prefs.get(setting::colorsystem), QStringLiteral("25"));
    QCOMPARE(readAll(home.file("preferences.json")), QByteArray("{\"version\": \"1.0\", broken"));
    QVERIFY(!QFile::exists(home.file("videores.json")));
    QVERIFY(!home.said.contains("SAVING"));
    // An explicit save is refused as well, and reports failure instead of passing silently.
    QVERIFY(!prefs.saveprefs());
}

// Provides a main with a core application and no GUI, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
