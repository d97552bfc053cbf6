/*
 * A window for the desk's print and control parameters. Building it lays out the fields and wires
 * the buttons and keys, and each activation runs LEE_PARAMETROS, which fills the fields from the
 * server through RulTk02_Query_01. "Actualizar" first checks the form with zentavo::PROCESAR. A
 * refused form only moves focus. An accepted one sends its save statement through the same
 * procedure, copies the saved values into the catalog settings and closes. Every server call goes
 * through run, so a failure closes the recordset and shows the error instead of escaping the
 * window.
 */
#include "printing/windows/A10_PARAM.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "connection/windows/form_life_cycle.h"
#include "printing/print_parameters.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace zentavo {

namespace {

// Text3 takes at most this many characters.
constexpr int CommentLength = 30;

// The small integer 1 passed ahead of the statement text in every RulTk02_Query_01 call of this
// window.
Param statementMode() {
    return Param::smallInt(1);
}

} // namespace

A10_PARAM::A10_PARAM(Terminal& terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
    setWindowTitle(QStringLiteral("TAQ31 - CONTROL DE PROCESO E IMPRESION TICKET"));
    // The sizes are held in twips and divided down to pixels with truncation. When either comes
    // out as zero or less, no fixed size is set and the window keeps its layout size.
    const int width = static_cast<int>(terminal.state.WAnchoVentana) / TwipsPerPixel;
    const int height = static_cast<int>(terminal.state.WAltoVentana) / TwipsPerPixel;
    if (width > 0 && height > 0) setFixedSize(width, height);

    auto* Frame3 = new QGroupBox(QStringLiteral("Parámetros Taquilla"), this);
    saltos = new QLineEdit(Frame3);
    XAGOTADAS = new QCheckBox(QStringLiteral("ImprimirJugadas Agotadas..."), Frame3);
    efectivo = new QCheckBox(QStringLiteral("Contról Efectivo..............."), Frame3);
    Text2 = new QLineEdit(Frame3);
    Text3 = new QLineEdit(Frame3);
    Text3->setMaxLength(CommentLength);
    vigente = new QLineEdit(Frame3);
    List1 = new QListWidget(Frame3);
    PROCESAR = new QPushButton(QStringLiteral("Actualizar"), Frame3);
    fuera = new QPushButton(QStringLiteral("Salir"), Frame3);
    PROCESAR->setDefault(true);
    PROCESAR->setAutoDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Saltos de Lineas /Tickets. "), saltos);
    fields->addRow(XAGOTADAS);
    fields->addRow(efectivo);
    fields->addRow(QStringLiteral("Días Vencimiento Tickets"), Text2);
    fields->addRow(QStringLiteral("Comentario Ticket."), Text3);
    fields->addRow(QStringLiteral("  Vigente"), vigente);
    fields->addRow(List1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PROCESAR);
    buttons->addWidget(fuera);
    auto* frameLayout = new QVBoxLayout(Frame3);
    frameLayout->addLayout(fields);
    frameLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame3);

    connect(List1, &QListWidget::itemClicked, this, &A10_PARAM::List1_Click);
    connect(PROCESAR, &QPushButton::clicked, this, &A10_PARAM::PROCESAR_Click);
    connect(fuera, &QPushButton::clicked, this, &A10_PARAM::fuera_Click);
    // Enter in a field is "Actualizar", the default button.
    for (QLineEdit* field : {saltos, Text2, Text3, vigente})
        connect(field, &QLineEdit::returnPressed, this, &A10_PARAM::PROCESAR_Click);
    // The parameters are read again each time the window becomes active.
    new FormActivation(this, [this] { LEE_PARAMETROS(); });
}

// Esc is "Salir", the cancel button.
void A10_PARAM::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        fuera_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs one server exchange. Any std::exception closes the gateway's recordset, so the next call
// starts from a closed one, and its text is shown in a critical box. Exceptions of other types are
// not caught here.
bool A10_PARAM::run(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        terminal_.gateway->CIERRA_RS();
        terminal_.platform.messageBoxes.show(
            {.text = QString::fromStdString(error.what()), .title = {}, .icon = MessageIcon::Critical});
        return false;
    }
}

void A10_PARAM::LEE_PARAMETROS() {
    Gateway& gateway = *terminal_.gateway;
    CatalogSettings& settings = terminal_.catalog->settings;
    // The recordset is closed before the query and again after the fields are read. The channel
    // list is refilled before the fields, so vigente shows the stored PUERTO even when it is not
    // one of the listed channels.
    run([&] {
        gateway.CIERRA_RS();
        gateway.WSql = zentavo::LEE_PARAMETROS(terminal_.state.WUsuario);
        gateway.callProcedure(QStringLiteral("RulTk02_Query_01"),
                              {statementMode(), Param::text(gateway.WSql)});
        List1->clear();
        List1->addItems(canalesImpresion());
        Recordset& rs = gateway.rs();
        vigente->setText(rs.field(QStringLiteral("PUERTO")).toString());
        saltos->setText(rs.field(QStringLiteral("footer")).toString());
        // The comment read here goes into the running settings at once, before any save.
        settings.WComentario = rs.field(QStringLiteral("Comentario")).toString();
        // Cash control is checked only for a value of exactly 1, while sold-out plays are checked
        // for any nonzero value.
        efectivo->setChecked(rs.field(QStringLiteral("controlefectivo")).toInt() == 1);
        XAGOTADAS->setChecked(rs.field(QStringLiteral("ListaAgotadas")).toInt() != 0);
        // The days come from the settings already held, not from this recordset.
        Text2->setText(QString::number(settings.WDiasCaducacion));
        Text3->setText(settings.WComentario);
        gateway.CIERRA_RS();
    });
    // This runs even when the read failed, so focus always lands on the feed-lines field.
    saltos->selectAll();
    saltos->setFocus();
}

// Picking a channel only copies its text into vigente. It is saved from there with "Actualizar".
void A10_PARAM::List1_Click(QListWidgetItem* item) {
    vigente->setText(item->text());
}

void A10_PARAM::PROCESAR_Click() {
    const ParametrosForm form{.saltos = saltos->text(),
                              .XAGOTADAS = XAGOTADAS->isChecked(),
                              .efectivo = efectivo->isChecked(),
                              .Text2 = Text2->text(),
                              .Text3 = Text3->text(),
                              .vigente = vigente->text()};
    const auto result = zentavo::PROCESAR(form, terminal_.state.WUsuario, terminal_.settings.regional);
    if (const auto* refused = std::get_if<ParametrosRechazados>(&result)) {
        terminal_.platform.messageBoxes.show(
            {.text = refused->mensaje, .title = {}, .icon = MessageIcon::Critical});
        // Focus goes to Text2 only when the refusal names "Text2". Any other field name sends it
        // to saltos.
        QLineEdit* field = refused->campo == QLatin1String("Text2") ? Text2 : saltos;
        field->selectAll();
        field->setFocus();
        return;
    }
    const auto& saved = std::get<ParametrosGuardados>(result);
    // saltos shows the feed-lines text as PROCESAR returned it.
    saltos->setText(saved.saltos);
    Gateway& gateway = *terminal_.gateway;
    const bool done = run([&] {
        gateway.CIERRA_RS();
        gateway.WSql = saved.WSql;
        gateway.callProcedure(QStringLiteral("RulTk02_Query_01"),
                              {statementMode(), Param::text(gateway.WSql)});
        gateway.CIERRA_RS();
    });
    // If the save failed, the settings are left alone and the window stays open for another try.
    if (!done) return;

    // The running terminal takes the new values only after the server ran the save statement.
    CatalogSettings& settings = terminal_.catalog->settings;
    settings.WModLot = saved.WModLot;
    settings.WControlEfectivo = saved.WControlEfectivo;
    settings.WFooter = saved.WFooter;
    settings.WPuerto = saved.WPuerto;
    settings.WListaAgotadas = saved.WListaAgotadas;
    settings.WDiasCaducacion = saved.WDiasCaducacion;
    settings.WComentario = saved.WComentario;
    close();
}

// Closes without saving. Edits are lost, and the next activation reads the stored values again.
void A10_PARAM::fuera_Click() {
    close();
}

} // namespace zentavo
