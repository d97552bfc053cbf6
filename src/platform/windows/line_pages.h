#pragma once
// Printed lines on pages, laid out line by line as the system printer lays out a document
// (QtPrinter), for a report saved as PDF.

#include "platform/printer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace zentavo {

// How a ticket code line is drawn instead of its digits: its height on the painter's device,
// and the drawing of the code with its top at `top`.
struct TicketCodeDrawing {
    std::function<int(const QPainter&)> height;
    std::function<void(QPainter&, const QString& digits, int top)> draw;
};

// Paints the lines from the top of the page down, each in its font at its character column;
// a line that does not fit under the previous ones starts a new page. `scale` multiplies every
// font size. With `codes`, a ticket code line is drawn by it; without, as its text.
void paintLines(QPainter& painter, QPagedPaintDevice& device, const std::vector<PrintedLine>& lines, double scale = 1,
                const TicketCodeDrawing* codes = nullptr);

// How a PDF lays out lines: as printed (portrait, the fonts as given), or fitted to the page's
// width (landscape when the lines are wider than a portrait page, smaller fonts when they are
// wider than that).
enum class PdfFit { AsPrinted, PageWidth };

// A PDF document (A4) of the lines, with its title in the document's properties; empty when it
// could not be made.
QByteArray pdfOfLines(const std::vector<PrintedLine>& lines, const QString& title, PdfFit fit = PdfFit::AsPrinted);

} // namespace zentavo
