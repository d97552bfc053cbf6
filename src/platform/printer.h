#pragma once
// The system printer, used as a line printer: a font, lines at a character column, and the end
// of the document, which sends it.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace zentavo {

struct PrinterFont {
    QString name = QStringLiteral("courier NEW");
    double points = 8;
    bool bold = false;
    bool operator==(const PrinterFont&) const = default;
};

struct PrintedLine {
    QString text;
    int column = 1; // 1: the left edge; the width of one character per column
    PrinterFont font;
    bool ticketCode = false; // `text` is the digits of a ticket code, drawn as a barcode
    bool operator==(const PrintedLine&) const = default;
};

class Printer {
public:
    virtual ~Printer() = default;
    // The font of the lines that follow.
    virtual void setFont(const PrinterFont& font) = 0;
    virtual void printLine(const QString& text, int column = 1) = 0;
    // A ticket code (digits) as a CODE128 barcode with its digits under it, centred on the
    // ticket's width (32 columns of the font in force), where the next line would go.
    virtual void printTicketCode(const QString& digits) = 0;
    // Sends the document to the printer. False, with error() saying why, when it could not be
    // printed (no printer, printer refused it); the lines are discarded either way.
    virtual bool endDoc() = 0;
    // Sends bytes to the printer untouched, as a job of their own (control codes a matrix
    // printer obeys, which a rendered page would never carry). False, with error() saying why,
    // when they could not be sent.
    virtual bool sendRaw(const QByteArray& bytes) = 0;
    virtual QString error() const = 0;
};

// Keeps the lines of the document being built; the real printers render them at endDoc().
class LinePrinter : public Printer {
public:
    void setFont(const PrinterFont& font) override { font_ = font; }
    void printLine(const QString& text, int column = 1) override { lines_.push_back({text, column, font_}); }
    void printTicketCode(const QString& digits) override { lines_.push_back({digits, 1, font_, true}); }
    QString error() const override { return error_; }

protected:
    std::vector<PrintedLine> takeLines() { return std::exchange(lines_, {}); }
    QString error_;

private:
    PrinterFont font_;
    std::vector<PrintedLine> lines_;
};

// For tests: every document sent, as lines. With `available` false every endDoc() fails.
class FakePrinter : public LinePrinter {
public:
    bool endDoc() override;
    bool sendRaw(const QByteArray& bytes) override;
    const std::vector<std::vector<PrintedLine>>& documents() const { return documents_; }
    const std::vector<QByteArray>& rawJobs() const { return rawJobs_; }
    bool available = true;

private:
    std::vector<std::vector<PrintedLine>> documents_;
    std::vector<QByteArray> rawJobs_;
};

} // namespace zentavo
