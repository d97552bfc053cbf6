#pragma once
// Where the terminal's windows stand and how their notices fit their lines: plain rules, no
// widgets. Sizes are in pixels unless a name says twips (15 twips to a pixel).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace zentavo {

constexpr int TwipsPerPixel = 15;
int twipsToPixels(double twips);

// How a child window of the main window is placed when it loads.
enum class Placement {
    // The sale screen's width and height, centred horizontally, a fifth of the free height above.
    LikeSaleScreen,
    // The sale screen's width and height, centred both ways.
    LikeSaleScreenCentred,
    // Its own size and place, given in twips.
    OwnGeometry,
    // Its own size, centred both ways.
    CentredOwnSize,
    // Its own size, centred horizontally, a fifth of the free height above.
    OwnSizeLikeOverview,
};

struct WindowPlacement {
    Placement kind = Placement::LikeSaleScreen;
    QRect twips; // OwnGeometry only: left, top, width, height
};

// The frame a window gets: its close box (the control box), minimise and maximise buttons, and
// whether its border lets the operator change its size.
struct WindowFrame {
    bool controlBox = true;
    bool minimizeButton = true;
    bool maximizeButton = true;
    bool fixedBorder = false;
};

// Centred horizontally, a fifth of the free height above; never past the top-left corner.
QPoint overviewPosition(QSize area, QSize window);
QPoint centredPosition(QSize area, QSize window);

// The size and place of a window (its frame included) in an area. `saleScreen` is the sale
// screen's size (empty before it has loaded: the window keeps its own size then); `own` the
// window's own size; `minimum` the least size at which its contents fit, never gone under.
QRect placeWindow(const WindowPlacement& placement, QSize area, QSize saleScreen, QSize own, QSize minimum);

// A notice on a line of `width` pixels: the largest font size from `points` down to
// `minimumPoints` (in half points) at which the whole text fits on the line; when none does, the
// text is broken into lines at that smallest size. `measure(text, points)` gives a text's width.
struct NoticeFit {
    double points = 0;
    QStringList lines; // one line when the text fits as it is
};
using TextMeasure = std::function<int(const QString& text, double points)>;
NoticeFit fitNotice(const QString& text, int width, double points, double minimumPoints, const TextMeasure& measure);

} // namespace zentavo
