/*
 * Works out window geometry and notice fitting with plain arithmetic. placeWindow first picks a
 * size from the placement kind and raises it to the minimum, then picks a position for that size.
 * fitNotice lowers a font in half-point steps and falls back to word wrapping at the smallest
 * size. Text widths come only from the supplied measure function, so no widget is needed.
 */
#include "connection/window_layout.h"

#include <algorithm>
#include <cmath>

namespace zentavo {

int twipsToPixels(double twips) {
    // The result is rounded to the nearest pixel and is never below 1. For example 3000 twips give
    // 200, and 7 twips round to 0 and give 1.
    return std::max(1, static_cast<int>(std::lround(twips / TwipsPerPixel)));
}

QPoint overviewPosition(QSize area, QSize window) {
    // Negative free space is clamped to 0. For example an 800x600 area and a 400x300 window give
    // (200, 60).
    return {std::max(0, (area.width() - window.width()) / 2), std::max(0, (area.height() - window.height()) / 5)};
}

QPoint centredPosition(QSize area, QSize window) {
    return {std::max(0, (area.width() - window.width()) / 2), std::max(0, (area.height() - window.height()) / 2)};
}

QRect placeWindow(const WindowPlacement& placement, QSize area, QSize saleScreen, QSize own, QSize minimum) {
    // The size starts as the window's own. The sale-screen kinds keep it while the sale screen is
    // empty, and OwnGeometry replaces it with its twips size.
    QSize size = own;
    switch (placement.kind) {
    case Placement::LikeSaleScreen:
    case Placement::LikeSaleScreenCentred:
        if (!saleScreen.isEmpty()) size = saleScreen;
        break;
    case Placement::OwnGeometry:
        size = QSize(twipsToPixels(placement.twips.width()), twipsToPixels(placement.twips.height()));
        break;
    case Placement::CentredOwnSize:
    case Placement::OwnSizeLikeOverview:
        break;
    }
    // The minimum is applied before any position is chosen, so centring and clamping use the size
    // the window will really have.
    size = size.expandedTo(minimum);
    switch (placement.kind) {
    case Placement::LikeSaleScreenCentred:
    case Placement::CentredOwnSize:
        return {centredPosition(area, size), size};
    case Placement::OwnGeometry: {
        const QPoint corner(twipsToPixels(placement.twips.left()), twipsToPixels(placement.twips.top()));
        // The corner is pulled back so the window ends inside the area, but never past 0 when the
        // window is larger. For example corner 700 with width 200 in an 800 area gives 600.
        return {QPoint(std::max(0, std::min(corner.x(), area.width() - size.width())),
                       std::max(0, std::min(corner.y(), area.height() - size.height()))),
                size};
    }
    case Placement::LikeSaleScreen:
    case Placement::OwnSizeLikeOverview:
        break;
    }
    return {overviewPosition(area, size), size};
}

namespace {

// The words of `text` in lines no wider than `width` (a word wider than the line gets a line of
// its own and is cut between characters).
QStringList wrapped(const QString& text, int width, double points, const TextMeasure& measure) {
    // Words are added greedily: a word joins the current line while the joined text still measures
    // within the width.
    QStringList lines;
    QString line;
    const auto fits = [&](const QString& candidate) { return measure(candidate, points) <= width; };
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.isEmpty()) lines << line;
        line = word;
        // A word too wide on its own is cut. Its longest prefix that fits, at least one character,
        // becomes a line, and the rest is tried again.
        while (!fits(line) && line.size() > 1) {
            int cut = line.size() - 1;
            while (cut > 1 && !fits(line.left(cut)))
                --cut;
            lines << line.left(cut);
            line = line.mid(cut);
        }
    }
    // An empty text still gives one empty line, so the caller always gets at least one line.
    if (!line.isEmpty() || lines.isEmpty()) lines << line;
    return lines;
}

} // namespace

NoticeFit fitNotice(const QString& text, int width, double points, double minimumPoints, const TextMeasure& measure) {
    // From 14 down to 10 this tries 14, 13.5, and so on down to 10. The first size at which the
    // text fits returns it unchanged as a single line.
    for (double size = points; size >= minimumPoints; size -= 0.5)
        if (measure(text, size) <= width) return {size, {text}};
    // simplified() collapses runs of blanks first, so only the wrapped result loses the text's
    // original spacing.
    return {minimumPoints, wrapped(text.simplified(), width, minimumPoints, measure)};
}

} // namespace zentavo
