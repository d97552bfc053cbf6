/*
 * Lets the cashier copy plays of an earlier ticket onto open draws for the sale screen. The ticket
 * and desk fields feed Text1_Enter, which queries the ticket's lotteries, then its plays, and
 * hands both to rules_. The left list then offers the played draws and the right list the active
 * draws of the ticked shifts; ADELANTE, Duplicar Igual and Proximo Sorteo Activo build the new
 * plays that showNewPlays puts in GRID2. PROCESA validates the new amount against exchange_, which
 * DUPLICA_JUGADAS reads after the modal window closes. checking_ marks check-state changes made by
 * the code itself so the itemChanged handlers ignore them.
 */
#include "services/windows/A32_DUPLICA.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "services/service_common.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentavo {

namespace {

const QString kDeskInvalid = QStringLiteral("NUMERO DE CAJA NO ES VALIDO");
const QString kFocusedList = QStringLiteral("QListWidget:focus { background: rgb(234,244,244); }");

// Indices of the checked items, in list order.
std::vector<int> tickedRows(const QListWidget* list) {
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) rows.push_back(i);
    return rows;
}

// Items join the list before setCheckState, so each one emits itemChanged; every caller sets
// checking_ around this call.
void fillCheckList(QListWidget* list, const QStringList& items) {
    list->clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

} // namespace

// rules_ receives exchange.WAnimalesSel, so the open draws must be in the exchange before the
// window is built.
A32_DUPLICA::A32_DUPLICA(Terminal& terminal, duplication::DuplicationExchange& exchange, QWidget* parent)
    : ServiceWindow(terminal, QStringLiteral("A32---DUPICA"), parent), Text1(new QLineEdit(this)),
      Text11(new QLineEdit(this)),
      otra(new QPushButton(QStringLiteral("Duplicar Ticket de otra Taquilla"), this)),
      SALIR(new QPushButton(QStringLiteral("Cancelar"), this)),
      Frame2(new QGroupBox(QStringLiteral("Opciones:"), this)),
      nEXT_SORTEO(new QPushButton(QStringLiteral("Proximo Sorteo Activo"), Frame2)),
      DUP_IGUAL(new QPushButton(QStringLiteral("Duplicar Igual"), Frame2)), List1(new QListWidget(this)),
      list3(new QListWidget(this)), ADELANTE(new QPushButton(QStringLiteral("=>"), this)),
      GRID2(new QTableWidget(this)), borra(new QPushButton(QStringLiteral("Borrar Selección"), this)),
      Textm(new QLineEdit(this)), PROCESA(new QPushButton(QStringLiteral("Procesar"), this)),
      exchange_(exchange), rules_(*terminal.catalog, exchange.WAnimalesSel,
                                  terminal.catalog->settings.WDosDecimales, terminal.settings.regional) {
    // Index 0 is left empty so TURNO[1] to TURNO[3] match the three shifts; TURNO[0] is never
    // created, and ticked() reports false for it.
    const QStringList captions = {{}, "am", "tm", "pm"};
    const QStringList tips = {{},
                              "Selección Sorteos en la Mañana",
                              "Selección Sorteos en la Tarde",
                              "Selección Sorteos en la Noche"};
    auto* shifts = new QHBoxLayout;
    for (int i = 1; i <= 3; ++i) {
        TURNO[static_cast<size_t>(i)] = new QCheckBox(captions[i], this);
        TURNO[static_cast<size_t>(i)]->setToolTip(tips[i]);
        shifts->addWidget(TURNO[static_cast<size_t>(i)]);
        // clicked fires only on user clicks, not on setChecked, so Form_Activate ticking all
        // shifts does not trigger TURNO_Click.
        connect(TURNO[static_cast<size_t>(i)], &QCheckBox::clicked, this, &A32_DUPLICA::TURNO_Click);
    }
    Text1->setStyleSheet(QStringLiteral("background: orange"));
    Text11->setStyleSheet(QStringLiteral("background: orange"));
    // Only digits get through the validator; eventFilter also drops other keys before they reach
    // it.
    Text1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Text1));
    List1->setStyleSheet(kFocusedList);
    list3->setStyleSheet(kFocusedList);

    auto* ticket = new QHBoxLayout;
    ticket->addWidget(new QLabel(QStringLiteral("Ticket"), this));
    ticket->addWidget(Text1);
    ticket->addWidget(new QLabel(QStringLiteral("Caja"), this));
    ticket->addWidget(Text11);
    ticket->addWidget(otra);
    auto* options = new QHBoxLayout(Frame2);
    options->addWidget(nEXT_SORTEO);
    options->addWidget(DUP_IGUAL);
    auto* lists = new QHBoxLayout;
    auto* played = new QVBoxLayout;
    played->addWidget(new QLabel(QStringLiteral("Sorteos Jugados"), this));
    played->addWidget(List1);
    auto* active = new QVBoxLayout;
    active->addWidget(new QLabel(QStringLiteral("Sorteos Activos"), this));
    active->addLayout(shifts);
    active->addWidget(list3);
    lists->addLayout(played);
    lists->addWidget(ADELANTE);
    lists->addLayout(active);
    auto* amount = new QHBoxLayout;
    amount->addWidget(borra);
    amount->addWidget(new QLabel(QStringLiteral("New Monto:"), this));
    amount->addWidget(Textm);
    amount->addWidget(PROCESA);
    amount->addWidget(SALIR);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ticket);
    layout->addWidget(Frame2);
    layout->addLayout(lists);
    layout->addWidget(new QLabel(QStringLiteral("Nuevas Jugadas del Ticket"), this));
    layout->addWidget(GRID2);
    layout->addLayout(amount);

    onEnter(Text1, [this] { Text1_Enter(); });
    // Enter in the desk field only moves to the ticket field; the lookup starts from the ticket
    // field.
    onEnter(Text11, [this] { Text1->setFocus(); });
    for (QLineEdit* field : {Text1, Text11})
        onTicketCode(field, [this](const TicketCode& code) { TicketCode_Enter(code); });
    connect(otra, &QPushButton::clicked, this, &A32_DUPLICA::otra_Click);
    connect(SALIR, &QPushButton::clicked, this, &A32_DUPLICA::closeWindow);
    connect(List1, &QListWidget::itemChanged, this, &A32_DUPLICA::List1_ItemCheck);
    connect(list3, &QListWidget::itemChanged, this, &A32_DUPLICA::list3_ItemCheck);
    connect(DUP_IGUAL, &QPushButton::clicked, this, &A32_DUPLICA::DUP_IGUAL_Click);
    connect(nEXT_SORTEO, &QPushButton::clicked, this, &A32_DUPLICA::nEXT_SORTEO_Click);
    connect(ADELANTE, &QPushButton::clicked, this, &A32_DUPLICA::ADELANTE_Click);
    connect(borra, &QPushButton::clicked, this, &A32_DUPLICA::borra_Click);
    connect(PROCESA, &QPushButton::clicked, this, &A32_DUPLICA::PROCESA_Click);
    showNewPlays();
    placeLikeSaleScreen();
}

bool A32_DUPLICA::eventFilter(QObject* watched, QEvent* event) {
    // The ticket field takes digits, Backspace and Enter only.
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool digit = key->text().size() == 1 && key->text()[0].isDigit();
        // Escape and keys that produce no text, such as arrows or modifiers, also pass; any other
        // key with text is swallowed by returning true.
        const bool allowed = digit || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
                             key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
                             key->text().isEmpty();
        if (!allowed) return true;
    }
    return ServiceWindow::eventFilter(watched, event);
}

void A32_DUPLICA::Form_Activate() {
    // Options stay disabled until a lookup succeeds; this runs on every activation, while the rest
    // runs only the first time.
    Frame2->setEnabled(false);
    if (initialised_) return;
    for (int i = 1; i <= 3; ++i)
        TURNO[static_cast<size_t>(i)]->setChecked(true);
    LISTA_SORTEOS();
    Text1->setFocus();
    // The own desk is proposed as two digits.
    Text11->setText(Format(static_cast<double>(terminal_.state.WCaja), QStringLiteral("00")));
    initialised_ = true;
}

std::array<bool, 4> A32_DUPLICA::ticked() const {
    return {false, TURNO[1]->isChecked(), TURNO[2]->isChecked(), TURNO[3]->isChecked()};
}

void A32_DUPLICA::LISTA_SORTEOS() {
    rules_.LISTA_SORTEOS(ticked());
    checking_ = true;
    fillCheckList(list3, rules_.list3Items());
    checking_ = false;
}

void A32_DUPLICA::TURNO_Click() {
    // Shift changes rebuild the active list only once the first activation has built it.
    if (initialised_) LISTA_SORTEOS();
}

void A32_DUPLICA::otra_Click() {
    // Empties the desk field so the cashier types another desk's number.
    Text11->setFocus();
    Text11->clear();
}

void A32_DUPLICA::TicketCode_Enter(const TicketCode& code) {
    Text11->setText(Format(static_cast<double>(code.desk), QStringLiteral("00")));
    Text1->setText(QString::number(code.ticket));
    Text1->setFocus();
    Text1_Enter();
}

void A32_DUPLICA::Text1_Enter() {
    // The lookup and the played list are reset before any check, so a refused or failed lookup
    // shows nothing of the previous ticket.
    rules_.clearLookup();
    showNewPlays();
    checking_ = true;
    List1->clear();
    checking_ = false;
    const std::optional<qint32> ticket = duplication::ticketNumber(Text1->text());
    if (!ticket) {
        showMessage(withIcon(duplication::kNoTicket, MessageIcon::None));
        Text1->setFocus();
        return;
    }
    // deskUserCode builds the desk's user code from the current user and the typed desk; no value
    // means the desk text is not usable.
    const std::optional<QString> deskUser = deskUserCode(terminal_.state.WUsuario, Text11->text());
    if (!deskUser) {
        showMessage(withIcon(kDeskInvalid, MessageIcon::None));
        selectAll(Text11);
        return;
    }
    // WTicket is set before the ping and the queries, so it holds this number even if they fail;
    // PROCESA_Click journals it as the source ticket.
    terminal_.state.WTicket = *ticket;
    if (pingServerTime(terminal_, this) != PingResult::Done) return;

    Gateway& gateway = *terminal_.gateway;
    const auto busy = gateway.operation();
    std::vector<duplication::LotteryRead> lotteries;
    std::vector<duplication::PlayRead> plays;
    try {
        gateway.CIERRA_RS();
        gateway.callProcedure(kQueryProcedure,
                              queryParams(duplication::lotteriesStatement(*deskUser, *ticket)));
        lotteries = duplication::readLotteries(gateway.rs());
        gateway.CIERRA_RS();
        // With no lottery rows the plays query is skipped and setLookup receives two empty lists.
        if (!lotteries.empty()) {
            gateway.callProcedure(kQueryProcedure,
                                  queryParams(duplication::playsStatement(*deskUser, *ticket)));
            plays = duplication::readPlays(gateway.rs());
            gateway.CIERRA_RS();
        }
    } catch (const std::exception& error) {
        gateway.CIERRA_RS();
        showMessage(callFailed(duplication::kLookupFailed, QString::fromStdString(error.what())));
        Text1->setFocus();
        return;
    }
    if (!rules_.setLookup(lotteries, plays)) {
        showMessage(withIcon(duplication::kTicketMissing, MessageIcon::None));
        Text1->setFocus();
        Text1->clear();
        return;
    }
    checking_ = true;
    fillCheckList(List1, rules_.list1Items());
    checking_ = false;
    // Duplicar Igual is offered only when rules_ does not block it for this ticket.
    DUP_IGUAL->setEnabled(!rules_.equalBlocked());
    Frame2->setEnabled(true);
    List1->setFocus();
    showNewPlays();
}

void A32_DUPLICA::List1_ItemCheck(QListWidgetItem* item) {
    if (checking_) return;
    const int row = List1->row(item);
    // Counts the other ticked draws: with two already ticked and this one just ticked, tickedRows
    // gives 3 and others is 2.
    const int others =
        static_cast<int>(tickedRows(List1).size()) - (item->checkState() == Qt::Checked ? 1 : 0);
    // A refusal unticks the item under checking_, so this handler is not entered again; unticking
    // always reaches rules_ and its answer is ignored.
    if (item->checkState() == Qt::Checked && !rules_.tickPlayed(row, others)) {
        checking_ = true;
        item->setCheckState(Qt::Unchecked);
        checking_ = false;
    } else if (item->checkState() == Qt::Unchecked) {
        rules_.tickPlayed(row, 0);
    }
}

void A32_DUPLICA::list3_ItemCheck(QListWidgetItem* item) {
    // Only ticking is checked; unticking an active draw is never refused.
    if (checking_ || item->checkState() != Qt::Checked) return;
    if (rules_.canTickActive(list3->row(item))) return;
    checking_ = true;
    item->setCheckState(Qt::Unchecked);
    checking_ = false;
}

void A32_DUPLICA::DUP_IGUAL_Click() {
    rules_.COPIA_TODAS();
    showNewPlays();
    Textm->setFocus();
}

void A32_DUPLICA::nEXT_SORTEO_Click() {
    rules_.COPIA_TODAS();
    // Every played draw is copied first; if no next active draw is accepted, the window closes
    // after the message.
    if (!rules_.PROXIMO_SORTEO()) {
        showMessage(withIcon(duplication::kNextRefused, MessageIcon::Critical));
        closeWindow();
        return;
    }
    showNewPlays();
}

void A32_DUPLICA::ADELANTE_Click() {
    // The ticked played and active rows are handed over together, then every box in both lists is
    // unticked under checking_.
    rules_.ADELANTE(tickedRows(List1), tickedRows(list3));
    checking_ = true;
    for (QListWidget* list : {List1, list3})
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
    checking_ = false;
    showNewPlays();
}

void A32_DUPLICA::borra_Click() {
    rules_.borra();
    showNewPlays();
}

void A32_DUPLICA::PROCESA_Click() {
    // A refused amount keeps the window open with the amount selected for retyping.
    if (!rules_.PROCESA(Textm->text(), exchange_)) {
        showMessage(withIcon(duplication::kAmountInvalid, MessageIcon::None));
        selectAll(Textm);
        return;
    }
    // WTicket is the ticket looked up, whose plays were copied.
    terminal_.journal.write(QStringLiteral("duplication"),
                            {{QStringLiteral("from_ticket"), QString::number(terminal_.state.WTicket)},
                             {QStringLiteral("plays"), QString::number(exchange_.WDupCantidad())}});
    closeWindow();
}

void A32_DUPLICA::showNewPlays() {
    // Columns not named here get width 1; every column is left-aligned and the grid is rebuilt
    // from rules_.newPlays() on each call.
    std::vector<int> widths(PlayColumn::Count, 1);
    widths[PlayColumn::Description] = 1400;
    widths[PlayColumn::AnimalName] = 800;
    widths[PlayColumn::Shown] = 800;
    widths[PlayColumn::MadeAt] = 300;
    layOutGrid(GRID2, QStringList(), widths, std::vector<Qt::Alignment>(PlayColumn::Count, Qt::AlignLeft),
               false);
    GRID2->removeRow(0);
    for (const PlayRow& play : rules_.newPlays())
        appendGridRow(GRID2, QStringList(play.begin(), play.end()));
}

void showDuplication(Terminal& terminal, duplication::DuplicationExchange& exchange, QWidget* parent) {
    // Acceptance and plays are reset before the modal run, so a window closed without Procesar
    // leaves WDupAceptada false.
    exchange.WDupAceptada = false;
    exchange.WDupJugadas.clear();
    A32_DUPLICA window(terminal, exchange, parent);
    window.exec();
}

void DUPLICA_JUGADAS(Terminal& terminal, duplication::DuplicationHost& saleScreen, QWidget* parent) {
    duplication::DuplicationExchange exchange;
    // The sale screen's open draws must be in the exchange before showDuplication builds the
    // window.
    exchange.WAnimalesSel = saleScreen.openDrawsForDuplication();
    showDuplication(terminal, exchange, parent);
    // Duplicated rows reach the sale screen only when the window accepted them.
    if (exchange.WDupAceptada)
        saleScreen.appendDuplicatedPlays(duplication::duplicatedRows(exchange, *terminal.catalog));
}

} // namespace zentavo
