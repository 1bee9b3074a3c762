#include "features/kitchen/ticket_card.h"

#include "core/domain/status_words.h"
#include "features/orders/quantity_label.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::kitchen {

TicketCard::TicketCard(QWidget* parent) : ui::Card(parent) {
    setFixedWidth(width);
    setClipsContent(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);

    _header = new QWidget(this);
    _header->setAutoFillBackground(true);
    auto* headerColumn = new QVBoxLayout(_header);
    headerColumn->setContentsMargins(16, 12, 16, 10);
    headerColumn->setSpacing(2);
    auto* top = new QHBoxLayout;
    _destination = new ui::Text({}, TextRole::TitleLarge);
    _destination->setWordWrap(true);
    _minutesLabel = new ui::Text({}, TextRole::TitleSmall);
    _minutesLabel->setWeight(700);
    _minutesLabel->setContentsMargins(8, 5, 0, 0);
    top->addWidget(_destination, 1);
    top->addWidget(_minutesLabel, 0, Qt::AlignRight | Qt::AlignTop);
    headerColumn->addLayout(top);
    _numberLabel = new ui::Text({}, TextRole::BodyMedium);
    _numberLabel->setElided(true);
    headerColumn->addWidget(_numberLabel);
    _header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(_header);

    _lines = new QVBoxLayout;
    _lines->setContentsMargins(8, 4, 8, 4);
    _lines->setSpacing(0);
    column->addLayout(_lines);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 4, 12, 0);
    actions->setSpacing(8);
    _start = new ui::Button(QStringLiteral("Empezar"), ui::Button::Variant::Outlined);
    _allReady = new ui::Button(QStringLiteral("Todo listo"), ui::Button::Variant::Filled);
    actions->addWidget(_start, 1);
    actions->addWidget(_allReady, 1);
    column->addLayout(actions);

    connect(_start, &QPushButton::clicked, this, [this] {
        QStringList ids;
        for (const auto& l : _ticket.lines) {
            if (l.item.status == lineStatus::enviado) ids << l.item.id;
        }
        emit advanceRequested(_ticket.orderId, ids, lineStatus::enPreparacion);
    });
    connect(_allReady, &QPushButton::clicked, this, [this] {
        QStringList ids;
        for (const auto& l : _ticket.lines) ids << l.item.id;
        emit advanceRequested(_ticket.orderId, ids, lineStatus::listo);
    });
    ThemeController::onChange(this, [this] { refreshHeader(); });
}

int TicketCard::elapsedMinutes(const QDateTime& sentAt, const QDateTime& now) {
    const qint64 minutes = sentAt.secsTo(now) / 60;  // truncated toward zero
    return static_cast<int>(std::clamp<qint64>(minutes, 0, 999));
}

QSize TicketCard::sizeHint() const {
    const QSize hint = ui::Card::sizeHint();
    return hasHeightForWidth() ? QSize(width, std::max(hint.height(), heightForWidth(width))) : hint;
}

QString TicketCard::minutesText() const { return _minutesLabel->text(); }

void TicketCard::setTicket(const KitchenTicket& ticket, const QDateTime& now, bool showStation) {
    const bool linesChanged = !_hasTicket || ticket.lines != _ticket.lines;
    const int minutes = elapsedMinutes(ticket.sentAt, now);
    const bool headerChanged = !_hasTicket || minutes != _minutes || showStation != _showStation ||
                               ticket.destination != _ticket.destination || ticket.number != _ticket.number ||
                               ticket.stationName != _ticket.stationName;
    _ticket = ticket;
    _hasTicket = true;
    _showStation = showStation;
    _minutes = minutes;
    if (headerChanged) refreshHeader();
    if (linesChanged) rebuildLines();
}

void TicketCard::refreshHeader() {
    _late = _minutes >= lateMinutes;
    const auto& colors = ThemeController::current().colors;
    const QColor background = _late ? colors.errorContainer : colors.surfaceContainerHighest;
    const QColor foreground = _late ? colors.onErrorContainer : colors.onSurface;
    QPalette pal = _header->palette();
    pal.setColor(QPalette::Window, background);
    _header->setPalette(pal);
    for (ui::Text* t : {_destination, _minutesLabel, _numberLabel}) t->setColor(foreground);

    _destination->setText(_ticket.destination);
    _minutesLabel->setText(_late ? QStringLiteral("%1 min · atrasado").arg(_minutes)
                                 : QStringLiteral("%1 min").arg(_minutes));
    _numberLabel->setText(_showStation ? _ticket.number + QStringLiteral(" · ") + _ticket.stationName
                                       : _ticket.number);
}

void TicketCard::rebuildLines() {
    for (QWidget* row : _rows) {
        _lines->removeWidget(row);
        row->deleteLater();
    }
    _rows.clear();
    bool anySent = false;
    for (const auto& line : _ticket.lines) {
        const auto& item = line.item;
        const bool preparing = item.status == lineStatus::enPreparacion;
        anySent = anySent || item.status == lineStatus::enviado;
        QStringList details;
        for (const auto& m : line.modifiers) details << QStringLiteral("+ ") + m;
        if (item.seat) details << QStringLiteral("Asiento %1").arg(*item.seat);
        if (item.notes && !item.notes->isEmpty()) details << QStringLiteral("** ") + *item.notes + QStringLiteral(" **");
        auto* row = new ui::ListTile(quantityLabel(item.quantity) + QStringLiteral(" × ") + item.productName,
                                     details.join(QLatin1Char('\n')));
        row->setLeadingIcon(preparing ? QStringLiteral("local_fire_department") : QStringLiteral("radio_button_unchecked"));
        if (auto* icon = row->findChild<ui::IconView*>()) {
            icon->setAccessibleName(preparing ? QStringLiteral("Preparando") : QStringLiteral("En espera"));
            if (preparing) icon->setColorRole(ColorRole::Error);
        }
        row->setTappable(true);
        const QString id = item.id;
        connect(row, &ui::ListTile::clicked, this, [this, id] {
            emit advanceRequested(_ticket.orderId, {id}, lineStatus::listo);
        });
        _lines->addWidget(row);
        _rows << row;
    }
    _start->setVisible(anySent);
}

}  // namespace qv::kitchen
