#pragma once
// The printed lines of the reports. A report is built as a list of lines, each with its
// leading blanks, so the printer prints it from column 1 in its fixed-width font and a file
// channel writes it as is. "$" is a fill character that survives trimming and prints as a
// blank.

#include <QString>
#include <QStringList>

namespace zentavo::reports {

inline constexpr int ReportWidth = 32;
inline const QString ReportRule = QString(31, QLatin1Char('-'));

// How feed lines are written: an empty line on a file channel, one blank on the printer.
enum class ReportFeed { Empty, Blank };

class ReportLines {
public:
    ReportLines(int WMargen, ReportFeed feed) : margin_(WMargen), feed_(feed) {}

    // LISTA: the trimmed text centred on 32 columns after the margin, "$" printed as a blank.
    void LISTA(const QString& text);
    // LISTA2: the trimmed text at column 1, "$" printed as a blank.
    void LISTA2(const QString& text);
    // LISTA1: an empty line.
    void LISTA1();
    // The text centred as LISTA centres it, "$" kept.
    void centred(const QString& text);
    // The text at column 1 as given.
    void plain(const QString& text);
    // `count` feed lines.
    void feed(int count);

    const QStringList& lines() const { return lines_; }

private:
    void at(int column, const QString& text);

    int margin_;
    ReportFeed feed_;
    QStringList lines_;
};

// RELLENA_MONTO: "$" fill in front of an amount text of 1 to 9 characters (9, 8, 7, 6, 5 of
// them for 1 to 5 characters, then 3, 2, 1, none for 6 to 9); "" for any other length.
QString RELLENA_MONTO(const QString& amount);

// The text right-aligned in `width` characters with "$" fill; a longer text is kept whole.
QString rightAligned(const QString& text, int width);

// What a printed report over a period says besides its table.
struct PeriodPrintFacts {
    QString firstDay; // dd/mm/yyyy
    QString lastDay;
    QString today; // dd/mm/yyyy, terminal clock
    QString WHoraServ;
    QString WNombreVendedor;
    int WCaja = 0;
    int WMargen = 0;
    int WFooter = 0;
    ReportFeed feed = ReportFeed::Empty;
};

// The period report's header under its title: the period, the day and hour, the agency and desk.
void printPeriodHeader(ReportLines& out, const PeriodPrintFacts& facts);

} // namespace zentavo::reports
