/*
 * Builds the SQL texts for the message tables. Each text value goes through SqlText before being
 * placed between quotes, and numbers are written with QString::number. hasStopMark tests a message
 * text for five asterisks from its third character.
 */
#include "messages/message_statements.h"

#include "connection/sql_text.h"

namespace zentavo::messages {

QString desactivarStatement(const QString& agencia) {
    // The result column is named swcona; hidingOf reads it back.
    return QStringLiteral("SELECT dbo.FunDesactivar ('") + SqlText(agencia) + QStringLiteral("') swcona ");
}

// Example: {5, 9} gives " SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 5 OR NUMERO_MENSAJE
// = 9". With an empty list no WHERE is added; CONSULTA_MENSAJES returns before calling it then.
QString pendingMessagesStatement(const QList<qint64>& numbers) {
    QString sql = QStringLiteral(" SELECT * FROM MENSAJES_BANCA");
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        sql += i == 0 ? QStringLiteral(" WHERE NUMERO_MENSAJE = ") : QStringLiteral(" OR NUMERO_MENSAJE = ");
        sql += QString::number(numbers[i]);
    }
    return sql;
}

QString marcaLeidoStatement(qint64 numero, const QString& agencia) {
    // Sets the read status of one message for one agency only.
    return QStringLiteral(" UPDATE MENSAJES_BANCA_CONTROL SET STATUS_MENSAJE=1") +
           QStringLiteral(" WHERE NUMERO_MENSAJE = ") + QString::number(numero) +
           QStringLiteral(" AND   CODIGO_vendedor = '") + SqlText(agencia) + QStringLiteral("'");
}

QString receivedMessagesStatement(const QString& agencia) {
    // Joins the control rows to the message bodies on the message number.
    return QStringLiteral("  SELECT A.NUMERO_MENSAJE, B.FECHA_MENSAJE, B.MENSAJE") +
           QStringLiteral("  FROM MENSAJES_BANCA_CONTROL A, MENSAJES_BANCA B ") +
           QStringLiteral("  WHERE A.NUMERO_MENSAJE = B.NUMERO_MENSAJE ") +
           QStringLiteral("  AND CODIGO_VENDEDOR = '") + SqlText(agencia) + QStringLiteral("'");
}

QString sentMessagesStatement(const QString& agencia) {
    return QStringLiteral("  SELECT NUMERO_MENSAJE, FECHA_MENSAJE, MENSAJE") +
           QStringLiteral("  FROM MENSAJES_VENDEDORES ") + QStringLiteral("  WHERE CODIGO_VENDEDOR = '") +
           SqlText(agencia) + QStringLiteral("'");
}

QString deleteSentMessageStatement(qint64 numero, const QString& agencia) {
    return QStringLiteral("  DELETE MENSAJES_VENDEDORES") + QStringLiteral("  WHERE NUMERO_MENSAJE = ") +
           QString::number(numero) + QStringLiteral(" AND CODIGO_VENDEDOR = '") + SqlText(agencia) +
           QStringLiteral("'");
}

QString replaceDeleteStatement(qint64 numero, const QString& agencia) {
    return QStringLiteral(" DELETE MENSAJES_VENDEDORES ") + QStringLiteral(" WHERE NUMERO_MENSAJE = ") +
           QString::number(numero) + QStringLiteral(" AND CODIGO_VENDEDOR = '") + SqlText(agencia) +
           QStringLiteral("'");
}

QString highestSentNumberStatement() {
    // The highest number is returned in the column MAYOR.
    return QStringLiteral("  SELECT MAX(NUMERO_MENSAJE) AS MAYOR ") +
           QStringLiteral("   FROM MENSAJES_VENDEDORES ");
}

QString insertSentMessageStatement(qint64 numero, const QString& agencia, const QString& fecha,
                                   const QString& texto) {
    return QStringLiteral(" INSERT INTO MENSAJES_VENDEDORES  ") +
           QStringLiteral(" (NUMERO_MENSAJE,CODIGO_VENDEDOR,FECHA_MENSAJE,MENSAJE) VALUES ( ") +
           QString::number(numero) + QStringLiteral(",") + QStringLiteral("'") + SqlText(agencia) +
           QStringLiteral("',") + QStringLiteral("'") + SqlText(fecha) + QStringLiteral("',") +
           QStringLiteral("'") + SqlText(texto) + QStringLiteral("')");
}

bool hasStopMark(const QString& texto) {
    // Characters 2 to 6 are compared; example: "AB*****X" has the mark, while a text shorter than
    // 7 characters never does.
    return texto.mid(2, 5) == QLatin1String("*****");
}

} // namespace zentavo::messages
