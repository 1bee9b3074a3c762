/*
 * Checks the row breaking and tile arithmetic of two layouts against worked numbers. Each test
 * fills a host with widgets, hands the layout a rectangle through setGeometry and reads the
 * widgets' geometry back, and also asks for sizes by width alone. The host is never shown, so the
 * placing has to happen within setGeometry itself.
 */
#include "ui/kit/flow_layout.h"
#include "ui/kit/tile_grid_layout.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace qv::ui;

namespace {
QWidget* fixedBox(QWidget* parent, int w, int h) {
    auto* box = new QWidget(parent);
    box->setFixedSize(w, h);
    return box;
}
}  // namespace

TEST(FlowLayout, WrapsRowsWithItsGaps) {
    QWidget host;
    auto* flow = new FlowLayout(&host, 12, 8);
    std::vector<QWidget*> boxes;
    for (int w : {100, 100, 60, 150, 40}) {
        boxes.push_back(fixedBox(&host, w, 30));
        flow->addWidget(boxes.back());
    }
    flow->setGeometry(QRect(0, 0, 280, 200));
    // Row 1: 100 + 12 + 100 + 12 + 60 = 284 > 280, so 60 wraps.
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 100, 30));
    EXPECT_EQ(boxes[1]->geometry(), QRect(112, 0, 100, 30));
    EXPECT_EQ(boxes[2]->geometry(), QRect(0, 38, 60, 30));
    // Gaps stand only between items: 60 + 12 puts this box at 72, and 72 + 150 + 12 puts the next
    // at 234, where it ends at 274 of 280.
    EXPECT_EQ(boxes[3]->geometry(), QRect(72, 38, 150, 30));
    EXPECT_EQ(boxes[4]->geometry(), QRect(234, 38, 40, 30));
    EXPECT_EQ(flow->heightForWidth(280), 68);
    EXPECT_EQ(flow->heightForWidth(1000), 30);
    // An item wider than the row still gets a row of its own.
    EXPECT_EQ(flow->heightForWidth(120), 30 * 5 + 8 * 4);
    boxes[2]->hide();  // hidden items take no room
    flow->setGeometry(QRect(0, 0, 400, 200));
    // Neither the hidden box's width nor its gap counts: 100 + 12 + 100 + 12 = 224, and 224 + 150
    // = 374 fits in 400.
    EXPECT_EQ(boxes[3]->geometry().topLeft(), QPoint(224, 0));
}

TEST(TileGridLayout, ColumnsFromTheMaximumTileWidth) {
    QWidget host;
    auto* grid = new TileGridLayout(320, 1.5, 12, &host);
    grid->setContentsMargins(16, 16, 16, 16);
    std::vector<QWidget*> tiles;
    for (int i = 0; i < 5; ++i) {
        tiles.push_back(new QWidget(&host));
        grid->addWidget(tiles.back());
    }
    // Width 696 leaves 664 = 2 * 332, still two columns; one pixel more starts a third.
    struct Case {
        int width, columns;
        double tileWidth;
    };
    // usable = width - 32; columns = ceil(usable / (320 + 12)); tile = (usable - 12 (columns - 1)) / columns
    for (const Case& c : {Case{1000, 3, (968 - 24) / 3.0}, Case{676, 2, (644 - 12) / 2.0}, Case{352, 1, 320.0},
                          Case{353, 1, 321.0}, Case{696, 2, (664 - 12) / 2.0}, Case{697, 3, (665 - 24) / 3.0}, Case{200, 1, 168.0}}) {
        EXPECT_EQ(grid->columnCount(c.width), c.columns) << c.width;
        EXPECT_NEAR(grid->tileSize(c.width).width(), c.tileWidth, 1e-9) << c.width;
        EXPECT_NEAR(grid->tileSize(c.width).height(), c.tileWidth / 1.5, 1e-9) << c.width;
    }
    grid->setGeometry(QRect(0, 0, 676, 800));
    EXPECT_EQ(tiles[0]->geometry(), QRect(16, 16, 316, 211));
    EXPECT_EQ(tiles[1]->geometry().left(), 16 + 316 + 12);
    EXPECT_EQ(tiles[2]->geometry().top(), 16 + 211 + 12);
    // Third row: its top comes from unrounded heights, 16 + 2 * 222.67 = 461.33, so 461. Adding up
    // rows rounded to 211 would give 462.
    EXPECT_EQ(tiles[4]->geometry().top(), qRound(16 + 2 * (632 / 2.0 / 1.5 + 12)));
    // 3 rows of 210.67 with 2 gaps, plus the margins.
    EXPECT_EQ(grid->heightForWidth(676), qRound(3 * (632 / 2.0 / 1.5) + 24) + 32);
}
