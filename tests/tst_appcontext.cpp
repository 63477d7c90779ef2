/*
 * Checks how AppContext, built from a program folder, finds the resources that ship with it, which
 * build settings it carries, and how normalisedPath rewrites a path for a given platform. The
 * tests for installed and missing resources make their own temporary trees, so they depend neither
 * on each other nor on what the machine has installed. The first two tests need the real build
 * folder, which comes in through the TOLLAMERE_BIN_DIR macro.
 */
#include "base/appcontext.h"

#include <QtTest>

// addColumn and QFETCH carry values through QVariant, which takes a Platform only once the type is
// declared to Qt.
Q_DECLARE_METATYPE(Platform)

namespace {

// A QVERIFY that fails here returns from this helper alone: the test is marked failed, but its
// body goes on.
void touch(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestAppContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildSettings();
    void buildTreeHasTheMadeResources();
    void installedTreeIsFound_data();
    void installedTreeIsFound();
    void missingResourceIsEmpty();
    void normalisedPath_data();
    void normalisedPath();
};

void TestAppContext::buildSettings()
{
    const AppContext ctx(QStringLiteral(TOLLAMERE_BIN_DIR));
    QCOMPARE(ctx.build().app_name, QStringLiteral("Tollamere"));
    QCOMPARE(ctx.build().author, QStringLiteral("Brackwell"));
    QCOMPARE(ctx.build().version, QStringLiteral("3.2.4"));
    QCOMPARE(ctx.build().environment, QStringLiteral("local"));
}

void TestAppContext::buildTreeHasTheMadeResources()
{
    const AppContext ctx(QStringLiteral(TOLLAMERE_BIN_DIR));

    // The burn-in font is Liberation Mono Bold, a TrueType file.
    QFile font(ctx.resource(QStringLiteral("courbd.ttf")));
    QVERIFY(font.open(QIODevice::ReadOnly));
    QCOMPARE(font.read(4), QByteArray("\x00\x01\x00\x00", 4));
    // Names in the font are UTF-16 with the high byte first, so the search starts at the L itself:
    // 2 x 15 characters less the first zero byte make 29. The length is given because the text
    // holds zero bytes.
    QVERIFY(font.readAll().contains(QByteArray("L\0i\0b\0e\0r\0a\0t\0i\0o\0n\0 \0M\0o\0n\0o", 29)));

    // The background is a 1280x720 PNG: width and height stand in its IHDR chunk.
    QFile png(ctx.resource(QStringLiteral("bg.png")));
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray head = png.read(24);
    QCOMPARE(head.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
    QCOMPARE(head.mid(12, 4), QByteArray("IHDR"));
    // Both numbers are big-endian: 0x0500 is 1280 and 0x02d0 is 720.
    QCOMPARE(head.mid(16, 8), QByteArray("\x00\x00\x05\x00\x00\x00\x02\xd0", 8));
}

void TestAppContext::installedTreeIsFound_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("beside the program") << "bin/";
    QTest::newRow("shared data folder") << "share/tollamere/";
    QTest::newRow("macOS bundle") << "Resources/";
}

void TestAppContext::installedTreeIsFound()
{
    QFETCH(QString, layout);
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("bin")));
    touch(root.filePath(layout + "courbd.ttf"));
    QVERIFY(QDir().mkpath(root.filePath(layout + "themes")));

    const AppContext ctx(root.filePath("bin"));
    QCOMPARE(ctx.resource("courbd.ttf"), QDir::cleanPath(root.filePath(layout + "courbd.ttf")));
    QCOMPARE(ctx.resource("themes"), QDir::cleanPath(root.filePath(layout + "themes")));
}

void TestAppContext::missingResourceIsEmpty()
{
    QTemporaryDir root;
    const AppContext ctx(root.path());
    QCOMPARE(ctx.resource("7za.exe"), QString());
    // An empty name must not come back as the program folder itself, though that folder exists.
    QCOMPARE(ctx.resource(""), QString());
}

void TestAppContext::normalisedPath_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("dots and doubled separators") << Platform::Other << "/a/./b//c/../d/"
                                                 << "/a/b/d";
    QTest::newRow("macOS keeps slashes") << Platform::MacOS << "/Users/x/../y/manual.pdf"
                                         << "/Users/y/manual.pdf";
    QTest::newRow("Windows forward slashes") << Platform::Windows << "C:/Users/x/./AppData//Local/BKW/Tollamere"
                                             << "C:\\Users\\x\\AppData\\Local\\BKW\\Tollamere";
    QTest::newRow("Windows mixed") << Platform::Windows << "C:\\rec\\day1\\..\\day2/T01.WAV"
                                   << "C:\\rec\\day2\\T01.WAV";
}

void TestAppContext::normalisedPath()
{
    QFETCH(Platform, platform);
    QFETCH(QString, path);
    QFETCH(QString, normalised);
    // The :: is needed, as the slot of the same name hides the free function.
    QCOMPARE(::normalisedPath(platform, path), normalised);
}

QTEST_GUILESS_MAIN(TestAppContext)
#include "tst_appcontext.moc"
