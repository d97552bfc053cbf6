#pragma once
// The print and control parameters of A10_PARAM as plain rules: the statement that reads
// them, the channel list, and what "Actualizar" (PROCESAR) checks, saves and sets in the
// running terminal. Both statements go through RulTk02_Query_01 (parameter 1 = 1).

#include "connection/formats.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace zentavo {

// LEE_PARAMETROS: the statement that reads the desk's row of usuarios_taquilla.
QString LEE_PARAMETROS(const QString& WUsuario);

// The channel values offered in List1, in order.
QStringList canalesImpresion();

// A channel as the terminal keeps it: upper-cased, and "WINDOW" when it holds "WIN".
QString canalVigente(const QString& text);

// The fields of the window at "Actualizar".
struct ParametrosForm {
    QString saltos; // feed lines after a ticket
    bool XAGOTADAS = false;
    bool efectivo = false;
    QString Text2;   // days a ticket stays payable
    QString Text3;   // ticket comment
    QString vigente; // print channel
};

// What a valid form saves and sets in the terminal state.
struct ParametrosGuardados {
    QString WSql;   // the UPDATE statement
    QString saltos; // "9" when more than 9 was typed, otherwise as typed
    qint16 WFooter = 0;
    QString WPuerto;
    bool WControlEfectivo = false;
    bool WListaAgotadas = false;
    qint16 WDiasCaducacion = 0;
    QString WComentario;
    bool WModLot = false; // always cleared by a save
};

// A refused form: nothing is saved; the message box (critical icon) shows `mensaje` and
// the focus goes to the field named (saltos or Text2).
struct ParametrosRechazados {
    QString mensaje;
    QString campo;
};

inline const QString InformacionErrada = QStringLiteral("ERROR : INFORMACION ERRADA");

// PROCESAR: saltos must be a number (more than 9 is 9); Text2 is read with the leading-number
// rule. Both are saved as the whole numbers the terminal keeps (Visual Basic's rounding to
// even), and a value that does not fit them is refused like a non-number. vigente and Text3
// are pasted between quotes with their quotes doubled.
std::variant<ParametrosGuardados, ParametrosRechazados>
PROCESAR(const ParametrosForm& form, const QString& WUsuario,
         const Regional& regional = Regional::defaults());

} // namespace zentavo
