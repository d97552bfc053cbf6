// Saving a report window's content: the CSV and PDF against what the window shows and prints,
// the file dialog's proposal, Ctrl+S, and a dialog cancelled or a file that cannot be written.

#include "reports/windows/A01_ventas.h"
#include "reports/windows/BANCA20.h"
#include "reports/windows/BANCA20_rul.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/report_export_menu.h"

#include "catalog/catalog.h"
#include "support/export_files.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTableView>
#include <QtTest/QTest>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;
using zentavo::testsupport::csvRecords;
using zentavo::testsupport::pdfTextLines;
using zentavo::testsupport::simplifiedLines;

namespace {

// The grid's context menu item with this text.
QAction* menuItem(ReportGrid* grid, const QString& text) {
    // Looks through the actions attached to the grid's view, where its context menu items live,
    // and returns the first whose text matches exactly, or null when none does.
    for (QAction* action : grid->view()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Keeps a copy of a saved file where ZENTAVO_EXPORT_SAMPLES points (the README's pictures).
void keepSample(const QString& name, const QByteArray& content) {
    // An unset or empty variable means no copy is kept, so an ordinary run writes nothing outside
    // the fakes.
    const QString folder = qEnvironmentVariable("ZENTAVO_EXPORT_SAMPLES");
    if (folder.isEmpty()) return;
    QFile file(QDir(folder).filePath(name));
    // A sample that cannot be written is just not kept; it never fails the test.
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

// Dialogs and files are fakes on the fixture's terminal: a dialog answers with whatever path was
// scripted, and a save lands where content() reads it back.
class ExportTest : public ReportWindowTest {
protected:
    FakeFileDialogs& dialogs() { return terminal.fake.fileDialogs; }
    FakeFiles& files() { return terminal.fake.files; }

    // The sales of every desk on the demo's day, ticket by ticket.
    A01_ventas* detailedSales() {
        // Each control is set and then its click handler is called, so the window sits as a user's
        // clicks would leave it.
        A01_ventas* w = open<A01_ventas>();
        w->Check1->setChecked(true);
        w->Option10_Click(5);
        w->Option2[1]->setChecked(true);
        w->Option2_Click(1);
        return w;
    }
};

} // namespace

TEST_F(ExportTest, CsvHoldsTheGridAsShown) {
    A01_ventas* w = detailedSales();
    const ReportGrid* grid = w->grid;
    ASSERT_GE(grid->rows().size(), 2u);

    // Queues the path the fake dialog returns to the next question it is asked.
    dialogs().script(QStringLiteral("/informes/ventas.csv"));
    QAction* csv = menuItem(w->grid, QStringLiteral("Guardar como CSV..."));
    ASSERT_NE(csv, nullptr);
    csv->trigger();

    ASSERT_EQ(dialogs().asked().size(), 1u);
    // A single-day period gives one date in the proposed name, and the CSV item offers only the
    // CSV kind.
    EXPECT_EQ(dialogs().asked()[0].proposedName, "ventas_2026-12-11.csv");
    EXPECT_EQ(dialogs().asked()[0].kinds, (std::vector<FileKind>{{"Archivo CSV", "csv"}}));
    const QByteArray saved = files().content(QStringLiteral("/informes/ventas.csv"));
    keepSample(QStringLiteral("ventas.csv"), saved);
    // The file starts with the UTF-8 byte order mark, which lets a spreadsheet read the accented
    // headings.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF"));

    // The columns in sight, the blue spacer columns left out; every row, then the totals.
    const std::vector<int> columns = {0, 1, 2, 3, 5, 7, 15};
    const std::vector<QStringList> records = csvRecords(saved);
    // There is one record for the header, one for each grid row and one for the footer totals,
    // hence rows plus two.
    ASSERT_EQ(records.size(), grid->rows().size() + 2);
    EXPECT_EQ(records.front(), QStringList({"Fecha Jugada", "Núm Ticket", "Hora Jugada", "Status Jugada",
                                            "Total Jugada", "Total Premios", "Num. Taquilla"}));
    for (std::size_t r = 0; r < grid->rows().size(); ++r) {
        QStringList shown;
        // Cells are trimmed because the CSV writer trims its fields, as the export helpers' own
        // test shows.
        for (int c : columns) shown << grid->cell(static_cast<int>(r), c).trimmed();
        EXPECT_EQ(records[r + 1], shown) << "row " << r;
    }
    QStringList footers;
    for (int c : columns) footers << grid->footer(c).trimmed();
    EXPECT_EQ(records.back(), footers);
    EXPECT_TRUE(shown().empty());
}

TEST_F(ExportTest, PdfIsThePrintedReport) {
    term().catalog->settings.WPuerto = QStringLiteral("WINDOW");
    A01_ventas* w = detailedSales();
    const auto path = QStringLiteral("/informes/ventas"); // no extension: the PDF's is added
    dialogs().script(path);
    menuItem(w->grid, QStringLiteral("Guardar como PDF..."))->trigger();
    ASSERT_EQ(dialogs().asked().size(), 1u);
    EXPECT_EQ(dialogs().asked()[0].proposedName, "ventas_2026-12-11.pdf");
    // The answer had no extension, so the file is looked for under the path with .pdf appended.
    const QByteArray pdf = files().content(path + ".pdf");
    keepSample(QStringLiteral("ventas.pdf"), pdf);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));

    // What the printer gets from the print picture, line for line.
    w->Picture1_Click();
    ASSERT_EQ(terminal.fake.printer.documents().size(), 1u);
    const QStringList printed = simplifiedLines(terminal.fake.printer.documents()[0]);
    // Column 1 holds each ticket's number, and it must begin exactly one printed line, followed by
    // a blank.
    for (std::size_t r = 0; r < w->grid->rows().size(); ++r) // the tickets the grid shows
        EXPECT_EQ(printed.filter(QRegularExpression("^" + w->grid->cell(static_cast<int>(r), 1) + " ")).size(), 1)
            << w->grid->cell(static_cast<int>(r), 1).toStdString();
    const std::optional<QStringList> text = pdfTextLines(pdf);
    // Without the extraction tool the test is skipped rather than failed.
    if (!text) GTEST_SKIP() << "pdftotext is not installed";
    // Equality line for line means the PDF carries the printed report, not a listing of the grid.
    EXPECT_EQ(*text, printed);
}

TEST_F(ExportTest, CtrlSOffersBothKindsAndTheNameChosenDecides) {
    A01_ventas* w = detailedSales();
    // The window must be active and the grid focused, or the key click would not reach the grid's
    // Ctrl+S.
    QApplication::setActiveWindow(w);
    w->grid->view()->setFocus();
    // An upper-case extension still matches the PDF kind, and the file keeps the name exactly as
    // typed.
    dialogs().script(QStringLiteral("/informes/ventas.PDF"));
    QTest::keyClick(w->grid->view(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs().asked().size(), 1u);
    EXPECT_EQ(dialogs().asked()[0].proposedName, "ventas_2026-12-11.csv");
    EXPECT_EQ(dialogs().asked()[0].kinds, (std::vector<FileKind>{{"Archivo CSV", "csv"}, {"Documento PDF", "pdf"}}));
    EXPECT_TRUE(files().content(QStringLiteral("/informes/ventas.PDF")).startsWith("%PDF-"));

    // Another extension is no kind offered: saved as the first kind, under its extension.
    dialogs().script(QStringLiteral("/informes/ventas.txt"));
    QTest::keyClick(w->grid->view(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(files().content(QStringLiteral("/informes/ventas.txt.csv")).startsWith("\xEF\xBB\xBF"));
}

TEST_F(ExportTest, CancelledOrFailedSaveLeavesNothing) {
    A01_ventas* w = detailedSales();
    ReportExport* exporter = w->findChild<ReportExport*>();
    ASSERT_NE(exporter, nullptr);

    // Nothing is scripted, so the fake dialog comes back cancelled: save reports false and no
    // message appears.
    EXPECT_FALSE(exporter->save()); // the dialog cancelled
    EXPECT_TRUE(shown().empty());

    // From here on, the fake file system refuses writes with this reason.
    files().saveFailure = QStringLiteral("No queda espacio en el disco");
    dialogs().script(QStringLiteral("/informes/ventas.csv"));
    EXPECT_FALSE(exporter->saveCsv(0));
    // The failed write leaves no file behind, and a single critical message names the path and, on
    // the next line, the reason.
    EXPECT_FALSE(files().exists(QStringLiteral("/informes/ventas.csv")));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].icon, MessageIcon::Critical);
    EXPECT_EQ(shown()[0].text, "No se pudo guardar el archivo /informes/ventas.csv\nNo queda espacio en el disco");
}

TEST_F(ExportTest, WindowsWithoutAPrintedReportListTheirGrid) {
    BANCA20* w = open<BANCA20>();
    ASSERT_FALSE(w->GridDet->rows().empty());
    dialogs().script(QStringLiteral("/informes/cuenta.pdf"));
    menuItem(w->GridDet, QStringLiteral("Guardar como PDF..."))->trigger();
    ASSERT_EQ(dialogs().asked().size(), 1u);
    // A window whose period is a whole month proposes a name with year and month only.
    EXPECT_EQ(dialogs().asked()[0].proposedName, "estado_cuenta_2026-12.pdf");
    const QByteArray pdf = files().content(QStringLiteral("/informes/cuenta.pdf"));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    const std::optional<QStringList> text = pdfTextLines(pdf);
    if (!text) GTEST_SKIP() << "pdftotext is not installed";
    // Every row's cells in order on a line of its own.
    ASSERT_GE(text->size(), w->GridDet->rows().size());
    // The expected line is the first row with its blank cells dropped and the rest joined by
    // single blanks.
    const QStringList table = w->GridDet->exportTable().rows.front();
    QStringList firstRow;
    for (const QString& cell : table)
        if (!cell.trimmed().isEmpty()) firstRow << cell.trimmed();
    EXPECT_TRUE(text->contains(firstRow.join(' '))) << text->join('\n').toStdString();
}

TEST_F(ExportTest, CtrlSSavesTheGridInSight) {
    BANCA20_rul* w = open<BANCA20_rul>();
    w->Command1->click(); // the roulette grid
    ReportExport* exporter = w->findChild<ReportExport*>();
    ASSERT_NE(exporter, nullptr);
    dialogs().script(QStringLiteral("/informes/ruletas.csv"));
    // save picks the grid in sight: after the button, the roulette grid's header heads the file,
    // not the first grid's.
    ASSERT_TRUE(exporter->save());
    const std::vector<QStringList> records = csvRecords(files().content(QStringLiteral("/informes/ruletas.csv")));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), w->GRID2->exportTable().header);
    // The two grids' headers must differ, or the check above could not tell which grid was saved.
    EXPECT_NE(records.front(), w->grid->exportTable().header);
}
