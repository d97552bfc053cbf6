/*
 * Builds the sale screen and routes each operator event through run(). run() copies the entry
 * fields into session_, calls one session operation that returns a ScreenUpdate, repaints every
 * control from the session's state in showState, and then applies the update: notices, message
 * box, focus, windows. The screen also serves as the SaleScreen of flow_, which the print keys
 * reach through imprimeTicket, and it supplies the duplication hooks. An application-wide event
 * filter takes keys, focus changes and label presses, and it undoes fast digit bursts that end in
 * Enter. The flag showing_ keeps the screen's own writes to controls from coming back as operator
 * events. Three timers run alongside: TimerTAQ counts down to the closing check, Timer500 pings
 * and checks closings, and Timer100 blinks the prompt.
 */
#include "sale/windows/A00_NewTak.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "connection/terminal_links.h"
#include "connection/windows/form_life_cycle.h"
#include "desk/windows/D11.h"
#include "messages/message_polling.h"
#include "sale/number_options.h"
#include "sale/sale_keys.h"
#include "sale/submission_records.h"
#include "sale/windows/play_grid.h"
#include "services/windows/A32_DUPLICA.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace zentavo {

namespace {

using sale_screen::pixels;

// One minute. apply() restarts it from zero each time an update empties the ticket.
constexpr int Timer500Interval = 60000;
// TimerTAQ ticks every 100 ms, and closingCount_ decides on which tick the closing check is due.
constexpr int TimerTAQInterval = 100;
// One blink state per second on the status line.
constexpr int Timer100Interval = 1000;
// Label presses move TDB between these two tops. At TdbHiddenTop it lies lower than the working
// fields at 10000, which are placed below the visible height.
constexpr int TdbShownTop = 200;
constexpr int TdbHiddenTop = 11200;
// Maximum length of Text2 in every group but 3, which takes the length of the chosen number
// option.
constexpr int AnimalNumberLength = 2;
constexpr int AmountLength = 8;
constexpr int SignLength = 2;

// Background of the field or list that holds the focus; the others go back to white.
const QColor LightCyan(192, 255, 255);
const QColor Red(255, 0, 0);

// Colours travel as the numbers the server keeps: red + green * 256 + blue * 65536.
QColor colourOf(qint32 stored) {
    // Example: a stored 33023 (255 + 128 * 256) gives red 255, green 128 and blue 0.
    return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}
qint32 storedColour(const QColor& colour) {
    // The inverse of colourOf, so a chosen colour survives the round trip through the server.
    return colour.red() + (colour.green() << 8) + (colour.blue() << 16);
}

void setBackground(QWidget* widget, const QColor& colour) {
    // QPalette::Base is the background of edit fields, lists and tables, not of the widget frame.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

QRect twipsRect(int left, int top, int width, int height) {
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}

// A focus change the operator made inside the screen; a window or popup taking the focus
// for a while is none.
bool operatorMoved(const QEvent* event) {
    // The cast is valid only because this is called for FocusIn and FocusOut events. Focus coming
    // back after a message box closes (ActiveWindowFocusReason) therefore does not run the
    // GotFocus handlers again.
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

QFont courier(double points, bool bold) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont arial(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Sets the cell's text, making the item when the cell has none.
QTableWidgetItem* cell(QTableWidget* table, int row, int column, const QString& text) {
    // Items are created lazily, enabled and selectable but not editable, since no edit triggers
    // are set on these tables either.
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, column, item);
    }
    // The text is only written when it changes, so repeated refreshes leave unchanged cells alone.
    if (item->text() != text) item->setText(text);
    return item;
}

// Cells compared as numbers when both are numbers, as text otherwise.
bool cellLess(const QString& a, const QString& b) {
    bool aNumber = false, bNumber = false;
    const double x = a.trimmed().toDouble(&aNumber);
    const double y = b.trimmed().toDouble(&bNumber);
    // Example: "9" sorts before "10" as numbers, and " 9" counts as a number once trimmed. "a"
    // against "10" falls back to text order.
    if (aNumber && bNumber) return x < y;
    return a < b;
}

} // namespace

// session_ reads *terminal.catalog, so the terminal must hold a catalog before the screen is
// built. flow_ receives this screen as its SaleScreen together with the D11 change-window opener.
A00_NewTak::A00_NewTak(Terminal& terminal, QWidget* parent)
    : QWidget(parent), terminal_(terminal),
      session_(*terminal.catalog, terminal.state, terminal.settings.regional),
      flow_(terminal, *this, D11::opener(this, terminal.settings.regional)) {
    setObjectName(QStringLiteral("A00_NewTak"));
    // The print, duplicate and message hooks are stored as callables, so buttons, keys and apply()
    // all reach the same action.
    imprimeTicket = [this] { flow_.IMPRIME_TICKET(); };
    duplicaJugadas = [this] { DUPLICA_JUGADAS(terminal_, *this, this); };
    consultaMensajes = [this] {
        messages::CONSULTA_MENSAJES(terminal_, [this] { terminal_.openWindow(QStringLiteral("TAQ22")); });
    };
    buildControls();
    // Load at the first show; Activate then and each time the screen becomes active again.
    new FormActivation(this, [this] { Form_Load(); }, [this] { Form_Activate(); });
    Clock& clock = terminal_.platform.clock;
    // None of the timers starts here. Form_Load starts TimerTAQ, apply() starts Timer500 when the
    // ticket is emptied, and startBlinking starts Timer100.
    TimerTAQ = clock.makeTimer([this] { TimerTAQ_Timer(); });
    Timer500 = clock.makeTimer([this] { Timer500_Timer(); });
    Timer100 = clock.makeTimer([this] { Timer100_Timer(); });
    chooseColour = [this](const QColor& current) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, this);
        // A cancelled dialog gives an invalid colour, which becomes nullopt, so the colour stays
        // as it was.
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    // Installed on the application, so keys pressed in any child reach eventFilter before the
    // child handles them. isOnScreen narrows this to this screen's widgets.
    qApp->installEventFilter(this);
}

A00_NewTak::~A00_NewTak() {
    // Undoes the application-wide filter installed in the constructor.
    qApp->removeEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Controls

void A00_NewTak::buildControls() {
    const auto name = [](QWidget* w, const QString& objectName) { w->setObjectName(objectName); };
    const auto lineEdit = [&](QWidget* parent, const QString& objectName, QRect where) {
        auto* edit = new QLineEdit(parent);
        name(edit, objectName);
        edit->setGeometry(where);
        return edit;
    };
    const auto tool = [&](QWidget* parent, const QString& objectName, const QString& text, const QString& tip,
                          QRect where) {
        auto* button = new QToolButton(parent);
        name(button, objectName);
        button->setText(text);
        button->setToolTip(tip);
        button->setGeometry(where);
        return button;
    };

    // The button bar.
    Picture12 = new QWidget(this);
    name(Picture12, QStringLiteral("Picture12"));
    Picture12->setGeometry(twipsRect(0, 0, sale_screen::WidthTwips, 600));
    // Each button as wide as its caption, side by side.
    int left = pixels(120);
    const auto placeButton = [&](QPushButton* button) {
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + 14;
        button->setGeometry(left, pixels(60), width, pixels(480));
        left += width + 4;
    };
    for (int i = 0; i < static_cast<int>(BOTON.size()); ++i) {
        const QString caption = buttonCaption(i);
        // An empty caption leaves both the button and its BOTON slot null.
        if (caption.isEmpty()) continue;
        auto* button = new QPushButton(caption, Picture12);
        name(button, QStringLiteral("BOTON(%1)").arg(i));
        placeButton(button);
        // The index is captured so BOTON_Click can map it to a window code.
        connect(button, &QPushButton::clicked, this, [this, i] { BOTON_Click(i); });
        BOTON[static_cast<size_t>(i)] = button;
    }
    // Placed after the last BOTON button, in the same row.
    cuadre = new QPushButton(QStringLiteral("Contról de Cajas"), Picture12);
    name(cuadre, QStringLiteral("cuadre"));
    cuadre->setToolTip(QStringLiteral("Ver Reporte del Cuadre de Caja Diario"));
    placeButton(cuadre);
    connect(cuadre, &QPushButton::clicked, this, [this] { cuadre_Click(); });

    // Groups, products and shifts.
    Label1[0] = new QLabel(QStringLiteral("Grupos"), this);
    Label1[0]->setGeometry(twipsRect(120, 640, 3000, 260));
    list2 = new QListWidget(this);
    name(list2, QStringLiteral("list2"));
    list2->setFont(courier(11.25, true));
    list2->setGeometry(twipsRect(120, 900, 3300, 1500));
    connect(list2, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { list2_Click(list2->row(item)); });

    Label1[1] = new QLabel(QStringLiteral("Loterías"), this);
    Label1[1]->setGeometry(twipsRect(120, 2440, 3000, 260));
    List9 = new QListWidget(this);
    name(List9, QStringLiteral("List9"));
    List9->setFont(courier(11.25, true));
    List9->setGeometry(twipsRect(120, 2700, 3300, 2400));
    // itemChanged also fires when showState rewrites the check states; showing_ filters those out,
    // so only the operator's toggles reach List9_Click.
    connect(List9, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!showing_) List9_Click(List9->row(item), item->checkState() == Qt::Checked);
    });
    // The boxes are toggled here only (the items are not checkable by the view itself), so a click
    // on the box and a click on the text are the same one toggle.
    connect(List9, &QListWidget::itemClicked, this, &A00_NewTak::List9_Toggle);

    // Entry 0 is empty so shifts 1 to 3 index the array directly; TURNO[0] stays null.
    const std::array<std::pair<QString, QString>, 4> shifts = {{
        {},
        {QStringLiteral("a.m."), QStringLiteral("Selección Sorteos en la Mañana")},
        {QStringLiteral("t.m."), QStringLiteral("Selección Sorteos en la Tarde")},
        {QStringLiteral("p.m."), QStringLiteral("Selección Sorteos en la Noche")},
    }};
    for (int shift = 1; shift <= 3; ++shift) {
        auto* box = new QCheckBox(shifts[static_cast<size_t>(shift)].first, this);
        name(box, QStringLiteral("TURNO(%1)").arg(shift));
        box->setToolTip(shifts[static_cast<size_t>(shift)].second);
        box->setGeometry(twipsRect(120 + (shift - 1) * 1100, 5160, 1050, 300));
        connect(box, &QCheckBox::clicked, this, [this, shift](bool checked) { TURNO_Click(shift, checked); });
        TURNO[static_cast<size_t>(shift)] = box;
    }

    // Tools.
    Frame1 = new QGroupBox(this);
    name(Frame1, QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 5500, 3300, 700));
    Picture7 = tool(Frame1, QStringLiteral("Picture7"), QStringLiteral("Fijar"),
                    QStringLiteral("Fija la Pantalla en la posición actual"), twipsRect(60, 120, 780, 500));
    Picture6 = tool(Frame1, QStringLiteral("Picture6"), QStringLiteral("Color"),
                    QStringLiteral("Muestra Paleta de colores"), twipsRect(870, 120, 780, 500));
    Picture5 = tool(Frame1, QStringLiteral("Picture5"), QStringLiteral("Imprimir"),
                    QStringLiteral("IMprimne Tcket"), twipsRect(1680, 120, 780, 500));
    Picture4 = tool(Frame1, QStringLiteral("Picture4"), QStringLiteral("Calc"), QStringLiteral("Calculadora"),
                    twipsRect(2490, 120, 780, 500));
    connect(Picture7, &QToolButton::clicked, this, [this] { Picture7_Click(); });
    connect(Picture6, &QToolButton::clicked, this, [this] { Picture6_Click(); });
    // The print tool runs the same submission as the print keys.
    connect(Picture5, &QToolButton::clicked, this, [this] { imprimeTicket(); });
    connect(Picture4, &QToolButton::clicked, this, [this] { Picture4_Click(); });

    Command5 = new QPushButton(QStringLiteral("Dup"), this);
    name(Command5, QStringLiteral("Command5"));
    Command5->setToolTip(QStringLiteral("Duplicar Jugadas"));
    Command5->setGeometry(twipsRect(120, 6300, 780, 420));
    connect(Command5, &QPushButton::clicked, this, [this] { duplicaJugadas(); });
    Picture10 = tool(this, QStringLiteral("Picture10"), QStringLiteral("Ver"),
                     QStringLiteral("Activa Reproductos de Música"), twipsRect(930, 6300, 780, 420));
    connect(Picture10, &QToolButton::clicked, this, [this] { Picture10_Click(); });
    Picture11 = tool(this, QStringLiteral("Picture11"), QStringLiteral("- Lot"),
                     QStringLiteral("Borrar Selección de Animalitos"), twipsRect(1740, 6300, 780, 420));
    // The "- Lot" and "- Prod" tools both uncheck every product.
    connect(Picture11, &QToolButton::clicked, this, [this] { uncheckEveryProduct(); });
    Picture111 = tool(this, QStringLiteral("Picture111"), QStringLiteral("- Ani"),
                      QStringLiteral("Borrar Selección de Animalitos"), twipsRect(2550, 6300, 780, 420));
    connect(Picture111, &QToolButton::clicked, this, [this] { Picture111_Click(); });
    Picture9[2] = tool(this, QStringLiteral("Picture9(2)"), QStringLiteral("- Prod"),
                       QStringLiteral("Borra todas las selecciones"), twipsRect(120, 6780, 780, 420));
    connect(Picture9[2], &QToolButton::clicked, this, [this] { uncheckEveryProduct(); });
    Picture9[3] = tool(this, QStringLiteral("Picture9(3)"), QStringLiteral("- Sort"),
                       QStringLiteral("Borra todas las selecciones"), twipsRect(930, 6780, 780, 420));
    connect(Picture9[3], &QToolButton::clicked, this, [this] { Picture9_3_Click(); });
    Picture2 = tool(this, QStringLiteral("Picture2"), QStringLiteral("?"),
                    QStringLiteral("Que buscas por aqui ????"), twipsRect(1740, 6780, 780, 420));
    connect(Picture2, &QToolButton::clicked, this, [this] { Picture2_Click(); });

    // Number options of the triples group.
    Frame11 = new QGroupBox(QStringLiteral("OPCIONES PARA JUGADAS DE  NUMEROS"), this);
    name(Frame11, QStringLiteral("Frame11"));
    Frame11->setGeometry(twipsRect(120, 7260, 3300, 1800));
    List13 = new QListWidget(Frame11);
    name(List13, QStringLiteral("List13"));
    List13->setGeometry(twipsRect(60, 260, 3180, 1480));
    connect(List13, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { List13_Click(List13->row(item)); });
    // Shown by showState only while group 3 is current.
    Frame11->hide();

    // The draws of the checked products.
    GridLot = new QTableWidget(0, OfferedColumn::Count, this);
    name(GridLot, QStringLiteral("GridLot"));
    GridLot->setGeometry(twipsRect(3540, 640, 6400, 3700));
    GridLot->setHorizontalHeaderLabels({QString(), QStringLiteral("Cod"), QStringLiteral("Tur"),
                                        QStringLiteral("Cierre"), QStringLiteral("Prod"),
                                        QStringLiteral("Abr"), QStringLiteral("Sorteo"),
                                        QStringLiteral("Abierto"), QString(), QString(), QString()});
    GridLot->verticalHeader()->hide();
    GridLot->setSelectionMode(QAbstractItemView::NoSelection);
    GridLot->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < OfferedColumn::Count; ++column) {
        // Check column 280 twips, description 3000 twips, columns 8 and up 50 twips (next to
        // invisible), the rest 500.
        const int twips = column == OfferedColumn::Check         ? 280
                          : column == OfferedColumn::Description ? 3000
                          : column >= 8                          ? 50
                                                                 : 500;
        GridLot->setColumnWidth(column, pixels(twips));
    }
    connect(GridLot, &QTableWidget::cellClicked, this, [this](int row, int) { GridLot_Click(row); });
    // Called again after every refill, because values can be wider than the headings.
    widenDrawColumns();

    // Number entry.
    Frame4 = new QGroupBox(this);
    name(Frame4, QStringLiteral("Frame4"));
    Frame4->setGeometry(twipsRect(3540, 4400, 6400, 900));
    Label1[2] = new QLabel(QStringLiteral("Número ="), Frame4);
    Label1[2]->setGeometry(twipsRect(90, 240, 2000, 450));
    Label1[2]->setFont(arial(11));
    Text2 = lineEdit(Frame4, QStringLiteral("Text2"), twipsRect(2100, 200, 900, 500));
    Text6 = lineEdit(Frame4, QStringLiteral("Text6"), twipsRect(3080, 200, 1900, 500));
    Text6->setReadOnly(true);
    Text27 = lineEdit(Frame4, QStringLiteral("Text27"), twipsRect(5080, 200, 500, 500));
    Text28 = lineEdit(Frame4, QStringLiteral("Text28"), twipsRect(5620, 200, 700, 500));
    Text28->setReadOnly(true);
    for (QLineEdit* field : {Text2, Text6, Text27, Text28})
        field->setFont(arial(12));
    // showing_ keeps the screen's own setText in showState from running Text2_Change.
    connect(Text2, &QLineEdit::textChanged, this, [this] {
        if (!showing_) Text2_Change();
    });

    // Amount and totals.
    Frame9 = new QGroupBox(this);
    name(Frame9, QStringLiteral("Frame9"));
    Frame9->setGeometry(twipsRect(3540, 5360, 6400, 1100));
    Label2[0] = new QLabel(QStringLiteral("Monto ="), Frame9);
    Label2[0]->setGeometry(twipsRect(90, 500, 1100, 400));
    Text4 = lineEdit(Frame9, QStringLiteral("Text4"), twipsRect(1200, 440, 1500, 500));
    Text4->setMaxLength(AmountLength);
    Label2[3] = new QLabel(QStringLiteral("Total Bs"), Frame9);
    Label2[3]->setGeometry(twipsRect(2850, 500, 1000, 400));
    TEXT3 = lineEdit(Frame9, QStringLiteral("TEXT3"), twipsRect(3850, 440, 1400, 500));
    TEXT3->setReadOnly(true);
    TEXT3->setAlignment(Qt::AlignRight);
    Label2[1] = new QLabel(QStringLiteral("Jugadas"), Frame9);
    Label2[1]->setGeometry(twipsRect(5350, 120, 1000, 300));
    Text9 = lineEdit(Frame9, QStringLiteral("Text9"), twipsRect(5350, 440, 900, 500));
    Text9->setReadOnly(true);
    Text9->setAlignment(Qt::AlignRight);
    for (QLineEdit* field : {Text4, TEXT3, Text9})
        field->setFont(arial(12));

    // Digits only, at most the field's length; the screen's one blank is let through.
    const QRegularExpression digits(QStringLiteral(" ?[0-9]*"));
    for (QLineEdit* field : {Text2, Text4, Text27})
        field->setValidator(new QRegularExpressionValidator(digits, field));
    // Two digits at most in the sign field.
    Text27->setMaxLength(SignLength);

    // Animals.
    List7 = new QListWidget(this);
    name(List7, QStringLiteral("List7"));
    List7->setFont(courier(9.75, false));
    List7->setGeometry(twipsRect(3540, 6520, 6400, 2500));
    // The selection is the set of checked animals; showState rewrites it from the session after
    // every operation.
    List7->setSelectionMode(QAbstractItemView::MultiSelection);
    // Items wrap top to bottom into columns; the column width is set in showState from the group.
    List7->setFlow(QListView::TopToBottom);
    List7->setWrapping(true);
    List7->setResizeMode(QListView::Adjust);
    connect(List7, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { List7_Click(List7->row(item), item->isSelected()); });

    // The play list.
    grid = new PlayGrid(0, PlayColumn::Count, this);
    name(grid, QStringLiteral("grid"));
    grid->setGeometry(twipsRect(10080, 640, 8800, 7660));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFont(arial(10));
    // Only columns 2, 3, 5, 6, 7 and 8 get usable widths. The others, 1 or 2 twips wide, still
    // hold the values the submission reads, such as columns 9, 10 and 13.
    constexpr std::array<int, PlayColumn::Count> widths = {2,    2, 400, 600, 1, 3000, 1500, 1000,
                                                           1000, 1, 2,   1,   1, 1,    1};
    for (int column = 0; column < PlayColumn::Count; ++column)
        grid->setColumnWidth(column, pixels(widths[static_cast<size_t>(column)]));
    // A double-click deletes that play through ELIMINA_FILA.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { grid_DblClick(row); });

    // Key help, over the play list while shown.
    list88 = new QListWidget(this);
    name(list88, QStringLiteral("list88"));
    // Same rectangle as the play grid, so the help covers it while session_.helpShown is true.
    list88->setGeometry(twipsRect(10080, 640, 8800, 7660));
    list88->setFont(courier(10, true));
    list88->hide();
    Check2 = new QCheckBox(QStringLiteral("Opciones"), this);
    name(Check2, QStringLiteral("Check2"));
    Check2->hide();

    // Status line, notices, the closing check's seconds.
    Text22 = lineEdit(this, QStringLiteral("Text22"), twipsRect(120, 9080, 18760, 460));
    // Read-only and unfocusable, so status messages never take the focus from the entry fields.
    Text22->setReadOnly(true);
    Text22->setFont(arial(12));
    Text22->setAlignment(Qt::AlignCenter);
    Text22->setFocusPolicy(Qt::NoFocus);
    LabelTAQ = new QLabel(this);
    name(LabelTAQ, QStringLiteral("LabelTAQ"));
    LabelTAQ->setGeometry(twipsRect(18400, 8400, 400, 260));
    Text99 = lineEdit(this, QStringLiteral("Text99"), twipsRect(3000, 4200, 13000, 700));
    Text99->setReadOnly(true);
    Text99->setFont(arial(14.25));
    Text99->setAlignment(Qt::AlignCenter);
    Text99->setFocusPolicy(Qt::NoFocus);
    // Stays hidden until MUESTRA_AVISO shows it.
    Text99->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(255,255,192); color: rgb(192,0,0); }"));
    Text99->hide();

    // Working fields below the visible height.
    Text7 = lineEdit(this, QStringLiteral("Text7"), twipsRect(120, 10000, 600, 300));
    Text29 = lineEdit(this, QStringLiteral("Text29"), twipsRect(800, 10000, 600, 300));
    for (int i = 0; i < static_cast<int>(Option1.size()); ++i) {
        auto* option = new QRadioButton(this);
        name(option, QStringLiteral("Option1(%1)").arg(i));
        option->setGeometry(twipsRect(1500 + i * 400, 10000, 400, 300));
        // Each radio button's index becomes the print grouping in Option1_Click.
        connect(option, &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
        Option1[static_cast<size_t>(i)] = option;
    }
    Command4 = new QPushButton(this);
    name(Command4, QStringLiteral("Command4"));
    Command4->setGeometry(twipsRect(3300, 10000, 400, 300));
    // Escape reaches this button through Form_KeyDown and closes the screen.
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
    for (QWidget* hidden : std::initializer_list<QWidget*>{Text7, Text29, Command4})
        hidden->setFocusPolicy(Qt::NoFocus);

    // The draw table, for a privileged look.
    TDB = new QTableWidget(0, DrawTableColumn::Count, this);
    name(TDB, QStringLiteral("TDB"));
    TDB->setGeometry(twipsRect(120, TdbHiddenTop, 18760, 6000));
    TDB->setHorizontalHeaderLabels({QStringLiteral("numl"), QStringLiteral("tur"), QStringLiteral("lim"),
                                    QStringLiteral("pdt"), QStringLiteral("cod"), QStringLiteral("des"),
                                    QStringLiteral("gra"), QStringLiteral("dias"), QStringLiteral("cerro"),
                                    QStringLiteral("1"), QString(), QString(), QString()});
    TDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A header click sorts the draw table by that column, and later refreshes keep that order.
    connect(TDB->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { TDB_HeadClick(column); });

    for (QLabel* label : {Label1[0], Label1[2], Label2[1], Label2[3]})
        label->installEventFilter(this);
    for (size_t i = 0; i < Label1.size(); ++i)
        name(Label1[i], QStringLiteral("Label1(%1)").arg(i));
    for (size_t i = 0; i < Label2.size(); ++i)
        if (Label2[i]) name(Label2[i], QStringLiteral("Label2(%1)").arg(i));
}

// ---------------------------------------------------------------------------------------------
// Load and activation

void A00_NewTak::Form_Load() {
    CatalogSettings& settings = terminal_.catalog->settings;
    // Fixed values for the catalog on each load of this screen.
    settings.WTiempoEspera = 60;
    settings.WDosDecimales = true;
    // Messages are polled only on the first load after a login; clearing the flag keeps later
    // loads from polling again.
    if (terminal_.state.WEnLogin) consultaMensajes();
    terminal_.state.WEnLogin = false;

    LabelTAQ->clear();
    TimerTAQ->setInterval(TimerTAQInterval);
    TimerTAQ->setEnabled(true);

    setWindowTitle(saleScreenCaption(terminal_.state));

    setFixedSize(pixels(sale_screen::WidthTwips), pixels(sale_screen::HeightTwips));
    TerminalState& state = terminal_.state;
    // The size and position are stored in the terminal state, and the window is moved there.
    state.WAnchoVentana = sale_screen::WidthTwips;
    state.WAltoVentana = sale_screen::HeightTwips;
    state.WArriba = sale_screen::TopTwips;
    state.WIzquierda = sale_screen::LeftTwips;
    // Inside an MDI area the subwindow frame is moved rather than the screen itself.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    frame->move(pixels(sale_screen::LeftTwips), pixels(sale_screen::TopTwips));
}

void A00_NewTak::Form_Activate() {
    const int printGrouping = terminal_.catalog->settings.WModLotNum;
    // An out-of-range grouping leaves the radio buttons as they are.
    if (printGrouping >= 0 && printGrouping < static_cast<int>(Option1.size()))
        Option1[static_cast<size_t>(printGrouping)]->setChecked(true);
    // Once the session reports Activada, each further activation only refreshes the print grouping
    // radio button; the lists are not filled again.
    if (session_.Activada) return;
    list88->clear();
    list88->addItems(keyHelpLines());
    List13->clear();
    for (const NumberOption& option : numberOptions()) {
        auto* item = new QListWidgetItem(option.item, List13);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    run([this] { return session_.activate(); });
}

// ---------------------------------------------------------------------------------------------
// The pattern of every handler

void A00_NewTak::readFields() {
    // Every operation starts from what the operator typed, including the hidden working fields.
    EntryFields& f = session_.fields;
    f.Text2 = Text2->text();
    f.Text4 = Text4->text();
    f.Text6 = Text6->text();
    f.Text7 = Text7->text();
    f.Text27 = Text27->text();
    f.Text28 = Text28->text();
    f.Text29 = Text29->text();
}

void A00_NewTak::run(const std::function<ScreenUpdate()>& operation) {
    // The order matters. The session must see the typed text before it acts, and the whole screen
    // is repainted before the update's notices, message box, focus and windows, so these land on
    // current contents.
    readFields();
    const ScreenUpdate update = operation();
    showState();
    apply(update);
}

void A00_NewTak::setField(QLineEdit* field, const QString& text) {
    // Equal text is not rewritten, so no textChanged fires and the cursor is not disturbed.
    if (field->text() == text) return;
    field->setText(text);
    // Typing replaces what the screen put in a field that has the focus.
    if (field->hasFocus()) field->selectAll();
}

void A00_NewTak::showState() {
    // Set for the whole repaint, so the List9 and Text2 change handlers ignore what the repaint
    // itself writes.
    showing_ = true;
    const DrawSelection& selection = session_.selection();

    // Groups.
    QStringList groups;
    int selectedGroup = -1;
    for (const GroupItem& group : selection.groups()) {
        // When GrupoActual is not in the list, selectedGroup stays -1 and no row is selected.
        if (group.code == session_.GrupoActual) selectedGroup = static_cast<int>(groups.size());
        groups << group.text;
    }
    QStringList listed;
    for (int i = 0; i < list2->count(); ++i)
        listed << list2->item(i)->text();
    // The group list is rebuilt only when its texts differ, which keeps the operator's scroll
    // position otherwise.
    if (listed != groups) {
        list2->clear();
        list2->addItems(groups);
    }
    list2->setCurrentRow(selectedGroup);

    // Products.
    const std::vector<ProductItem>& products = selection.products();
    // Items are recreated only when the count changes; texts and check states are rewritten every
    // time.
    if (List9->count() != static_cast<int>(products.size())) {
        List9->clear();
        for (size_t i = 0; i < products.size(); ++i)
            new QListWidgetItem(List9);
    }
    for (size_t i = 0; i < products.size(); ++i) {
        QListWidgetItem* item = List9->item(static_cast<int>(i));
        item->setText(products[i].text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(products[i].checked ? Qt::Checked : Qt::Unchecked);
    }

    // Draws and shifts.
    const std::vector<TextRow>& offered = selection.SorteosSel();
    GridLot->setRowCount(static_cast<int>(offered.size()));
    for (int row = 0; row < static_cast<int>(offered.size()); ++row) {
        const TextRow& draw = offered[static_cast<size_t>(row)];
        for (int column = 0; column < OfferedColumn::Count; ++column) {
            // A short row fills its missing columns with empty text.
            const QString text =
                column < static_cast<int>(draw.size()) ? draw[static_cast<size_t>(column)] : QString();
            QTableWidgetItem* item =
                cell(GridLot, row, column, column == OfferedColumn::Check ? QString() : text);
            if (column == OfferedColumn::Check)
                item->setCheckState(cellInt(text) != 0 ? Qt::Checked : Qt::Unchecked);
            if (column >= 8) item->setForeground(Qt::blue);
        }
    }
    widenDrawColumns();
    for (int shift = 1; shift <= 3; ++shift) {
        QCheckBox* box = TURNO[static_cast<size_t>(shift)];
        box->setChecked(selection.turno(shift).checked);
        box->setEnabled(selection.turno(shift).enabled);
    }

    // Entry.
    const EntryFields& f = session_.fields;
    const int group = session_.GrupoActual;
    Label1[2]->setText(session_.numberLabel);
    // In group 3 the length comes from the chosen option, and at() throws if OpcionNumero is
    // outside the option list.
    Text2->setMaxLength(group == 3 ? numberOptions().at(static_cast<size_t>(session_.OpcionNumero)).maxLength
                                   : AnimalNumberLength);
    setField(Text2, f.Text2);
    setField(Text4, f.Text4);
    setField(Text6, f.Text6);
    setField(Text7, f.Text7);
    setField(Text27, f.Text27);
    setField(Text28, f.Text28);
    setField(Text29, f.Text29);
    // The sign fields show only in group 5 and the number options only in group 3.
    Text27->setVisible(group == 5);
    Text28->setVisible(group == 5);
    Frame11->setVisible(group == 3);
    for (int i = 0; i < List13->count(); ++i)
        List13->item(i)->setCheckState(i == session_.OpcionNumero ? Qt::Checked : Qt::Unchecked);

    // Animals.
    const std::vector<AnimalItem>& animals = session_.animals();
    // The animal list is rebuilt when the count or the first text differs; a list with the same
    // count and first text is kept.
    const bool sameAnimals = List7->count() == static_cast<int>(animals.size()) &&
                             (animals.empty() || List7->item(0)->text() == animals.front().text);
    if (!sameAnimals) {
        List7->clear();
        for (const AnimalItem& animal : animals) {
            auto* item = new QListWidgetItem(animal.text, List7);
            item->setData(Qt::UserRole, animal.number);
        }
        QFont font = List7->font();
        font.setPointSize(10);
        List7->setFont(font);
        const int columns = animalListColumns(group);
        // Columns share the viewport equally: a 640 px viewport and 4 columns give (640 - 4) / 4 =
        // 159 px per column.
        const int width = (List7->viewport()->width() - 4) / columns;
        List7->setGridSize(QSize(width, List7->fontMetrics().height() + 4));
    }
    // The selection is rewritten from the session on every refresh.
    for (int i = 0; i < List7->count(); ++i)
        List7->item(i)->setSelected(session_.animalChecked(i));

    showPlays();

    list88->setVisible(session_.helpShown);
    Check2->setChecked(session_.helpShown);
    showDrawTable();
    showing_ = false;
}

void A00_NewTak::showPlays() {
    const PlayList& plays = session_.plays();
    const std::vector<PlayRow>& rows = plays.rows();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const PlayRow& play = rows[static_cast<size_t>(row)];
        for (int column = 0; column < PlayColumn::Count; ++column)
            cell(grid, row, column, play[static_cast<size_t>(column)]);
        // The amounts turn red where the server accepted less than was asked.
        const bool shortPlay = Val(play[PlayColumn::Shown]) != Val(play[PlayColumn::Accepted]);
        for (int column : {PlayColumn::Shown, PlayColumn::Accepted})
            grid->item(row, column)->setForeground(shortPlay ? Red : grid->palette().color(QPalette::Text));
    }
    // The grid background is the user's colour as kept on the server.
    setBackground(grid, colourOf(terminal_.catalog->settings.WColor1));
    setField(TEXT3, plays.TEXT3());
    setField(Text9, plays.Text9());
}

void A00_NewTak::showDrawTable() {
    std::vector<TextRow> rows = session_.selection().TablaSorteos();
    // A negative column leaves the order from TablaSorteos. The sort is stable, so equal rows keep
    // that order, and rows of the same product are ordered by short code.
    if (tdbSortColumn_ >= 0) {
        const auto column = static_cast<size_t>(tdbSortColumn_);
        std::stable_sort(rows.begin(), rows.end(), [column](const TextRow& a, const TextRow& b) {
            if (column == DrawTableColumn::Product && a[column] == b[column])
                return cellLess(a[DrawTableColumn::ShortCode], b[DrawTableColumn::ShortCode]);
            return cellLess(a[column], b[column]);
        });
    }
    TDB->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const TextRow& draw = rows[static_cast<size_t>(row)];
        // A closed draw (Open 0) is red whatever its shift; an open draw of shift 2 is yellow.
        const QColor text = cellInt(draw[DrawTableColumn::Open]) == 0 ? Red
                            : cellInt(draw[DrawTableColumn::Shift]) == 2
                                ? QColor(Qt::yellow)
                                : TDB->palette().color(QPalette::Text);
        for (int column = 0; column < DrawTableColumn::Count; ++column)
            cell(TDB, row, column, draw[static_cast<size_t>(column)])->setForeground(text);
    }
}

void A00_NewTak::apply(const ScreenUpdate& update) {
    // Emptying the ticket hides the notice, stops the blinking, closes the gateway's result set
    // and restarts Timer500 a full minute from now.
    if (update.ticketEmptied) {
        Text99->hide();
        Timer100->setEnabled(false);
        if (terminal_.gateway) terminal_.gateway->CIERRA_RS();
        Timer500->setEnabled(false);
        Timer500->setInterval(Timer500Interval);
        Timer500->setEnabled(true);
    }
    // The status line comes first, then the message box, then each notice with its own pause, so
    // the notices follow the box.
    if (update.statusLine) showNotice(Text22, *update.statusLine);
    if (!update.messageBox.isEmpty())
        terminal_.platform.messageBoxes.show(
            {.text = update.messageBox, .title = {}, .icon = MessageIcon::None});
    for (const Notice& notice : update.notices) {
        Text22->repaint();
        MUESTRA_AVISO(notice.text, notice.seconds);
    }
    if (update.scrollTopRow) grid->setTopRow(*update.scrollTopRow);
    if (update.restartClosingCount) closingCount_.restart();
    focusOn(update.focus);
    // Messages are polled last, after focus has moved, as the final step of emptying the ticket.
    if (update.ticketEmptied) consultaMensajes();
    // Windows come after everything else. PrintTicket runs the whole submission from inside
    // apply().
    switch (update.window) {
    case WindowAction::None:
        break;
    case WindowAction::OpenTicketQuery:
        openWindow(sale_screen::TicketQueryWindow);
        break;
    case WindowAction::DuplicatePlays:
        duplicaJugadas();
        break;
    case WindowAction::PrintTicket:
        imprimeTicket();
        break;
    }
}

void A00_NewTak::focusOn(Focus focus) {
    switch (focus) {
    case Focus::Stay:
        break;
    case Focus::Number:
        Text2->setFocus();
        break;
    case Focus::Amount:
        // Selecting the amount lets the next digit replace it.
        Text4->setFocus();
        Text4->selectAll();
        break;
    case Focus::Sign:
        Text27->setFocus();
        break;
    case Focus::Products:
        List9->setFocus();
        break;
    case Focus::Draws:
        GridLot->setFocus();
        break;
    }
}

void A00_NewTak::MUESTRA_AVISO(const QString& text, int seconds) {
    // seconds of 0 or less leave the notice up until hideNotice or the next notice.
    showNotice(Text99, text);
    Text99->show();
    Text99->raise();
    repaint();
    // The notice over the controls it covers, painted last: the pause lets no later paint run.
    Text99->repaint();
    if (seconds <= 0) return;
    // PAUSA blocks here for the full time before the notice is hidden again.
    terminal_.platform.clock.PAUSA(seconds);
    hideNotice();
}

// The draw grid's short columns are widened to their headings and values where the fonts are
// wider than the ones the widths were chosen for; the description column keeps its width.
void A00_NewTak::widenDrawColumns() {
    // Seen through the base class, where sizeHintForColumn can be called from outside; QTableView
    // declares it protected.
    const QAbstractItemView* cells = GridLot;
    // Columns 1 to 7 only, skipping the description. A column is widened and never narrowed.
    for (int column = 1; column < 8; ++column) {
        if (column == OfferedColumn::Description) continue;
        const int needed =
            std::max(GridLot->horizontalHeader()->sectionSizeHint(column), cells->sizeHintForColumn(column));
        if (needed > GridLot->columnWidth(column)) GridLot->setColumnWidth(column, needed);
    }
}

void A00_NewTak::hideNotice() {
    Text99->hide();
    repaint();
}

void A00_NewTak::showStatusLine(const QString& text) {
    showNotice(Text22, text);
    Text22->repaint();
}

void A00_NewTak::startBlinking() {
    Timer100->setInterval(Timer100Interval);
    Timer100->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// The submission's and the duplication's side of the screen

std::vector<PlayGridRow> A00_NewTak::playRows() const {
    return session_.plays().rows();
}

double A00_NewTak::ticketTotal() const {
    return session_.plays().WTotal();
}

void A00_NewTak::setPlayRows(const std::vector<MarkedRow>& rows) {
    PlayList& plays = session_.plays();
    // Only as many rows as both lists hold are written; extra marked rows are ignored and further
    // grid rows are left alone.
    const int count = std::min(static_cast<int>(rows.size()), static_cast<int>(plays.rows().size()));
    for (int i = 0; i < count; ++i)
        plays.row(i) = rows[static_cast<size_t>(i)].columns;
    // The total is recomputed from the new column 8 values. showPlays then colours rows by value,
    // and the loop below replaces that colour with the marked flag.
    plays.SUMA_TOTAL();
    showPlays();
    for (int i = 0; i < count; ++i) {
        const QColor colour = rows[static_cast<size_t>(i)].red ? Red : grid->palette().color(QPalette::Text);
        for (int column : {PlayColumn::Shown, PlayColumn::Accepted})
            grid->item(i, column)->setForeground(colour);
    }
    grid->repaint();
}

void A00_NewTak::showTicketTotal(const QString& text) {
    TEXT3->setText(text);
    TEXT3->repaint();
}

void A00_NewTak::LIMPIA_TICKET() {
    run([this] { return session_.LIMPIA_TICKET(); });
}

std::vector<TextRow> A00_NewTak::openDrawsForDuplication() {
    // The closing check runs first, so the draws returned reflect the closings just checked.
    run([this] { return session_.VERIFICA_CIERRE(); });
    return Carga_Vecsel();
}

void A00_NewTak::appendDuplicatedPlays(const std::vector<PlayRow>& rows) {
    session_.plays().append(rows);
    showState();
}

void A00_NewTak::openWindow(const QString& code) {
    terminal_.openWindow(code);
}

bool A00_NewTak::databaseBusy() const {
    // The timers skip their work while this is true.
    return terminal_.gateway && terminal_.gateway->operationInProgress();
}

// ---------------------------------------------------------------------------------------------
// Keys, focus and label clicks

bool A00_NewTak::isOnScreen(const QObject* object) const {
    if (!object->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(object);
    // Only widgets inside this screen, and only while it is visible.
    return isVisible() && (widget == this || isAncestorOf(widget));
}

bool A00_NewTak::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys meant for other windows pass through untouched.
        if (!isOnScreen(watched)) return false;
        {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // A scanned burst ending in Enter is consumed here and goes no further.
            if (takeScan(key)) return true;
            return Form_KeyDown(static_cast<QWidget*>(watched), key->key(), key->text());
        }
    case QEvent::FocusIn:
        // Focus moves caused by window activation or popups do not count as the operator's.
        if (!operatorMoved(event)) return false;
        if (watched == Text2)
            Text2_GotFocus();
        else if (watched == Text4)
            Text4_GotFocus();
        else if (watched == List9) {
            // Focus on the product list turns the entry fields white and the list light cyan.
            for (QLineEdit* field : {Text2, Text6, Text4})
                setBackground(field, Qt::white);
            setBackground(List9, LightCyan);
        }
        return false;
    case QEvent::FocusOut:
        if (!operatorMoved(event)) return false;
        if (watched == Text2)
            Text2_LostFocus();
        else if (watched == Text27)
            Text27_LostFocus();
        else if (watched == List9)
            setBackground(List9, Qt::white);
        return false;
    case QEvent::MouseButtonPress:
        if (watched == Label1[0] || watched == Label1[2] || watched == Label2[1] || watched == Label2[3])
            Label_Click(static_cast<QLabel*>(watched));
        return false;
    default:
        return false;
    }
}

bool A00_NewTak::takeScan(const QKeyEvent* key) {
    const QString text = key->text();
    const bool digit = text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
    if (digit) {
        // Digits are not consumed: they reach the field first and are undone later if the burst
        // ends in Enter. The snapshot of fields and focus is taken when scanBurst_ reports the
        // start of a burst.
        if (scanBurst_.digit(key->timestamp(), text[0])) {
            readFields();
            beforeBurst_ = session_.fields;
            focusBeforeBurst_ = QApplication::focusWidget();
        }
        return false;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        // Any other key ends the burst.
        scanBurst_.other();
        return false;
    }
    if (!scanBurst_.enter(key->timestamp())) return false;
    // A burst ending in Enter puts back the fields and the focus from before its first digit, and
    // the Enter goes no further.
    session_.fields = beforeBurst_;
    showState();
    if (focusBeforeBurst_ && isAncestorOf(focusBeforeBurst_)) focusBeforeBurst_->setFocus();
    showStatusLine(sale_screen::ScanIgnored);
    return true;
}

// The screen's KeyDown: true when the key was taken here and goes no further.
bool A00_NewTak::Form_KeyDown(QWidget* target, int key, const QString& text) {
    if (key == Qt::Key_Escape) {
        // Escape closes the screen.
        Command4->click();
        return true;
    }
    const bool plainKey =
        !(QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Sale keys count only without Ctrl, Alt or Meta. They are consumed whether the session
    // command succeeds or throws.
    if (plainKey && saleAction(key) != SaleAction::None) {
        try {
            run([this, key] { return session_.pressKey(key); });
        } catch (const std::exception&) {
            // A command that fails leaves the screen as it stands.
            showState();
        }
        return true;
    }

    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool entryField = target == Text2 || target == Text4 || target == Text27;
    if (entryField && !text.isEmpty() && text.at(0).isPrint()) {
        // Printable keys that entryFieldAccepts rejects are consumed; accepted ones go on to the
        // field after the blank is cleared.
        if (!entryFieldAccepts(key)) return true;
        // The first digit replaces the blank the screen leaves in an emptied field.
        auto* field = static_cast<QLineEdit*>(target);
        if (!field->text().isEmpty() && Trim(field->text()).isEmpty()) {
            showing_ = true;
            field->clear();
            showing_ = false;
        }
    }
    if (enter && target == Text2) {
        run([this] { return session_.numberEnter(); });
        return true;
    }
    if (enter && target == Text4) {
        run([this] { return session_.confirmAmount(); });
        return true;
    }
    // Space toggles the current product here and is consumed, so the view does not toggle it a
    // second time.
    if (key == Qt::Key_Space && (target == List9 || target == List9->viewport())) {
        if (QListWidgetItem* item = List9->currentItem()) List9_Toggle(item);
        return true;
    }
    // Any key in the draw grid clears the chosen animals. Only Enter is consumed, and it moves to
    // the number field.
    if (target == GridLot || target == GridLot->viewport()) {
        session_.LIMPIA_ANIMALES();
        showState();
        if (enter) {
            Text2->setFocus();
            return true;
        }
        return false;
    }
    // Enter in the animal list moves to the amount only when at least one animal is chosen.
    if (enter && (target == List7 || target == List7->viewport()) && session_.WNumSel() > 0) {
        Text4->selectAll();
        Text4->setFocus();
        return true;
    }
    return false;
}

void A00_NewTak::Label_Click(QLabel* label) {
    // Operators without privilege get a two-second notice and nothing else.
    if (!terminal_.state.WPrivilegiado) {
        MUESTRA_AVISO(sale_screen::NotForYou, 2);
        return;
    }
    // The number label shows the draw table, the plays label hides it, and the total label runs
    // the closing check; the groups label does nothing further.
    if (label == Label1[2]) {
        TDB->move(TDB->x(), pixels(TdbShownTop));
        TDB->raise();
    } else if (label == Label2[1]) {
        TDB->move(TDB->x(), pixels(TdbHiddenTop));
    } else if (label == Label2[3]) {
        run([this] { return session_.VERIFICA_CIERRE(); });
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

void A00_NewTak::list2_Click(int row) {
    // A click outside any row gives -1 and is ignored.
    if (row < 0) return;
    run([this, row] { return session_.selectGroup(row); });
}

void A00_NewTak::List9_Toggle(QListWidgetItem* item) {
    // The new state fires itemChanged, which calls List9_Click unless showing_ is set.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void A00_NewTak::List9_Click(int row, bool checked) {
    run([this, row, checked] { return session_.clickProduct(row, checked); });
}

void A00_NewTak::GridLot_Click(int row) {
    run([this, row] { return session_.chooseDraw(row); });
}

void A00_NewTak::TURNO_Click(int shift, bool checked) {
    run([this, shift, checked] { return session_.clickTurno(shift, checked); });
}

void A00_NewTak::List7_Click(int row, bool checked) {
    run([this, row, checked] { return session_.clickAnimal(row, checked); });
}

void A00_NewTak::List13_Click(int row) {
    run([this, row] { return session_.chooseOption(row); });
}

// ---------------------------------------------------------------------------------------------
// Entry fields

void A00_NewTak::Text2_GotFocus() {
    run([this] { return session_.numberFocused(); });
    setBackground(Text2, LightCyan);
    setBackground(Text6, Qt::white);
    setBackground(Text4, Qt::white);
}

void A00_NewTak::Text2_Change() {
    // No showState here, so the number being typed is not rewritten under the cursor; only the
    // update is applied.
    readFields();
    const ScreenUpdate update = session_.numberChanged();
    if (update.focus == Focus::Amount) setBackground(Text2, Qt::white);
    apply(update);
}

void A00_NewTak::Text2_LostFocus() {
    run([this] { return session_.numberLostFocus(); });
}

void A00_NewTak::Text4_GotFocus() {
    run([this] { return session_.amountFocused(); });
    setBackground(Text4, LightCyan);
    setBackground(Text6, Qt::white);
    Text4->selectAll();
}

void A00_NewTak::Text27_LostFocus() {
    run([this] { return session_.signLostFocus(); });
}

// ---------------------------------------------------------------------------------------------
// Ticket

void A00_NewTak::grid_DblClick(int row) {
    run([this, row] { return session_.ELIMINA_FILA(row); });
}

// ---------------------------------------------------------------------------------------------
// Buttons and tools

void A00_NewTak::BOTON_Click(int index) {
    const QString code = windowOfButton(index, terminal_.state.WBaseDatos, terminal_.catalog->WGrupoVendedor);
    // Buttons without a window code for this database and seller group do nothing.
    if (code.isEmpty()) return;
    // Flags a new message before its window opens.
    if (code == sale_screen::SendMessageWindow) terminal_.state.WMsgNuevo = true;
    openWindow(code);
}

void A00_NewTak::cuadre_Click() {
    openWindow(sale_screen::CashControlWindow);
}

// CAMBIA_COLOR: the play grid's colour, kept on the server for this user.
void A00_NewTak::Picture6_Click() {
    CatalogSettings& settings = terminal_.catalog->settings;
    // The colour is kept and shown locally before the server call. A DbError then shows its
    // message but leaves the new colour in place for this run.
    const std::optional<QColor> chosen = chooseColour(colourOf(settings.WColor1));
    if (!chosen) return;
    settings.WColor1 = storedColour(*chosen);
    showPlays();
    if (!terminal_.gateway) return;
    // The wait cursor is restored on the success path and on the DbError path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Gateway& gateway = *terminal_.gateway;
        gateway.callProcedure(sale_screen::ColourProcedure,
                              {Param::smallInt(sale_screen::ColourOperation),
                               Param::text(terminal_.state.WUsuario), Param::text(QStringLiteral(" ")),
                               Param::integer(settings.WColor1)},
                              timeouts::standard);
        gateway.CIERRA_RS();
    } catch (const DbError& error) {
        QApplication::restoreOverrideCursor();
        terminal_.platform.messageBoxes.show(
            {.text = error.message(), .title = {}, .icon = MessageIcon::Critical});
        return;
    }
    QApplication::restoreOverrideCursor();
}

void A00_NewTak::Picture4_Click() {
    // Each listed calculator path is started minimized.
    for (const QString& calculator : sale_screen::CalculatorPaths)
        terminal_.platform.processes.start(calculator, {}, WindowStyle::MinimizedFocus);
}

// FIJA_POSICION: the other windows take the screen's place from here on.
void A00_NewTak::Picture7_Click() {
    const QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    // Frame pixels are turned back into twips, the unit the stored position and the terminal state
    // use.
    const int top = frame->y() * sale_screen::TwipsPerPixel;
    const int left = frame->x() * sale_screen::TwipsPerPixel;
    UserSettings& store = terminal_.platform.userSettings;
    store.save(sale_screen::PositionApplication, sale_screen::PositionSection, sale_screen::PositionTopKey,
               QString::number(top));
    store.save(sale_screen::PositionApplication, sale_screen::PositionSection, sale_screen::PositionLeftKey,
               QString::number(left));
    terminal_.state.WArriba = top;
    terminal_.state.WIzquierda = left;
    MUESTRA_AVISO(sale_screen::PositionSaved, 1);
}

void A00_NewTak::Picture10_Click() {
    terminal_.platform.processes.start(sale_screen::Viewer, {sale_screen::ViewerFile},
                                       WindowStyle::NormalFocus);
}

// DESMARCA_PRODUCTOS from the tools: each product unchecked as a click would.
void A00_NewTak::uncheckEveryProduct() {
    run([this] {
        ScreenUpdate update;
        const std::vector<ProductItem>& products = session_.selection().products();
        // Each checked product is unchecked as a click would, and the updates are merged into one
        // for run().
        for (int i = 0; i < static_cast<int>(products.size()); ++i)
            if (products[static_cast<size_t>(i)].checked) update.merge(session_.clickProduct(i, false));
        return update;
    });
}

void A00_NewTak::Picture111_Click() {
    run([this] {
        session_.LIMPIA_ANIMALES();
        return ScreenUpdate{};
    });
}

void A00_NewTak::Picture9_3_Click() {
    run([this] {
        session_.selection().DESMARCA_SORTEOS();
        session_.LIMPIA_ANIMALES();
        return ScreenUpdate{};
    });
}

void A00_NewTak::Picture2_Click() {
    // Privileged operators only; every animal is chosen through the session.
    if (!terminal_.state.WPrivilegiado) return;
    run([this] {
        ScreenUpdate update;
        for (int i = 0; i < static_cast<int>(session_.animals().size()); ++i)
            update.merge(session_.clickAnimal(i, true));
        return update;
    });
}

void A00_NewTak::Option1_Click(int index) {
    CatalogSettings& settings = terminal_.catalog->settings;
    // The index is the print grouping, and WModLot is false only for grouping 0.
    settings.WModLotNum = static_cast<qint16>(index);
    settings.WModLot = index != 0;
}

void A00_NewTak::TDB_HeadClick(int column) {
    // The sort column is kept, so later refreshes sort the same way.
    tdbSortColumn_ = column;
    showDrawTable();
}

// ---------------------------------------------------------------------------------------------
// Timers

void A00_NewTak::TimerTAQ_Timer() {
    // Skipped while the gateway is busy. Otherwise the countdown label updates on every tick, and
    // the closing check runs on the tick closingCount_ reports as due.
    if (databaseBusy()) return;
    const bool due = closingCount_.tick();
    LabelTAQ->setText(closingCount_.label());
    if (due) run([this] { return session_.VERIFICA_CIERRE(); });
}

void A00_NewTak::Timer500_Timer() {
    // Skipped while the gateway is busy or SecEntrada is nonzero. When connected, a ping that does
    // not give Done ends this tick before the closing check; without a connection the check runs
    // with no ping.
    if (databaseBusy() || session_.plays().SecEntrada() != 0) return;
    if (terminal_.gateway && terminal_.gateway->isConnected()) {
        PingContext ping = pingContext(terminal_);
        if (PING_TAQUILLA(ping, *this) != PingResult::Done) return;
    }
    run([this] { return session_.VERIFICA_CIERRE(); });
}

void A00_NewTak::Timer100_Timer() {
    // Each tick moves the status line to the next blink state.
    showNotice(Text22, blinkPrompt(Text22->text()));
}

} // namespace zentavo
