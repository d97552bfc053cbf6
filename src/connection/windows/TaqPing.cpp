/*
 * A reconnection notice window with the attempt text on top and, below it, the cancel hint, which
 * is rewritten each time the window shows. closeReconnecting only hides it and leaves the program
 * running; a real close, such as through its X, calls endProgram.
 */
#include "connection/windows/TaqPing.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace zentavo {

TaqPing::TaqPing(std::function<void()> endProgram, QWidget* parent)
    : QWidget(parent, Qt::Window), Text1(new QLineEdit(this)), Text2(new QLineEdit(this)),
      endProgram_(std::move(endProgram)) {
    setWindowTitle(QStringLiteral("TaqPing.....  Proceso de Reconección   Wait"));
    Text1->setObjectName(QStringLiteral("Text1"));
    Text2->setObjectName(QStringLiteral("Text2"));
    Text1->setReadOnly(true);
    Text2->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text2);
    layout->addWidget(Text1);
}

void TaqPing::showReconnecting() {
    show();
    raise();
    // repaint paints at once, so the notice appears even while the caller keeps the event loop
    // from running.
    repaint();
}

void TaqPing::showAttempt(const QString& text) {
    Text2->setText(text);
    repaint();
}

void TaqPing::closeReconnecting() { hide(); }

void TaqPing::showEvent(QShowEvent* event) {
    Text1->setText(QStringLiteral("Para cancelar = 3 Click a la X "));
    QWidget::showEvent(event);
}

void TaqPing::closeEvent(QCloseEvent* event) {
    event->accept();
    endProgram_();
}

} // namespace zentavo
