/*
 * Implements the shared window life cycle for windows held in QMdiSubWindow frames and for
 * top-level dialogs. FormActivation filters its window's first Show to run the load and activate
 * routines, then listens to the area's subWindowActivated signal to run activate again.
 * FrameCloser watches the inner window's Hide and destruction and closes the frame. The decorate
 * and place functions set frame flags and geometry; the "fixedBorder" property set by
 * decorateSubWindow is read later by placeSubWindow. showNotice and fitTexts shrink fonts in
 * 0.5-point steps until text fits. FocusKeeper filters every Show and Hide in the application to
 * move activation.
 */
#include "connection/windows/form_life_cycle.h"

#include "platform/windows/window_decorations.h"

#include <QApplication>
#include <QEvent>
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cmath>

namespace zentavo {

namespace {

// Null when the window's parent is not a QMdiSubWindow, as for a top-level dialog.
QMdiSubWindow* frameOf(const QWidget* window) {
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

// Closes the frame once the window inside it has closed (or hidden itself, as a dialog does when
// it is done). A frame that hides its window while minimised keeps it.
class FrameCloser : public QObject {
public:
    // Parented to the frame, so it is deleted with the frame and needs no other owner.
    FrameCloser(QMdiSubWindow* frame, QWidget* window) : QObject(frame), frame_(frame), window_(window) {
        window->installEventFilter(this);
        // Destruction gives no Hide to filter, so the close is checked on the next event-loop
        // turn, once the frame has dropped the window.
        connect(window, &QObject::destroyed, this, [this] { closeFrameLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is never consumed: the base call returns false and the Hide still reaches the
        // window.
        if (watched == window_ && event->type() == QEvent::Hide && windowGone()) frame_->close();
        return QObject::eventFilter(watched, event);
    }

private:
    bool windowGone() const {
        // A QMdiSubWindow hides its widget when minimised or shaded, so those hides must not count
        // as the window closing.
        if (frame_.isNull() || !frame_->isVisible()) return false;
        if (frame_->isMinimized() || frame_->isShaded()) return false;
        // A window moved to another parent has left this frame, which counts as closed too.
        return window_.isNull() || window_->isHidden() || window_->parentWidget() != frame_;
    }

    void closeFrameLater() {
        if (frame_.isNull()) return;
        // With frame_ as the timer's context, the lambda is dropped if the frame is destroyed
        // first.
        QTimer::singleShot(0, frame_, [this] {
            if (windowGone()) frame_->close();
        });
    }

    QPointer<QMdiSubWindow> frame_;
    QPointer<QWidget> window_;
};

// Property key that stores a line's first font size, so later calls start from it and not from a
// size an earlier notice already shrank.
const char* const NoticePoints = "zentavoNoticePoints";

double noticeBasePoints(QWidget* line) {
    const QVariant stored = line->property(NoticePoints);
    if (stored.isValid()) return stored.toDouble();
    // pointSizeF() is -1 for a font set in pixels, so 10 points is used as the base then.
    const double points = line->font().pointSizeF() > 0 ? line->font().pointSizeF() : 10;
    line->setProperty(NoticePoints, points);
    return points;
}

TextMeasure measureWith(const QFont& base) {
    return [base](const QString& text, double points) {
        QFont font = base;
        font.setPointSizeF(points);
        // Width rounded up, so a text measured at 99.2 pixels counts as 100 and is not judged to
        // fit by a fraction.
        return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    };
}

} // namespace

FormActivation::FormActivation(QWidget* window, std::function<void()> load, std::function<void()> activate)
    : QObject(window), window_(window), load_(std::move(load)), activate_(std::move(activate)) {
    // The object name is what of() searches for among the window's direct children.
    setObjectName(QStringLiteral("FormActivation"));
    window->installEventFilter(this);
}

FormActivation* FormActivation::of(const QWidget* window) {
    return window ? window->findChild<FormActivation*>(QStringLiteral("FormActivation"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void FormActivation::activateAgain() {
    // Before the first show nothing runs; load and activate happen at that show instead.
    if (shown_) activate_();
}

bool FormActivation::eventFilter(QObject* watched, QEvent* event) {
    // Only the first Show counts; later shows, such as after a restore, come back through the
    // area's signal in attach().
    if (watched == window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        attach();
        if (load_) load_();
        // Set to the own frame before activate runs, so the subWindowActivated that follows this
        // first show does not run activate a second time.
        lastActive_ = frameOf(window_);
        activate_();
    }
    return QObject::eventFilter(watched, event);
}

void FormActivation::attach() {
    QMdiSubWindow* frame = frameOf(window_);
    // Runs once, and only for a window inside a frame in an area; a top-level dialog gets activate
    // at its first show only.
    if (attached_ || !frame || !frame->mdiArea()) return;
    attached_ = true;
    connect(frame->mdiArea(), &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* active) {
        if (!active) return; // the main window lost the focus (a message box, a dialog, another program)
        // Example: A is active, B is activated (lastActive_ = B), then A again: active == A and
        // lastActive_ != A, so A's activate runs; clicking A once more changes nothing.
        const bool again = active == frame && lastActive_ != frame;
        lastActive_ = active;
        if (again) activate_();
    });
}

void decorateSubWindow(QMdiSubWindow* frame, const WindowFrame& declared) {
    // CustomizeWindowHint makes the title bar show only the buttons added below.
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (declared.controlBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (declared.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
    if (declared.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
    frame->setWindowFlags(flags);
    // Kept on the frame for placeSubWindow, which then fixes its size.
    frame->setProperty("fixedBorder", declared.fixedBorder);
}

void decorateDialog(QWidget* dialog, const WindowFrame& declared) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (declared.controlBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (declared.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
    if (declared.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
    if (declared.fixedBorder) flags |= Qt::MSWindowsFixedSizeDialogHint;
    // setWindowFlags hides a visible widget, so the visibility is kept here and restored at the
    // end.
    const bool visible = dialog->isVisible();
    dialog->setWindowFlags(flags);
    if (!declared.minimizeButton && !declared.maximizeButton) {
        // A window manager that offers no maximise button on a window of one size only.
        dialog->setFixedSize(dialog->size().expandedTo(dialog->minimumSizeHint()));
        askForTitleOnly(dialog, declared.controlBox);
    }
    if (visible) dialog->show();
}

void placeSubWindow(QMdiSubWindow* frame, const WindowPlacement& placement, double saleWidthTwips,
                    double saleHeightTwips) {
    QMdiArea* area = frame->mdiArea();
    QWidget* window = frame->widget();
    if (!area || !window) return;
    // The frame's title bar and borders around the window.
    frame->ensurePolished();
    // The style adds its title bar and borders only once polished; before that these margins could
    // be zero.
    const QMargins around = frame->contentsMargins();
    const QSize margins(around.left() + around.right(), around.top() + around.bottom());
    const QSize saleScreen = saleWidthTwips > 0 && saleHeightTwips > 0
                                 ? QSize(twipsToPixels(saleWidthTwips), twipsToPixels(saleHeightTwips)) + margins
                                 : QSize();
    WindowPlacement inFrame = placement;
    if (placement.kind == Placement::OwnGeometry) {
        // Its own size is the window's; the frame goes around it.
        inFrame.twips.setWidth(placement.twips.width() + margins.width() * TwipsPerPixel);
        inFrame.twips.setHeight(placement.twips.height() + margins.height() * TwipsPerPixel);
    }
    // A hidden frame has no size of its own yet, so its size hint is the lower bound.
    QSize own = (frame->isVisible() ? frame->size() : QSize()).expandedTo(frame->sizeHint());
    // A size the window gave itself.
    if (window->testAttribute(Qt::WA_Resized)) own = own.expandedTo(window->size() + margins);
    // Whichever is larger, the window's own minimum or its hint, plus the frame around it.
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize()) + margins;
    const QRect where = placeWindow(inFrame, area->viewport()->size(), saleScreen, own, minimum);
    // A fixed border also stops the user from resizing the frame.
    if (frame->property("fixedBorder").toBool())
        frame->setFixedSize(where.size());
    else
        frame->resize(where.size());
    frame->move(where.topLeft());
}

void closeFrameWithWindow(QMdiSubWindow* frame) {
    // Does nothing for an empty frame; the closer belongs to the frame.
    if (QWidget* window = frame->widget()) new FrameCloser(frame, window);
}

void showNotice(QLineEdit* line, const QString& text, double minimumPoints) {
    // Always the line's first font size, so a short notice after a long one returns to full size.
    const double points = noticeBasePoints(line);
    QFont font = line->font();
    // 12 pixels of the line's width are kept free of text.
    const int width = line->width() - 12;
    NoticeFit fit = fitNotice(text, width, points, minimumPoints, measureWith(font));
    // A line edit has one line: smaller still rather than cut.
    while (fit.lines.size() > 1 && fit.points > 4) {
        // The minimum is lowered with each try, so the text may end under minimumPoints but never
        // at 4 points or less. Example: base 10, minimum 7, still two lines at 7: tries 6.5, then
        // 6, until one line.
        fit = fitNotice(text, width, fit.points - 0.5, fit.points - 0.5, measureWith(font));
    }
    font.setPointSizeF(fit.points);
    line->setFont(font);
    line->setText(text);
    // Shows the start of the text and not its end where setText left the cursor.
    line->setCursorPosition(0);
}

void showNotice(QLabel* line, const QString& text, double minimumPoints) {
    const double points = noticeBasePoints(line);
    QFont font = line->font();
    // The label's margins on both sides and 4 pixels more are kept free of text.
    const int width = line->contentsRect().width() - 2 * line->margin() - 4;
    const NoticeFit fit = fitNotice(text, width, points, minimumPoints, measureWith(font));
    font.setPointSizeF(fit.points);
    line->setFont(font);
    // Still too long at the smallest size: the label breaks it into lines.
    line->setWordWrap(fit.lines.size() > 1);
    line->setText(text);
}

namespace {

// The font of `widget` made smaller until `fits` holds (or the smallest size is reached).
template <typename Fits> void shrinkUntil(QWidget* widget, double minimumPoints, Fits fits) {
    QFont font = widget->font();
    // A font set in pixels has no point size to reduce, and is left as it is.
    if (font.pointSizeF() <= 0) return;
    // Example: 9 points with a minimum of 6 tries 8.5, 8 and so on down to 6, and stops there even
    // if the text still does not fit.
    while (!fits() && font.pointSizeF() - 0.5 >= minimumPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        // Set at each step, because fits() measures with the widget's current font.
        widget->setFont(font);
    }
}

} // namespace

void fitTexts(QWidget* window, double minimumPoints) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window)) continue;
        // The text and the room the style gives around it (and the box or circle of an option).
        const int around = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) ? 24 : 8;
        // The '&' of a shortcut is not drawn, so it is left out of the width.
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        shrinkUntil(button, minimumPoints, [button, text, around] {
            return QFontMetricsF(button->font()).horizontalAdvance(text) + around <= button->width();
        });
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Wrapped labels already fit by breaking lines, and picture labels have no text to fit.
        if (label->text().isEmpty() || label->wordWrap() || !label->isVisibleTo(window) || !label->pixmap().isNull())
            continue;
        shrinkUntil(label, minimumPoints, [label] {
            return QFontMetricsF(label->font()).horizontalAdvance(label->text()) + 2 * label->margin() + 2 <=
                   label->contentsRect().width();
        });
    }
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
        if (box->title().isEmpty()) continue;
        // Only the title gets the smaller font; what the frame holds keeps its own.
        QHash<QWidget*, QFont> own;
        // Setting the box's font passes it down to children without a font of their own, so the
        // children's fonts are saved first and set again afterwards.
        for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) own.insert(child, child->font());
        shrinkUntil(box, minimumPoints, [box] {
            return QFontMetricsF(box->font()).horizontalAdvance(box->title()) + 24 <= box->width();
        });
        for (auto it = own.cbegin(); it != own.cend(); ++it) it.key()->setFont(it.value());
    }
}

namespace {

class FocusKeeper : public QObject {
public:
    explicit FocusKeeper(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {
        // An application-wide filter sees the Show and Hide of every widget, including dialogs not
        // parented to the main window.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Always returns false, so no event is ever blocked.
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || window == main_ || window->windowType() == Qt::Popup ||
            window->windowType() == Qt::ToolTip || window->windowType() == Qt::SplashScreen)
            return false;
        if (event->type() == QEvent::Show) {
            // Deferred until the show has finished; with the window as context the call is dropped
            // if it is destroyed first.
            QTimer::singleShot(0, window, [window] {
                if (window->isVisible() && QApplication::activeWindow() != window) {
                    window->raise();
                    window->activateWindow();
                }
            });
        } else {
            QTimer::singleShot(0, main_, [main = main_] {
                if (main.isNull() || !main->isVisible()) return;
                QWidget* modal = QApplication::activeModalWidget();
                // A modal dialog still open takes the activation before the main window.
                QWidget* next = modal ? modal : main.data();
                if (QApplication::activeWindow() == next) return;
                next->activateWindow();
                // Gives the keyboard back to the control that last had focus in that window.
                if (QWidget* focus = next->focusWidget()) focus->setFocus(Qt::ActiveWindowFocusReason);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> main_;
};

} // namespace

void keepKeyboardFocus(QWidget* mainWindow) {
    // Owned by the main window, so the filter goes away with it.
    new FocusKeeper(mainWindow);
}

} // namespace zentavo
