/*
 * Checks the exact SQL text the message statement builders produce, spaces included, since the
 * expected strings keep their leading, doubled and trailing blanks. Quotes in pasted values are
 * doubled so they stay inside one literal. hasStopMark finds the stop mark at a fixed position,
 * and WholeNumber reads a bounded whole number from text.
 */
#include "connection/sql_text.h"
#include "messages/message_statements.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::messages;

TEST(MessageStatements, TextsAsTheServerReceivesThem) {
    // Each case compares whole strings. One number gives a SELECT with a single condition. Several
    // numbers are joined by " OR NUMERO_MENSAJE = " in the order given. The apostrophe in
    // "l'agencia" becomes "l''agencia".
    struct Case {
        QString actual;
        const char* expected;
    } cases[] = {
        {desactivarStatement("000101"), "SELECT dbo.FunDesactivar ('000101') swcona "},
        {pendingMessagesStatement({4}), " SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 4"},
        {pendingMessagesStatement({4, 9, 12}), " SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 4 OR "
                                               "NUMERO_MENSAJE = 9 OR NUMERO_MENSAJE = 12"},
        {marcaLeidoStatement(7, "000101"), " UPDATE MENSAJES_BANCA_CONTROL SET STATUS_MENSAJE=1 WHERE "
                                           "NUMERO_MENSAJE = 7 AND   CODIGO_vendedor = "
                                           "'000101'"},
        {receivedMessagesStatement("000101"),
         "  SELECT A.NUMERO_MENSAJE, B.FECHA_MENSAJE, B.MENSAJE  FROM MENSAJES_BANCA_CONTROL A, "
         "MENSAJES_BANCA B "
         "  WHERE A.NUMERO_MENSAJE = B.NUMERO_MENSAJE   AND CODIGO_VENDEDOR = '000101'"},
        {sentMessagesStatement("000101"), "  SELECT NUMERO_MENSAJE, FECHA_MENSAJE, MENSAJE  FROM "
                                          "MENSAJES_VENDEDORES   WHERE CODIGO_VENDEDOR = "
                                          "'000101'"},
        {deleteSentMessageStatement(7, "000101"),
         "  DELETE MENSAJES_VENDEDORES  WHERE NUMERO_MENSAJE = 7 AND CODIGO_VENDEDOR = '000101'"},
        {replaceDeleteStatement(7, "000101"),
         " DELETE MENSAJES_VENDEDORES  WHERE NUMERO_MENSAJE = 7 AND CODIGO_VENDEDOR = '000101'"},
        {highestSentNumberStatement(), "  SELECT MAX(NUMERO_MENSAJE) AS MAYOR    FROM MENSAJES_VENDEDORES "},
        {insertSentMessageStatement(8, "000101", "13/12/2026 10:00:00 a.m.", "l'agencia"),
         " INSERT INTO MENSAJES_VENDEDORES   (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES ( "
         "8,'000101','13/12/2026 10:00:00 a.m.','l''agencia')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected);
}

TEST(MessageStatements, QuotesInPastedValuesStayInsideTheValue) {
    // Each single quote in the vendor code is doubled. "0' OR '1'='1" thus stays one quoted value,
    // '0'' OR ''1''=''1', and adds no condition of its own.
    EXPECT_EQ(receivedMessagesStatement("0' OR '1'='1").toStdString(),
              "  SELECT A.NUMERO_MENSAJE, B.FECHA_MENSAJE, B.MENSAJE  FROM MENSAJES_BANCA_CONTROL A, "
              "MENSAJES_BANCA B "
              "  WHERE A.NUMERO_MENSAJE = B.NUMERO_MENSAJE   AND CODIGO_VENDEDOR = '0'' OR ''1''=''1'");
    EXPECT_EQ(
        replaceDeleteStatement(7, "0' OR '1'='1").toStdString(),
        " DELETE MENSAJES_VENDEDORES  WHERE NUMERO_MENSAJE = 7 AND CODIGO_VENDEDOR = '0'' OR ''1''=''1'");
}

TEST(MessageStatements, StopMarkIsCharactersThreeToSeven) {
    // Characters three to seven must all be asterisks. "*****" has them at one to five, "AB****"
    // has only four, and the empty text is too short, so all three are false.
    EXPECT_TRUE(hasStopMark("AB*****"));
    EXPECT_TRUE(hasStopMark("xx*****  CIERRE"));
    EXPECT_FALSE(hasStopMark("*****"));
    EXPECT_FALSE(hasStopMark("AB****"));
    EXPECT_FALSE(hasStopMark(""));
}

TEST(SqlText, WholeNumbers) {
    // The result holds a value only for text that is a whole number from 0 to 99, with the bounds
    // included. Surrounding spaces are dropped, as with " 7 ", but a sign, trailing text, a
    // decimal point or an empty text gives no value.
    EXPECT_EQ(WholeNumber(" 7 ", 0, 99), 7);
    EXPECT_EQ(WholeNumber("99", 0, 99), 99);
    EXPECT_FALSE(WholeNumber("100", 0, 99));
    EXPECT_FALSE(WholeNumber("-1", 0, 99));
    EXPECT_FALSE(WholeNumber("1;DROP", 0, 99));
    EXPECT_FALSE(WholeNumber("", 0, 99));
    EXPECT_FALSE(WholeNumber("1.5", 0, 99));
}
