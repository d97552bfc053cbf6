// A10_PARAM against the embedded central server: what it reads, what "Actualizar" saves and
// sets in the running terminal, and where the next ticket goes afterwards.

#include "sale_fixture.h"

#include "printing/print_parameters.h"
#include "printing/windows/A10_PARAM.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::testing;

namespace {

// Exercises the print parameters window against the fixture's central server. Opening reads desk
// 00010101's row of usuarios_taquilla into the fields and lists the output channels. PROCESAR
// saves the row and updates the terminal's settings, then hides the window; a bad feed-line count
// is refused, and fuera closes without saving. deskRow reads one column back through SQL, and
// choose picks a channel by emitting the list's click signal.
constexpr int LA12 = 2;

// The column name is pasted into the SELECT, so callers pass fixed literals; the value comes back
// as text.
std::string deskRow(SaleFixture& f, const char* column) {
    return f.text(std::string("SELECT ") + column +
                  " FROM usuarios_taquilla WHERE codigo_usuario = '00010101'");
}

void choose(A10_PARAM& window, const QString& channel) {
    // The channel must match exactly one item. ASSERT_EQ returns only from this helper, so the
    // calling test carries on after a miss.
    const QList<QListWidgetItem*> items = window.List1->findItems(channel, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    // Emitting itemClicked runs the window's handler as a mouse click would, without needing the
    // item's position on screen.
    emit window.List1->itemClicked(items[0]);
}

TEST(A10_PARAM, ShowsTheDeskRowAndTheChannels) {
    SaleFixture f;
    // The row is changed before the window is built, so the fields must show these values.
    f.central.admin().execute(
        "UPDATE usuarios_taquilla SET footer = 3, puerto = 'LPT1:', controlefectivo = 1 "
        "WHERE codigo_usuario = '00010101'");
    A10_PARAM window(f.terminal);
    window.show();
    EXPECT_EQ(window.saltos->text(), "3");
    EXPECT_EQ(window.vigente->text(), "LPT1:");
    EXPECT_TRUE(window.efectivo->isChecked());
    EXPECT_EQ(window.Text3->text(), "GRACIAS POR SU COMPRA");
    ASSERT_EQ(window.List1->count(), 6);
    EXPECT_EQ(window.List1->item(4)->text(), "WINDOWS");
}

TEST(A10_PARAM, ActualizarSavesAndSetsTheTerminal) {
    SaleFixture f;
    A10_PARAM window(f.terminal);
    window.show();
    window.saltos->setText("12");
    window.Text2->setText("5");
    window.Text3->setText("GRACIAS, VUELVA A'LA ORDEN");
    window.efectivo->setChecked(true);
    choose(window, "COM1:");
    window.PROCESAR->click();

    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(f.shown().empty());
    // Twelve was typed in saltos, yet both the row and the settings hold 9.
    EXPECT_EQ(deskRow(f, "footer"), "9");
    EXPECT_EQ(deskRow(f, "puerto"), "COM1:");
    EXPECT_EQ(deskRow(f, "comentario"), "GRACIAS, VUELVA A'LA ORDEN");
    EXPECT_EQ(deskRow(f, "dias_caducacion"), "5");
    EXPECT_EQ(deskRow(f, "controlefectivo"), "1");
    const CatalogSettings& s = f.settings();
    EXPECT_EQ(s.WFooter, 9);
    EXPECT_EQ(s.WPuerto, "COM1:");
    EXPECT_EQ(s.WComentario, "GRACIAS, VUELVA A'LA ORDEN");
    EXPECT_EQ(s.WDiasCaducacion, 5);
    EXPECT_TRUE(s.WControlEfectivo);
}

TEST(A10_PARAM, RefusedFeedLinesAndSalirSaveNothing) {
    SaleFixture f;
    const std::string footer = deskRow(f, "footer");
    {
        A10_PARAM window(f.terminal);
        window.show();
        // Making the window active lets the focus check below see where the window put the focus.
        QApplication::setActiveWindow(&window);
        window.saltos->setText("A");
        choose(window, "MONITOR");
        window.PROCESAR->click();
        ASSERT_EQ(f.shown().size(), 1u);
        EXPECT_EQ(f.shown()[0].text, InformacionErrada);
        EXPECT_EQ(f.shown()[0].icon, MessageIcon::Critical);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), window.saltos);
    }
    {
        A10_PARAM window(f.terminal);
        window.show();
        window.saltos->setText("7");
        choose(window, "MONITOR");
        window.fuera->click();
        EXPECT_FALSE(window.isVisible());
    }
    // Neither window may have changed the row or the running settings, which keep the fixture's
    // output file and footer 0.
    EXPECT_EQ(deskRow(f, "footer"), footer);
    EXPECT_EQ(f.settings().WPuerto, "C:/TICKET.TXT");
    EXPECT_EQ(f.settings().WFooter, 0);
}

// The channel chosen in the window is where the next ticket goes.
TEST(A10_PARAM, TheNextTicketGoesToTheChosenChannel) {
    // The PDF printer given to each fixture is where the WINDOWS channel prints.
    QTemporaryDir pdfFolder;
    const QString pdf = pdfFolder.filePath("ticket.pdf");
    QtPrinter pdfPrinter(pdf);
    const QString previousFolder = QDir::currentPath();
    for (const QString channel : {"WINDOWS", "COM2:", "MONITOR"}) {
        SCOPED_TRACE(channel.toStdString());
        SaleFixture f(&pdfPrinter);
        QDir::setCurrent(f.dir.path()); // the working folder, where "MONITOR" is a file
        {
            A10_PARAM window(f.terminal);
            window.show();
            choose(window, channel);
            window.PROCESAR->click();
        }
        f.screen.addPlay(1, LA12, "05", "05", 100);
        f.flow.IMPRIME_TICKET();
        // The working folder is restored before the checks, so an early ASSERT return does not
        // leave it changed for the next channel.
        QDir::setCurrent(previousFolder);
        EXPECT_TRUE(f.shown().empty());
        if (channel == "WINDOWS") {
            // Choosing WINDOWS stores "WINDOW" in the settings.
            EXPECT_EQ(f.settings().WPuerto, "WINDOW");
            QFile printed(pdf);
            ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
            EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
        } else {
            // For COM2: the ticket is looked for in COM2.dev on C:, and for MONITOR in a file of
            // that name.
            const QString file = channel == "COM2:" ? QStringLiteral("COM2.dev") : channel;
            EXPECT_TRUE(f.fileOnC(file).value_or("").contains("TICKET:"));
        }
    }
}

} // namespace
