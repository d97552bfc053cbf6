// The real services against this machine (temporary folders, a local HTTP server, a PDF printer)
// and the fakes where they carry behaviour of their own.

#include "platform/files.h"
#include "platform/native.h"
#include "platform/http_client.h"
#include "platform/processes.h"
#include "platform/program_end.h"
#include "platform/random_source.h"
#include "platform/user_settings.h"
#include "platform/volume_serial.h"
#include "platform/windows/qt_message_boxes.h"
#include "platform/windows/qt_printer.h"
#include "qt_printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace std::chrono_literals;
using namespace zentavo;

// BUSCA_SERIAL pads the magnitude of the serial to eleven digits, and a missing serial and zero
// both give all zeros. The most negative qint32 has no positive qint32 counterpart, yet it must
// still come out as 02147483648.
TEST(VolumeSerial, ElevenDigitsOfThePositiveSerialOrZerosOnFailure) {
    const std::pair<std::optional<qint32>, QString> cases[] = {
        {std::nullopt, "00000000000"},
        {0, "00000000000"},
        {1234, "00000001234"},
        {-1234, "00000001234"},
        {std::numeric_limits<qint32>::max(), "02147483647"},
        {std::numeric_limits<qint32>::min(), "02147483648"},
    };
    // One FakeVolumes is reused, and each case overwrites its serial before the call.
    FakeVolumes volumes;
    for (const auto& [serial, text] : cases) {
        volumes.serial = serial;
        EXPECT_EQ(BUSCA_SERIAL(volumes), text);
    }

    // The real machine's serial is unknown, so only the eleven-digit format is checked, along with
    // a second call giving the same text.
    const QString local = BUSCA_SERIAL(LocalVolumes());
    EXPECT_TRUE(QRegularExpression("^\\d{11}$").match(local).hasMatch()) << local.toStdString();
    EXPECT_EQ(BUSCA_SERIAL(LocalVolumes()), local);
}

// A nested folder shares its parent's volume id, while a path that does not exist gives no id at
// all.
TEST(VolumeSerial, TheSystemsVolumeIdIsTheSameAcrossOneVolumeAndNoneForAMissingFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("a/b")));
    const std::optional<quint64> id = native::volumeId(folder.path());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(native::volumeId(folder.filePath(QStringLiteral("a/b"))), id);
    EXPECT_FALSE(native::volumeId(folder.filePath(QStringLiteral("missing"))).has_value());
}

namespace {

// The fixture maps drive C to a fresh temporary folder. LPT1 goes to a plain file inside that
// folder so port output can be read back, and LPT2 goes to /dev/null.
class LocalFilesTest : public testing::Test {
protected:
    // Both objects are built in the constructor body, after the temporary folder member exists,
    // because the drive and device paths come from it; LocalFiles is built from the PathMap.
    LocalFilesTest() {
        PathSettings settings;
        settings.drives = {{"C", folder.path()}};
        settings.devices = {{"LPT1", folder.filePath("lp0")}, {"LPT2", "/dev/null"}};
        paths = std::make_unique<PathMap>(settings);
        files = std::make_unique<LocalFiles>(*paths);
    }
    // Reads the stored bytes directly, bypassing LocalFiles, so the test sees exactly what reached
    // the disk.
    QByteArray read(const QString& name) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir folder;
    std::unique_ptr<PathMap> paths;
    std::unique_ptr<LocalFiles> files;
};

} // namespace

TEST_F(LocalFilesTest, WritesAppendsAndOpensByWindowsName) {
    EXPECT_FALSE(files->exists("C:/DATOS_venta.TXT"));
    // The Ñ must land on disk as the single byte 0xD1 (checked below), so writeText stores one
    // byte per character rather than UTF-8.
    EXPECT_TRUE(files->writeText("C:/DATOS_venta.TXT", " 3 \r\nAÑO\r\n"));
    // The same file is found under a lower-case drive letter and backslash separators.
    EXPECT_TRUE(files->exists("c:\\DATOS_venta.TXT"));
    EXPECT_TRUE(files->appendText("C:/DATOS_venta.TXT", "fin\r\n"));
    EXPECT_EQ(read("DATOS_venta.TXT"), QByteArray(" 3 \r\nA\xD1O\r\nfin\r\n"));
    // A second writeText replaces the content rather than adding to it.
    EXPECT_TRUE(files->writeText("C:/DATOS_venta.TXT", "nuevo"));
    EXPECT_EQ(read("DATOS_venta.TXT"), "nuevo");
    EXPECT_TRUE(files->remove("C:/DATOS_venta.TXT"));
    EXPECT_FALSE(files->exists("C:/DATOS_venta.TXT"));
    EXPECT_TRUE(files->remove("C:/DATOS_venta.TXT")); // none left: nothing to do
    // LPT2 maps to /dev/null, and a write to that device must still succeed.
    EXPECT_TRUE(files->writeText("LPT2:", "a device is written as it is, never cut"));

    // openForOutput on a mapped port gives a writable handle, and control character 15 arrives as
    // the single byte 0x0F.
    const auto port = files->openForOutput("LPT1:");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->write(QString(QChar(15)) + "\r\n"));
    EXPECT_TRUE(port->close());
    EXPECT_EQ(read("lp0"), QByteArray("\x0f\r\n"));

    // COM1 is not mapped in this fixture, and a missing folder is not created, so both open
    // attempts give null.
    EXPECT_EQ(files->openForOutput("COM1:"), nullptr);
    EXPECT_EQ(files->openForOutput("C:/no/such/folder/x.txt"), nullptr);
    // A name that climbs out of drive C is refused for writing.
    EXPECT_FALSE(files->writeText("C:/../outside.txt", "x"));
}

// saveChosenFile returns an empty string on success and a reason on failure, and a second save
// replaces the first file whole.
TEST_F(LocalFilesTest, ChosenFileIsWrittenWholeOrNotAtAll) {
    // Taken as the local path it is, never through the Windows names.
    const QString report = folder.filePath("ventas.csv");
    EXPECT_EQ(files->saveChosenFile(report, "uno;dos\r\n"), "");
    EXPECT_EQ(files->saveChosenFile(report, "tres\r\n"), "");
    EXPECT_EQ(read("ventas.csv"), "tres\r\n");

    // A target that cannot be replaced (a folder) and one in a missing folder: a reason, the
    // folder as it was, no temporary file left beside it.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken.csv"));
    EXPECT_NE(files->saveChosenFile(folder.filePath("taken.csv"), "x"), "");
    EXPECT_TRUE(QFileInfo(folder.filePath("taken.csv")).isDir());
    EXPECT_NE(files->saveChosenFile(folder.filePath("no/such/folder/x.csv"), "x"), "");
    // Hidden files are included in the listing, so any temporary file left behind by a failed save
    // would show up here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"taken.csv", "ventas.csv"}));
}

// FakeFiles keeps content in memory by name: appendText adds to it and writeText replaces it.
TEST(FakeFiles, KeepsContentByName) {
    FakeFiles files;
    EXPECT_FALSE(files.exists("C:/wwTK.TXT"));
    files.writeText("C:/wwTK.TXT", "uno\r\n");
    files.appendText("C:/wwTK.TXT", "dos\r\n");
    EXPECT_EQ(files.content("C:/wwTK.TXT"), "uno\r\ndos\r\n");
    files.writeText("C:/wwTK.TXT", "tres");
    EXPECT_EQ(files.content("C:/wwTK.TXT"), "tres");
}

// All three instances share one lock path. Leaving the inner block destroys first and second, so
// third finds the lock free.
TEST(LocalProcesses, OneCopyHoldsTheLockUntilItEnds) {
    QTemporaryDir folder;
    const PathMap paths{PathSettings{}};
    const QString lock = folder.filePath("zentavo.lock");
    {
        LocalProcesses first(paths, lock);
        EXPECT_FALSE(first.anotherCopyRunning());
        EXPECT_FALSE(first.anotherCopyRunning()) << "asking again keeps the lock";
        LocalProcesses second(paths, lock);
        EXPECT_TRUE(second.anotherCopyRunning());
    }
    LocalProcesses third(paths, lock);
    EXPECT_FALSE(third.anotherCopyRunning());
}

// The viewer is "touch", so the started command creates the file its argument names, which shows
// that the command ran.
TEST(LocalProcesses, StartsTheMappedCommandWithoutAShell) {
    QTemporaryDir folder;
    PathSettings settings;
    settings.drives = {{"C", folder.path()}};
    settings.viewer = "touch";
    const PathMap paths(settings);
    LocalProcesses processes(paths, folder.filePath("zentavo.lock"));

    EXPECT_TRUE(processes.start("notepad.exe", {"C:\\WTICKET.txt"}, WindowStyle::NormalFocus));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath("WTICKET.txt")); }, 10000));
    // The argument holds a space and a semicolon. The file must appear under that exact name and
    // no c.txt may appear, so the argument reaches touch as one word with no shell parsing.
    EXPECT_TRUE(processes.start("notepad.exe", {"C:\\a b;touch c.txt"}, WindowStyle::NormalFocus));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath("a b;touch c.txt")); }, 10000));
    EXPECT_FALSE(QFile::exists(folder.filePath("c.txt")));

    // No calculator is configured here, and the older calculator place maps to a missing file
    // under C, so neither start succeeds.
    EXPECT_FALSE(processes.start("C:\\WINDOWS\\SYSTEM32\\CALC.EXE", {}, WindowStyle::MinimizedFocus));
    EXPECT_FALSE(processes.start("C:\\WINDOWS\\CALC.EXE", {}, WindowStyle::MinimizedFocus));
}

// INI files for the user scope are redirected to a temporary folder, and the real and fake stores
// must pass the same checks.
TEST(UserSettings, RemembersValuesByApplicationSectionAndKey) {
    QTemporaryDir home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path()); // never the user's own
    QtUserSettings real("Zentavo");
    FakeUserSettings fake;
    for (UserSettings* store : std::initializer_list<UserSettings*>{&real, &fake}) {
        EXPECT_EQ(store->get("WTxtTzentavo", "TextBox", "Text9", "none"), "none");
        store->save("WTxtTzentavo", "TextBox", "Text0", "00010101");
        store->save("TxT_Form", "TextBox", "Text0", "10");
        EXPECT_EQ(store->get("WTxtTzentavo", "TextBox", "Text0"), "00010101");
        EXPECT_EQ(store->get("TxT_Form", "TextBox", "Text0"), "10");
    }
    // The real store writes one INI file per first argument, inside a folder named by the name
    // given to QtUserSettings.
    EXPECT_TRUE(QFile::exists(home.filePath("Zentavo/WTxtTzentavo.ini")));
}

namespace {

// Answers every request on 127.0.0.1 with `response`, or never answers when it is empty.
class TinyHttpServer {
public:
    // Listens on any free localhost port. A reply is written only after a chunk containing the
    // blank line that ends the headers, and the connection is then closed. With an empty response
    // it never replies, which lets a test hit the client's timeout.
    explicit TinyHttpServer(QByteArray response) : response_(std::move(response)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n") || response_.isEmpty()) return;
                socket->write(response_);
                socket->disconnectFromHost();
            });
        });
    }
    // serverPort is the port chosen by listen, so each server gets its own URL.
    QUrl url(const QString& file) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(file));
    }

private:
    QTcpServer server_;
    QByteArray response_;
};

} // namespace

// The 200 ms timeout bounds the silent-server case. A non-success status, no reply at all, or a
// non-HTTP URL each give nullopt, and a successful body comes back untrimmed.
TEST(NetworkHttpClient, ReturnsTheBodyOfASuccessfulGetOnly) {
    NetworkHttpClient http(200ms);

    const TinyHttpServer ok(
        "HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\n 192.168.1.20 ");
    EXPECT_EQ(http.getText(ok.url("DirIP.txt")), QString(" 192.168.1.20 "));

    const TinyHttpServer missing(
        "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    EXPECT_EQ(http.getText(missing.url("DirIP.txt")), std::nullopt);

    const TinyHttpServer silent("");
    EXPECT_EQ(http.getText(silent.url("DirIP.txt")), std::nullopt);

    EXPECT_EQ(http.getText(QUrl("file:///etc/hostname")), std::nullopt);
}

// Given a file path, QtPrinter prints into that PDF. The test always checks the header bytes, and
// checks the text of both lines only when pdftotext is installed.
TEST(QtPrinter, PrintsLinesIntoAPdf) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath("ticket.pdf");
    QtPrinter printer(pdf);
    printer.setFont({.name = "courier NEW", .points = 8, .bold = true});
    printer.printLine("TICKET 000123");
    printer.printLine("LOTTO ACTIVO 10AM", 5);

    ASSERT_TRUE(printer.endDoc()) << printer.error().toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");

    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("TICKET 000123")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("LOTTO ACTIVO 10AM")) << printed.toStdString();
}

// Runs only where no printer queue exists: endDoc then fails with a fixed message instead of
// producing a file.
TEST(QtPrinter, NoPrinterQueueIsAFailureNotAnEmptyPdf) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
    QtPrinter printer;
    printer.printLine(QString(QChar(15)));
    EXPECT_FALSE(printer.endDoc());
    EXPECT_EQ(printer.error(), "no printer is installed");
}

// The folder under C/IMPRESORA does not exist beforehand, so printing must create it. Each endDoc
// then writes its own PDF there, and sendRaw writes its bytes unchanged into a .prn file.
TEST(QtPrinter, WithoutAQueueTheDemoFolderGetsOnePdfPerDocumentAndRawJobsAsFiles) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
    QTemporaryDir root;
    const QString folder = root.filePath("C/IMPRESORA");
    QtPrinter printer;
    printer.setFolderWithoutQueue(folder);
    printer.printLine("TICKET:17 SERIAL:4321");
    ASSERT_TRUE(printer.endDoc()) << printer.error().toStdString();
    printer.printLine("TICKET:18 SERIAL:99");
    ASSERT_TRUE(printer.endDoc()) << printer.error().toStdString();
    ASSERT_TRUE(printer.sendRaw(QByteArray(1, '\x0F'))) << printer.error().toStdString();

    const QDir printed(folder);
    // The loop below pairs pdfs[i] with expected[i], so it relies on name order matching print
    // order.
    const QStringList pdfs = printed.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pdfs.size(), 2) << pdfs.join(' ').toStdString();
    const QStringList raw = printed.entryList({"*.prn"}, QDir::Files);
    ASSERT_EQ(raw.size(), 1);
    QFile rawFile(printed.filePath(raw.front()));
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(rawFile.readAll(), QByteArray(1, '\x0F'));

    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    const char* const expected[] = {"TICKET:17 SERIAL:4321", "TICKET:18 SERIAL:99"};
    for (int i = 0; i < 2; ++i) {
        QProcess text;
        text.start("pdftotext", {"-layout", printed.filePath(pdfs[i]), "-"});
        ASSERT_TRUE(text.waitForFinished(20000));
        EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(expected[i])) << i;
    }
}

// FakePrinter records each ended document as its lines together with their font. While the printer
// is unavailable, endDoc fails and drops the pending lines, so the next endDoc records an empty
// document.
TEST(FakePrinter, RecordsDocumentsOrFailsWhenUnavailable) {
    FakePrinter printer;
    printer.setFont({.name = "courier NEW", .points = 9, .bold = false});
    printer.printLine("uno", 3);
    ASSERT_TRUE(printer.endDoc());
    printer.available = false;
    printer.printLine("dos");
    EXPECT_FALSE(printer.endDoc());
    printer.available = true;
    EXPECT_TRUE(printer.endDoc());

    ASSERT_EQ(printer.documents().size(), 2u);
    EXPECT_EQ(printer.documents()[0],
              (std::vector<PrintedLine>{{"uno", 3, {.name = "courier NEW", .points = 9, .bold = false}}}));
    EXPECT_TRUE(printer.documents()[1].empty()) << "a failed document is discarded";
}

// 300 draws over three values must produce all three and nothing outside 1 to 3, so both bounds
// are inclusive.
TEST(SecureRandom, CoversBothEnds) {
    SecureRandom random;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        const int value = random.between(1, 3);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 3);
        seen.insert(value);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

// Only the first end counts, and later calls leave the exit code at 3.
TEST(ProgramEnd, TheFakeRecordsTheFirstEnd) {
    FakeProgramEnd end;
    EXPECT_FALSE(end.ended());
    end.end(3);
    end.end(0);
    EXPECT_TRUE(end.ended());
    EXPECT_EQ(end.exitCode(), 3);
}

// end(4) fires 50 ms after the modal box opens. It must close the box's own event loop so that
// show returns, and also the outer exec, which then returns 4.
TEST(ProgramEnd, TheRealOneLeavesEveryEventLoopOpenDialogsIncluded) {
    ApplicationEnd end;
    QtMessageBoxes boxes;
    QObject context;
    bool boxReturned = false;
    QTimer::singleShot(0, &context, [&] {
        QTimer::singleShot(50, &context, [&] { end.end(4); });
        boxes.show({.text = "abierto",
                    .title = {},
                    .icon = MessageIcon::Information,
                    .buttons = MessageButtons::Ok,
                    .defaultButton = 0});
        boxReturned = true;
    });

    EXPECT_EQ(QCoreApplication::exec(), 4);
    EXPECT_TRUE(boxReturned);
    EXPECT_TRUE(end.ended());
}
