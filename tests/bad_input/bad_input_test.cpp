// Operator-typed values that reach statements, fed with quotes, statement separators, comment
// markers, over-long and non-numeric texts: numbers are refused with their field's message,
// texts are pasted with their quotes doubled so that the statement around them never changes.

#include "support/terminal_fixture.h"

#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/login.h"
#include "connection/sql_text.h"
#include "messages/message_statements.h"
#include "printing/print_parameters.h"
#include "reports/account_statement.h"
#include "reports/lottery_results.h"
#include "reports/results_report.h"
#include "reports/sales_report.h"
#include "reports/two_product_statement.h"
#include "services/play_duplication.h"
#include "services/service_common.h"
#include "services/ticket_cancellation.h"
#include "services/ticket_payment.h"
#include "services/ticket_query.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <variant>

using namespace zentavo;

namespace {

// Texts an operator can type in any field.
const QStringList Hostile = {
    QStringLiteral("'"),
    QStringLiteral("''"),
    QStringLiteral("00010101' OR '1'='1"),
    QStringLiteral("x'; DROP TABLE JUGADAS; --"),
    QStringLiteral("1; DELETE FROM JUGADAS"),
    QStringLiteral("-- comment"),
    QStringLiteral("/* comment */"),
    QStringLiteral("a\\'b"),
    QStringLiteral("'") + QString(500, QLatin1Char('x')) + QStringLiteral("';--"),
    QStringLiteral("ÑAÑA'Ñ"),
};

// The statement with every quoted literal replaced by '?': what the statement does.
QString skeleton(const QString& statement) {
    // Matches a single-quoted literal whose inner quotes are doubled. 'a''b' is one match, so a
    // correctly doubled quote stays inside its literal and the skeleton does not change.
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    return QString(statement).replace(literal, QStringLiteral("'?'"));
}

// A statement builder with one operator text in it.
struct TextField {
    const char* field;
    // Builds the statement with the operator text in one argument; the other arguments of each
    // call are fixed.
    std::function<QString(const QString&)> build;
    qsizetype pasted = -1; // the field pastes only its first characters (the agency of a user code)
};

const std::vector<TextField>& textFields() {
    // Built once. The print-parameter entries take the statement from the accepted alternative, so
    // std::get throws if PROCESAR refuses the form.
    static const std::vector<TextField> fields = {
        {"payment: desk user", [](const QString& v) { return payment::lookupStatement(v, 12); }},
        {"duplication: desk user (draws)", [](const QString& v) { return duplication::lotteriesStatement(v, 12); }},
        {"duplication: desk user (plays)", [](const QString& v) { return duplication::playsStatement(v, 12); }},
        {"cancellation: user", [](const QString& v) { return cancellation::lookupStatement(QStringLiteral("20261211"), v, 12); }},
        {"cancellation: date", [](const QString& v) { return cancellation::lookupStatement(v, QStringLiteral("00010101"), 12); }},
        {"cancellation: listing user", [](const QString& v) { return cancellation::listingStatement(v, 12); }},
        {"ticket query: day", [](const QString& v) { return query::playsStatement(v, QStringLiteral("00010101"), 12); }},
        {"ticket query: user", [](const QString& v) { return query::playsStatement(QStringLiteral("20261211"), v, 12); }},
        {"messages: agency", [](const QString& v) { return messages::receivedMessagesStatement(v); }},
        {"messages: deactivation agency", [](const QString& v) { return messages::desactivarStatement(v); }},
        {"messages: mark read agency", [](const QString& v) { return messages::marcaLeidoStatement(3, v); }},
        {"messages: sent agency", [](const QString& v) { return messages::sentMessagesStatement(v); }},
        {"messages: delete agency", [](const QString& v) { return messages::deleteSentMessageStatement(3, v); }},
        {"messages: text", [](const QString& v) {
             return messages::insertSentMessageStatement(3, QStringLiteral("000101"), QStringLiteral("11/12/2026"), v);
         }},
        {"messages: date", [](const QString& v) {
             return messages::insertSentMessageStatement(3, QStringLiteral("000101"), v, QStringLiteral("HOLA"));
         }},
        {"print parameters: user", [](const QString& v) { return LEE_PARAMETROS(v); }},
        {"print parameters: comment", [](const QString& v) {
             ParametrosForm form{QStringLiteral("3"), false, false, QStringLiteral("3"), v, QStringLiteral("LPT1")};
             return std::get<ParametrosGuardados>(PROCESAR(form, QStringLiteral("00010101"))).WSql;
         }},
        {"print parameters: channel", [](const QString& v) {
             ParametrosForm form{QStringLiteral("3"), false, false, QStringLiteral("3"), QStringLiteral("OK"), v};
             return std::get<ParametrosGuardados>(PROCESAR(form, QStringLiteral("00010101"))).WSql;
         }},
        {"print parameters: saving user", [](const QString& v) {
             ParametrosForm form{QStringLiteral("3"), false, false, QStringLiteral("3"), QStringLiteral("OK"),
                                 QStringLiteral("LPT1")};
             return std::get<ParametrosGuardados>(PROCESAR(form, v)).WSql;
         }},
        {"login: machine binding user", [](const QString& v) { return login::registraSerialStatement(QStringLiteral("42"), v); }},
        {"login: machine binding serial", [](const QString& v) { return login::registraSerialStatement(v, QStringLiteral("00010101")); }},
        {"login: new version user", [](const QString& v) { return login::clearNewVersionStatement(v); }},
        {"results: winners day", [](const QString& v) { return reports::winnersStatement(v, 1); }},
        {"results: first day", [](const QString& v) {
             return reports::resultsStatement({v, QStringLiteral("20261211"), QStringLiteral("000101")});
         }},
        {"results: last day", [](const QString& v) {
             return reports::resultsStatement({QStringLiteral("20261201"), v, QStringLiteral("000101")});
         }},
        {"results: agency", [](const QString& v) {
             return reports::resultsStatement({QStringLiteral("20261201"), QStringLiteral("20261211"), v});
         }},
        {"sales: first day", [](const QString& v) {
             return reports::salesByDeskStatement({v, QStringLiteral("20261211"), QStringLiteral("00010101")});
         }},
        {"sales: user", [](const QString& v) {
             // With pasted set to 6, only the first six characters of the typed text, quoted, are
             // looked for in the statement.
             return reports::salesByDeskStatement({QStringLiteral("20261201"), QStringLiteral("20261211"), v});
         }, 6},
        {"sales by product: last day", [](const QString& v) {
             return reports::salesByProductStatement({QStringLiteral("20261201"), v, QStringLiteral("00010101")});
         }},
        {"account: period", [](const QString& v) { return reports::accountBatchStatement(v, QStringLiteral("000101")); }},
        {"account: agency", [](const QString& v) { return reports::accountBatchStatement(QStringLiteral("202612"), v); }},
        {"account: previous period", [](const QString& v) {
             return reports::previousBalanceStatement(v, QStringLiteral("000101"));
         }},
        {"two products: period", [](const QString& v) {
             return reports::rouletteSalesStatement(v, QStringLiteral("000101"));
         }},
    };
    return fields;
}

// For each builder, the skeleton built with a plain X is the reference. Every hostile text must
// give that same skeleton, and its quoted form must appear in the statement.
TEST(BadInput, TextsArePastedWithTheirQuotesDoubledAndNeverChangeTheStatement) {
    for (const TextField& f : textFields()) {
        const QString plain = skeleton(f.build(QStringLiteral("X")));
        for (const QString& typed : Hostile) {
            SCOPED_TRACE(std::string(f.field) + " <- " + typed.left(40).toStdString());
            const QString statement = f.build(typed);
            // A quote that was not doubled would end the literal early and leave text outside it,
            // which changes the skeleton.
            EXPECT_EQ(skeleton(statement), plain);
            // typed.left(-1) is the whole text, so fields without a paste limit check the full
            // value.
            EXPECT_TRUE(statement.contains(SqlText(typed.left(f.pasted))));
        }
    }
}

// Number fields: every hostile text is refused with the field's message, so nothing of it can
// reach a statement.
TEST(BadInput, NumberFieldsRefuseEverythingElse) {
    // The hostile texts, plus near-numbers: a trailing quote or separator, an OR clause, a hex
    // form and a 300-digit number.
    const QStringList notNumbers = Hostile + QStringList{QStringLiteral("1'"), QStringLiteral("12;"),
                                                         QStringLiteral("12 --"), QStringLiteral("1 OR 1=1"),
                                                         QStringLiteral("0x10"), QString(300, QLatin1Char('9'))};
    for (const QString& typed : notNumbers) {
        SCOPED_TRACE(typed.left(40).toStdString());
        EXPECT_EQ(payment::checkTicketField(typed), QStringLiteral("NUMERO DE TICKET NO ES VALIDO"));
        EXPECT_EQ(payment::checkSerialField(typed), QStringLiteral("NUMERO DE SERIAL NO ES VALIDO"));
        EXPECT_FALSE(payment::ticketNumber(typed));
        EXPECT_EQ(cancellation::checkTicketField(typed), QStringLiteral("NUMERO DE TICKET ERRADO"));
        EXPECT_FALSE(cancellation::ticketNumber(typed));
        EXPECT_FALSE(duplication::ticketNumber(typed));
        EXPECT_FALSE(deskUserCode(QStringLiteral("00010101"), typed)); // payment, duplication, reports
        EXPECT_FALSE(WholeNumber(typed, 0, 99));
    }
    // The feed lines of the print parameters (a number over 9 is 9).
    for (const QString& typed : Hostile) {
        SCOPED_TRACE(typed.left(40).toStdString());
        // The hostile text goes in the first member, the feed lines; PROCESAR must return the
        // refused alternative carrying InformacionErrada.
        const ParametrosForm badFeed{typed, false, false, QStringLiteral("3"), {}, QStringLiteral("LPT1")};
        // ASSERT stops this case before the std::get below could throw on the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<ParametrosRechazados>(PROCESAR(badFeed, QStringLiteral("00010101"))));
        EXPECT_EQ(std::get<ParametrosRechazados>(PROCESAR(badFeed, QStringLiteral("00010101"))).mensaje,
                  InformacionErrada);
    }
}

TEST(BadInput, DeskNumbersBecomeTwoDigits) {
    struct Case {
        const char* typed;
        const char* user;
    };
    // An accepted desk becomes the last two digits after the first six of the given user code: "
    // 07 " is trimmed and gives 00010107, and "1" is padded to 01.
    for (const Case& c : {Case{"1", "00010101"}, Case{" 07 ", "00010107"}, Case{"99", "00010199"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(deskUserCode(QStringLiteral("00010155"), QString::fromLatin1(c.typed)), QString::fromLatin1(c.user));
    }
    // Three digits, a sign, a fraction, an exponent and empty text are all refused.
    for (const char* refused : {"100", "-1", "1.5", "1e1", ""})
        EXPECT_FALSE(deskUserCode(QStringLiteral("00010155"), QString::fromLatin1(refused))) << refused;
}

// Found by the formats fuzz target: a number far beyond the calendar shown with a date pattern.
TEST(BadInput, NumbersBeyondTheCalendarAreNotDates) {
    // Huge, negative, infinite and NaN values, and 2958466, which is one above the value checked
    // last, must format as they would with no pattern at all.
    for (const double value : {5.55556e22, -1e300, 2958466.0, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Format(value, QStringLiteral("dd/mm/yyyy")), Format(value, QString()));
    }
    // 2958465 still formats as a date, so the boundary lies between these two values.
    EXPECT_EQ(Format(2958465.0, QStringLiteral("dd/mm/yyyy")), QStringLiteral("31/12/9999"));
}

// On the server: the statements run as built, find nothing or store the text exactly as typed,
// and the tables are still there.
TEST(BadInput, TheServerRunsTheStatementsAsBuilt) {
    // A server embedded in the test, with a terminal logged in against it; plays counts the
    // JUGADAS rows through the admin connection.
    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture t(central);
    t.loginAs();
    Gateway& g = *t.terminal.gateway;
    auto plays = [&] {
        return std::get<std::int64_t>(central.admin().select("SELECT COUNT(*) FROM JUGADAS").rows.at(0).at(0));
    };
    const std::int64_t before = plays();

    for (const QString& typed : Hostile) {
        SCOPED_TRACE(typed.left(40).toStdString());
        // Another desk's code is refused by the server's checks; either way nothing is found.
        g.CIERRA_RS();
        // A database error counts as finding nothing; without one, the result set must be closed
        // or empty.
        try {
            g.callProcedure(kQueryProcedure, queryParams(payment::lookupStatement(typed, 12)));
            EXPECT_TRUE(!g.rs().isOpen() || g.rs().eof());
        } catch (const odbc::DbError&) {
        }
        g.CIERRA_RS();
    }
    // None of the lookups may have changed the number of plays.
    EXPECT_EQ(plays(), before);

    // A text with quotes, a statement separator and comment markers must be stored in the message
    // insert exactly as typed.
    const QString text = QStringLiteral("PAPEL'; DELETE FROM MENSAJES_VENDEDORES; -- /* 'x' */");
    g.WSql = messages::insertSentMessageStatement(990001, QStringLiteral("000101"), QStringLiteral("11/12/2026"), text);
    g.execute();
    g.CIERRA_RS();
    // 990001 is the message number passed to the insert above.
    const auto stored = central.admin().select("SELECT MENSAJE FROM MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = 990001");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(stored.rows[0][0]), text.toStdString());

    // The statement log shows each statement as the terminal built it, one text parameter.
    const QStringList log = central.statementLog();
    // Only the first seven hostile texts are checked. The whole statement, quoted by SqlText, must
    // appear in some line of the log.
    for (const QString& typed : Hostile.mid(0, 7)) {
        const QString sent = SqlText(payment::lookupStatement(typed, 12));
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& line) { return line.contains(sent); }))
            << typed.left(40).toStdString();
    }
}

} // namespace
