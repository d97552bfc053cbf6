/*
 * Checks how a ticket's play rows become a submission and how the server's answer is applied.
 * PREPARA_ENVIO takes the grid rows, the total, each draw's closing time and the current time. It
 * zeroes plays on closed draws and packs each play into an 11-character record of CadenaJugadas
 * with a trace file, or else refuses the ticket. The validation tests classify the accepted total,
 * mark rows red, and feed a partly accepted ticket back through PREPARA_ENVIO.
 */
#include "sale/submission_records.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// A play row as the sale screen makes it: group, draw, number, amount, code sent.
PlayGridRow play(const QString& group, const QString& draw, const QString& number, const QString& amount,
                 const QString& code) {
    // Columns 4, 7 and 8 all start at the amount: zeroing clears all three, an answer rewrites
    // only 8, and the records carry the requested amount.
    PlayGridRow row;
    row[0] = group;
    row[1] = "01";
    row[2] = draw;
    row[3] = number;
    row[4] = row[7] = row[8] = amount;
    row[9] = "1";
    row[10] = code;
    row[11] = "000";
    return row;
}

// Draw 5 closes at 10:00, draw 7 at 11:00.
std::vector<qint16> closingTimes() {
    // Indexed by draw number, each value a time as hours times 100 plus minutes; 2359 keeps every
    // other draw open all day.
    std::vector<qint16> times(13, 2359);
    times[5] = 1000;
    times[7] = 1100;
    return times;
}

} // namespace

TEST(PREPARA_ENVIO, PlaysOnAClosedDrawAreSentAsZero) {
    const std::vector<PlayGridRow> rows = {play("1", "05", "37", "200", "00"),
                                           play("3", "07", "123", "300", "123")};
    // At 1030, draw 5 (closing 1000) has closed and draw 7 (closing 1100) has not, so only row 0
    // is zeroed.
    const PreparedSubmission sent = PREPARA_ENVIO(rows, 500, closingTimes(), 1030);

    EXPECT_EQ(sent.outcome, PreparedSubmission::Outcome::Send);
    EXPECT_EQ(sent.avisos, QStringList{avisos_envio::AlgunasCerradas});
    EXPECT_EQ(sent.zeroedRows, std::vector<int>{0});
    EXPECT_EQ(sent.rows[0][4], "0");
    EXPECT_EQ(sent.rows[0][7], "0");
    EXPECT_EQ(sent.rows[0][8], "0");
    EXPECT_EQ(sent.rows[1][8], "300");
    EXPECT_EQ(sent.rows[0][13], "37");
    EXPECT_EQ(sent.rows[1][13], "123");
    EXPECT_EQ(sent.WNumJugadas, 2);
    // Each record is the draw in 3 digits, the code left-aligned in 3 characters and the amount in
    // 5 digits: draw 05, code "00", amount 0 gives "00500 00000".
    EXPECT_EQ(sent.CadenaJugadas, "00500 00000"
                                  "00712300300");
    // WTotal adds the amounts left after zeroing, 0 + 300.
    EXPECT_EQ(sent.WTotal, 300);
    // The total as it stood before the zeroing.
    EXPECT_EQ(sent.traceFile, QByteArray(" 2 \r\n 500 \r\n00500 0000000712300300\r\n 22 \r\n"));
}

TEST(PREPARA_ENVIO, EveryPlayClosedDropsTheTicket) {
    const std::vector<PlayGridRow> rows = {play("1", "05", "37", "200", "00"),
                                           play("3", "07", "123", "300", "123")};
    // Closing exactly at 1100 counts as closed, so with draw 5 also closed no play is left and
    // nothing is built.
    const PreparedSubmission sent = PREPARA_ENVIO(rows, 500, closingTimes(), 1100); // closed at its time

    EXPECT_EQ(sent.outcome, PreparedSubmission::Outcome::AllClosed);
    EXPECT_EQ(sent.avisos, (QStringList{avisos_envio::AlgunasCerradas, avisos_envio::TodasCerradas}));
    EXPECT_TRUE(sent.CadenaJugadas.isEmpty());
    EXPECT_TRUE(sent.traceFile.isEmpty());
}

TEST(PREPARA_ENVIO, RecordsAreElevenCharacters) {
    struct Case {
        PlayGridRow row;
        QString record; // empty: the submission is refused
    };
    const std::vector<Case> cases = {
        {play("1", "05", "01", "200", "00"), "00500 00200"},
        {play("3", "12", "7", "99999", "7"), "0127  99999"},
        {play("3", "12", "1234", "10", "1234"), "01212300010"}, // the code cut to 3
        {play("3", "12", "7", "100000", "7"), ""},
        {play("3", "1000", "7", "10", "7"), ""},
    };
    for (const Case& c : cases) {
        // The fixed first play makes the case under test play 2, which the refusal must name; 1001
        // closing times give draw 1000 an entry, so only the width of that draw is tested.
        const PreparedSubmission sent = PREPARA_ENVIO({play("1", "07", "02", "50", "02"), c.row}, 0,
                                                      std::vector<qint16>(1001, 2359), 900);
        if (c.record.isEmpty()) {
            EXPECT_EQ(sent.outcome, PreparedSubmission::Outcome::RecordTooWide) << c.row[4].toStdString();
            EXPECT_TRUE(sent.refusal.contains("jugada 2")) << sent.refusal.toStdString();
            EXPECT_TRUE(sent.refusal.contains("NO SE ENVIA")) << sent.refusal.toStdString();
            EXPECT_TRUE(sent.CadenaJugadas.isEmpty());
            EXPECT_TRUE(sent.traceFile.isEmpty());
        } else {
            EXPECT_EQ(sent.outcome, PreparedSubmission::Outcome::Send);
            EXPECT_EQ(sent.CadenaJugadas, "00702 00050" + c.record);
        }
    }
}

TEST(PREPARA_ENVIO, Group5KeepsItsColumn13) {
    PlayGridRow sign = play("5", "05", "12", "100", "12");
    sign[13] = "07";
    // A group 5 row arrives with column 13 already set, and PREPARA_ENVIO leaves it as given.
    const PreparedSubmission sent = PREPARA_ENVIO({sign}, 100, closingTimes(), 900);
    EXPECT_EQ(sent.rows[0][13], "07");
}

TEST(TraceFile, NumbersInPrintForm) {
    Regional dot = Regional::defaults();
    dot.decimalSeparator = ".";
    // A non-negative number gets a blank where a minus sign would go and every number a trailing
    // blank; decimals use the regional separator, a comma by default, and 0.5 with a dot loses its
    // leading zero.
    EXPECT_EQ(printNumber(2), " 2 ");
    EXPECT_EQ(printNumber(0), " 0 ");
    EXPECT_EQ(printNumber(1500), " 1500 ");
    EXPECT_EQ(printNumber(-3), "-3 ");
    EXPECT_EQ(printNumber(1500.25), " 1500,25 ");
    EXPECT_EQ(printNumber(0.5, dot), " .5 ");
}

TEST(VALIDA_JUGADAS, OutcomeOfTheAnswer) {
    // The first argument is the accepted total, the second the total sent; any shortfall, even
    // 0.01, is partial.
    EXPECT_EQ(classifyValidation(0, 500), ValidationOutcome::NothingAccepted);
    EXPECT_EQ(classifyValidation(500, 500), ValidationOutcome::AllAccepted);
    EXPECT_EQ(classifyValidation(1500.10, 1500.1), ValidationOutcome::AllAccepted);
    EXPECT_EQ(classifyValidation(300, 500), ValidationOutcome::PartAccepted);
    EXPECT_EQ(classifyValidation(499.99, 500), ValidationOutcome::PartAccepted);
}

TEST(VALIDA_JUGADAS, NothingAcceptedTurnsEveryRowRed) {
    const std::vector<MarkedRow> rows =
        markNothingAccepted({play("1", "05", "37", "200", "00"), play("3", "07", "123", "300", "123")});
    ASSERT_EQ(rows.size(), 2u);
    for (const MarkedRow& row : rows) {
        EXPECT_TRUE(row.red);
        // Column 8 drops to 0 while column 7 keeps the requested 300.
        EXPECT_EQ(row.columns[8], "0");
    }
    EXPECT_EQ(rows[1].columns[7], "300");
}

TEST(VALIDA_JUGADAS, PartAcceptedMarksShortRowsAndSortsByDraw) {
    std::vector<PlayGridRow> rows = {play("1", "07", "01", "200", "01"), play("1", "05", "02", "100", "02"),
                                     play("1", "07", "03", "50", "03")};
    rows[0][9] = "2";
    // Each answer pair is a play number counted from 1 and the amount accepted for it: play 1
    // asked 200 and got 150, play 3 got 0.
    const PartialAnswer answer = applyPartialAnswer(rows, 1250, {{1, 150}, {2, 100}, {3, 0}});

    EXPECT_EQ(answer.WTotal, 1250);
    EXPECT_EQ(answer.TEXT3, "1.250");
    ASSERT_EQ(answer.rows.size(), 3u);
    const auto shown = [&](size_t i) {
        const PlayGridRow& r = answer.rows[i].columns;
        return (r[2] + " " + r[3] + " " + r[7] + " " + r[8] + " " + r[9]).toStdString();
    };
    // Rows are sorted by draw, the 07 rows keeping their order; column 8 shows the accepted amount
    // with two decimals and column 9 is reset to 1.
    EXPECT_EQ(shown(0), "05 02 100 100,00 1");
    EXPECT_FALSE(answer.rows[0].red);
    EXPECT_EQ(shown(1), "07 01 200 150,00 1");
    EXPECT_TRUE(answer.rows[1].red);
    EXPECT_EQ(shown(2), "07 03 50 0,00 1");
    EXPECT_TRUE(answer.rows[2].red);

    // The next print key sends the amounts requested and the accepted total.
    std::vector<PlayGridRow> again;
    for (const MarkedRow& row : answer.rows)
        again.push_back(row.columns);
    // The records carry the requested 200 and 50, while WTotal is the accepted 100 + 150 + 0 =
    // 250.
    const PreparedSubmission resent = PREPARA_ENVIO(again, 250, std::vector<qint16>(13, 2359), 900);
    EXPECT_EQ(resent.CadenaJugadas, "00502 00100"
                                    "00701 00200"
                                    "00703 00050");
    EXPECT_EQ(resent.WTotal, 250);
}

TEST(VALIDA_JUGADAS, AnswerNamingAPlayNotSentIsAFailure) {
    // Play 2 was never sent and plays are counted from 1, so both answers throw.
    EXPECT_THROW(applyPartialAnswer({play("1", "07", "01", "200", "01")}, 100, {{2, 100}}), AnswerMismatch);
    EXPECT_THROW(applyPartialAnswer({play("1", "07", "01", "200", "01")}, 100, {{0, 100}}), AnswerMismatch);
}

TEST(VALIDA_JUGADAS, PromptBlinks) {
    // Each call toggles the prompt between the Agotadas text and empty, which makes the label
    // blink.
    EXPECT_EQ(blinkPrompt(avisos_envio::Agotadas), "");
    EXPECT_EQ(blinkPrompt(""), avisos_envio::Agotadas);
    EXPECT_EQ(avisos_envio::VentaCompletaAviso(1234),
              "Venta completa..Se grabo la Jugada..Se imprime el ticket=1234");
}
