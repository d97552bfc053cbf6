/*
 * A fixed-size confirmation dialog whose two buttons write the operator's answer to WRespuesta in
 * the terminal state before closing; the caller opens it and then reads WRespuesta. Esc goes
 * through reject, which routes to the "NO" handler, so closing by Esc also leaves false.
 */
#include "messages/windows/DB_08.h"

#include "connection/terminal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zentavo::messages {

DB_08::DB_08(Terminal& terminal, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Label1(new QLabel(QStringLiteral("CONFIRME SI  QUIERE ELIMINAR EL MENSAJE"), this)),
      OKButton(new QPushButton(QStringLiteral("SI"), this)),
      CancelButton(new QPushButton(QStringLiteral("NO"), this)), terminal_(terminal) {
    setWindowTitle(QStringLiteral("DB_08: CONTROL DE ELIMINACION"));
    // Plain text, so the label is never read as markup.
    Label1->setTextFormat(Qt::PlainText);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Neither button becomes the default when focused, so Enter alone does not answer.
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKButton, &QPushButton::clicked, this, &DB_08::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &DB_08::CancelButton_Click);
    adjustSize();
    // Centred on the available area of the screen the dialog is on; without a screen it stays
    // where it was.
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void DB_08::OKButton_Click() {
    terminal_.state.WRespuesta = true;
    accept();
}

void DB_08::CancelButton_Click() {
    terminal_.state.WRespuesta = false;
    // QDialog::reject is called by name because this class's reject calls back into this method
    // and would recurse.
    QDialog::reject();
}

void DB_08::reject() {
    CancelButton_Click();
}

} // namespace zentavo::messages
