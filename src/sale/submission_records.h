#pragma once
// The ticket submission as plain rules: what PREPARA_ENVIO makes of the play rows (closed
// draws zeroed, column 13, the 11-character records of CadenaJugadas, the trace file, the
// total) and what VALIDA_JUGADAS makes of the server's answer (all, nothing or part accepted,
// and the rows after a partial answer). The sale screen applies the results to its grid; the
// server calls, the waits and the message boxes are the screen's.

#include "connection/formats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>
#include <vector>

namespace zentavo {

// One play row of the sale screen's grid: its 15 text columns (2 draw code, 3 number,
// 4 amount requested, 7 and 8 amounts shown, 9 entry, 10 code sent, 13 number copy).
using PlayGridRow = std::array<QString, 15>;

// Texts of the submission, exactly as shown.
namespace avisos_envio {
inline const QString TicketVacio = QStringLiteral("...Que vas a Imprimir......una Foto...");
inline const QString AlgunasCerradas =
    QStringLiteral("...JUGADAS CON LOTERIAS CERRADAS @\"#&%@..NO VAN PALBAILE...");
inline const QString TodasCerradas =
    QStringLiteral("..TODAS LA JUGADAS TIENEN LAS LOTERIAS CERRADAS @%$\"#&%");
inline const QString Procesando = QStringLiteral(".......Procesando Jugadas.....Wait.... ");
inline const QString SinCupoEstado = QStringLiteral("Atención = No hay cupo para ninguna jugada.......");
inline const QString SinCupoMensaje = QStringLiteral("Atención = No hay cupo para ninguna jugada....");
inline const QString Agotadas =
    QStringLiteral("*Hay jugadas agotadas/incompletas. Modifique, Imprima(F12) o Cancele(X)");
inline const QString AgotadasAviso = QStringLiteral("..Jugadas agotadas.Modifique,imprima o cancele");
inline const QString ErrorValidando = QStringLiteral("Error VALIDANDO JUGADAS..NO SE GRABO. NO SE IMPRIME");

QString VentaCompletaAviso(qint32 WTicket);  // Text99 when everything was accepted
QString VentaCompletaEstado(qint32 WTicket); // Text22 when everything was accepted
QString ErrorImpresion(qint32 WTicket);      // Text99 when the ticket could not be printed
} // namespace avisos_envio

// The local trace file of the last submission (a Windows name, mapped by the platform).
inline const QString TraceFileName = QStringLiteral("C:/DATOS_venta.TXT");

// One play as the validation procedure reads it: draw code in 3 digits, the number's code
// in 3 characters (left-aligned, padded with blanks or cut), the amount requested in 5 digits.
QString playRecord(const PlayGridRow& row, const Regional& regional = Regional::defaults());

// A number as Visual Basic's "Print #" writes it on a line of its own: the form of Str
// (a blank before a non-negative number, "-" before a negative one, no zero before the
// point), the regional decimal separator, and a blank after the number. Print zones
// (14-column fields) only matter between several items of one statement; every trace line
// holds a single item, so they never come into play.
QString printNumber(double value, const Regional& regional = Regional::defaults());

// The trace file: WNumJugadas, WTotal as it stood before closed plays were zeroed,
// CadenaJugadas and its length, one per line, each line ended by CR LF.
QByteArray traceFileBytes(qint16 WNumJugadas, double WTotal, const QString& CadenaJugadas,
                          const Regional& regional = Regional::defaults());

// What PREPARA_ENVIO leaves for the screen.
struct PreparedSubmission {
    enum class Outcome {
        Send,          // rows, records, trace file and total are ready; go on with NUEVO_TICKET
        AllClosed,     // every play is on a closed draw: the ticket is emptied, nothing is sent
        RecordTooWide, // a play does not fit its 11-character record: stop, rows kept, nothing sent
    };
    Outcome outcome = Outcome::Send;
    QStringList avisos;            // Text99 messages, each shown for 1 second, in this order
    QString refusal;               // RecordTooWide: the message box text naming the play
    std::vector<PlayGridRow> rows; // the rows after zeroing and the column 13 copy
    std::vector<int> zeroedRows;   // indexes of the rows on closed draws
    qint16 WNumJugadas = 0;
    QString CadenaJugadas; // one record per row, in grid order, zeroed rows included
    QByteArray traceFile;  // content of TraceFileName, written before the validation
    double WTotal = 0;     // sum of column 8 after zeroing (what SUMA_TOTAL gives)
};

// PREPARA_ENVIO after the clock refresh: WHoraNum is the server time (HHMM) just read,
// WCierreLoteria the closing times by draw code (a draw code outside the table throws
// std::out_of_range), WTotal the ticket total as the print key left it (rounded to a whole
// number).
PreparedSubmission PREPARA_ENVIO(std::vector<PlayGridRow> rows, double WTotal,
                                 const std::vector<qint16>& WCierreLoteria, qint16 WHoraNum,
                                 const Regional& regional = Regional::defaults());

// The three outcomes of the validation answer, by TOTVENTA against the total sent.
enum class ValidationOutcome { NothingAccepted, AllAccepted, PartAccepted };
ValidationOutcome classifyValidation(double WTotVenta, double WTotal);

// A play row with the colour of its amount columns 7 and 8.
struct MarkedRow {
    PlayGridRow columns;
    bool red = false;
};

// Nothing accepted: every row red with column 8 "0" (shown until the ticket is emptied).
std::vector<MarkedRow> markNothingAccepted(std::vector<PlayGridRow> rows);

// One row of the second result set of a partial answer.
struct AcceptedPlay {
    int indice = 0;         // play number from 1, in the order of CadenaJugadas
    double MONTO_VENTA = 0; // amount accepted for that play
};

// An answer row naming a play that was not sent: the answer cannot be applied.
struct AnswerMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PartialAnswer {
    std::vector<MarkedRow> rows; // sorted by draw; red where the accepted amount differs from the request
    double WTotal = 0;           // the accepted total, sent as the total on the next print key
    QString TEXT3;               // Format(WTotal, "###,##00")
};

// Part accepted: each answered play gets column 8 := Format(MONTO_VENTA, "##0.00"); every
// row column 9 := "1"; rows whose column 8 differs from column 7 (as numbers) are red; the
// rows are sorted ascending on the draw code (column 2), keeping their order within a draw.
PartialAnswer applyPartialAnswer(std::vector<PlayGridRow> rows, double WTotVenta,
                                 const std::vector<AcceptedPlay>& accepted,
                                 const Regional& regional = Regional::defaults());

// Timer100 after a partial answer: the prompt blinks, one state per tick.
QString blinkPrompt(const QString& Text22);

// A grid amount cell read as a number ("150,00" with the regional separators); 0 when the
// cell holds no number.
double cellAmount(const QString& cell, const Regional& regional = Regional::defaults());

} // namespace zentavo
