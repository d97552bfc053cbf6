#pragma once
// The ticket under construction as the sale screen holds it, without a window: its rows, marks
// and total. Screens for tests and benchmarks derive from it and add what they record.

#include "connection/formats.h"
#include "sale/submission_flow.h"

#include <vector>

namespace zentavo::testsupport {

class HeldTicket : public SaleScreen {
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

    // A row as the play list makes it: group, draw, number code and amount requested.
    void addPlay(int group, int draw, const QString& number, const QString& code, double amount) {
        PlayGridRow row;
        row[0] = QString::number(group);
        row[1] = QStringLiteral("01");
        row[2] = Format(draw, QStringLiteral("00"));
        row[3] = number;
        row[4] = row[7] = row[8] = Format(amount, QStringLiteral("#####0"));
        row[9] = QStringLiteral("1");
        row[10] = code;
        rows.push_back({row, false});
        total += amount;
    }

    std::vector<MarkedRow> rows;
    double total = 0;

protected:
    void clearTicket() {
        rows.clear();
        total = 0;
    }
};

} // namespace zentavo::testsupport
