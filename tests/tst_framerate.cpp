/*
 * Checks how a frame rate is read from text, which texts are refused, what output rate follows
 * from a source rate, and which rates the menu offers. Each _data method fills a table and Qt Test
 * runs the method of the same name once per row, so a new case is usually just a new row. The
 * answers hang on the spelling as well as the value: "25" and "25.0" both count 25 frames, but
 * only the first is a menu rate. Nothing here needs files or an application object.
 */
#include "timecode/framerate.h"

#include <QtTest>

// A test data column holds its values in QVariant, so the type has to be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(FailureKind)

class TestFrameRate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void refused_data();
    void refused();
    void outputRate_data();
    void outputRate();
    void menu();
};

void TestFrameRate::answers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("nominal");
    QTest::addColumn<bool>("thousandOne");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("irig");
    QTest::addColumn<bool>("menu");
    QTest::newRow("23.976") << "23.976" << 24 << true << false << false << true;
    QTest::newRow("24") << "24" << 24 << false << false << true << true;
    QTest::newRow("25") << "25" << 25 << false << false << true << true;
    QTest::newRow("29.97 non-drop") << "29.97" << 30 << true << false << false << true;
    QTest::newRow("29.97 drop") << "29.97d" << 30 << true << true << true << true;
    QTest::newRow("47.952") << "47.952" << 48 << true << false << false << true;
    QTest::newRow("59.94 drop") << "59.94d" << 60 << true << true << true << true;
    QTest::newRow("60") << "60" << 60 << false << false << true << true;
    QTest::newRow("same as source") << "0" << 0 << false << false << false << true;
    // Still 60 and drop-frame, as 59.94d is, but the capital letter alone takes it off the menu
    // and makes irigCarries() false.
    QTest::newRow("capital D is drop-frame") << "59.94D" << 60 << true << true << false << false;
    // 120 * 1000/1001 is 119.88, yet the nominal count is 119, while 23.976 above counts 24. In
    // this row and the next two the fraction is cut off, not rounded up.
    QTest::newRow("119.88 is 1000/1001, counted in whole frames") << "119.88" << 119 << true << false << false << false;
    QTest::newRow("95.904 likewise") << "95.904" << 95 << true << false << false << false;
    QTest::newRow("12.5 is no 1000/1001 rate") << "12.5" << 12 << false << false << false << false;
    QTest::newRow("120.0 is no 1000/1001 rate") << "120.0" << 120 << false << false << false << false;
    QTest::newRow("25.0 is 25 but not the menu's text") << "25.0" << 25 << false << false << false << false;
}

// The text has to come back letter for letter, a capital D or a trailing ".0" included. Same as
// source is asked twice, of the rate and of the free function on the bare text, and the two must
// agree that "0" alone means it.
void TestFrameRate::answers()
{
    QFETCH(QString, text);
    const auto rate = FrameRate::fromText(text);
    QVERIFY2(rate.ok(), qPrintable(rate.error()));
    QCOMPARE(rate->text(), text);
    QTEST(rate->nominal(), "nominal");
    QTEST(rate->isThousandOne(), "thousandOne");
    QTEST(rate->isDropFrame(), "drop");
    QTEST(rate->irigCarries(), "irig");
    QTEST(rate->isMenuRate(), "menu");
    QCOMPARE(rate->isSameAsSource(), text == "0");
    QCOMPARE(meansSameAsSource(text), text == "0");
}

void TestFrameRate::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FailureKind>("kind");
    QTest::newRow("empty") << "" << FailureKind::Invalid;
    QTest::newRow("word") << "unknown" << FailureKind::Invalid;
    QTest::newRow("negative") << "-25" << FailureKind::Invalid;
    QTest::newRow("two points") << "29.97.1" << FailureKind::Invalid;
    QTest::newRow("above 1000") << "1200" << FailureKind::OutOfRange;
}

// A refusal must carry the right kind and quote the text it refused. None of these texts may pass
// for same as source either.
void TestFrameRate::refused()
{
    QFETCH(QString, text);
    const auto rate = FrameRate::fromText(text);
    QVERIFY(!rate.ok());
    QTEST(rate.errorKind(), "kind");
    QVERIFY(rate.error().contains(text));
    QVERIFY(!meansSameAsSource(text));
}

void TestFrameRate::outputRate_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output"); // empty: none
    QTest::newRow("23.976 stays") << "23.976"
                                  << "23.976";
    QTest::newRow("47.952 halves") << "47.952"
                                   << "23.976";
    QTest::newRow("48 halves") << "48"
                               << "24";
    QTest::newRow("50 halves") << "50"
                               << "25";
    QTest::newRow("59.94 drop halves with its count") << "59.94d"
                                                      << "29.97d";
    QTest::newRow("59.94 halves") << "59.94"
                                  << "29.97";
    QTest::newRow("60 halves") << "60"
                               << "30";
    QTest::newRow("29.97 drop stays") << "29.97d"
                                      << "29.97d";
    QTest::newRow("25 drop has none") << "25d"
                                      << "";
    QTest::newRow("48 drop has none") << "48d"
                                      << "";
    QTest::newRow("119.88 has none") << "119.88"
                                     << "";
    QTest::newRow("12.0 has none") << "12.0"
                                   << "";
    QTest::newRow("29 is no 29.97") << "29"
                                    << "";
}

// The result of fromText is used without asking ok(), so each source must be a text it accepts:
// 25d and 48d are read as rates and only then have no output rate. A missing rate is compared as a
// null QString, which equals an empty one.
void TestFrameRate::outputRate()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    const auto out = FrameRate::fromText(source)->outputRate();
    QCOMPARE(out ? out->text() : QString(), output);
}

// Both the order and the spelling are fixed here. "0" comes last in menuRates() and is left out of
// menuRateList(), so a change to the menu has to be made in both strings.
void TestFrameRate::menu()
{
    QStringList texts;
    for (const FrameRate& rate : FrameRate::menuRates())
        texts << rate.text();
    QCOMPARE(texts.join(' '), QStringLiteral("23.976 24 25 29.97d 29.97 30 47.952 48 50 59.94d 59.94 60 0"));
    QCOMPARE(FrameRate::menuRateList(), QStringLiteral("23.976 24 25 29.97d 29.97 30 47.952 48 50 59.94d 59.94 60"));
}

QTEST_APPLESS_MAIN(TestFrameRate)
#include "tst_framerate.moc"
