// The dialog's Save on a failing disk: the image deleted or replaced after the load, a full
// disk, a read-only disk. Each time the user sees a message box, no byte outside the header
// changes, and the dialog goes on to load and save the next image.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "DialogFixture.h"
#include "DialogTestSupport.h"
#include "HeaderDlg.h"
#include "QtBridge.h"
#include "SampleHeader.h"
#include "VantorResources.h"
#include "resource.h"

namespace {

constexpr int kTitle = 1039;
// An image of size bytes with canary bytes and a blank header (padded with spaces, cut at the
// end of the image) at headerAt.
QByteArray Image(qint64 size, qint64 headerAt) {
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i) bytes[i] = char(0x80 | (i % 89));
    const auto header = testsupport::SampleHeader(testsupport::Padding::Spaces);
    for (int i = 0; i < 256 && headerAt + i < size; ++i) bytes[headerAt + i] = char(header[std::size_t(i)]);
    return bytes;
}

}  // namespace

class DialogFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CHeaderDlg> m_dlg;
    QTemporaryDir m_dir;
    QString m_mount;  // a tmpfs mounted for this case, if any
    QString m_answer;
    QStringList m_messages;
    QTimer m_boxCloser;
    CWinApp* m_app = nullptr;

    QString Path(const QString& name) { return (m_mount.isEmpty() ? m_dir.path() : m_mount) + "/" + name; }

    void Click(int id) {
        auto* b = qobject_cast<QAbstractButton*>(AfxDlgItemWidget(m_dlg.get(), id));
        QVERIFY(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

    void Load(const QString& path) {
        const int before = m_dlg->LoadsFinished();
        m_answer = path;
        Click(IDC_OPEN);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->LoadsFinished(), before + 1, 20000);
        QTRY_VERIFY(AfxDlgItemWidget(m_dlg.get(), IDC_OPEN)->isEnabled());
    }

    // Saves a new title and expects exactly one message box saying the write failed.
    void SaveExpectingFailure() {
        m_messages.clear();
        m_dlg->SetDlgItemText(kTitle, "NEW TITLE");
        Click(IDC_SAVE);
        QTRY_VERIFY2(m_messages.size() == 1, "[silent] no message box after a failed save");
        QVERIFY2(m_messages[0].contains("could not be written"), qPrintable(m_messages[0]));
    }

    // After the fault the same dialog loads a good image and saves into it, quietly.
    void ExpectDialogStillWorks() {
        const QString good = m_dir.filePath("good.bin");
        QVERIFY(WriteAll(good, Image(3000, 1000)));
        // The edit that could not be saved is dropped, so opening asks nothing.
        Click(IDC_UNDO);
        Load(good);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);
        m_messages.clear();
        m_dlg->SetDlgItemText(kTitle, "AFTER");
        Click(IDC_SAVE);
        QTest::qWait(50);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join("; ")));
        QCOMPARE(ReadAll(good).mid(1000 + 0x80, 5), QByteArray("AFTER"));
    }

    bool MountTmpfs(const char* options) {
        if (geteuid() != 0) return false;
        const QString dir = m_dir.filePath("mnt");
        QDir().mkpath(dir);
        if (mount("tmpfs", dir.toLocal8Bit().constData(), "tmpfs", 0, options) != 0) return false;
        m_mount = dir;
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_app = &StartDialogTestApp();
        AnswerFileDialogWith(m_answer);
        CloseMessageBoxes(m_boxCloser, this, m_messages);
    }

    void init() {
        m_answer.clear();
        QVERIFY(OpenMainDialog(*m_app, m_dlg, m_messages));
    }

    void cleanup() {
        CloseMainDialog(*m_app, m_dlg);
        g_header.OpenAndLocate("");  // let go of any image on the tmpfs
        if (!m_mount.isEmpty()) umount2(m_mount.toLocal8Bit().constData(), MNT_DETACH);
        m_mount.clear();
    }

    void deletedAfterLoad() {
        const QString path = Path("gone.cdi");
        QVERIFY(WriteAll(path, Image(3000, 1000)));
        Load(path);
        QVERIFY(QFile::remove(path));
        SaveExpectingFailure();
        QVERIFY(!QFile::exists(path));
        ExpectDialogStillWorks();
    }

    void replacedAfterLoad() {
        const QString path = Path("swapped.cdi");
        const QByteArray replacement = Image(3000, 1000);
        QVERIFY(WriteAll(path, Image(3000, 1000)));
        Load(path);
        QVERIFY(WriteAll(Path("other.cdi"), replacement));
        QVERIFY(::rename(Path("other.cdi").toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0);
        SaveExpectingFailure();
        QVERIFY2(ReadAll(path) == replacement, "[outside-header] the replacing file changed");
        ExpectDialogStillWorks();
    }

    // The header's bytes after the signature lie in a hole of a sparse file on a full tmpfs:
    // writing them needs space there is not. Freeing space lets the next Save through.
    void fullDisk() {
        if (!MountTmpfs("size=256k")) QSKIP("cannot mount a tmpfs here");
        const long page = sysconf(_SC_PAGESIZE);
        const QString path = Path("full.cdi");
        QByteArray first = Image(page, page - 32);
        QVERIFY(WriteAll(path, first));
        QVERIFY(QFile::resize(path, 4 * page));
        {
            QFile filler(Path("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(int(page), 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        Load(path);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);
        SaveExpectingFailure();
        const QByteArray after = ReadAll(path);
        QVERIFY2(after.size() == 4 * page, "[outside-header] the image changed size");
        QVERIFY2(after.left(int(page)) == first, "[outside-header] bytes before the header changed");

        QVERIFY(QFile::remove(Path("filler")));
        m_messages.clear();
        Click(IDC_SAVE);
        QTest::qWait(50);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join("; ")));
        QCOMPARE(ReadAll(path).mid(int(page) - 32 + 0x80, 9), QByteArray("NEW TITLE"));
        ExpectDialogStillWorks();
    }

    // On a read-only disk the image cannot be opened for saving: it is shown read-only, and a
    // Save then says nothing was saved because of that.
    void readOnlyDisk() {
        if (!MountTmpfs("size=256k")) QSKIP("cannot mount a tmpfs here");
        const QString path = Path("ro.cdi");
        const QByteArray image = Image(3000, 1000);
        QVERIFY(WriteAll(path, image));
        QVERIFY(mount("tmpfs", m_mount.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                      "size=256k") == 0);
        Load(path);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join("; ")));
        QCOMPARE(m_dlg->GetDlgItemText(IDC_STATUS), std::string("Read-only"));
        Click(IDC_SAVE);
        QTRY_VERIFY2(m_messages.size() == 1, "[silent] no message box for a save to a read-only image");
        QVERIFY(m_messages[0].contains("Nothing was saved: the image is read-only"));
        QVERIFY2(ReadAll(path) == image, "[outside-header] the read-only image changed");
        ExpectDialogStillWorks();
    }
};

QTEST_MAIN(DialogFaultsTest)
#include "test_dialog_faults.moc"
