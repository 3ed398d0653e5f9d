// The dialog on disc sets: Open on a .gdi or .cue loads the boot track, names it in the status
// line and saves into it; a broken index is reported in a message box and leaves nothing to save.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "DialogFixture.h"
#include "ChdFormat.h"
#include "DialogTestSupport.h"
#include "HeaderDlg.h"
#include "QtBridge.h"
#include "SampleHeader.h"
#include "Spawn.h"
#include "VantorResources.h"
#include "resource.h"

namespace {

constexpr int kTrackSize = 4 * 2352;

// A raw Mode 1 track whose first sector carries the header after its 16 bytes of sync,
// address and mode; its EDC/ECC is not valid, so a save writes the header bytes alone.
QByteArray BootTrack(const QByteArray& title) {
    QByteArray bytes(kTrackSize, '\0');
    for (int i = 0; i < kTrackSize; ++i) bytes[i] = char(0x5A ^ (i & 0x3F));
    bytes.replace(
        0, 16, QByteArray("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x02\x00\x01", 16));
    const std::string header = testsupport::SampleHeaderString(
        testsupport::Padding::Spaces, {{0x20, 16, "7A2C GD-ROM1/1  "},
                                       {0x40, 10, "T-36801N  "},
                                       {0x80, 127, title.toStdString()}});
    bytes.replace(16, 256, QByteArray(header.data(), int(header.size())));
    return bytes;
}

}  // namespace

class DiscSetLoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CHeaderDlg> m_dlg;
    QTemporaryDir m_dir;
    QString m_answer;
    QStringList m_messages;
    QTimer m_boxCloser;
    CWinApp* m_app = nullptr;

    QWidget* W(int id) { return AfxDlgItemWidget(m_dlg.get(), id); }
    std::string Text(int id) { return m_dlg->GetDlgItemText(id); }
    QString Path(const QString& name) { return m_dir.filePath(name); }
    void Click(int id) {
        auto* b = qobject_cast<QAbstractButton*>(W(id));
        QVERIFY(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    void Load(const QString& path) {
        const int before = m_dlg->LoadsFinished();
        m_answer = path;
        Click(IDC_OPEN);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->LoadsFinished(), before + 1, 20000);
        QTRY_VERIFY(W(IDC_OPEN)->isEnabled());
    }
    // The set in folder "set": audio track, then the boot track at sector 45000.
    void MakeSet(const QString& indexName, const QByteArray& index, bool withBootTrack = true) {
        QVERIFY(QDir(m_dir.path()).mkpath("set"));
        QVERIFY(WriteAll(Path("set/" + indexName), index));
        QVERIFY(WriteAll(Path("set/Track 1.raw"), QByteArray(2352, '\x11')));
        if (withBootTrack) QVERIFY(WriteAll(Path("set/Track 2.bin"), BootTrack("SET TITLE")));
    }

    static QByteArray Gdi() {
        return "2\r\n1 0 0 2352 \"Track 1.raw\" 0\r\n2 45000 4 2352 \"Track 2.bin\" 0\r\n";
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_app = &StartDialogTestApp();
        AnswerFileDialogWith(m_answer);
        g_containerFormats = {&ChdFormat()};
        CloseMessageBoxes(m_boxCloser, this, m_messages);
    }

    void init() {
        m_answer.clear();
        QVERIFY(OpenMainDialog(*m_app, m_dlg, m_messages));
    }

    void cleanup() {
        CloseMainDialog(*m_app, m_dlg);
        QDir(Path("set")).removeRecursively();
    }

    void opensTheBootTrack_data() {
        QTest::addColumn<QString>("indexName");
        QTest::addColumn<QByteArray>("index");
        QTest::newRow(".gdi") << "disc.gdi" << Gdi();
        QTest::newRow(".cue") << "Disc.CUE"
                              << QByteArray(
                                     "FILE \"Track 1.raw\" BINARY\n  TRACK 01 AUDIO\n"
                                     "    INDEX 01 00:00:00\nREM HIGH-DENSITY AREA\n"
                                     "FILE \"Track 2.bin\" BINARY\n  TRACK 02 MODE1/2352\n"
                                     "    INDEX 01 00:00:00\n");
    }
    // The fields show the boot track's header, the status line names the track, DEFDIR is
    // the index's folder, and Save writes into the track and nowhere else.
    void opensTheBootTrack() {
        QFETCH(QString, indexName);
        QFETCH(QByteArray, index);
        MakeSet(indexName, index);
        const QByteArray audio = ReadAll(Path("set/Track 1.raw"));
        Load(Path("set/" + indexName));
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);
        QCOMPARE(Text(IDC_STATUS), std::string("Track 2.bin"));
        QCOMPARE(Text(1038), std::string("T-36801N  "));
        QCOMPARE(Text(1039).substr(0, 9), std::string("SET TITLE"));
        QCOMPARE(m_app->GetProfileString("VANTOR", "DEFDIR"),
                 (m_dir.path() + "/set/").toStdString());
        QCOMPARE(g_strImagePath, Path("set/" + indexName).toStdString());
        QVERIFY(m_messages.isEmpty());

        const QByteArray indexBefore = ReadAll(Path("set/" + indexName));
        m_dlg->SetDlgItemText(1038, "T-99999");
        Click(IDC_SAVE);
        QVERIFY(m_messages.isEmpty());
        QByteArray expected = BootTrack("SET TITLE");
        expected.replace(16 + 0x40, 10, QByteArray("T-99999   ", 10));
        QCOMPARE(ReadAll(Path("set/Track 2.bin")), expected);
        QCOMPARE(ReadAll(Path("set/Track 1.raw")), audio);
        QCOMPARE(ReadAll(Path("set/" + indexName)), indexBefore);

        // A plain image afterwards leaves the status line empty again.
        QVERIFY(WriteAll(Path("plain.bin"), BootTrack("PLAIN")));
        Load(Path("plain.bin"));
        QCOMPARE(Text(IDC_STATUS), std::string());
        QCOMPARE(Text(1039).substr(0, 5), std::string("PLAIN"));
    }

    void brokenSetIsReported_data() {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("withBootTrack");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("missing track") << Gdi() << false << "missing track file";
        QTest::newRow("malformed line")
            << QByteArray("2\n1 0 0 2352 \"Track 1.raw\" 0\n2 45000 x 2352 \"Track 2.bin\" 0\n")
            << true << "disc.gdi line 3";
        QTest::newRow("no data track")
            << QByteArray("1\n1 0 0 2352 \"Track 1.raw\" 0\n") << true << "no data track";
    }
    // One message box says what is wrong; the index searched as plain bytes holds no header, so
    // the status line says so and the fields are cleared; nothing is written, and a Save
    // afterwards has nothing to save.
    void brokenSetIsReported() {
        QFETCH(QByteArray, index);
        QFETCH(bool, withBootTrack);
        QFETCH(QString, mentions);
        QVERIFY(WriteAll(Path("first.bin"), BootTrack("FIRST")));
        Load(Path("first.bin"));
        QVERIFY(m_messages.isEmpty());

        MakeSet("disc.gdi", index, withBootTrack);
        Load(Path("set/disc.gdi"));
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(mentions), qPrintable(m_messages[0]));
        QCOMPARE(Text(IDC_STATUS), NoHeaderStatus("disc.gdi"));
        QCOMPARE(Text(1039), std::string());
        QCOMPARE(m_app->GetProfileString("VANTOR", "DEFDIR"),
                 (m_dir.path() + "/set/").toStdString());

        Click(IDC_SAVE);
        QTRY_COMPARE(m_messages.size(), 2);
        QCOMPARE(ReadAll(Path("first.bin")), BootTrack("FIRST"));
        QCOMPARE(ReadAll(Path("set/disc.gdi")), index);
        if (withBootTrack) QCOMPARE(ReadAll(Path("set/Track 2.bin")), BootTrack("SET TITLE"));
    }

    // The set packed by chdman into a .chd opens at the same track, the status line naming it
    // within the .chd, and a save goes into the .chd: chdman unpacks the edited track.
    void chdOpensAndSaves() {
        if (QStandardPaths::findExecutable("chdman").isEmpty())
            QSKIP("chdman is not installed (mame-tools)");
        MakeSet("disc.gdi", Gdi());
        const QString chd = Path("set/disc.chd");
        QCOMPARE(testspawn::RunQuiet("chdman", {"createcd", "-f", "-c", "none", "-i",
                                                Path("set/disc.gdi").toStdString(), "-o",
                                                chd.toStdString()}),
                 0);
        Load(chd);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);
        QCOMPARE(Text(IDC_STATUS), std::string("disc.chd track 2"));
        QCOMPARE(Text(1038), std::string("T-36801N  "));
        QVERIFY(m_messages.isEmpty());

        m_dlg->SetDlgItemText(1038, "T-99999");
        // The save's pass over the whole disc runs behind a box that says so.
        QStringList shown;
        QTimer watch;
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&shown] {
            if (QWidget* box = QApplication::activeModalWidget())
                for (QLabel* label : box->findChildren<QLabel*>())
                    if (label->text().startsWith("Saving")) shown << label->text();
        });
        watch.start();
        Click(IDC_SAVE);
        watch.stop();
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.first().startsWith("Saving disc.chd..."), qPrintable(shown.first()));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        QVERIFY(QDir(m_dir.path()).mkpath("set/out"));
        QCOMPARE(testspawn::RunQuiet("chdman", {"extractcd", "-f", "-i", chd.toStdString(), "-o",
                                                Path("set/out/out.gdi").toStdString()}),
                 0);
        QByteArray expected = BootTrack("SET TITLE");
        expected.replace(16 + 0x40, 10, QByteArray("T-99999   ", 10));
        QCOMPARE(ReadAll(Path("set/out/out02.bin")), expected);
        Load(chd);
        QCOMPARE(Text(1038), std::string("T-99999   "));
    }

    // An index that is a folder is refused as any image is: the store's one message.
    void indexFolderIsRefusedLikeAnyImage() {
        QVERIFY(QDir(m_dir.path()).mkpath("folder.cue"));
        Load(Path("folder.cue"));
        QTRY_COMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0], QString(CBootHeader::kCantOpenMessage));
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::OpenFailed);
        QCOMPARE(Text(IDC_STATUS), std::string());
    }
};

QTEST_MAIN(DiscSetLoadTest)
#include "test_disc_set_load.moc"
