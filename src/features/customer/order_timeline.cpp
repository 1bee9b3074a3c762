/*
 * Draws an order as a column of rows, with a painted dot on the left and the step's title on the
 * right, from what orderProgress() makes of it. The constructor lays everything out once, so a
 * changed order needs a new widget. It hands each Dot its state as flags, and paintEvent() turns
 * them into theme colours at paint time. A cancelled order gets an icon and a sentence instead,
 * with no dots.
 */
#include "features/customer/order_timeline.h"

#include "core/customer/order_progress.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::customer {
namespace {

// A step's dot and the connector down to the next one.
class Dot : public QWidget {
public:
    // connectorDone has three states: empty draws no line, as for the last step; false draws it in
    // the outline colour; true draws it in the colour of done steps.
    Dot(QString icon, bool done, bool current, std::optional<bool> connectorDone)
        : _icon(std::move(icon)), _done(done), _current(current), _connector(connectorDone) {
        setFixedWidth(44);
        // The dot ends at 36 and its glow at 40, so 44 is enough without a connector. With one,
        // the line runs from 38 down to at least 64.
        setMinimumHeight(_connector ? 64 : 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = ThemeController::current().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(6, 4, 32, 32);
        if (_connector) {
            p.setPen(QPen(*_connector ? c.tertiary : c.outlineVariant, 3));
            p.drawLine(QPointF(22, dot.bottom() + 2), QPointF(22, height()));
        }
        p.setPen(Qt::NoPen);
        QColor fill = c.surfaceContainerHighest;
        QColor ink = c.onSurfaceVariant;
        QString icon = _icon;
        // Tested before _done, since the timeline passes the current step as done too; the other
        // way round it would get the check mark and lose its glow.
        if (_current) {
            QColor glow = c.primary;
            glow.setAlphaF(0.18f);
            p.setBrush(glow);
            p.drawEllipse(dot.adjusted(-4, -4, 4, 4));
            fill = c.primary;
            ink = c.onPrimary;
        } else if (_done) {
            fill = c.tertiary;
            ink = c.onTertiary;
            icon = QStringLiteral("check");
        }
        p.setBrush(fill);
        p.drawEllipse(dot);
        p.drawPixmap(QPointF(dot.center().x() - 9, dot.center().y() - 9),
                     ui::MaterialIcons::pixmap(icon, ink, 18, devicePixelRatioF()));
    }

private:
    QString _icon;
    bool _done, _current;
    std::optional<bool> _connector;
};

}  // namespace

OrderTimeline::OrderTimeline(const CustomerOrder& order, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const OrderProgress progress = orderProgress(order);
    if (progress.cancelled) {
        auto* row = new QHBoxLayout;
        auto* icon = new ui::IconView(QStringLiteral("cancel"), 24);
        icon->setColorRole(ColorRole::Error);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new ui::Text(QStringLiteral("Este pedido fue cancelado. Si tienes dudas, escríbenos por el chat."));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
        return;
    }
    const int k = progress.current;
    for (int i = 0; i < progress.steps.size(); ++i) {
        const OrderStep& step = progress.steps[i];
        const bool last = i == progress.steps.size() - 1;
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // With four steps and k = 1, step 0 is done with a done connector, step 1 is current with
        // a plain one, step 2 is plain with a plain one, and step 3 has no connector.
        row->addWidget(new Dot(step.icon, i <= k, i == k, last ? std::nullopt : std::optional<bool>(i < k)), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->setContentsMargins(0, 8, 0, 0);
        auto* title = new ui::Text(step.title, TextRole::TitleSmall);
        title->setWeight(i == k ? 800 : 600);
        if (i > k) title->setColorRole(ColorRole::OnSurfaceVariant);
        texts->addWidget(title);
        if (i == k) {
            auto* caption = new ui::Text(step.caption, TextRole::BodySmall);
            caption->setColorRole(ColorRole::OnSurfaceVariant);
            caption->setWordWrap(true);
            texts->addWidget(caption);
        }
        texts->addStretch();
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
}

}  // namespace qv::customer
