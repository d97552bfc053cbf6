#pragma once
// What a desk needs to sell without windows: the sale screen as a plain object, and the draws of
// the demo catalog it sells on. Shared by the load driver and the memory benchmark.

#include "connection/formats.h"
#include "sale/submission_flow.h"
#include "sale/submission_records.h"

#include <array>
#include <vector>

namespace zentavo::load {

// The animal products of the demo catalog (group 1, animal set 1: numbers 01 to 36), in the
// order their draws are numbered: five draws each, the first at 10 a.m. (closed at the
// demo's 10:00).
constexpr std::array<int, 7> AnimalProducts = {1, 2, 3, 6, 9, 11, 17};
constexpr int DrawsPerProduct = 5;
constexpr int AnimalNumbers = 36;

// The sale screen without a window: the rows and total as A00_NewTak holds them.
class HeadlessScreen : public SaleScreen {
public:
    std::vector<PlayGridRow> playRows() const override {
        std::vector<PlayGridRow> plain;
        for (const MarkedRow& row : rows)
            plain.push_back(row.columns);
        return plain;
    }
    double ticketTotal() const override { return total; }
    void setPlayRows(const std::vector<MarkedRow>& shown) override {
        rows = shown;
        total = 0;
        for (const MarkedRow& row : rows)
            total += cellAmount(row.columns[8]);
    }
    void showTicketTotal(const QString&) override {}
    void showStatusLine(const QString& text) override {
        if (text == avisos_envio::ErrorValidando) ++failedSubmissions;
    }
    void MUESTRA_AVISO(const QString&, int) override {}
    void hideNotice() override {}
    void startBlinking() override { blinking = true; }
    void LIMPIA_TICKET() override {
        rows.clear();
        total = 0;
        blinking = false;
    }

    void addPlay(int draw, int number, double amount) {
        PlayGridRow row;
        const QString code = Format(number, QStringLiteral("00"));
        row[0] = QStringLiteral("1");
        row[1] = QStringLiteral("01");
        row[2] = Format(draw, QStringLiteral("00"));
        row[3] = code;
        row[4] = row[7] = row[8] = Format(amount, QStringLiteral("#####0"));
        row[9] = QStringLiteral("1");
        row[10] = code;
        rows.push_back({row, false});
        total += amount;
    }

    std::vector<MarkedRow> rows;
    double total = 0;
    bool blinking = false;
    int failedSubmissions = 0;
};

} // namespace zentavo::load
