/*
 * Builds a vertically centred placeholder column, with a stretch above and below the content. The
 * icon sits in a small local widget that paints its own disc, while the text and the action are
 * added only when given.
 */
#include "features/customer/friendly_empty.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv::customer {
namespace {
// Paints the disc itself and leaves the icon to a child widget, which Qt draws on top of its
// parent.
class Circle : public QWidget {
public:
    explicit Circle(const QString& icon) {
        setFixedSize(64, 64);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ui::IconView(icon, 30);
        view->setColorRole(ColorRole::OnSecondaryContainer);
        layout->addWidget(view, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is read from the theme at each paint and not stored, so a repaint picks up a
        // changed theme.
        p.setBrush(ThemeController::current().colors.secondaryContainer);
        p.drawEllipse(rect());
    }
};
}  // namespace

FriendlyEmpty::FriendlyEmpty(const QString& iconName, const QString& title, const QString& text, QWidget* action,
                             QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch();
    column->addWidget(new Circle(iconName), 0, Qt::AlignHCenter);
    _title = new ui::Text(title, TextRole::TitleMedium);
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    column->addWidget(_title);
    // With an empty text no label is made and _text stays null, so textLabel() can return nullptr.
    if (!text.isEmpty()) {
        _text = new ui::Text(text, TextRole::BodyMedium);
        _text->setColorRole(ColorRole::OnSurfaceVariant);
        _text->setAlignment(Qt::AlignCenter);
        _text->setWordWrap(true);
        column->addWidget(_text);
    }
    // Adding the action to the layout makes it a child of this widget, which then owns it.
    if (action) column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch();
}

}  // namespace qv::customer
