// The dialog at work, end to end: open through the file dialog, the background load, fill,
// edit, save, undo, the peripheral boxes, product lookup, and closing during a load.
#include <sys/stat.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <thread>

#include "DialogFixture.h"
#include "DialogTestSupport.h"
#include "HeaderDlg.h"
#include "QtBridge.h"
#include "SampleHeader.h"
#include "VantorResources.h"
#include "resource.h"

namespace {

using Header = std::array<unsigned char, 256>;

void Put(Header& h, int offset, int length, const QByteArray& text) {
    testsupport::PutField(h.data(), std::size_t(offset), std::size_t(length), text.toStdString(),
                          testsupport::Padding::Spaces);
}

Header SampleHeader() {
    Header h{};
    Put(h, 0x00, 16, "SEGA SEGAKATANA ");
    Put(h, 0x10, 16, "SEGA ENTERPRISES");
    Put(h, 0x20, 16, "7A2C GD-ROM1/1  ");
    Put(h, 0x30, 8, "JUE     ");
    Put(h, 0x38, 8, "A5C3F10 ");
    Put(h, 0x40, 10, "T-36801N  ");
    Put(h, 0x4A, 6, "V1.002");
    Put(h, 0x50, 8, "20001002");
    Put(h, 0x58, 8, "        ");
    Put(h, 0x60, 16, "1ST_READ.BIN    ");
    Put(h, 0x70, 16, "SEGA LC-T-36    ");
    Put(h, 0x80, 128, "SAMPLE DISC");
    return h;
}

// The header as the store's own setters leave it after these changes ("field_key=text").
QByteArray HeaderBytesAfter(const Header& h, const QStringList& changes) {
    CBootHeader store;
    store.SetHeaderBytes(h);
    for (const QString& change : changes) {
        const QString key = change.section('=', 0, 0);
        const QByteArray text = change.section('=', 1).toLatin1();
        for (const HeaderFieldInfo& info : kHeaderFields)
            if (key == info.key)
                store.SetField(info.field, std::string(text.constData(), std::size_t(text.size())));
    }
    const auto& bytes = store.HeaderBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

constexpr qint64 kHeaderAt = 0x9000;
constexpr qint64 kImageSize = 0x10000;

// A small image: canary bytes everywhere but the header.
QByteArray ImageWith(const Header& h) {
    QByteArray bytes(kImageSize, '\0');
    for (qint64 i = 0; i < kImageSize; ++i) bytes[i] = char(0xA5 ^ (i & 0x3F));
    for (int i = 0; i < 256; ++i) bytes[kHeaderAt + i] = char(h[std::size_t(i)]);
    return bytes;
}

// The peripheral boxes by digit and bit value, as the format defines them.
struct BitBox {
    int digit;  // 0-4: control digits 1-4 and the expansion digit
    int bit;
    int id;
};
const BitBox kBitBoxes[] = {
    {0, 8, 1018}, {0, 4, 1019}, {0, 2, 1020}, {0, 1, 1010}, {1, 8, 1011}, {1, 4, 1012}, {1, 2, 1013},
    {1, 1, 1014}, {2, 8, 1015}, {2, 4, 1016}, {2, 2, 1017}, {2, 1, 1021}, {3, 8, 1022}, {3, 4, 1023},
    {3, 2, 1024}, {3, 1, 1025}, {4, 8, 1006}, {4, 4, 1007}, {4, 2, 1008}, {4, 1, 1009}};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QByteArray> urls;
public slots:
    void open(const QUrl& url) { urls << url.toEncoded(); }
};

}  // namespace

// A real image whose reads, once gateAt bytes have been read, wait until the gate opens (two
// and a half minutes at most, so a failed test cannot hang the load).
class GatedImage : public CImageFile {
public:
    GatedImage(std::unique_ptr<CImageFile> inner, std::int64_t gateAt, std::atomic<bool>* open)
        : m_inner(std::move(inner)), m_gateAt(gateAt), m_open(open) {}
    std::int64_t Size() override { return m_inner->Size(); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        for (int i = 0; m_read >= m_gateAt && !m_open->load(); ++i) {
            if (i == 150000) m_open->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const ReadStatus status = m_inner->ReadAt(offset, buffer, size, got);
        m_read += std::int64_t(got);
        return status;
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        return m_inner->WriteAt(offset, buffer, size);
    }

private:
    std::unique_ptr<CImageFile> m_inner;
    std::int64_t m_gateAt;
    std::atomic<bool>* m_open;
    std::int64_t m_read = 0;
};

class LoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CHeaderDlg> m_dlg;
    QTemporaryDir m_dir;
    QString m_answer;          // what the file dialog answers; empty: Cancel
    int m_dialogs = 0;
    std::string m_title, m_filter, m_initialDir;
    std::uint32_t m_flags = 0;
    QStringList m_messages;    // message boxes seen (and closed)
    QTimer m_boxCloser;
    CWinApp* m_app = nullptr;
    std::atomic<bool> m_gateOpen{true};

    QWidget* W(int id) { return AfxDlgItemWidget(m_dlg.get(), id); }
    std::string Text(int id) { return m_dlg->GetDlgItemText(id); }
    bool Checked(int id) { return m_dlg->IsDlgButtonChecked(id) == BST_CHECKED; }
    void Click(int id) {
        auto* b = qobject_cast<QAbstractButton*>(W(id));
        QVERIFY(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, qobject_cast<QCheckBox*>(b) ? QPoint(6, b->height() / 2) : b->rect().center());
    }
    void Type(int id, const QString& text) {
        QWidget* w = W(id);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
    }
    QString Path(const QString& name) { return m_dir.filePath(name); }

    // Opens path through the Open button and waits for the load to end.
    void Load(const QString& path) {
        const int before = m_dlg->LoadsFinished();
        m_answer = path;
        Click(IDC_OPEN);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->LoadsFinished(), before + 1, 20000);
        QTRY_VERIFY(W(IDC_OPEN)->isEnabled());
    }

    void CheckBoxesShowDigits(const std::string& digits) {
        for (const BitBox& b : kBitBoxes) {
            const char c = std::size_t(b.digit) < digits.size() ? digits[std::size_t(b.digit)] : '\0';
            QVERIFY2(Checked(b.id) == ((HexValue(c) & b.bit) != 0), qPrintable(QString("box %1").arg(b.id)));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_app = &StartDialogTestApp();
        CFileDialog::SetResponder([this](CFileDialog& d) -> std::intptr_t {
            ++m_dialogs;
            m_title = d.m_ofn.lpstrTitle ? d.m_ofn.lpstrTitle : "";
            m_initialDir = d.m_ofn.lpstrInitialDir ? d.m_ofn.lpstrInitialDir : "";
            m_flags = d.m_ofn.Flags;
            m_filter = d.m_strFilter;
            if (m_answer.isEmpty()) return IDCANCEL;
            d.m_strPathName = m_answer.toStdString();
            return IDOK;
        });
        connect(&m_boxCloser, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The store reports from the worker: the box must still be built on the
                // dialog's thread. Closed first, checked after, so a failure cannot hang.
                const bool builtOnGuiThread = box->thread() == qApp->thread();
                const bool modal = box->isModal();
                m_messages << box->windowTitle() + ": " + box->text();
                // The question before edits go is answered Don't Save; other boxes OK.
                if (QAbstractButton* dontSave = box->button(QMessageBox::No))
                    dontSave->click();
                else
                    box->accept();
                QVERIFY(builtOnGuiThread);
                QVERIFY(modal);
            }
        });
        m_boxCloser.start(10);
    }

    void init() {
        QFile::remove(QString::fromStdString(m_app->m_strProfileName));
        m_dialogs = 0;
        m_messages.clear();
        m_answer.clear();
        // Each case starts from a store with nothing open and an all-zero copy.
        g_header.OpenAndLocate("");
        g_header.SetHeaderBytes(Header{});
        m_messages.clear();
        m_dlg = std::make_unique<CHeaderDlg>();
        m_app->m_pMainWnd = m_dlg.get();
        QVERIFY(m_dlg->Create());
    }

    void cleanup() {
        m_gateOpen = true;
        if (m_dlg) m_dlg->DestroyWindow();
        g_header.SetOpener(OpenImageFile);
        m_dlg.reset();
        m_app->m_pMainWnd = nullptr;
    }

    // Open: the file dialog as set up, the remembered folder, and every field and box filled.
    void openFillsTheDialog() {
        QDir(m_dir.path()).mkpath("game.cdi");
        const QString path = Path("game.cdi/game.cdi");
        QVERIFY(WriteAll(path, ImageWith(SampleHeader())));
        Load(path);
        QCOMPARE(m_dialogs, 1);
        QCOMPARE(m_title, std::string("Open Image"));
        QCOMPARE(m_filter,
                 std::string("Image Files (*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd)|"
                             "*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd|All Files (*.*)|*.*||"));
        QCOMPARE(m_flags, std::uint32_t(0x1804));
        QCOMPARE(m_initialDir, std::string());
        // The chosen file's own folder, even when the file name also names a folder.
        const std::string folder = (m_dir.path() + "/game.cdi/").toStdString();
        QCOMPARE(m_app->GetProfileString("VANTOR", "DEFDIR"), folder);
        QCOMPARE(g_strImagePath, path.toStdString());
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);

        QCOMPARE(Text(1028), std::string("SEGA SEGAKATANA "));
        QCOMPARE(Text(1031), std::string("SEGA ENTERPRISES"));
        QCOMPARE(Text(1033), std::string("7A2C"));
        QCOMPARE(Text(1032), std::string("GD-ROM1/1"));
        QCOMPARE(Text(1000), std::string("A5C3"));
        QCOMPARE(Text(1001), std::string("F"));
        QCOMPARE(Text(1002), std::string("1"));
        QCOMPARE(Text(1003), std::string("0"));
        QCOMPARE(Text(1038), std::string("T-36801N  "));
        QCOMPARE(Text(1034), std::string("V1.002"));
        QCOMPARE(Text(1035), std::string("20001002"));
        QCOMPARE(Text(1036), std::string("1ST_READ.BIN    "));
        QCOMPARE(Text(1037), std::string("SEGA LC-T-36    "));
        QCOMPARE(Text(1039), std::string("SAMPLE DISC") + std::string(116, ' '));
        CheckBoxesShowDigits("A5C3F");
        QVERIFY(Checked(1004));   // VGA digit 1
        QVERIFY(Checked(1005));   // OS digit 0
        QVERIFY(Checked(1027) && Checked(1029) && Checked(1030));
        QCOMPARE(Text(IDC_STATUS), std::string());
        QVERIFY(m_messages.isEmpty());

        // The next Open starts in that folder.
        m_answer.clear();
        Click(IDC_OPEN);
        QCOMPARE(m_initialDir, folder);
    }

    void regionSymbols_data() {
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<QString>("checked");  // J, U, E: 1 checked, 0 clear
        QTest::newRow("J U E") << QByteArray("JUE") << "111";
        QTest::newRow("J and spaces") << QByteArray("J  ") << "100";
        QTest::newRow("U J E: own position only") << QByteArray("UJE") << "001";
        QTest::newRow("lowercase j") << QByteArray("jUE") << "011";
    }
    void regionSymbols() {
        QFETCH(QByteArray, symbols);
        QFETCH(QString, checked);
        Header h = SampleHeader();
        Put(h, 0x30, 3, symbols);
        QVERIFY(WriteAll(Path("regions.bin"), ImageWith(h)));
        Load(Path("regions.bin"));
        QCOMPARE(QString("%1%2%3").arg(Checked(1027)).arg(Checked(1029)).arg(Checked(1030)), checked);
    }

    // Cancelling the file dialog changes nothing.
    void cancelChangesNothing() {
        QVERIFY(m_app->WriteProfileString("VANTOR", "DEFDIR", "/somewhere/"));
        m_dlg->SetDlgItemText(1038, "KEEP");
        g_strImagePath = "/previous/image.cdi";
        Click(IDC_OPEN);
        QCOMPARE(m_dialogs, 1);
        QCOMPARE(m_initialDir, std::string("/somewhere/"));
        QCOMPARE(m_app->GetProfileString("VANTOR", "DEFDIR"), std::string("/somewhere/"));
        QCOMPARE(g_strImagePath, std::string("/previous/image.cdi"));
        QCOMPARE(Text(1038), std::string("KEEP"));
        QCOMPARE(m_dlg->LoadsFinished(), 0);
        for (int id : {1045, 1046, 1047}) QVERIFY(W(id)->isEnabled());
    }

    void saveWritesOnlyChangedFields_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("changes");  // field=text, as the setters store it
        QTest::newRow("Product ID typed short") << 0 << QStringList{"product_id=ABC"};
        QTest::newRow("USA cleared") << 1 << QStringList{"region_u= "};
        QTest::newRow("Gun cleared: bit value 2") << 2 << QStringList{"control_digits=85C3"};
        QTest::newRow("Keyboard checked: bit value 4") << 3 << QStringList{"control_digits=E5C3"};
        QTest::newRow("VGA box cleared") << 4 << QStringList{"video_digit=0"};
        QTest::newRow("Title typed") << 5 << QStringList{"title=NEW"};
        QTest::newRow("Media ID and config")
            << 6 << QStringList{"media_id=1234", "media_config= CD"};
        QTest::newRow("Hardware ID shown differently") << 7 << QStringList{};
        QTest::newRow("Product ID typed and typed back") << 8 << QStringList{};
        QTest::newRow("USA cleared and checked again") << 9 << QStringList{};
    }
    // Save writes the 256 header bytes where they were found; only the fields changed differ,
    // and those as their setters store them (whatever they pad with).
    void saveWritesOnlyChangedFields() {
        QFETCH(int, action);
        QFETCH(QStringList, changes);
        const QString path = Path("save.cdi");
        const QByteArray original = ImageWith(SampleHeader());
        QVERIFY(WriteAll(path, original));
        Load(path);
        switch (action) {
            case 0: Type(1038, "ABC"); break;
            case 1: Click(1029); break;
            case 2: Click(1020); break;   // "Gun" is bit value 2 of A (1010): A -> 8
            case 3: Click(1019); break;   // "Keyboard" is bit value 4: A -> E
            case 4: Click(1004); break;
            case 5: Type(1039, "NEW"); break;
            case 6:
                Type(1033, "1234");
                Type(1032, " CD");
                break;
            case 7: m_dlg->SetDlgItemText(1028, "SOMETHING ELSE"); break;
            case 8:
                Type(1038, "OTHER");
                Type(1038, "T-36801N  ");
                break;
            case 9:
                Click(1029);
                Click(1029);
                break;
        }
        Click(IDC_SAVE);
        QVERIFY(m_messages.isEmpty());  // a successful save stays quiet
        QByteArray expected = original;
        expected.replace(kHeaderAt, 256, HeaderBytesAfter(SampleHeader(), changes));
        const QByteArray now = ReadAll(path);
        QCOMPARE(now.size(), expected.size());
        for (qint64 i = 0; i < now.size(); ++i)
            if (now[i] != expected[i]) QFAIL(qPrintable(QString("byte 0x%1 differs").arg(i, 0, 16)));
    }

    void saveKeepsAreaTextsInStep_data() {
        QTest::addColumn<bool>("block");      // the image carries a recognised area block
        QTest::addColumn<int>("click");       // region box clicked before Save, or 0
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<QByteArray>("texts");  // J, U, E slot texts after the save
        const QByteArray j = "For JAPAN,TAIWAN,PHILIPINES.";
        const QByteArray u = QByteArray("For USA and CANADA.").leftJustified(28, ' ');
        const QByteArray e = QByteArray("For EUROPE.").leftJustified(28, ' ');
        const QByteArray none(28, ' ');
        QTest::newRow("USA cleared: its text goes") << true << 1029 << QByteArray("J E") << j + none + e;
        QTest::newRow("Japan cleared: its text goes") << true << 1027 << QByteArray(" UE") << none + u + e;
        QTest::newRow("no region change: block untouched") << true << 0 << QByteArray("JUE") << j + u + e;
        QTest::newRow("no block: symbols alone") << false << 1029 << QByteArray("J E") << QByteArray();
    }
    // Save brings the area-protection texts (0x3700 after the header) in step with changed
    // region boxes; nothing else of the file changes.
    void saveKeepsAreaTextsInStep() {
        QFETCH(bool, block);
        QFETCH(int, click);
        QFETCH(QByteArray, symbols);
        QFETCH(QByteArray, texts);
        const QByteArray code("\x0E\xA0\x09\x00", 4);
        const QByteArray areaBlock = code + "For JAPAN,TAIWAN,PHILIPINES." + code +
                                 QByteArray("For USA and CANADA.").leftJustified(28, ' ') + code +
                                 QByteArray("For EUROPE.").leftJustified(28, ' ');
        QByteArray original = ImageWith(SampleHeader());
        if (block) original.replace(kHeaderAt + 0x3700, areaBlock.size(), areaBlock);
        const QString path = Path("area.cdi");
        QVERIFY(WriteAll(path, original));
        Load(path);
        if (click) Click(click);
        Click(IDC_SAVE);
        QVERIFY(m_messages.isEmpty());
        QByteArray expected = original;
        expected.replace(kHeaderAt + 0x30, 3, symbols);
        if (block)
            for (int slot = 0; slot < 3; ++slot)
                expected.replace(kHeaderAt + 0x3700 + 32 * slot + 4, 28, texts.mid(28 * slot, 28));
        const QByteArray now = ReadAll(path);
        QCOMPARE(now.size(), expected.size());
        for (qint64 i = 0; i < now.size(); ++i)
            if (now[i] != expected[i]) QFAIL(qPrintable(QString("byte 0x%1 differs").arg(i, 0, 16)));
    }

    void saveWithoutEditsKeepsEveryByte_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Latin-1 in the title") << 0x80 << QByteArray("Caf\xE9 \xFF\xA0 na\xEFve");
        QTest::newRow("line break in the title") << 0x80 << QByteArray("LINE ONE\r\nLINE TWO\nTHREE\r");
        QTest::newRow("control bytes in the product ID") << 0x40 << QByteArray("\x01\x02\t\x1F\x7F\x80\x9F");
        QTest::newRow("tab and newline in the version") << 0x4A << QByteArray("\t\n\r\x0B\x0C ");
        QTest::newRow("lowercase digits") << 0x38 << QByteArray("e0f1a");
        QTest::newRow("bytes after a zero in the product ID")
            << 0x40 << QByteArray("AB\0CD\0EF\x01 ", 10);
        QTest::newRow("bytes after a zero in the title")
            << 0x80 << QByteArray("TITLE\0HIDDEN\0\xFFMORE", 19);
        QTest::newRow("digits after a zero") << 0x38 << QByteArray("\0E0\0F\0\0", 7);
        QTest::newRow("lower-case region symbols") << 0x30 << QByteArray("jue");
        QTest::newRow("zero region symbols") << 0x30 << QByteArray("\0\0\0", 3);
        QTest::newRow("bytes after a zero in the media ID") << 0x20 << QByteArray("7A\0C", 4);
    }
    // Load and Save with no edit: the file is unchanged, whatever bytes the fields hold.
    void saveWithoutEditsKeepsEveryByte() {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        Header h = SampleHeader();
        for (int i = 0; i < bytes.size(); ++i) h[std::size_t(offset + i)] = static_cast<unsigned char>(bytes[i]);
        const QByteArray original = ImageWith(h);
        const QString path = Path("bytes.cdi");
        QVERIFY(WriteAll(path, original));
        Load(path);
        Click(IDC_SAVE);
        QVERIFY(m_messages.isEmpty());
        const QByteArray now = ReadAll(path);
        for (qint64 i = 0; i < now.size(); ++i)
            if (now[i] != original[i])
                QFAIL(qPrintable(QString("byte 0x%1 became 0x%2").arg(i - kHeaderAt, 0, 16).arg(quint8(now[i]), 0, 16)));
    }

    void titleKeepsUntouchedBytes_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("cursor");  // document position; -1: the end
        QTest::addColumn<int>("action");  // 0 type, 1 Ctrl+Enter then type, 2 Backspace, 3 paste
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CR LF, typed at the end")
            << QByteArray("AB\r\nCD") << -1 << 0 << "X" << QByteArray("AB\r\nCDX");
        QTest::newRow("LF, typed at the start")
            << QByteArray("AB\nCD\nEF") << 0 << 0 << "X" << QByteArray("XAB\nCD\nEF");
        QTest::newRow("lone CR") << QByteArray("AB\rCD") << -1 << 0 << "X" << QByteArray("AB\rCDX");
        QTest::newRow("mixed separators") << QByteArray("L1\r\nL2\nL3\rL4\n\r") << 2 << 0 << "Z"
                                          << QByteArray("L1Z\r\nL2\nL3\rL4\n\r");
        QTest::newRow("Latin-1 bytes")
            << QByteArray("Caf\xE9 \xA0\xFF\x01\t\x7F\x80\r\n\xAD") << -1 << 0 << "!"
            << QByteArray("Caf\xE9 \xA0\xFF\x01\t\x7F\x80\r\n\xAD!");
        QTest::newRow("typed between separators")
            << QByteArray("A\r\n\rB") << 2 << 0 << "X" << QByteArray("A\r\nX\rB");
        QTest::newRow("Ctrl+Enter is CR LF")
            << QByteArray("AB\nCD") << -1 << 1 << "E" << QByteArray("AB\nCD\r\nE");
        QTest::newRow("a separator deleted")
            << QByteArray("AB\rCD\nEF") << 3 << 2 << "" << QByteArray("ABCD\nEF");
        QTest::newRow("line breaks pasted") << QByteArray("AB\rCD") << -1 << 3 << "1\n2\r3\r\n4"
                                            << QByteArray("AB\rCD1\r\n2\r\n3\r\n4");
    }
    // Bytes of the Title the user did not touch go back exactly after an edit elsewhere in it;
    // a line break the user types or pastes is stored as CR LF.
    void titleKeepsUntouchedBytes() {
        QFETCH(QByteArray, stored);
        QFETCH(int, cursor);
        QFETCH(int, action);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        Header h = SampleHeader();
        Put(h, 0x80, 127, stored);
        h[0x80 + std::size_t(stored.size())] = 0;  // the title ends here
        const QByteArray original = ImageWith(h);
        const QString path = Path("title.cdi");
        QVERIFY(WriteAll(path, original));
        Load(path);
        QCOMPARE(QByteArray::fromStdString(Text(1039)), stored);
        auto* edit = qobject_cast<QPlainTextEdit*>(W(1039));
        edit->setFocus();
        QTextCursor c = edit->textCursor();
        if (cursor < 0)
            c.movePosition(QTextCursor::End);
        else
            c.setPosition(cursor);
        edit->setTextCursor(c);
        switch (action) {
            case 0:
                QTest::keyClicks(edit, text);
                break;
            case 1:
                QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
                QTest::keyClicks(edit, text);
                break;
            case 2:
                QTest::keyClick(edit, Qt::Key_Backspace);
                break;
            case 3:
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                break;
        }
        QCOMPARE(QByteArray::fromStdString(Text(1039)), expected);
        Click(IDC_SAVE);
        QVERIFY(m_messages.isEmpty());
        QByteArray written = original;
        written.replace(kHeaderAt, 256,
                        HeaderBytesAfter(h, {"title=" + QString::fromLatin1(expected)}));
        const QByteArray now = ReadAll(path);
        for (qint64 i = 0; i < now.size(); ++i)
            if (now[i] != written[i])
                QFAIL(qPrintable(QString("byte 0x%1 became 0x%2")
                                     .arg(i - kHeaderAt, 0, 16)
                                     .arg(quint8(now[i]), 0, 16)));
        // What was saved is what Undo shows: the text, padded with spaces by the setter.
        Click(IDC_UNDO);
        QCOMPARE(QByteArray::fromStdString(Text(1039)), expected.leftJustified(127, ' '));
    }

    // An edit to one field writes that field only: the others keep their bytes, also those
    // after a first zero byte and lower-case region symbols.
    void saveLeavesFieldsNotEditedAlone() {
        Header h = SampleHeader();
        const QByteArray odd[] = {QByteArray("7A\0C", 4), QByteArray("jUe"),
                                  QByteArray("T-1\0XYZ\0\0\x7F", 10),
                                  QByteArray("SAMPLE\0OLD TEXT", 16)};
        const int at[] = {0x20, 0x30, 0x40, 0x80};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < odd[k].size(); ++i)
                h[std::size_t(at[k] + i)] = static_cast<unsigned char>(odd[k][i]);
        const QByteArray original = ImageWith(h);
        const QString path = Path("partial.cdi");
        QVERIFY(WriteAll(path, original));
        Load(path);
        Type(1034, "V2.000");
        Click(IDC_SAVE);
        QVERIFY(m_messages.isEmpty());
        QByteArray expected = original;
        expected.replace(kHeaderAt, 256, HeaderBytesAfter(h, {"version=V2.000"}));
        const QByteArray now = ReadAll(path);
        for (qint64 i = 0; i < now.size(); ++i)
            if (now[i] != expected[i])
                QFAIL(qPrintable(QString("byte 0x%1 differs").arg(i - kHeaderAt, 0, 16)));
    }

    void cutShortHeader_data() {
        QTest::addColumn<int>("inFile");  // header bytes the image holds
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("refused");  // names in the message; empty: no message
        QTest::newRow("title past the end")
            << 0x90 << 0 << QStringList{"product_id=NEWID"} << "Title";
        QTest::newRow("USA past the end, Japan inside")
            << 0x31 << 1 << QStringList{"region_j= "} << "USA";
        QTest::newRow("several past the end") << 0x48 << 2 << QStringList{} << "Version, Title";
        QTest::newRow("everything edited inside")
            << 0xC0 << 3 << QStringList{"manufacturer=MAKER"} << "";
    }
    // When the image ends inside the header, Save names the changed fields it cannot write,
    // writes nothing of them and nothing past the end, and the dialog (and Undo) then shows
    // what the file holds.
    void cutShortHeader() {
        QFETCH(int, inFile);
        QFETCH(int, action);
        QFETCH(QStringList, written);
        QFETCH(QString, refused);
        Header inImage = SampleHeader();
        for (int i = inFile; i < 256; ++i) inImage[std::size_t(i)] = 0;  // as the store reads it
        const QByteArray original = ImageWith(SampleHeader()).left(kHeaderAt + inFile);
        const QString path = Path("cut.cdi");
        QVERIFY(WriteAll(path, original));
        Load(path);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Located);
        switch (action) {
            case 0:
                Type(1038, "NEWID");
                Type(1039, "NEW TITLE");
                break;
            case 1:
                Click(1027);  // Japan: checked -> clear
                Click(1029);  // USA: clear (past the end reads as zero) -> checked
                break;
            case 2:
                Type(1034, "V9.999");
                Type(1039, "NEW TITLE");
                break;
            case 3:
                Type(1037, "MAKER");
                break;
        }
        Click(IDC_SAVE);
        if (refused.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
        } else {
            QTRY_COMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages[0].contains("ends inside the boot header"),
                     qPrintable(m_messages[0]));
            QVERIFY2(m_messages[0].contains(":\n" + refused + "\n"), qPrintable(m_messages[0]));
        }
        const QByteArray expected =
            original.left(kHeaderAt) + HeaderBytesAfter(inImage, written).left(inFile);
        const QByteArray now = ReadAll(path);
        QCOMPARE(now.size(), expected.size());
        for (qint64 i = 0; i < now.size(); ++i)
            if (now[i] != expected[i])
                QFAIL(qPrintable(QString("byte 0x%1 differs").arg(i - kHeaderAt, 0, 16)));
        // What the dialog shows is what the file holds, before and after Undo.
        CBootHeader file;
        QByteArray held = HeaderBytesAfter(inImage, written);
        Header heldBytes{};
        std::copy(held.begin(), held.end(), heldBytes.begin());
        file.SetHeaderBytes(heldBytes);
        // A field just saved still shows the text typed, without the setter's space padding.
        const auto unpadded = [](std::string text) {
            return text.erase(text.find_last_not_of(' ') + 1);
        };
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(unpadded(Text(1038)), unpadded(file.GetProductId()));
            QCOMPARE(unpadded(Text(1034)), unpadded(file.GetVersion()));
            QCOMPARE(unpadded(Text(1039)), unpadded(file.GetTitle()));
            QCOMPARE(Checked(1027), file.GetRegionJ() == "J");
            QCOMPARE(Checked(1029), file.GetRegionU() == "U");
            Click(IDC_UNDO);
        }
    }

    // While a load searches, the status line tells how far it has come ("Searching... 42%");
    // when the load ends it is empty again.
    void searchShowsItsProgress() {
        const QString path = Path("progress.img");
        constexpr qint64 kSize = qint64(256) << 20;  // 256 MiB of holes: seconds even under TSan
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(kSize));
        }
        // Reads after the first half wait until the test has seen the percentage, so the label
        // is seen mid-search however fast the machine reads.
        m_gateOpen = false;
        g_header.SetOpener(
            [this](const std::string& p, bool readOnly) -> std::unique_ptr<CImageFile> {
                auto inner = OpenImageFile(p, readOnly);
                if (!inner) return nullptr;
                return std::make_unique<GatedImage>(std::move(inner), kSize / 2, &m_gateOpen);
            });
        m_answer = path;
        Click(IDC_OPEN);
        const QRegularExpression percent("^Searching\\.\\.\\. (\\d+)%$");
        QString seen;
        QTRY_VERIFY_WITH_TIMEOUT(
            percent.match(seen = QString::fromStdString(Text(IDC_STATUS))).hasMatch() &&
                percent.match(seen).captured(1).toInt() >= 40,
            120000);
        const int shown = percent.match(seen).captured(1).toInt();
        QVERIFY2(shown >= 40 && shown <= 60, qPrintable(seen));
        for (int id : {1045, 1046, 1047}) QVERIFY(!W(id)->isEnabled());
        m_gateOpen = true;
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->LoadsFinished(), 1, 120000);
        g_header.SetOpener(OpenImageFile);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::NotLocated);
        const std::string noHeader = NoHeaderStatus(DisplayNameOf(path.toStdString()));
        QCOMPARE(Text(IDC_STATUS), noHeader);
        // No late update comes after the end.
        QTest::qWait(3 * int(kProgressInterval));
        QCOMPARE(Text(IDC_STATUS), noHeader);
        QVERIFY(QFile::remove(path));
    }

    void searchingTexts_data() {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("size not known yet") << qint64(0) << qint64(0) << "Searching...";
        QTest::newRow("start") << qint64(0) << qint64(1000) << "Searching... 0%";
        QTest::newRow("42%") << qint64(420) << qint64(1000) << "Searching... 42%";
        QTest::newRow("rounded down") << qint64(999) << qint64(1000) << "Searching... 99%";
        QTest::newRow("done") << qint64(1000) << qint64(1000) << "Searching... 100%";
        QTest::newRow("half of 256 GiB")
            << (qint64(1) << 37) << (qint64(1) << 38) << "Searching... 50%";
        QTest::newRow("past the total") << qint64(1200) << qint64(1000) << "Searching... 100%";
    }
    void searchingTexts() {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(SearchingText(done, total)), text);
    }

    // Undo refills from the copy as loaded, and after a Save as saved, without reading the file.
    void undoAfterEditsAndAfterSave() {
        const QString path = Path("undo.cdi");
        QVERIFY(WriteAll(path, ImageWith(SampleHeader())));
        Load(path);
        Type(1038, "EDITED");
        Click(1018);
        Click(1027);
        Type(1039, "OTHER TITLE");
        Click(IDC_UNDO);
        QCOMPARE(Text(1038), std::string("T-36801N  "));
        QCOMPARE(Text(1000), std::string("A5C3"));
        CheckBoxesShowDigits("A5C3F");
        QVERIFY(Checked(1027));
        QCOMPARE(Text(1039), std::string("SAMPLE DISC") + std::string(116, ' '));

        Type(1038, "SAVED");
        Click(1029);
        Click(IDC_SAVE);
        // The file changes behind the dialog's back; Undo does not read it.
        QByteArray changed = ReadAll(path);
        changed[kHeaderAt + 0x40] = 'Z';
        QVERIFY(WriteAll(path, changed));
        Type(1038, "AGAIN");
        Click(1029);
        Click(IDC_UNDO);
        QCOMPARE(Text(1038), std::string("SAVED     "));  // as saved: padded with spaces
        QVERIFY(!Checked(1029));
        // The toolbar's Undo is the same command.
        Type(1038, "X");
        AfxToolBarAction(&m_dlg->ToolBar(), ID_EDIT_UNDO_HEADER)->trigger();
        QCOMPARE(Text(1038), std::string("SAVED     "));
    }

    // Before any load Undo empties every field and clears the region boxes.
    void undoBeforeLoad() {
        m_dlg->SetDlgItemText(1038, "X");
        Click(1027);
        Click(IDC_UNDO);
        QCOMPARE(Text(1038), std::string());
        QVERIFY(!Checked(1027));
    }

    // A save that writes nothing says so.
    void saveWithoutHeaderSaysSo() {
        Click(IDC_SAVE);
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ": Nothing was saved"));
        // No header in the image: still nothing to save.
        QVERIFY(WriteAll(Path("plain.bin"), QByteArray(4096, 'x')));
        Load(Path("plain.bin"));
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::NotLocated);
        Click(IDC_SAVE);
        QTRY_COMPARE(m_messages.size(), 2);
        QVERIFY(m_messages[1].contains("Nothing was saved"));
    }

    // A file cut short after the load: Save says it failed and never writes past the end.
    void saveIntoTruncatedFileFails() {
        const QString path = Path("cut.cdi");
        QVERIFY(WriteAll(path, ImageWith(SampleHeader())));
        Load(path);
        QVERIFY(QFile::resize(path, kHeaderAt + 100));
        Click(IDC_SAVE);
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].contains("could not be written"));
        QCOMPARE(QFileInfo(path).size(), kHeaderAt + 100);
    }

    // An image that cannot be opened: "Can't open file" on the dialog's thread, then the load
    // goes on: status cleared, commands back, fields refilled from the unchanged copy. The edit
    // made before is asked about first (answered Don't Save).
    void cannotOpenIsReportedAndLoadGoesOn() {
        QVERIFY(WriteAll(Path("good.cdi"), ImageWith(SampleHeader())));
        Load(Path("good.cdi"));
        Type(1038, "EDITED");
        Load(m_dir.path());  // a folder is no image
        const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(m_messages[0], caption + ": Save changes to good.cdi?");
        m_messages.removeFirst();
        QCOMPARE(m_messages[0], caption + ": Can't open file");
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::OpenFailed);
        QCOMPARE(Text(1038), std::string("T-36801N  "));
        QCOMPARE(Text(IDC_STATUS), std::string());
        for (int id : {1045, 1046, 1047}) QVERIFY(W(id)->isEnabled());
    }

    void peripheralTyping_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("checked");  // ids that end up checked in that field's group
        QTest::newRow("E into 1000") << 1000 << "E" << "1018 1019 1020";
        QTest::newRow("e000: read like E000") << 1000 << "e000" << "1018 1019 1020";
        QTest::newRow("12G4: G counts 0") << 1000 << "12G4" << "1010 1013 1023";
        QTest::newRow("FFFF") << 1000 << "FFFF" << "1018 1019 1020 1010 1011 1012 1013 1014 1015 1016 1017 1021 1022 1023 1024 1025";
        QTest::newRow("9 into 1001") << 1001 << "9" << "1006 1009";
        QTest::newRow("empty 1001") << 1001 << "" << "";
        QTest::newRow("1 into 1002") << 1002 << "1" << "1004";
        QTest::newRow("3 into 1002") << 1002 << "3" << "";
        QTest::newRow("2 into 1003") << 1003 << "2" << "1005";
        QTest::newRow("1 into 1003") << 1003 << "1" << "";
        QTest::newRow("empty 1003") << 1003 << "" << "1005";
    }
    // Typing sets the boxes of its field, keystroke by keystroke.
    void peripheralTyping() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, checked);
        // Start from every box of the group checked, so clearing shows.
        const QMap<int, QList<int>> groups{
            {1000, {1018, 1019, 1020, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1021, 1022, 1023, 1024, 1025}},
            {1001, {1006, 1007, 1008, 1009}},
            {1002, {1004}},
            {1003, {1005}}};
        m_dlg->SetDlgItemText(field, field == 1000 ? "FFFF" : field == 1001 ? "F" : field == 1002 ? "1" : "0");
        Type(field, typed);
        QCOMPARE(QString::fromStdString(Text(field)), typed);
        QStringList on;
        for (int id : groups[field])
            if (Checked(id)) on << QString::number(id);
        QCOMPARE(on.join(' '), checked);
    }

    // Clicks write the field in canonical form, and the boxes stay as clicked.
    void peripheralClicks() {
        Type(1000, "e000");
        Click(1017);  // "Z": the lower-case digit keeps its flags, written in capitals
        QCOMPARE(Text(1000), std::string("E020"));
        QVERIFY(Checked(1017));
        Type(1000, "");
        Click(1018);  // "Mouse"
        QCOMPARE(Text(1000), std::string("8000"));
        CheckBoxesShowDigits("8000");
        Click(1018);
        Click(1019);  // "Keyboard": bit value 4
        QCOMPARE(Text(1000), std::string("4000"));
        Click(1020);  // "Gun": bit value 2
        QCOMPARE(Text(1000), std::string("6000"));
        Type(1000, "E0F1");
        QWidget* digits = W(1000);
        QTest::keyClick(digits, Qt::Key_Backspace);
        QTest::keyClick(digits, Qt::Key_Backspace);
        QCOMPARE(Text(1000), std::string("E0"));
        CheckBoxesShowDigits("E0");
        Click(1008);  // "Puru Puru"
        QCOMPARE(Text(1001), std::string("2"));
        Click(1004);
        QCOMPARE(Text(1002), std::string("1"));
        Click(1004);
        QCOMPARE(Text(1002), std::string("0"));
        m_dlg->SetDlgItemText(1003, "1");
        Click(1005);  // checks "SEGA OS"
        QCOMPARE(Text(1003), std::string("0"));
        Click(1005);
        QCOMPARE(Text(1003), std::string("1"));
        // A screen reader's toggle of "Gun" is a click: the digits follow.
        Type(1000, "");
        QAccessible::queryAccessibleInterface(W(1020))->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
        QCOMPARE(Text(1000), std::string("2000"));
        // Region boxes change no text.
        const std::string before = Text(1038) + Text(1000) + Text(1001) + Text(1002) + Text(1003);
        Click(1027);
        QCOMPARE(Text(1038) + Text(1000) + Text(1001) + Text(1002) + Text(1003), before);
    }

    void lookups_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("T1234N") << "T1234N" << QByteArray("T-1234N");
        QTest::newRow("T-1234N stays") << "T-1234N" << QByteArray("T-1234N");
        QTest::newRow("T12") << "T12" << QByteArray("T-12");
        QTest::newRow("T1 stays") << "T1" << QByteArray("T1");
        QTest::newRow("t1234 stays") << "t1234" << QByteArray("t1234");
        QTest::newRow("HDR0001") << "HDR0001" << QByteArray("HDR-0001");
        QTest::newRow("HDR-0001 stays") << "HDR-0001" << QByteArray("HDR-0001");
        QTest::newRow("HDR12") << "HDR12" << QByteArray("HDR-12");
        QTest::newRow("HDR1 stays") << "HDR1" << QByteArray("HDR1");
        QTest::newRow("hdr0001 stays") << "hdr0001" << QByteArray("hdr0001");
        QTest::newRow("X-12") << "X-12" << QByteArray("X-12");
        QTest::newRow("ABC123") << "ABC123" << QByteArray("ABC123");
        QTest::newRow("trailing spaces kept") << "T-36801N  " << QByteArray("T-36801N%20%20");
        QTest::newRow("query characters encoded") << "A&B=C#D+" << QByteArray("A%26B%3DC%23D%2B");
        QTest::newRow("empty") << "" << QByteArray();
    }
    // The lookup opens sega.jp's catalogue at the hyphenated, percent-encoded ID; the field
    // keeps what was typed.
    void lookups() {
        QFETCH(QString, id);
        QFETCH(QByteArray, key);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        m_dlg->SetDlgItemText(1038, id.toStdString());
        Click(IDC_SEARCH_PROD_ID);
        AfxToolBarAction(&m_dlg->ToolBar(), ID_SEARCH_PROD_ID)->trigger();
        QDesktopServices::unsetUrlHandler("http");
        const QByteArray expected = "http://sega.jp/cgi-bin/dc_soft.cgi?key_id=" + key;
        QCOMPARE(catcher.urls, (QList<QByteArray>{expected, expected}));
        QCOMPARE(QString::fromStdString(Text(1038)), id);
    }

    // During a long load the dialog keeps answering, only Open, Save and Undo are out of reach,
    // and closing ends the search without writing.
    void largeImageKeepsDialogAnswering() {
        const QString path = Path("huge.img");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(1) << 38));  // 256 GiB of holes; never read to the end here
        }
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        m_answer = path;
        Click(IDC_OPEN);
        // Open is grey before the worker exists: a second activation finds it disabled.
        QVERIFY(!W(IDC_OPEN)->isEnabled());
        QVERIFY(!AfxToolBarAction(&m_dlg->ToolBar(), ID_FILE_OPEN_IMAGE)->isEnabled());
        QTRY_VERIFY(QString::fromStdString(Text(IDC_STATUS)).startsWith("Searching..."));
        for (int id : {1045, 1046, 1047}) QVERIFY(!W(id)->isEnabled());
        for (UINT cmd : {32780u, 32783u, 32785u}) QVERIFY(!AfxToolBarAction(&m_dlg->ToolBar(), cmd)->isEnabled());
        for (int id : {1049, 2, 1000, 1038, 1018, 1027}) QVERIFY(W(id)->isEnabled());
        AfxToolBarAction(&m_dlg->ToolBar(), ID_FILE_OPEN_IMAGE)->trigger();
        QCOMPARE(m_dialogs, 1);
        Type(1000, "8");
        QVERIFY(Checked(1018));
        Type(1038, "T1");
        Click(IDC_SEARCH_PROD_ID);
        QCOMPARE(catcher.urls.size(), 1);
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(m_dlg->LoadsFinished(), 0);

        m_dlg->DestroyWindow();  // closing: cancels, waits for the worker's last steps
        QCOMPARE(m_dlg->LoadsFinished(), 1);
        QCOMPARE(m_dlg->LastLoadOutcome(), LocateOutcome::Cancelled);
        QCOMPARE(QFileInfo(path).size(), qint64(1) << 38);
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(qint64(st.st_blocks), qint64(0));  // nothing was written into it
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::remove(path));
    }

    // The program's way out: the modal run ends by Exit during a load and returns.
    void exitDuringLoadEndsTheModalRun() {
        const QString path = Path("huge2.img");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(1) << 38));
        }
        m_dlg->DestroyWindow();
        CHeaderDlg dlg;
        m_app->m_pMainWnd = &dlg;
        m_answer = path;
        bool exited = false;
        QTimer drive;
        connect(&drive, &QTimer::timeout, this, [&] {
            if (!dlg.m_hWnd || exited) return;
            QWidget* open = AfxDlgItemWidget(&dlg, IDC_OPEN);
            if (open->isEnabled() && dlg.LoadsFinished() == 0 && dlg.GetDlgItemText(IDC_STATUS).empty() && m_dialogs == 0) {
                static_cast<QPushButton*>(open)->click();
            } else if (dlg.GetDlgItemText(IDC_STATUS).rfind("Searching...", 0) == 0) {
                exited = true;
                static_cast<QPushButton*>(AfxDlgItemWidget(&dlg, IDCANCEL))->click();
            }
        });
        drive.start(10);
        QCOMPARE(dlg.DoModal(), std::intptr_t(IDCANCEL));
        QVERIFY(exited);
        QCOMPARE(dlg.LoadsFinished(), 1);
        QCOMPARE(dlg.LastLoadOutcome(), LocateOutcome::Cancelled);
        QVERIFY(!AfxGetMainWnd());
        QVERIFY(QFile::remove(path));
    }
};

QTEST_MAIN(LoadTest)
#include "test_load.moc"
