#include "base/longmessage.h"
#include "cliplist/cliplistmodel.h"
#include "cliplist/cliptable.h"
#include "cliplist/savedlist.h"
#include "cliplist/scan.h"
#include "cliplist/scanorder.h"
#include "cliplist/sourcecollect.h"
#include "clips/clipstart.h"
#include "mediafixture.h"
#include "render/channelpatch.h"
#include "scanwait.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a 30 s recording: 1440000 samples at 48000 Hz. A tc of -1 stands for a file without time
// reference.
ClipItem wavClip(const QString& folder, const QString& fn, qint64 tc, int numchan = 2)
{
    ClipItem c;
    c.folder = folder;
    c.fn = fn;
    c.fullpath = folder + "/" + fn;
    c.ext = fn.mid(fn.lastIndexOf('.'));
    c.tc = StartTime::ofSamples(tc, 48000);
    c.numchan = numchan;
    c.samrate = 48000;
    c.durationSamplesOrSeconds = 1440000;
    c.lengthSeconds = 30;
    return c;
}

// Builds a 12.5 s camera clip at 25 fps, with its length in seconds. The label is read at 25, so a
// test that changes fps afterwards has to build tc again.
ClipItem camClip(const QString& folder, const QString& fn, const QString& tc, int numchan = 2)
{
    ClipItem c;
    c.folder = folder;
    c.fn = fn;
    c.fullpath = folder + "/" + fn;
    c.ext = fn.mid(fn.lastIndexOf('.'));
    c.fps = QStringLiteral("25");
    c.tc = StartTime::ofLabel(tc, FrameRate::fromText("25").value());
    c.numchan = numchan;
    c.durationSamplesOrSeconds = 12.5;
    c.lengthSeconds = 12.5;
    c.tracklist = QVector<Track>{{"0:0", 0}, {"0:1", numchan}};
    return c;
}

// With shownOnly, records hidden by grouping are left out, which gives the names a user would see
// as rows.
QStringList names(const QVector<ClipItem>& clips, bool shownOnly = false)
{
    QStringList list;
    for (const ClipItem& c : clips) {
        if (!shownOnly || c.display)
            list << c.fn;
    }
    return list;
}

} // namespace

// Lets a ClipItem, and with it a QVector of them, travel through the test data tables. It has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ClipItem)

class TestClipList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void distinctLengths_data();
    void distinctLengths();
    void ordering_data();
    void ordering();
    void longMessagesAreSummarised_data();
    void longMessagesAreSummarised();
    void grouping();
    void fileSetGrouping();
    void rows_data();
    void rows();
    void ratelessClipsKeepTheirRows();
    void removal();
    void undoPutsBackOnlyWhatWasRemoved();
    void aKeptListReadsBackWhole();
    void patchCheck();
    void collecting();
    void collectingNamesWhatItLeavesOut();
    void irigSearchWithoutFFmpegSaysSo();
    void parallelProbesScanAsSerialOnes();
};

void TestClipList::ordering_data()
{
    QTest::addColumn<QVector<ClipItem>>("clips");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("WAV-only folder by time reference, then name")
        << QVector<ClipItem>{wavClip("/d", "c.wav", 500), wavClip("/d", "b.wav", 100), wavClip("/d", "a.wav", 500)}
        << QStringList{"b.wav", "a.wav", "c.wav"};
    QTest::newRow("mixed folder by name alone")
        << QVector<ClipItem>{wavClip("/d", "z.wav", 1), camClip("/d", "b.mov", "00:00:00:00"), wavClip("/d", "A.WAV", 999)}
        << QStringList{"A.WAV", "b.mov", "z.wav"};
    QTest::newRow("folder decides first") << QVector<ClipItem>{camClip("/b", "x.mov", "00:00:00:00"),
                                                               camClip("/a", "y.mov", "23:00:00:00")}
                                          << QStringList{"y.mov", "x.mov"};
    QTest::newRow("timecode texts compare as text")
        << QVector<ClipItem>{camClip("/a", "1.mov", "10:00:00:00"), camClip("/a", "2.mov", "09:00:00:00")}
        << QStringList{"2.mov", "1.mov"};
    // A mix in one folder sorts the whole list by folder and name.
    QTest::newRow("a mixed folder goes by name, the others keep their start order")
        << QVector<ClipItem>{wavClip("/a", "b.wav", 1), wavClip("/a", "a.wav", 2), wavClip("/m", "z.wav", 1),
                             camClip("/m", "c.mov", "00:00:00:00")}
        << QStringList{"b.wav", "a.wav", "c.mov", "z.wav"};
}

// Whether a folder is mixed is judged folder by folder. In the last row /a holds just WAVs and
// keeps b.wav at 1 before a.wav at 2, while /m has a camera file and goes by name, c.mov before
// z.wav.
void TestClipList::ordering()
{
    QFETCH(QVector<ClipItem>, clips);
    QFETCH(QStringList, order);
    orderClips(clips);
    QCOMPARE(names(clips), order);
}

void TestClipList::grouping()
{
    // Parts of one recording by their split names: one group with the summed channels, in the
    // names' order (T1_10 after T1_2).
    QVector<ClipItem> parts
        = {wavClip("/d", "T1_1.wav", 500, 2), wavClip("/d", "T1_10.wav", 500, 4), wavClip("/d", "T1_2.wav", 500, 1)};
    // checkspanned works in place: the leader takes the group's first position, the other parts
    // are hidden in the list and copied into its children.
    checkspanned(parts);
    QCOMPARE(names(parts, true), QStringList{"T1_1.wav"});
    // 2 + 4 + 1 channels.
    QCOMPARE(parts[0].numchan, 7);
    QCOMPARE(parts[0].children.size(), 2);
    // The copy in children is still marked as shown; it is the record in the list itself that is
    // hidden.
    QVERIFY(parts[0].children[0].display);
    QCOMPARE(parts[0].children[0].fn, QStringLiteral("T1_2.wav"));
    QCOMPARE(parts[0].children[1].fn, QStringLiteral("T1_10.wav"));

    // Unrelated recordings stay apart: no time reference, an IRIG miss, another sample rate,
    // another length, names that are no split set, two stems.
    QVector<ClipItem> apart
        = {wavClip("/d", "a_1.wav", -1), wavClip("/d", "a_2.wav", -1), wavClip("/e", "c_1.wav", 0), wavClip("/e", "c_2.wav", 0),
           wavClip("/f", "e_1.wav", 9),  wavClip("/f", "e_2.wav", 9),  wavClip("/g", "g_1.wav", 7), wavClip("/g", "g_2.wav", 7),
           wavClip("/h", "a.wav", 5),    wavClip("/h", "b.wav", 5),    wavClip("/i", "x_1.wav", 5), wavClip("/i", "y_2.wav", 5)};
    // 99:99:99:99 is the start a clip carries after an IRIG search without result, as
    // irigSearchWithoutFFmpegSaysSo shows. Two such clips have equal starts but no known time in
    // common. Each pair sits in a folder of its own, so that one difference at a time is tested.
    apart[2].tc = apart[3].tc = StartTime::ofLabel(QStringLiteral("99:99:99:99"), std::nullopt);
    apart[5].samrate = 96000;
    apart[7].durationSamplesOrSeconds = 1440001;
    checkspanned(apart);
    // All twelve records are still shown, so none of the six pairs was grouped.
    QCOMPARE(names(apart, true).size(), 12);

    // Same start in two folders stays apart; .wav and .WAV group; a camera file between members
    // does not break the group.
    QVector<ClipItem> mixed = {wavClip("/a", "T1_1.wav", 100), camClip("/a", "T1_2.mov", "01:00:00:00"),
                               wavClip("/a", "T1_3.WAV", 100), wavClip("/b", "T1_1.wav", 100), wavClip("/b", "T2_1.wav", 200)};
    checkspanned(mixed);
    // Four of five are shown: T1_3.WAV went into the first record, which now has 2 + 2 channels.
    QCOMPARE(names(mixed, true), QStringList({"T1_1.wav", "T1_2.mov", "T1_1.wav", "T2_1.wav"}));
    QCOMPARE(mixed[0].numchan, 4);
    QCOMPARE(mixed[3].numchan, 2);
    QVERIFY(mixed[1].children.isEmpty());

    // A number and a text never compare equal.
    QVector<ClipItem> kinds = {wavClip("/a", "x_1.wav", 0), wavClip("/a", "x_2.wav", 0)};
    // The other clip starts at sample 0, this one at the text "0".
    kinds[1].tc = StartTime::ofLabel(QStringLiteral("0"), std::nullopt);
    checkspanned(kinds);
    QCOMPARE(names(kinds, true), QStringList({"x_1.wav", "x_2.wav"}));

    // Track names group too.
    QVector<ClipItem> tracks = {wavClip("/t", "S01_Tr2.WAV", 3), wavClip("/t", "S01_Tr1.WAV", 3)};
    checkspanned(tracks);
    // Tr1 leads although Tr2 came first in the list.
    QCOMPARE(names(tracks, true), QStringList({"S01_Tr1.WAV"}));
}

void TestClipList::fileSetGrouping()
{
    // All members start at sample 700, so the recorder's family, file count and index decide what
    // belongs together.
    const auto member = [](const QString& fn, const QString& uid, int total, int index, int channels) {
        ClipItem clip = wavClip("/sd", fn, 700, channels);
        clip.recorder.familyUid = uid;
        clip.recorder.totalFiles = total;
        clip.recorder.fileSetIndex = index;
        return clip;
    };
    // A Sound Devices take: the polyphonic A101_1 (a set of one) and the split A101_1_1/_2.
    QVector<ClipItem> take = {member("A101_1.WAV", "POLY", 1, 1, 2), member("A101_1_1.WAV", "SPLIT", 2, 1, 1),
                              member("A101_1_2.WAV", "SPLIT", 2, 2, 1)};
    checkspanned(take);
    // By start and name alone A101_1 could pass for a part of the same take. Its family differs,
    // so it keeps its own row and its 2 channels, and the split pair adds up to 1 + 1.
    QCOMPARE(names(take, true), QStringList({"A101_1.WAV", "A101_1_1.WAV"}));
    QCOMPARE(take[0].numchan, 2);
    QCOMPARE(take[1].numchan, 2);

    // The set's index orders the channels, whatever the names say; another family stays apart.
    QVector<ClipItem> set = {member("one.WAV", "F", 3, 3, 1), member("two.WAV", "F", 3, 1, 2), member("three.WAV", "F", 3, 2, 1),
                             member("four.WAV", "G", 2, 1, 1)};
    checkspanned(set);
    // Index 1 is two.WAV, then three.WAV and one.WAV, with 2 + 1 + 1 channels. four.WAV says it
    // belongs to a set of two, but its partner is not in the list, so it stands alone.
    QCOMPARE(names(set, true), QStringList({"two.WAV", "four.WAV"}));
    QCOMPARE(set[0].fn, QStringLiteral("two.WAV"));
    QCOMPARE(set[0].children[0].fn, QStringLiteral("three.WAV"));
    QCOMPARE(set[0].children[1].fn, QStringLiteral("one.WAV"));
    QCOMPARE(set[0].numchan, 4);

    // Two recorders on one clock, each file its own set of one: two rows.
    QVector<ClipItem> copies = {member("R_1.WAV", "X", 1, 1, 2), member("R_2.WAV", "Y", 1, 1, 2)};
    checkspanned(copies);
    // R_1 and R_2 share a start and look like a split set by name; the recorder's data outweighs
    // the names.
    QCOMPARE(names(copies, true).size(), 2);
}

// The cells are name, start, duration, rate, channels and full path. Durations go to the nearest
// frame, while starts are cut down to the frame in progress.
void TestClipList::rows_data()
{
    QTest::addColumn<ClipItem>("clip");
    QTest::addColumn<QString>("colorsystem");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("WAV ten hours at 25") << wavClip("/d", "a.wav", 1728000000) << "25"
                                         << QStringList{"a.wav", "10:00:00:00", "00:00:30:00", "25", "2", "/d/a.wav"};
    QTest::newRow("WAV without time reference")
        << wavClip("/d", "a.wav", -1) << "25" << QStringList{"a.wav", "00:00:00:00", "00:00:30:00", "25", "2", "/d/a.wav"};
    // 172800000 / 48000 = 3600 s, or 107892.1 frames at 30000/1001. One hour of drop-frame labels
    // is 107892 frames, so the start is 01:00:00;00. 30 s make 899.1 frames, shown as 29;29.
    QTest::newRow("WAV at 29.97d") << wavClip("/d", "a.wav", 172800000) << "29.97d"
                                   << QStringList{"a.wav", "01:00:00;00", "00:00:29;29", "29.97d", "2", "/d/a.wav"};
    // The label is passed through unpadded, since no conversion is needed. 12.5 s are 312.5
    // frames, shown as 312 = 12 x 25 + 12.
    QTest::newRow("camera clip at the list's rate keeps its text")
        << camClip("/d", "b.mov", "1:2:3:4", 6) << "25" << QStringList{"b.mov", "1:2:3:4", "00:00:12:12", "25", "6", "/d/b.mov"};
    // Frame 4 at 25 is 0.16 s into the second, which is frame 8 at 50.
    QTest::newRow("camera clip at another rate goes by real time")
        << camClip("/d", "b.mov", "01:02:03:04", 6) << "50"
        << QStringList{"b.mov", "01:02:03:08", "00:00:12:25", "50", "6", "/d/b.mov"};
    ClipItem fifty = camClip("/d", "c.mov", "09:08:07:49");
    fifty.fps = QStringLiteral("50");
    // camClip read the label at 25; it is read again at 50, where frame 49 exists.
    fifty.tc = StartTime::ofLabel(fifty.tc.label(), ownRate(fifty));
    // Frame 49 at 50 is frame 24.5 at 25, and a start goes down to 24.
    QTest::newRow("50 fps camera in a 25 list")
        << fifty << "25" << QStringList{"c.mov", "09:08:07:24", "00:00:12:12", "25", "2", "/d/c.mov"};
    ClipItem dropping = camClip("/d", "d.mov", "01:01:00;04");
    dropping.fps = QStringLiteral("59.94d");
    dropping.tc = StartTime::ofLabel(dropping.tc.label(), ownRate(dropping));
    // Minute one has no labels ;00 to ;03 at 59.94d and no ;00 or ;01 at 29.97d, so ;04 and ;02
    // are the same first frame of that minute. The 12.5 s make 374.6 frames, rounded to 375 = 12 x
    // 30 + 15.
    QTest::newRow("59.94d camera in a 29.97d list")
        << dropping << "29.97d" << QStringList{"d.mov", "01:01:00;02", "00:00:12;15", "29.97d", "2", "/d/d.mov"};
    // Pulled recordings keep their labels on a list at the counterpart rate.
    ClipItem pulledUp = wavClip("/d", "p.wav", qint64(36000) * 48048);
    pulledUp.samrate = 48048;
    // wavClip counts samples at 48000 Hz, so the start is built again at the file's own rate.
    pulledUp.tc = StartTime::ofSamples(qint64(36000) * 48048, 48048);
    pulledUp.fps = QStringLiteral("30");
    // By real time 36000 s would read 09:59:24:01 at 29.97; the 30 fps label stays instead. The
    // duration does go by real time: 1440000 / 48048 = 29.97 s, or 898.2 frames, shown as 29:28.
    QTest::newRow("48048 Hz at 30 in a 29.97 list")
        << pulledUp << "29.97" << QStringList{"p.wav", "10:00:00:00", "00:00:29:28", "29.97", "2", "/d/p.wav"};
    // One hour of labels at 23.976 lasts 3603.6 s, and 3603.6 x 47952 = 172799827.2. The whole
    // sample count falls 0.2 of a sample short of the hour, and the start must still read
    // 01:00:00:00, not the frame before.
    ClipItem pulledDown = wavClip("/d", "q.wav", qint64(172799827));
    pulledDown.samrate = 47952;
    pulledDown.tc = StartTime::ofSamples(172799827, 47952);
    pulledDown.fps = QStringLiteral("23.976");
    QTest::newRow("47952 Hz at 23.976 in a 24 list")
        << pulledDown << "24" << QStringList{"q.wav", "01:00:00:00", "00:00:30:01", "24", "2", "/d/q.wav"};
    // 25 is not the pulled partner of 30, so the start is plain time: 36000 s. The duration is
    // 749.25 frames, shown as 29:24.
    ClipItem notCounterpart = pulledUp;
    QTest::newRow("48048 Hz at 30 in a 25 list goes by seconds")
        << notCounterpart << "25" << QStringList{"p.wav", "10:00:00:00", "00:00:29:24", "25", "2", "/d/p.wav"};
    ClipItem ixmlPulled = wavClip("/d", "r.wav", qint64(36000) * 48000);
    ixmlPulled.fps = QStringLiteral("30");
    // The sample rate is an ordinary 48000 here, so this flag alone tells that the recording was
    // pulled.
    ixmlPulled.recorder.speedPulled = true;
    QTest::newRow("iXML says pulled") << ixmlPulled << "29.97"
                                      << QStringList{"r.wav", "10:00:00:00", "00:00:29:29", "29.97", "2", "/d/r.wav"};
    ClipItem plain = ixmlPulled;
    plain.recorder.speedPulled = false;
    // Without the flag, 36000 s x 30000/1001 = 1078921.08 frames, and 1078921 = 35964 x 30 + 1,
    // hence 09:59:24:01.
    QTest::newRow("48000 Hz at 30 in a 29.97 list goes by seconds")
        << plain << "29.97" << QStringList{"r.wav", "09:59:24:01", "00:00:29:29", "29.97", "2", "/d/r.wav"};
    // A start is the frame in progress at the first sample, not the nearest frame.
    QTest::newRow("a frame's last tenth at 25") << wavClip("/d", "s.wav", qint64(36000) * 48000 + 14 * 1920 + 1800) << "25"
                                                << QStringList{"s.wav", "10:00:00:14", "00:00:30:00", "25", "2", "/d/s.wav"};
    // 863136.86 frames; the nearest would be 863137 and read 09:59:24:01, but the frame in
    // progress is 863136.
    QTest::newRow("ten hours on a 23.976 list") << wavClip("/d", "t.wav", qint64(36000) * 48000) << "23.976"
                                                << QStringList{"t.wav", "09:59:24:00", "00:00:29:23", "23.976", "2", "/d/t.wav"};
    // 86399.9 s are 2589407.59 frames, and a drop-frame day has 2589408. Rounding up would show
    // the next midnight.
    QTest::newRow("a tenth of a second before midnight stays in its day")
        << wavClip("/d", "m.wav", qint64(863999) * 4800) << "29.97d"
        << QStringList{"m.wav", "23:59:59;29", "00:00:29;29", "29.97d", "2", "/d/m.wav"};
    // At rate 0 the Rate cell shows the clip's own 25.
    QTest::newRow("same as source uses the clip's rate")
        << camClip("/d", "b.mov", "01:02:03:04") << "0"
        << QStringList{"b.mov", "01:02:03:04", "00:00:12:12", "25", "2", "/d/b.mov"};
}

void TestClipList::rows()
{
    QFETCH(ClipItem, clip);
    QFETCH(QString, colorsystem);
    QFETCH(QStringList, cells);
    const ClipRow row = clipRow(clip, FrameRate::fromText(colorsystem).value());
    QVERIFY(row.rateDetected);
    QCOMPARE(row.cells, cells);
}

// A clip without a rate must not drop out of the table, or the rows after it would no longer match
// their clips.
void TestClipList::ratelessClipsKeepTheirRows()
{
    ClipItem noRate = camClip("/d", "m.mp3", "00:00:00:00");
    noRate.fps.reset();
    QVector<ClipItem> clips
        = {camClip("/d", "a.mov", "01:00:00:00"), wavClip("/d", "b.wav", -1), noRate, camClip("/d", "z.mov", "02:00:00:00")};
    // At "same as source" every clip has its row; those without a rate show "?" where one is needed.
    TableRows table = tableRows(clips, FrameRate::fromText("0").value());
    QCOMPARE(table.rateless, QStringList({"/d/b.wav", "/d/m.mp3"}));
    QCOMPARE(table.rows.size(), 4);
    // A start in samples cannot become a timecode without a rate, so it shows "?" as well. The
    // start of m.mp3 below is already a text and can be shown as it is.
    QCOMPARE(table.rows[1].cells, QStringList({"b.wav", "?", "?", "?", "2", "/d/b.wav"}));
    QCOMPARE(table.rows[2].cells, QStringList({"m.mp3", "00:00:00:00", "?", "?", "2", "/d/m.mp3"}));
    QCOMPARE(table.rows[3].cells.value(1), QStringLiteral("02:00:00:00"));
    QCOMPARE(ratelessWarning(kNoRateInClip, table.rateless),
             QStringLiteral("Cound not find FPS in clip, set manual and reload clips:\n/d/b.wav\n/d/m.mp3"));
    // A fixed rate shows every row in full.
    table = tableRows(clips, FrameRate::fromText("25").value());
    QVERIFY(table.rateless.isEmpty());
    QCOMPARE(table.rows.size(), 4);
    QCOMPARE(table.rows[2].cells.size(), 6);
    // Nothing is hidden here, so each row number equals its clip's index.
    QCOMPARE(table.indexlist, QVector<int>({0, 1, 2, 3}));
}

// removeRows gets row numbers and finds the records through indexlist, which has to be built from
// the list as it is before the removal.
void TestClipList::removal()
{
    QVector<ClipItem> clips = {wavClip("/d", "a_1.wav", 5), wavClip("/d", "a_2.wav", 5), camClip("/d", "c.mov", "01:00:00:00"),
                               wavClip("/d", "d.wav", 9)};
    checkspanned(clips);
    const TableRows table = tableRows(clips, FrameRate::fromText("25").value());
    // a_2.wav at index 1 is hidden in its group, so row 1 is the record at index 2.
    QCOMPARE(table.indexlist, QVector<int>({0, 2, 3}));

    // Three cells of one row remove one record.
    QVector<ClipItem> one = clips;
    QStringList also;
    // Row 1 is c.mov. The repeated numbers must count once, otherwise the removal would eat into
    // the records after it.
    removeRows(one, table.indexlist, {1, 1, 1}, &also);
    QCOMPARE(names(one), QStringList({"a_1.wav", "a_2.wav", "d.wav"}));
    QVERIFY(also.isEmpty());

    // A group's row takes its hidden members along; the other rows keep their order.
    QVector<ClipItem> group = clips;
    removeRows(group, table.indexlist, {0}, &also);
    QCOMPARE(names(group), QStringList({"c.mov", "d.wav"}));
    // The hidden member is reported by its full path, so the caller can tell that more went than
    // the chosen row.
    QCOMPARE(also, QStringList{"/d/a_2.wav"});
}

void TestClipList::undoPutsBackOnlyWhatWasRemoved()
{
    ClipListModel list;
    list.setClips({camClip("/d", "a.mov", "10:00:00:00"), camClip("/d", "b.mov", "10:01:00:00"),
                   camClip("/d", "c.mov", "10:02:00:00"), wavClip("/d", "t.wav", 1728000000)});
    const auto pair = [](const QString& camera) {
        SoundPair p;
        p.camera = "/d/" + camera;
        p.sound = "/d/t.wav";
        p.verdict = Verdict::Confirmed;
        return p;
    };
    list.setPairs({pair("a.mov"), pair("b.mov"), pair("c.mov")});
    for (const char* name : {"a.mov", "b.mov", "c.mov", "t.wav"})
        list.setState(QStringLiteral("/d/") + name, RenderState::Done, 100);
    const auto rowOf = [&list](const QString& name) {
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    };
    // b.mov goes; then a.mov fails a render and the list is paired anew without b.mov.
    list.removeShownRows({rowOf("b.mov")});
    list.setState("/d/a.mov", RenderState::Failed, 0, "its recording cannot be read");
    list.setPairs({pair("a.mov"), pair("c.mov")});
    QVERIFY(list.undoRemoval());
    // b.mov is back where it was, rendered and paired; a.mov keeps what happened since.
    QCOMPARE(list.rowCount(), 4);
    QCOMPARE(list.clips()[1].fn, QStringLiteral("b.mov"));
    QCOMPARE(list.state("/d/b.mov"), RenderState::Done);
    QCOMPARE(list.state("/d/a.mov"), RenderState::Failed);
    QCOMPARE(list.state("/d/c.mov"), RenderState::Done);
    QVERIFY(std::any_of(list.pairs().begin(), list.pairs().end(), [](const SoundPair& p) { return p.camera == "/d/b.mov"; }));
    QVERIFY(!list.undoRemoval());
    // A filter finds rows by status, sound and name, in any case.
    QVERIFY(list.rowMatches(rowOf("a.mov"), "FAILED") && !list.rowMatches(rowOf("b.mov"), "failed"));
    QVERIFY(list.rowMatches(rowOf("b.mov"), "t.wav") && list.rowMatches(rowOf("c.mov"), "C.MOV"));
    QVERIFY(list.rowMatches(rowOf("c.mov"), " "));
    // A clip taken while it renders comes back waiting, not frozen at "rendering".
    list.setState("/d/c.mov", RenderState::Rendering, 40);
    list.removeShownRows({rowOf("c.mov")});
    QVERIFY(list.undoRemoval());
    QCOMPARE(list.state("/d/c.mov"), RenderState::Waiting);
    QCOMPARE(list.percent("/d/c.mov"), 0);
}

void TestClipList::aKeptListReadsBackWhole()
{
    QTemporaryDir dir;
    const auto file = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(file("T1_1.wav", "one") && file("T1_2.wav", "two") && file("A001.mov", "picture"));
    // A split recording (a member hidden in it), a camera with every kind of field, and a pair.
    ClipItem member = wavClip(dir.path(), "T1_2.wav", 1728000000, 1);
    member.display = false;
    ClipItem recording = wavClip(dir.path(), "T1_1.wav", 1728000000, 1);
    recording.children = {member};
    recording.recorder.tape = "DAY01";
    recording.recorder.circled = true;
    recording.recorder.tracknames = {{1, "Boom", "MIX"}};
    recording.recorder.familyUid = "F1";
    recording.recorder.totalFiles = 2;
    recording.renderState = RenderState::Rendering;
    ClipItem camera = camClip(dir.path(), "A001.mov", "10:00:05:12");
    camera.tc = StartTime::ofLabel("10:00:05:12", FrameRate::fromText("29.97d").value());
    camera.tracklist = QVector<Track>{{"0:0", 0}, {"0:1", 2}};
    camera.details = ProbeDetails();
    camera.details->reelname = QStringLiteral("A001");
    camera.details->timecodeChoice = QStringList{"stream: 10:00:05:12"};
    camera.notes = QStringList{"a note"};
    camera.renderState = RenderState::Failed;
    camera.dateFromFile = true;
    SoundPair pair;
    pair.camera = camera.fullpath;
    pair.sound = recording.fullpath;
    pair.offsetSamples = 240000;
    pair.speedPpm = 199.5;
    pair.verdict = Verdict::Corrected;
    pair.soundTracks = QStringList{"Boom"};
    const QDateTime at(QDate(2026, 3, 4), QTime(14, 2));
    const auto read = readSavedList(savedListBytes({recording, camera}, {pair}, true, at));
    QVERIFY2(read, qPrintable(read.error()));
    QCOMPARE(read->savedAt, at);
    QVERIFY(read->paired);
    QCOMPARE(read->clips.size(), 2);
    const ClipItem& backRecording = read->clips[0];
    QCOMPARE(backRecording.children.size(), 1);
    QCOMPARE(backRecording.children[0].display, false);
    QCOMPARE(backRecording.tc, recording.tc);
    QCOMPARE(backRecording.recorder.tracknames, recording.recorder.tracknames);
    QCOMPARE(backRecording.recorder.circled, std::optional<bool>(true));
    QCOMPARE(backRecording.recorder.totalFiles, 2);
    const ClipItem& backCamera = read->clips[1];
    QCOMPARE(backCamera.tc, camera.tc);
    QCOMPARE(*backCamera.tracklist, *camera.tracklist);
    QCOMPARE(backCamera.details->reelname, camera.details->reelname);
    QCOMPARE(backCamera.details->timecodeChoice, camera.details->timecodeChoice);
    QCOMPARE(backCamera.notes, camera.notes);
    QCOMPARE(backCamera.renderState, RenderState::Failed);
    QVERIFY(backCamera.dateFromFile);
    QCOMPARE(read->pairs.size(), 1);
    QCOMPARE(read->pairs[0].offsetSamples, pair.offsetSamples);
    QCOMPARE(read->pairs[0].speedPpm, pair.speedPpm);
    QVERIFY(!read->pairs[0].waveformOffsetSamples);
    QCOMPARE(read->pairs[0].verdict, Verdict::Corrected);
    QCOMPARE(read->pairs[0].soundTracks, pair.soundTracks);
    QCOMPARE(restoreQuestion(read.value()), QStringLiteral("Restore the list of 2 clips from Wednesday 14:02?"));

    // Restored as it was, a clip kept mid-render waiting again; a file of a group that changed
    // takes the group and its pairs out, named.
    RestoredList whole = restoredList(read.value());
    QVERIFY(whole.leftOut.isEmpty());
    QCOMPARE(whole.clips[0].renderState, RenderState::Waiting);
    QVERIFY(file("T1_2.wav", "two, longer"));
    const RestoredList changed = restoredList(read.value());
    QCOMPARE(changed.leftOut, QStringList({"T1_2.wav: changed since"}));
    QCOMPARE(changed.clips.size(), 1);
    QVERIFY(changed.pairs.isEmpty());
    QCOMPARE(readSavedList("{\"format\": 9}").errorKind(), FailureKind::Malformed);
    QCOMPARE(readSavedList("not json").errorKind(), FailureKind::Malformed);
}

void TestClipList::patchCheck()
{
    QVector<bool> patch(16, false);
    QVector<ClipItem> clips = {wavClip("/d", "a_1.wav", 1, 2), wavClip("/d", "a_2.wav", 1, 1), camClip("/d", "c.mov", "x", 2),
                               camClip("/d", "e.mov", "x", 8)};
    checkspanned(clips); // a_2.wav joins a_1.wav: 3 channels in 2 files, and its boxes choose files
    QVERIFY(!patchShortfall(clips, patch)); // nothing ticked: channel 0

    patch[3] = true;
    const auto message = patchShortfall(clips, patch);
    QVERIFY(message);
    QCOMPARE(*message,
             QStringLiteral(
                 "You have patched channel 4.\nThese clips have fewer audio channels than the ticked ones:\n\na_1.wav\nc.mov"));
    QCOMPARE(message->split('\n').size(), 5);

    patch.fill(false);
    patch[2] = true;
    QCOMPARE(*patchShortfall(clips, patch),
             QStringLiteral(
                 "You have patched channel 3.\nThese clips have fewer audio channels than the ticked ones:\n\na_1.wav\nc.mov"));
    patch.fill(false);
    patch[1] = true;
    QVERIFY(!patchShortfall(clips, patch));
}

void TestClipList::collecting()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The files stay empty, since collecting goes by name and place, not by content.
    for (const char* name : {"A.WAV", "b.mov", "notes.txt", "._A.WAV", "clip.m4v", "clip.MP3", "noext", ".hidden.wav",
                             "sub/low.mxf", "sub/deeper/deep.WAV", ".hiddendir/x.mp4"}) {
        QVERIFY(QDir().mkpath(QFileInfo(root + "/" + name).path()));
        QFile f(root + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Without recursion, sub is not entered. Dot files count as media, but ._A.WAV does not, nor
    // do m4v, txt and names without an extension.
    QCOMPARE(collectSources({root}, false, Platform::Other).paths,
             QStringList({root + "/.hidden.wav", root + "/A.WAV", root + "/b.mov", root + "/clip.MP3"}));
    QCOMPARE(collectSources({root}, true, Platform::Other).paths,
             QStringList({root + "/.hidden.wav", root + "/.hiddendir/x.mp4", root + "/A.WAV", root + "/b.mov", root + "/clip.MP3",
                          root + "/sub/deeper/deep.WAV", root + "/sub/low.mxf"}));
    // A folder and a file inside it: the file once.
    // Broadcast-wave, MPEG program and transport streams and DV, in any case.
    QTemporaryDir more;
    for (const char* name : {"T1.BWF", "a.mpg", "b.MPEG", "c.ts", "d.m2t", "e.dv", "f.m2v", "g.m2ts"}) {
        QFile f(more.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(collectSources({more.path()}, false, Platform::Other).paths.size(), 8);
    // The file is named directly and found again in its folder. It is listed once, and the repeat
    // is not reported as a problem; deeper is left alone as recursion is off.
    const CollectedSources once = collectSources({root + "/sub/low.mxf", root + "/sub"}, false, Platform::Other);
    QCOMPARE(once.paths, QStringList{root + "/sub/low.mxf"});
    QCOMPARE(once.problems, QStringList());
    // Naming a file directly does not get it past the name rules.
    QCOMPARE(collectSources({root + "/notes.txt", root + "/._A.WAV"}, false, Platform::Other).paths, QStringList());
}

void TestClipList::collectingNamesWhatItLeavesOut()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir().mkpath(root + "/shoot/day1"));
    QVERIFY(QDir().mkpath(root + "/empty"));
    QFile(root + "/shoot/day1/A.wav").open(QIODevice::WriteOnly);
    // A FIFO named like a recording would block whoever reads it.
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/shoot/x.wav").constData(), 0600), 0);
    // A link back up (a loop), a link to a folder elsewhere (followed once), a link to nothing.
    QVERIFY(QFile::link(root + "/shoot", root + "/shoot/day1/loop"));
    QVERIFY(QDir().mkpath(root + "/elsewhere"));
    QFile(root + "/elsewhere/B.wav").open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(root + "/elsewhere", root + "/shoot/linked"));
    QVERIFY(QFile::link(root + "/gone.wav", root + "/shoot/dangling.wav"));
    // A name whose bytes are no UTF-8.
    const QByteArray badName = QFile::encodeName(root + "/shoot/") + "\xff\xfe.wav";
    // The name goes to the system as raw bytes, as a QString could not be relied on to carry them
    // unchanged.
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    // The same folder as a path relative to the working directory, to be recognised as one already
    // visited.
    const QString relative = QDir::current().relativeFilePath(root + "/shoot");
    const CollectedSources found
        = collectSources({root + "/shoot", relative, root + "/missing", root + "/empty"}, true, Platform::Other);
    // Two spellings of one folder, and the linked folder: each file once, by its absolute name.
    QCOMPARE(found.paths, QStringList({root + "/shoot/day1/A.wav", root + "/shoot/linked/B.wav"}));
    const QString problems = found.problems.join('\n');
    QVERIFY2(problems.contains(root + "/shoot/x.wav: not a regular file"), qPrintable(problems));
    QVERIFY(problems.contains(root + "/shoot/day1/loop: a link back into a folder above it, not followed"));
    QVERIFY(problems.contains(root + "/shoot/dangling.wav: a link to nothing"));
    QVERIFY(problems.contains("not valid in the system's encoding"));
    QVERIFY(problems.contains(root + "/missing: no such file or folder"));
    QVERIFY(problems.contains(root + "/empty: no media files in this folder"));
    // Six causes, six messages: the second spelling of shoot does not repeat those of the first.
    QCOMPARE(found.problems.size(), 6);
    ::unlink(badName.constData());
}

void TestClipList::irigSearchWithoutFFmpegSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(media::wav(dir.filePath("a.wav"), 2, 1728000000));
    ScanSettings settings;
    settings.huntirig = true;
    settings.listRate = FrameRate::fromText("25").value();
    settings.platform = Platform::Other;
    settings.patchlist = QVector<bool>(16, false);
    settings.ffmpeg = dir.filePath("no-ffmpeg");
    const ScanResult result = scanToEnd({dir.path()}, settings);
    const QStringList& warnings = result.warnings;
    QCOMPARE(result.clips.size(), 1);
    // The search could not run: the recording keeps its own start.
    QCOMPARE(clipStartText(result.clips[0], settings.listRate), QStringLiteral("10:00:00:00"));
    QCOMPARE(result.clips[0].tcsource, StartSource::Bext);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains("IRIG search: FFmpeg could not run"), qPrintable(warnings[0]));
}

void TestClipList::parallelProbesScanAsSerialOnes()
{
    // The wrapper script gets a folder of its own, so it is not scanned along with the media.
    QTemporaryDir dir, tools;
    QVERIFY(media::ffmpeg(dir.filePath("a.mov"), "mov", "02:00:00:00"));
    QVERIFY(media::ffmpeg(dir.filePath("b.mov"), "mov", "01:00:00:00"));
    QVERIFY(media::ffmpeg(dir.filePath("c.mp3"), "audio"));
    QVERIFY(wav::write(dir.filePath("junk.mov"), "not a movie"));
    QVERIFY(media::wav(dir.filePath("d.wav"), 2, 1728000000));
    // The first file's answer comes last.
    const QString ffprobe = tools.filePath("ffprobe");
    QFile script(ffprobe);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script takes the last argument as the media path, waits half a second for a.mov and then
    // hands over to the real ffprobe. With four jobs the later files can answer first, so a list
    // built in order of arrival would differ.
    script.write("#!/bin/sh\nfor a; do last=\"$a\"; done\ncase \"$last\" in *a.mov) sleep 0.5;; esac\nexec ffprobe \"$@\"\n");
    // The file has to be closed before it is run: its text must be on disk, and Linux refuses to
    // execute a file that is open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    const auto scan = [&](int jobs) {
        ScanSettings settings;
        settings.listRate = FrameRate::fromText("25").value();
        settings.platform = Platform::Other;
        settings.ffprobe = ffprobe;
        settings.probeJobs = jobs;
        QStringList said;
        const ScanResult result = scanToEnd({dir.path()}, settings, &said);
        said += result.warnings;
        QStringList rows;
        for (const ClipItem& clip : result.clips)
            rows << clip.fn + " " + clip.tc.text();
        // Rows, messages and warnings go into one list, so a change in the order of any of them
        // fails the comparison.
        return rows + said;
    };
    const QStringList serial = scan(1);
    QCOMPARE(scan(4), serial);
    // A folder of camera files and a WAV goes by name.
    QCOMPARE(serial.mid(0, 4), QStringList({"a.mov 02:00:00:00", "b.mov 01:00:00:00", "c.mp3 00:00:00:00", "d.wav 1728000000"}));
    QVERIFY(serial.last().contains(dir.filePath("junk.mov") + ": "));
}

void TestClipList::longMessagesAreSummarised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary"); // empty: shown in full
    QStringList many;
    for (int i = 1; i <= 37; ++i)
        many << QStringLiteral("/shoot/A%1.mov: no LTC found").arg(i);
    QTest::newRow("LTC misses") << ltcMissMessage(many) << "No LTC start was taken for 37 files; they keep their own start.";
    QTest::newRow("unreadable files") << failureMessage(many) << "37 files could not be read and are left out.";
    QTest::newRow("failed clips") << "These clips failed to render:\n\n" + many.join('\n') << "37 clips failed to render.";
    QTest::newRow("no count word") << ratelessWarning(kRateNotDetected, many)
                                   << QString::fromLatin1(kRateNotDetected) + " (37 files).";
    QTest::newRow("a head of two lines")
        << "You have patched channel 4.\nThese clips have fewer audio channels than the ticked ones:\n\n" + many.join('\n')
        << "You have patched channel 4. 37 clips have fewer audio channels than the ticked ones.";
    QTest::newRow("ten lines stay whole") << ltcMissMessage(many.mid(0, 10)) << "";
    QTest::newRow("one line") << "No clips loaded!"
                              << "";
}

void TestClipList::longMessagesAreSummarised()
{
    QFETCH(QString, text);
    QFETCH(QString, summary);
    const auto parts = splitLongMessage(text);
    // splitLongMessage returns nothing for a message that should be shown whole, which the table
    // marks with an empty summary.
    QCOMPARE(parts.has_value(), !summary.isEmpty());
    if (!parts)
        return;
    QCOMPARE(parts->summary, summary);
    // 36 breaks between 37 lines: the head is not among the details, and no empty line follows the
    // last.
    QCOMPARE(parts->details.count('\n'), 36);
    QVERIFY(parts->details.startsWith("/shoot/A1.mov"));
}

void TestClipList::distinctLengths_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<int>>("lengths");
    QTest::newRow("camera clips told apart in the middle")
        << QStringList{"A001C001_220304_R1AB.mov", "A001C002_220304_R1AB.mov", "A001C010_220304_R1AB.mov"}
        << QVector<int>{8, 8, 7};
    QTest::newRow("a name alone") << QStringList{"T1.WAV"} << QVector<int>{1};
    QTest::newRow("one name begins another") << QStringList{"T1.WAV", "T1.WAV.bak", "T2.WAV"} << QVector<int>{6, 7, 2};
    QTest::newRow("the same name in two folders") << QStringList{"a.wav", "a.wav"} << QVector<int>{5, 5};
}

void TestClipList::distinctLengths()
{
    QFETCH(QStringList, names);
    QFETCH(QVector<int>, lengths);
    QCOMPARE(::distinctLengths(names), lengths);
}

QTEST_GUILESS_MAIN(TestClipList)
#include "tst_cliplist.moc"
