/*
 * Checks checkFPSforIrig, irigWarning and normalisedPath against tables: Qt Test calls each _data
 * slot first, then runs the slot of the same name once per row, fetching columns by name.
 */
#include "app/shellrules.h"

#include <QtTest>

// Qt Test stores table values by meta-type, so the Platform column needs this.
Q_DECLARE_METATYPE(Platform)

class TestShellRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void irigRates_data();
    void irigRates();
    void normalisedPath_data();
    void normalisedPath();
};

void TestShellRules::irigRates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("accepted");
    for (const char* rate : {"24", "25", "30", "29.97d", "48", "50", "59.94d", "60"})
        QTest::newRow(rate) << rate << true;
    // The suffix counts both ways: 29.97 fails where 29.97d passes, and 25d fails where 25 passes.
    for (const char* rate : {"23.976", "29.97", "47.952", "59.94", "0", "25d", ""})
        QTest::newRow(rate) << rate << false;
}

void TestShellRules::irigRates()
{
    QFETCH(QString, rate);
    QFETCH(bool, accepted);
    QCOMPARE(checkFPSforIrig(rate), accepted);
    // Pins the message's layout too: an extra line break in either text fails here.
    QCOMPARE(irigWarning(rate).count('\n'), accepted ? 1 : 2);
}

void TestShellRules::normalisedPath_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalised");
    // c/.. cancels out, and the trailing slash goes too.
    QTest::newRow("dots and doubled separators") << Platform::Other << "/a/./b//c/../d/" << "/a/b/d";
    QTest::newRow("macOS keeps slashes") << Platform::MacOS << "/Users/x/../y/manual.pdf" << "/Users/y/manual.pdf";
    QTest::newRow("Windows forward slashes") << Platform::Windows << "C:/Users/x/./AppData//Local/BKW/Tollamere"
                                             << "C:\\Users\\x\\AppData\\Local\\BKW\\Tollamere";
    QTest::newRow("Windows mixed") << Platform::Windows << "C:\\rec\\day1\\..\\day2/T01.WAV" << "C:\\rec\\day2\\T01.WAV";
}

void TestShellRules::normalisedPath()
{
    QFETCH(Platform, platform);
    QFETCH(QString, path);
    QFETCH(QString, normalised);
    // Without the :: the name would find this slot, which takes no arguments.
    QCOMPARE(::normalisedPath(platform, path), normalised);
}

QTEST_APPLESS_MAIN(TestShellRules)
#include "tst_shellrules.moc"
