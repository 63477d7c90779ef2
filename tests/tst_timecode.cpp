/*
 * Checks the timecode value through its results: building it from text, frame counts, seconds or
 * samples, moving it to another rate, and refusing bad input. Small helpers read the rate text
 * first and then build the value, so a row can fail at either step. Tables drive the larger tests:
 * a data function fills the rows, and the test of the same name checks one row at a time. The
 * expected values lean on one distinction: the frame count is kept as it came, while the printed
 * label wraps at one day.
 */
#include "timecode/timecode.h"

#include <QtTest>

#include <cmath>

namespace {

// The rows name rates as the settings and the readers write them: each is read as a FrameRate
// first, so a text that is no rate is refused as the program refuses it.
template <typename Make> Result<Timecode> atRateText(const QString& rate, Make make)
{
    // A rate that cannot be read ends here: its failure is passed on and make is not called, so
    // the caller gets one Result whichever step failed.
    const auto read = FrameRate::fromText(rate);
    if (!read)
        return read.failure();
    return make(read.value());
}
Result<Timecode> fromText(const QString& rate, const QString& text)
{
    return atRateText(rate, [&](const FrameRate& r) { return Timecode::fromText(r, text); });
}
Result<Timecode> fromFrames(const QString& rate, qint64 frames)
{
    return atRateText(rate, [&](const FrameRate& r) { return Timecode::fromFrames(r, frames); });
}
Result<Timecode> fromSeconds(const QString& rate, double seconds)
{
    return atRateText(rate, [&](const FrameRate& r) { return Timecode::fromSeconds(r, seconds); });
}
Result<Timecode> fromSamples(const QString& rate, qint64 samples, int samrate)
{
    return atRateText(rate, [&](const FrameRate& r) { return Timecode::fromSamples(r, samples, samrate); });
}
Result<Timecode> atRate(const Timecode& tc, const QString& rate)
{
    return atRateText(rate, [&](const FrameRate& r) { return tc.atRate(r); });
}

} // namespace

// Which source a row builds its value from.
enum class Source { Text, Frames, Seconds, Samples };
Q_DECLARE_METATYPE(Source)

class TestTimecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds a test's rows by the same name plus _data, so renaming one of a pair cuts the
    // test off from its rows.
    void conversions_data();
    void conversions();
    void rates_data();
    void rates();
    void refused_data();
    void refused();
    void refusedNumbers();
    void nominalDayWrapAtThousandOneRates_data();
    void nominalDayWrapAtThousandOneRates();
    void secsKeepsHoursBeyondOneDay();
    void atRateByRealTime_data();
    void atRateByRealTime();
};

void TestTimecode::conversions_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("samrate");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("secs"); // NaN where the row does not check it

    // NaN cannot clash with a real expected value, but it does not equal itself either, so
    // conversions() has to look for it with isnan.
    const double any = std::nan("");
    // Drop-frame labels and their counts.
    QTest::newRow("29.97d one hour") << "29.97d" << Source::Text << "01:00:00;00" << 0 << qint64(107892) << "01:00:00;00"
                                     << 3599.9964;
    // Minute one skips the labels ;00 and ;01, so this label counts 1800 + 2 - 2 = 1800 frames,
    // and 1800 x 1001 / 30000 = 60.06 s.
    QTest::newRow("29.97d first label after a drop")
        << "29.97d" << Source::Text << "00:01:00;02" << 0 << qint64(1800) << "00:01:00;02" << 60.06;
    // Nine of the ten minutes skip two labels: 18000 - 18 = 17982. The tenth skips none, so ;00
    // exists here. The hour above follows from it: 6 x 17982 = 107892.
    QTest::newRow("29.97d ten minutes drop nothing")
        << "29.97d" << Source::Text << "00:10:00;00" << 0 << qint64(17982) << "00:10:00;00" << 599.9994;
    QTest::newRow("29.97d last label before a drop")
        << "29.97d" << Source::Text << "00:00:59;29" << 0 << qint64(1799) << "00:00:59;29" << any;
    // A label that drop-frame counting skips is accepted and goes through the same sum, 1800 - 2 =
    // 1798, so it prints as 00:00:59;28.
    QTest::newRow("29.97d skipped label") << "29.97d" << Source::Text << "00:01:00;00" << 0 << qint64(1798) << "00:00:59;28"
                                          << any;
    QTest::newRow("59.94d drops four") << "59.94d" << Source::Text << "00:01:00;04" << 0 << qint64(3600) << "00:01:00;04" << any;
    // The rate decides about dropping, not the separator: all 108000 labels count, they last
    // 108000 x 1001 / 30000 = 3603.6 s, and the text comes back with colons.
    QTest::newRow("29.97 semicolon only separates")
        << "29.97" << Source::Text << "01:00:00;00" << 0 << qint64(108000) << "01:00:00:00" << 3603.6;
    // Fields without range limits, and the fraction form.
    QTest::newRow("25 frame field above the rate")
        << "25" << Source::Text << "01:00:00:30" << 0 << qint64(90030) << "01:00:01:05" << 3601.2;
    // Only the fraction is rounded: 0.5 x 25 = 12.5 goes to the even 12, and 25 frames for the
    // whole second make 37. Rounding 37.5 as one number gives 38, as the seconds row for 1.5 shows
    // below. The text keeps the fraction form, 12 / 25 = .480.
    QTest::newRow("25 fraction rounds half to even")
        << "25" << Source::Text << "00:00:01.5" << 0 << qint64(37) << "00:00:01.480" << 1.48;
    QTest::newRow("25 fraction of 40 ms is one frame")
        << "25" << Source::Text << "00:00:00.040" << 0 << qint64(1) << "00:00:00.040" << 0.04;
    // 362439 s x 25 + 99 = 9061074 frames. The text drops four days of 2160000 frames and shows
    // the remaining 421074, which is 16842 s and 24 frames.
    QTest::newRow("25 all nines wraps") << "25" << Source::Text << "99:99:99:99" << 0 << qint64(9061074) << "04:40:42:24" << any;
    QTest::newRow("25 pieces after the fourth ignored")
        << "25" << Source::Text << "01:00:00:00:17" << 0 << qint64(90000) << "01:00:00:00" << 3600.0;
    // Seconds, halves to even.
    QTest::newRow("25 ten seconds") << "25" << Source::Seconds << "10.0" << 0 << qint64(250) << "00:00:10:00" << 10.0;
    QTest::newRow("25 half second") << "25" << Source::Seconds << "0.5" << 0 << qint64(12) << "00:00:00:12" << any;
    // 37.5 goes up to the even 38, while 12.5 in the row above goes down to 12; the two together
    // tell half-to-even from rounding halves one way.
    QTest::newRow("25 one and a half seconds") << "25" << Source::Seconds << "1.5" << 0 << qint64(38) << "00:00:01:13" << any;
    QTest::newRow("23.976 one hour of real time")
        << "23.976" << Source::Seconds << "3600.0" << 0 << qint64(86314) << "00:59:56:10" << any;
    QTest::newRow("29.97d one hour of real time")
        << "29.97d" << Source::Seconds << "3600.0" << 0 << qint64(107892) << "01:00:00;00" << any;
    // Drop-frame labels still drift a little: 36000 s hold 1078921.08 frames, one more than the
    // 1078920 that 10:00:00;00 stands for.
    QTest::newRow("29.97d ten hours of real time")
        << "29.97d" << Source::Seconds << "36000.0" << 0 << qint64(1078921) << "10:00:00;01" << any;
    // Samples.
    QTest::newRow("25 samples at 48k") << "25" << Source::Samples << "172800000" << 48000 << qint64(90000) << "01:00:00:00"
                                       << 3600.0;
    QTest::newRow("25 samples at 96k") << "25" << Source::Samples << "345600000" << 96000 << qint64(90000) << "01:00:00:00"
                                       << any;
    // A sample position of -1 means there is no time reference, so it becomes frame 0, unlike the
    // frame count of -1 below, which is the day's last frame.
    QTest::newRow("25 no time reference") << "25" << Source::Samples << "-1" << 48000 << qint64(0) << "00:00:00:00" << any;
    // Frame counts wrap at one day, never negative.
    QTest::newRow("25 frame before midnight") << "25" << Source::Frames << "-1" << 0 << qint64(-1) << "23:59:59:24" << any;
    QTest::newRow("25 one whole day") << "25" << Source::Frames << "2160000" << 0 << qint64(2160000) << "00:00:00:00" << 86400.0;
    // A drop-frame day is 24 x 107892 = 2589408 frames, so -1 prints as frame 2589407, the day's
    // last label.
    QTest::newRow("29.97d frame before midnight")
        << "29.97d" << Source::Frames << "-1" << 0 << qint64(-1) << "23:59:59;29" << any;
    QTest::newRow("59.94d frame before midnight")
        << "59.94d" << Source::Frames << "-1" << 0 << qint64(-1) << "23:59:59;59" << any;
}

void TestTimecode::conversions()
{
    QFETCH(QString, rate);
    QFETCH(Source, source);
    QFETCH(QString, input);
    QFETCH(int, samrate);
    QFETCH(qint64, frames);
    QFETCH(QString, text);
    QFETCH(double, secs);

    Result<Timecode> tc = Failure{};
    switch (source) {
    case Source::Text: tc = fromText(rate, input); break;
    case Source::Frames: tc = fromFrames(rate, input.toLongLong()); break;
    case Source::Seconds: tc = fromSeconds(rate, input.toDouble()); break;
    case Source::Samples: tc = fromSamples(rate, input.toLongLong(), samrate); break;
    }
    QVERIFY2(tc.ok(), qPrintable(tc.error()));
    QCOMPARE(tc->frames(), frames);
    QCOMPARE(tc->text(), text);
    if (!std::isnan(secs))
        QCOMPARE(tc->secs(), secs);
}

void TestTimecode::rates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("framerate");
    QTest::addColumn<int>("nominal");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("dropCount");
    // One second of real time in frames tells whether the rate counts 1000/1001.
    QTest::addColumn<qint64>("framesIn1001Seconds");

    // Over 1001 s a 1000/1001 rate gives a whole number, 1001 x 24000 / 1001 = 24000, while a true
    // 24 gives 24024, so rounding cannot blur the two.
    QTest::newRow("23.976") << "23.976"
                            << "23.976" << 24 << false << 0 << qint64(24000);
    QTest::newRow("24") << "24"
                        << "24" << 24 << false << 0 << qint64(24024);
    QTest::newRow("25") << "25"
                        << "25" << 25 << false << 0 << qint64(25025);
    QTest::newRow("29.97d") << "29.97d"
                            << "29.97" << 30 << true << 2 << qint64(30000);
    QTest::newRow("47.952") << "47.952"
                            << "47.952" << 48 << false << 0 << qint64(48000);
    QTest::newRow("59.94D upper case") << "59.94D"
                                       << "59.94" << 60 << true << 4 << qint64(60000);
    // The nominal rate is cut down to 119 and the real rate follows it, 119 x 1000 / 1001 frames a
    // second, hence 119000 and not 120000.
    QTest::newRow("119.88 truncates") << "119.88"
                                      << "119.88" << 119 << false << 0 << qint64(119000);
    QTest::newRow("95.904") << "95.904"
                            << "95.904" << 95 << false << 0 << qint64(95000);
    // Dropping labels does not make this a 1000/1001 rate: 25d still counts 25025 frames. The drop
    // counts in these rows agree with the nominal rate over 15, rounded: 25 / 15 = 1.67 gives 2,
    // and 50 / 15 = 3.33 gives 3.
    QTest::newRow("25d drops two") << "25d"
                                   << "25" << 25 << true << 2 << qint64(25025);
    QTest::newRow("50d drops three") << "50d"
                                     << "50" << 50 << true << 3 << qint64(50050);
}

void TestTimecode::rates()
{
    QFETCH(QString, rate);
    QFETCH(QString, framerate);
    QFETCH(int, nominal);
    QFETCH(bool, drop);
    QFETCH(int, dropCount);
    QFETCH(qint64, framesIn1001Seconds);

    const auto tc = fromSeconds(rate, 1001.0);
    QVERIFY2(tc.ok(), qPrintable(tc.error()));
    QCOMPARE(tc->framerate(), framerate);
    QCOMPARE(tc->exactFramerate(), rate);
    QCOMPARE(tc->nominalRate(), nominal);
    QCOMPARE(tc->dropFrame(), drop);
    QCOMPARE(tc->dropCount(), dropCount);
    QCOMPARE(tc->frames(), framesIn1001Seconds);
}

void TestTimecode::refused_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("timecode");
    QTest::addColumn<int>("samrate"); // > 0: build from samples instead of the text

    QTest::newRow("unknown rate") << "unknown"
                                  << "01:00:00:00" << 0;
    QTest::newRow("NA rate") << "NA"
                             << "01:00:00:00" << 0;
    QTest::newRow("empty rate") << ""
                                << "01:00:00:00" << 0;
    QTest::newRow("zero rate") << "0"
                               << "01:00:00:00" << 0;
    QTest::newRow("rate below one frame") << "0.5"
                                          << "01:00:00:00" << 0;
    QTest::newRow("negative rate") << "-25"
                                   << "01:00:00:00" << 0;
    // Three pieces are accepted with a fraction, as in 00:00:01.5; without the point the frame
    // field is missing.
    QTest::newRow("three pieces") << "25"
                                  << "01:00:00" << 0;
    QTest::newRow("letter in a piece") << "25"
                                       << "01:0x:00:00" << 0;
    QTest::newRow("empty piece") << "25"
                                 << "01::00:00" << 0;
    QTest::newRow("letters after the point") << "25"
                                             << "00:00:01.5a" << 0;
    QTest::newRow("nothing after the point") << "25"
                                             << "00:00:01." << 0;
    QTest::newRow("piece too large to add up") << "25"
                                               << "99999999999999999999:00:00:00" << 0;
    // Found by fuzzing: a count no frame count may hold, so it could not be made again.
    QTest::newRow("beyond every frame count") << "9"
                                              << "-411111111:5:5:5" << 0;
}

void TestTimecode::refused()
{
    QFETCH(QString, rate);
    QFETCH(QString, timecode);
    const auto tc = fromText(rate, timecode);
    QVERIFY(!tc.ok());
    QVERIFY(!tc.error().isEmpty());
}

void TestTimecode::refusedNumbers()
{
    QVERIFY(!fromSamples(QStringLiteral("25"), 48000, 0).ok());
    QVERIFY(!fromSeconds(QStringLiteral("25"), std::nan("")).ok());
    // 1e300 s x 25 is far outside what a 64-bit frame count can hold.
    QVERIFY(!fromSeconds(QStringLiteral("25"), 1e300).ok());
    // The rate is read first, so even a count of 0 is refused with it.
    QVERIFY(!fromFrames(QStringLiteral("unknown"), 0).ok());
}

void TestTimecode::nominalDayWrapAtThousandOneRates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("timecode");
    QTest::addColumn<QString>("wrapped");
    // 86340 s of labels x 24 = 2072160 frames, which last 86426.34 s of real time. A wrap by real
    // seconds would already be past midnight; the nominal day of 86400 x 24 = 2073600 frames is
    // not over yet.
    QTest::newRow("23.976 late in the day prints as itself") << "23.976"
                                                             << "23:59:00:00"
                                                             << "23:59:00:00";
    QTest::newRow("29.97 last frame of the day") << "29.97"
                                                 << "23:59:59:29"
                                                 << "23:59:59:29";
    QTest::newRow("23.976 one nominal day is midnight") << "23.976"
                                                        << "24:00:00:00"
                                                        << "00:00:00:00";
    // The same label counts 2592000 - 2592 = 2589408 frames here, exactly one drop-frame day.
    QTest::newRow("29.97d keeps the drop-frame day") << "29.97d"
                                                     << "24:00:00;00"
                                                     << "00:00:00;00";
}

void TestTimecode::nominalDayWrapAtThousandOneRates()
{
    QFETCH(QString, rate);
    QFETCH(QString, timecode);
    QFETCH(QString, wrapped);
    const auto tc = fromText(rate, timecode);
    QVERIFY2(tc.ok(), qPrintable(tc.error()));
    QCOMPARE(tc->text(), wrapped);
}

void TestTimecode::secsKeepsHoursBeyondOneDay()
{
    const auto tc = fromText(QStringLiteral("25"), QStringLiteral("99:99:99:99"));
    QVERIFY(tc.ok());
    // 9061074 / 25 = 362442.96: secs() works from the unwrapped count, so the four days missing
    // from the text are still in it.
    QCOMPARE(tc->secs(), 362442.96);
    QCOMPARE(tc->text(), QStringLiteral("04:40:42:24"));
}

void TestTimecode::atRateByRealTime_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("timecode");
    QTest::addColumn<QString>("listRate");
    QTest::addColumn<QString>("shown");

    // The list frame showing at the label's instant, never the next one.
    QTest::newRow("50 into 25") << "50"
                                << "09:08:07:49"
                                << "25"
                                << "09:08:07:24";
    QTest::newRow("59.94d into 29.97d") << "59.94d"
                                        << "01:01:00;04"
                                        << "29.97d"
                                        << "01:01:00;02";
    QTest::newRow("24 into 48") << "24"
                                << "10:00:00:12"
                                << "48"
                                << "10:00:00:24";
    // 1000/1001 labels are frames of 1001/30000 s since midnight.
    QTest::newRow("29.97 into 25") << "29.97"
                                   << "12:35:00:00"
                                   << "25"
                                   << "12:35:45:07";
    // 36000 s are 863136.86 frames at 23.976. Cutting down gives 863136, which is 35964 s of
    // labels at 24; rounding would show a frame that has not started yet.
    QTest::newRow("25 into 23.976") << "25"
                                    << "10:00:00:00"
                                    << "23.976"
                                    << "09:59:24:00";
    QTest::newRow("23.976 into 24") << "23.976"
                                    << "01:00:00:00"
                                    << "24"
                                    << "01:00:03:14";
    // Both rates have the same frame length, so the count stays 108000. That is 108 past 107892,
    // or 3 s and 18 frames after 01:00:00;00.
    QTest::newRow("29.97 into 29.97d") << "29.97"
                                       << "01:00:00:00"
                                       << "29.97d"
                                       << "01:00:03;18";
    // The way back lands exactly on frame 108000, so the slightest error below the whole number
    // before cutting down would show 00:59:59:29.
    QTest::newRow("29.97d into 29.97") << "29.97d"
                                       << "01:00:03;18"
                                       << "29.97"
                                       << "01:00:00:00";
    QTest::newRow("same rate") << "25"
                               << "23:59:59:24"
                               << "25"
                               << "23:59:59:24";
}

void TestTimecode::atRateByRealTime()
{
    QFETCH(QString, rate);
    QFETCH(QString, timecode);
    QFETCH(QString, listRate);
    QFETCH(QString, shown);
    const auto tc = fromText(rate, timecode);
    QVERIFY2(tc.ok(), qPrintable(tc.error()));
    const auto converted = atRate(*tc, listRate);
    QVERIFY2(converted.ok(), qPrintable(converted.error()));
    QCOMPARE(converted->text(), shown);
    QVERIFY(!atRate(*tc, QStringLiteral("x")).ok());
}

QTEST_APPLESS_MAIN(TestTimecode)
#include "tst_timecode.moc"
