#pragma once
// Texts and small rules of the sale screen window itself: its caption, the window each button
// opens, the seconds counter of the periodic closing check, and the screen's own notices.

#include "connection/terminal_state.h"

#include <QString>

namespace zentavo {

// The screen's size and place, in twips (15 twips make a pixel on this screen).
namespace sale_screen {
constexpr int WidthTwips = 19000;
constexpr int HeightTwips = 9800;
constexpr int TopTwips = 10;
constexpr int LeftTwips = 500;
constexpr int TwipsPerPixel = 15;
constexpr int pixels(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

inline const QString PositionSaved = QStringLiteral("Posición de Pantalla Actualizado");
inline const QString NotForYou = QStringLiteral("..Que buscas por hay........no seas curioso...");

// Where the screen's position is remembered (FIJA_POSICION): "Text0" the top, "Text1" the left.
inline const QString PositionApplication = QStringLiteral("TxT_Form");
inline const QString PositionSection = QStringLiteral("TextBox");
inline const QString PositionTopKey = QStringLiteral("Text0");
inline const QString PositionLeftKey = QStringLiteral("Text1");

// The calculator is looked for in these places, in turn; every one is tried.
inline const QStringList CalculatorPaths = {QStringLiteral("C:\\WINDOWS\\CALC.EXE"),
                                            QStringLiteral("C:\\WINDOWS\\SYSTEM\\CALC.EXE"),
                                            QStringLiteral("C:\\WINDOWS\\SYSTEM32\\CALC.EXE")};
inline const QString Viewer = QStringLiteral("notepad.exe");
inline const QString ViewerFile = QStringLiteral("C:\\WTICKET.txt");

// The procedure that stores the colour of the play grid, and its operation number.
inline const QString ColourProcedure = QStringLiteral("RulTk01_ModUserTk_01");
constexpr int ColourOperation = 3;

inline const QString TicketQueryWindow = QStringLiteral("A03_TICKETS");
// The status line after a scanned ticket code, which the sale screen never takes as a play.
inline const QString ScanIgnored = QStringLiteral("CODIGO DE TICKET LEIDO: NO ES UNA JUGADA");
inline const QString CashControlWindow = QStringLiteral("A00_TAK_CUADRE");
inline const QString SendMessageWindow = QStringLiteral("TAQ25");
} // namespace sale_screen

// The caption of the sale screen for the logged-in terminal.
QString saleScreenCaption(const TerminalState& terminal);

// The caption of BOTON(index); empty for the indexes the screen has no button for (8, 10).
QString buttonCaption(int index);

// The code of the window BOTON(index) opens; empty when it opens none (button 11 outside the
// roulette databases, and the indexes without a button).
QString windowOfButton(int index, const QString& WBaseDatos, int WGrupoVendedor);

// The seconds counter of TimerTAQ: ten ticks a second; when it shows 50 it starts again and the
// closing check is due.
class ClosingCountdown {
public:
    // One tick of 100 ms: true when the closing check is due now.
    bool tick();
    void restart() { ticks_ = 0; }
    const QString& label() const { return label_; }

private:
    int ticks_ = 0;
    QString label_;
};

} // namespace zentavo
