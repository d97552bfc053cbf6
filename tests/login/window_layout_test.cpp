// Where windows stand in the main window's area, and how a notice fits its line.

#include "connection/window_layout.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

TEST(WindowPlacement, ChildWindowsFollowTheLayoutRuleUnlessTheyHaveTheirOwn) {
    const QSize area(1366, 700);
    const QSize sale(1276, 680);
    const struct {
        const char* name;
        WindowPlacement placement;
        QSize saleScreen, own, minimum;
        QRect expected;
    } cases[] = {
        // The sale screen's size, centred horizontally, a fifth of the free height above.
        {"like the sale screen", {Placement::LikeSaleScreen, {}}, sale, {300, 200}, {}, {45, 4, 1276, 680}},
        {"sale screen not loaded yet", {Placement::LikeSaleScreen, {}}, {}, {400, 300}, {}, {483, 80, 400, 300}},
        {"contents need more room", {Placement::LikeSaleScreen, {}}, {800, 500}, {}, {900, 300}, {233, 40, 900, 500}},
        {"centred both ways", {Placement::LikeSaleScreenCentred, {}}, {800, 500}, {}, {}, {283, 100, 800, 500}},
        {"own size centred", {Placement::CentredOwnSize, {}}, sale, {300, 200}, {}, {533, 250, 300, 200}},
        {"own size, overview rule", {Placement::OwnSizeLikeOverview, {}}, sale, {600, 360}, {}, {383, 68, 600, 360}},
        // 500, 10 twips: 33, 1 pixels; 19000 x 9800 twips: 1267 x 653 pixels.
        {"own geometry", {Placement::OwnGeometry, QRect(500, 10, 19000, 9800)}, sale, {}, {}, {33, 1, 1267, 653}},
        // Never past the area's right or bottom edge while it fits, never past the top-left.
        {"own geometry kept inside", {Placement::OwnGeometry, QRect(3000, 3000, 18250, 10350)}, sale, {}, {},
         {149, 10, 1217, 690}},
        {"larger than the area", {Placement::LikeSaleScreen, {}}, {1500, 800}, {}, {}, {0, 0, 1500, 800}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeWindow(c.placement, area, c.saleScreen, c.own, c.minimum), c.expected) << c.name;
}

// A font in which every character is `points` pixels wide.
int fixedWidth(const QString& text, double points) {
    return static_cast<int>(text.size() * points);
}

TEST(NoticeFit, TheWholeTextShowsSmallerOrOnMoreLines) {
    const struct {
        const char* text;
        int width;
        double expectedPoints;
        QStringList expectedLines;
    } cases[] = {
        {"NO HAY JUGADAS", 200, 14, {"NO HAY JUGADAS"}},                           // fits as it is
        {"NO HAY JUGADAS PARA IMPRIMIR", 300, 10.5, {"NO HAY JUGADAS PARA IMPRIMIR"}}, // 28 chars: 10.5 pt
        {"NO HAY JUGADAS PARA IMPRIMIR", 150, 6, {"NO HAY JUGADAS PARA", "IMPRIMIR"}},  // wrapped at 6 pt
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 60, 6, {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ"}}, // a word cut only when alone
        {"", 100, 14, {""}},
    };
    for (const auto& c : cases) {
        const NoticeFit fit = fitNotice(QString::fromLatin1(c.text), c.width, 14, 6, fixedWidth);
        EXPECT_DOUBLE_EQ(fit.points, c.expectedPoints) << c.text;
        EXPECT_EQ(fit.lines, c.expectedLines) << c.text;
        for (const QString& line : fit.lines) EXPECT_LE(fixedWidth(line, fit.points), c.width) << c.text;
    }
}

} // namespace
