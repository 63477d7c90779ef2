#include "cliplist/clipexport.h"
#include "programrun.h"
#include "timeline/timelineformat.h"
#include "transcript/retime.h"
#include "wavfixture.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Installing copies a few megabytes; generous all the same.
Run run(const QString& program, const QStringList& args, const QString& dataHome = QString())
{
    return runFor(program, args, dataHome, QString(), 240000);
}

// A file that can't be opened gives the same empty result as an empty file, so a caller that
// compares two contents must first rule out empty ones.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// `cmake --install` lays out a tree the installed programs run from, with the desktop files.
class TestInstall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void treeHoldsProgramsResourcesAndDesktopFiles();
    void installedToolRunsFromTheTree();
    void completionKnowsEveryFlag();
    void formatNamesAreTheTables_data();
    void formatNamesAreTheTables();

private:
    // Lives as long as the test object, so the tree outlasts each single test and is removed at
    // the end.
    QTemporaryDir prefix_;
};

void TestInstall::initTestCase()
{
    const Run install
        = run(QStringLiteral(CMAKE_COMMAND_PATH), {"--install", QStringLiteral(TOLLAMERE_BUILD_DIR), "--prefix", prefix_.path()});
    QVERIFY2(install.code == 0, qPrintable(install.out + install.err));
}

void TestInstall::treeHoldsProgramsResourcesAndDesktopFiles()
{
    const QDir tree(prefix_.path());
    QStringList files = {"bin/tollamere",
                         "bin/tollamere-cli",
                         "share/tollamere/courbd.ttf",
                         "share/tollamere/bg.png",
                         "share/tollamere/style.css",
                         "share/tollamere/manual.pdf",
                         "share/tollamere/themes/dark.rcc",
                         "share/tollamere/org.tollamere.Tollamere.png",
                         "share/applications/org.tollamere.Tollamere.desktop",
                         "share/metainfo/org.tollamere.Tollamere.metainfo.xml",
                         "share/icons/hicolor/scalable/apps/org.tollamere.Tollamere.svg",
                         "share/man/man1/tollamere-cli.1.gz",
                         "share/bash-completion/completions/tollamere-cli"};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/org.tollamere.Tollamere.png").arg(size);
    for (const QString& file : files)
        QVERIFY2(QFileInfo(tree.filePath(file)).isFile(), qPrintable(file));
    QVERIFY(QFileInfo(tree.filePath("bin/tollamere-cli")).isExecutable());

    // The icon sizes are what their folders say.
    QImage icon(tree.filePath("share/icons/hicolor/48x48/apps/org.tollamere.Tollamere.png"));
    // An image that could not be loaded has size 0 x 0, so this also catches a broken file.
    QCOMPARE(icon.size(), QSize(48, 48));

    // The manual page is made from the tool's help: every subcommand has its section.
    QProcess unzip;
    // With -c the text goes to standard output and the installed .gz stays as it is.
    unzip.start("gzip", {"-dc", tree.filePath("share/man/man1/tollamere-cli.1.gz")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString page = QString::fromUtf8(unzip.readAllStandardOutput());
    QVERIFY(page.startsWith(".TH TOLLAMERE-CLI 1"));
    for (const char* section : {".SH TC", ".SH INFO", ".SH SCAN", ".SH RENDER", ".SH RETIME"})
        QVERIFY2(page.contains(QLatin1String(section)), section);
    // In the page's roff source a literal hyphen is written "\-", so the flag has to be looked for
    // in that form.
    QVERIFY(page.contains("\\-\\-format"));
}

void TestInstall::installedToolRunsFromTheTree()
{
    const QString cli = prefix_.filePath("bin/tollamere-cli");
    const Run version = run(cli, {"--version"});
    QCOMPARE(version.code, 0);
    QVERIFY(version.out.startsWith("tollamere-cli 3."));

    QTemporaryDir home, media;
    const QString take = media.filePath("T001.WAV");
    QVERIFY(wav::write(
        take, wav::file(wav::fmt(2, 48000, 16) + wav::bext("sSCENE=4\r\n", 1728000000) + wav::data(QByteArray(960, '\0')))));
    // The temporary data folder keeps the user's own settings out of the run and starts out empty,
    // so the font found there below was put there by this run.
    const Run info = run(cli, {"info", take}, home.path());
    QVERIFY2(info.code == 0, qPrintable(info.err));
    const auto record = nlohmann::json::parse(info.out.toStdString());
    QCOMPARE(record["tc"].get<long long>(), 1728000000LL);
    QCOMPARE(record["scene"].get<std::string>(), std::string("4"));
    // Its resources came from the installed tree: the burn-in font it seeds into the settings
    // folder is the installed one.
    const QByteArray seeded = contentOf(home.filePath("Tollamere/courbd.ttf"));
    // Must come before the comparison: two files that both failed to open would compare as equal.
    QVERIFY(!seeded.isEmpty());
    QCOMPARE(seeded, contentOf(prefix_.filePath("share/tollamere/courbd.ttf")));
}

void TestInstall::completionKnowsEveryFlag()
{
    const QString completion = QString::fromUtf8(contentOf(prefix_.filePath("share/bash-completion/completions/tollamere-cli")));
    const QString cli = prefix_.filePath("bin/tollamere-cli");
    // Takes the long flag at the start of an indented help line, after a short one if there is
    // any: "  -h, --help" gives "--help". MultilineOption lets ^ match at each line, not just at
    // the start of the text.
    static const QRegularExpression flag(QStringLiteral("^\\s+(?:-\\w, )?(--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (const char* command : {"tc", "info", "scan", "sync", "render", "retime"}) {
        QVERIFY2(completion.contains(QLatin1String(command)), command);
        const Run help = run(cli, {QLatin1String(command), "--help"});
        auto matches = flag.globalMatch(help.out);
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            // The character after the name has to end it. Otherwise a flag missing from the
            // completion would pass as the beginning of a longer one, as "--out" would inside
            // "--output". A completion script that ends its words in another way needs that
            // character added here.
            QVERIFY2(completion.contains(name + QLatin1Char(' ')) || completion.contains(name + QLatin1Char('"'))
                         || completion.contains(name + QLatin1Char('\n')) || completion.contains(name + QLatin1Char(')'))
                         || completion.contains(name + QLatin1Char('|')),
                     qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(command), name)));
        }
    }
}

void TestInstall::formatNamesAreTheTables_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("scan") << "scan" << formatNames(kClipListFormats);
    QTest::newRow("sync") << "sync" << formatNames(kClipListFormats) + formatNames(kTimelineFormats);
    QTest::newRow("retime") << "retime" << formatNames(kRetimeFormats);
}

void TestInstall::formatNamesAreTheTables()
{
    QFETCH(QString, command);
    QFETCH(QStringList, names);
    const QString cli = prefix_.filePath("bin/tollamere-cli");
    static const QRegularExpression usage(QStringLiteral("--format ([a-z|]+)"));
    // The command's usage, and its line in the main usage.
    const QString help = run(cli, {command, "--help"}).out;
    QCOMPARE(usage.match(help).captured(1).split(QLatin1Char('|')), names);
    const QString main = run(cli, {"--help"}).out;
    const QString line = main.mid(main.indexOf(QStringLiteral("  %1 ").arg(command)));
    QCOMPARE(usage.match(line).captured(1).split(QLatin1Char('|')), names);
    // What bash completes after --format.
    const QString completion = prefix_.filePath("share/bash-completion/completions/tollamere-cli");
    const Run offered = run(QStringLiteral("bash"),
                            {"-c",
                             QStringLiteral("source '%1'; COMP_WORDS=(tollamere-cli %2 x --format ''); COMP_CWORD=4; "
                                            "_tollamere_cli; echo \"${COMPREPLY[*]}\"")
                                 .arg(completion, command)});
    QCOMPARE(offered.out.trimmed().split(QLatin1Char(' ')), names);
    // The manual names every one, and no list was left unfilled.
    const QString manual = QString::fromUtf8(contentOf(prefix_.filePath("share/tollamere/manual.html")));
    QVERIFY(!manual.contains(QLatin1String("_FORMATS@")));
    for (const QString& name : names)
        QVERIFY2(manual.contains(QStringLiteral(">%1<").arg(name)), qPrintable(name));
}

// QProcess needs an application object but no screen, and QImage loads files without one, so the
// core application is enough.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
