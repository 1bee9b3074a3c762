#include "support/wait.h"
#include "ui/kit/drop_down.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

namespace {

// Whether any pixel of `area` differs from the box's fill (as seen in the padding before the
// text): something was drawn there.
bool drawnIn(const QImage& image, const QRect& area, QRgb fill) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != fill) return true;
    return false;
}

// Each choice, shown, must fit whole between the start and the arrow.
void expectEveryChoiceWhole(DropDown* drop) {
    const QFontMetrics fm(drop->font());
    for (int i = 0; i < drop->count(); ++i) {
        drop->setCurrentIndex(i);
        const QString text = drop->itemText(i);
        EXPECT_GE(drop->textRect().width(), fm.horizontalAdvance(text)) << text.toStdString();
        EXPECT_LT(drop->textRect().right(), drop->arrowRect().left()) << text.toStdString();
        EXPECT_TRUE(drop->rect().contains(drop->arrowRect())) << text.toStdString();
        // Nothing of the text is painted in the gap left before the arrow.
        const QImage shot = drop->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb fill = shot.pixel(drop->textRect().left() / 2, drop->height() / 2);
        const QRect gap(QPoint(drop->textRect().right() + 1, drop->height() / 4),
                        QPoint(drop->arrowRect().left() - 1, drop->height() * 3 / 4));
        ASSERT_TRUE(gap.isValid());
        EXPECT_FALSE(drawnIn(shot, gap, fill)) << text.toStdString();
        // The text itself was drawn.
        EXPECT_TRUE(drawnIn(shot, drop->textRect().adjusted(0, drop->height() / 4, 0, -drop->height() / 4), fill));
    }
}

// A payment line squeezes its drop-down between wide fields; the longest choice still shows.
TEST(DropDown, ShowsItsLongestChoiceWholeBesideTheArrow) {
    ThemeController::current();
    QWidget window;
    window.resize(420, 80);
    auto* row = new QHBoxLayout(&window);
    auto* drop = new DropDown;
    drop->addItems({"Efectivo", "Tarjeta", "Transferencia", "Puntos"});
    row->addWidget(drop);
    row->addWidget(new TextField("Monto"), 1);
    row->addWidget(new TextField("Referencia"), 1);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return drop->width() > 0 && drop->isVisible(); }));
    expectEveryChoiceWhole(drop);

    // A longer choice arriving later (a sync brought a new method) widens it.
    drop->addItem("Transferencia bancaria internacional");
    ASSERT_TRUE(waitUntil([&] {
        return drop->textRect().width() >= QFontMetrics(drop->font()).horizontalAdvance(drop->itemText(4));
    }));
    expectEveryChoiceWhole(drop);
}

// The payment method's open list shows all its choices whole, as tall as the box, none behind a
// scroll arrow.
TEST(DropDown, TheOpenListShowsEveryChoiceWhole) {
    ThemeController::current();
    QWidget window;
    window.resize(1280, 720);
    auto* drop = new DropDown(&window);
    drop->addItems({"Efectivo", "Tarjeta", "Transferencia"});
    drop->move(40, 200);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return drop->isVisible(); }));

    drop->showPopup();
    QAbstractItemView* list = drop->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->viewport()->height() > 0; }));
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    const QRect seen = list->viewport()->rect();
    const QFontMetrics fm(list->font());
    int whole = 0;
    for (int i = 0; i < drop->count(); ++i) {
        const QRect row = list->visualRect(list->model()->index(i, 0));
        const std::string text = drop->itemText(i).toStdString();
        EXPECT_GE(row.height(), drop->height()) << text;
        EXPECT_TRUE(seen.contains(row)) << text;
        EXPECT_GE(row.width(), fm.horizontalAdvance(drop->itemText(i))) << text;
        if (seen.contains(row)) ++whole;
    }
    EXPECT_EQ(whole, drop->count());
    // Only the rows are offered: nothing else (no scroll arrows) takes the list's room.
    EXPECT_LE(list->height(), drop->count() * drop->height() + 2 * list->frameWidth() + 8);
    drop->hidePopup();
}

}  // namespace
