#pragma once
// A sale screen for the submission tests: it holds the rows and the total as A00_NewTak does
// and records every message it was asked to show.

#include "connection/formats.h"
#include "sale/submission_flow.h"

#include <QStringList>

#include <functional>

#include <vector>

namespace zentavo::testing {

class RecordingScreen : public SaleScreen {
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
    void showTicketTotal(const QString& text) override { TEXT3 = text; }
    void showStatusLine(const QString& text) override { Text22 << text; }
    void MUESTRA_AVISO(const QString& text, int seconds) override {
        Text99 << text;
        noticeSeconds.push_back(seconds);
    }
    void hideNotice() override { ++hidden; }
    void startBlinking() override { blinking = true; }
    void LIMPIA_TICKET() override {
        if (onEmpty) onEmpty();
        rows.clear();
        total = 0;
        blinking = false;
        ++emptied;
    }

    // Rows as the play list makes them: group, draw, number code and amount requested.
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
    QString TEXT3;
    QStringList Text22;
    QStringList Text99;
    std::vector<int> noticeSeconds;
    int hidden = 0;
    bool blinking = false;
    int emptied = 0;
    std::function<void()> onEmpty;
};

} // namespace zentavo::testing
