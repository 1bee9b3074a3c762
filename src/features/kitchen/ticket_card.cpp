/*
 * Draws one kitchen ticket as a fixed-width card and turns its buttons and row taps into requests
 * to advance order lines. setTicket compares the new ticket with the stored one and updates only
 * what differs: refreshHeader for texts and lateness colours, syncLines for the rows, showLine for
 * a single row. The card emits line ids with the wanted status and leaves its own ticket alone
 * until the next setTicket. The height is cached for one width, and setTicket and the column's
 * invalidate call forgetHeight when it may have changed.
 */
#include "features/kitchen/ticket_card.h"

#include "core/domain/status_words.h"
#include "features/orders/quantity_label.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace qv::kitchen {

namespace {

// The card's column: anything inside the card that changes its size invalidates it (a child's
// geometry, a line added or gone, the layout's own pass), and with it the height the card keeps.
class CardColumn : public QVBoxLayout {
public:
    CardColumn(QWidget* parent, std::function<void()> changed) : QVBoxLayout(parent), _changed(std::move(changed)) {}
    void invalidate() override {
        QVBoxLayout::invalidate();
        // Called after the base has dropped its own cached sizes, so the callback never runs ahead
        // of them. It is empty once detach has run.
        if (_changed) _changed();
    }
    // The card is going: its children still leave the layout, with nothing left to tell.
    void detach() { _changed = nullptr; }

private:
    std::function<void()> _changed;
};

}  // namespace

TicketCard::TicketCard(QWidget* parent) : ui::Card(parent) {
    setFixedWidth(width);
    setClipsContent(true);
    auto* column = new CardColumn(this, [this] { forgetHeight(); });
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
    // Takes up spare height, so the buttons stay at the bottom of a card taller than its content.
    column->addStretch(1);
    _lineRows = std::make_unique<ui::KeyedChildren<QString, ui::ListTile>>(_lines);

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
        // Reads _ticket at click time and takes only lines still waiting to be started: with one
        // line enviado and one enPreparacion, a single id is sent.
        for (const auto& l : _ticket.lines) {
            if (l.item.status == lineStatus::enviado) ids << l.item.id;
        }
        emit advanceRequested(_ticket.orderId, ids, lineStatus::enPreparacion);
    });
    connect(_allReady, &QPushButton::clicked, this, [this] {
        QStringList ids;
        // Takes every line whatever its status, so a line can go to listo without having been
        // started.
        for (const auto& l : _ticket.lines) ids << l.item.id;
        emit advanceRequested(_ticket.orderId, ids, lineStatus::listo);
    });
    ThemeController::onChange(this, [this] { refreshHeader(); });
}

TicketCard::~TicketCard() {
    // The column's callback points at this card, and the base class removes the children after the
    // card's own members are gone. Without detach, forgetHeight would then run on a half-destroyed
    // object. CardColumn has no Q_OBJECT, hence dynamic_cast.
    if (auto* column = dynamic_cast<CardColumn*>(layout())) column->detach();
}

int TicketCard::elapsedMinutes(const QDateTime& sentAt, const QDateTime& now) {
    const qint64 minutes = sentAt.secsTo(now) / 60;  // truncated toward zero
    // For example, 90 seconds give 1, a sentAt 150 seconds ahead gives -2 and becomes 0, and 1000
    // minutes become 999. Clamping before the cast means the value always fits an int.
    return static_cast<int>(std::clamp<qint64>(minutes, 0, 999));
}

QSize TicketCard::sizeHint() const {
    if (!hasHeightForWidth()) return ui::Card::sizeHint();
    // The card's width is fixed, so the hint asks for the height at exactly that width and shares
    // the cache below.
    return QSize(width, heightForWidth(width));
}

int TicketCard::heightForWidth(int w) const {
    // _heightWidth is the width _height was worked out for. Asking again for the same width
    // returns the stored value; another width replaces it, as only one is kept.
    if (w != _heightWidth) {
        // The larger of the two is taken, so the card is never lower than either its plain hint or
        // the height its wrapped texts need.
        _height = std::max(ui::Card::sizeHint().height(), ui::Card::heightForWidth(w));
        _heightWidth = w;
    }
    return _height;
}

QString TicketCard::minutesText() const { return _minutesLabel->text(); }

void TicketCard::setTicket(const KitchenTicket& ticket, const QDateTime& now, bool showStation) {
    // The comparisons need the old ticket, so they all come before _ticket is overwritten. The
    // first ticket counts as changed in full.
    const bool linesChanged = !_hasTicket || ticket.lines != _ticket.lines;
    const int minutes = elapsedMinutes(ticket.sentAt, now);
    // The header depends on whole minutes, so a clock tick within the same minute redraws nothing.
    const bool headerChanged = !_hasTicket || minutes != _minutes || showStation != _showStation ||
                               ticket.destination != _ticket.destination || ticket.number != _ticket.number ||
                               ticket.stationName != _ticket.stationName;
    // A copy, because _ticket is replaced next and syncLines keeps pointers into this list.
    const QList<KitchenLine> before = _hasTicket ? _ticket.lines : QList<KitchenLine>{};
    _ticket = ticket;
    _hasTicket = true;
    _showStation = showStation;
    _minutes = minutes;
    if (headerChanged || linesChanged) forgetHeight();
    if (headerChanged) refreshHeader();
    if (linesChanged) syncLines(before);
}

void TicketCard::refreshHeader() {
    // Uses only stored values, so a theme change can run it without a new ticket. A ticket exactly
    // lateMinutes old already counts as late.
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

// Only the rows of lines that came, went or changed are touched: a tap on one line leaves the
// others' texts, and their laid-out heights, as they were.
void TicketCard::syncLines(const QList<KitchenLine>& before) {
    QHash<QString, const KitchenLine*> previous;
    for (const auto& line : before) previous.insert(line.item.id, &line);
    QSet<ui::ListTile*> made;
    _lineRows->update(
        _ticket.lines, [](const KitchenLine& line) { return line.item.id; },
        [this, &made](const KitchenLine& line) {
            auto* row = new ui::ListTile(QString());
            row->setTappable(true);
            // Rows are keyed by line id, so the copied id stays right for as long as the row is
            // kept; the order id is read at tap time.
            const QString id = line.item.id;
            connect(row, &ui::ListTile::clicked, this, [this, id] {
                emit advanceRequested(_ticket.orderId, {id}, lineStatus::listo);
            });
            made.insert(row);
            return row;
        },
        [&](ui::ListTile* row, const KitchenLine& line) {
            const auto was = previous.constFind(line.item.id);
            // A row made in this pass is still blank and is filled without comparing. A kept row
            // is filled only if its line has no earlier version or differs from it.
            if (made.contains(row) || was == previous.constEnd() || !(**was == line)) showLine(row, line);
        });
    // Rebuilt from the keyed rows in ticket order, since the update may have added or dropped
    // some.
    _rows.clear();
    bool anySent = false;
    for (const auto& line : _ticket.lines) {
        _rows << _lineRows->find(line.item.id);
        anySent = anySent || line.item.status == lineStatus::enviado;
    }
    // With no line left in enviado, a click would send an empty id list, so the button is hidden.
    _start->setVisible(anySent);
}

void TicketCard::showLine(ui::ListTile* row, const KitchenLine& line) {
    const auto& item = line.item;
    const bool preparing = item.status == lineStatus::enPreparacion;
    // One detail per text line: a modifier "queso" at seat 2 gives "+ queso" and "Asiento 2".
    // Empty notes add nothing.
    QStringList details;
    for (const auto& m : line.modifiers) details << QStringLiteral("+ ") + m;
    if (item.seat) details << QStringLiteral("Asiento %1").arg(*item.seat);
    if (item.notes && !item.notes->isEmpty()) details << QStringLiteral("** ") + *item.notes + QStringLiteral(" **");
    row->setTitle(quantityLabel(item.quantity) + QStringLiteral(" × ") + item.productName);
    row->setSubtitle(details.join(QLatin1Char('\n')));
    // Any status other than enPreparacion is drawn as waiting.
    row->setLeadingIcon(preparing ? QStringLiteral("local_fire_department") : QStringLiteral("radio_button_unchecked"));
    // The accessible name puts in words what the icon's shape and colour show. The lookup follows
    // setLeadingIcon, and a tile without an icon view is left as it is.
    if (auto* icon = row->findChild<ui::IconView*>()) {
        icon->setAccessibleName(preparing ? QStringLiteral("Preparando") : QStringLiteral("En espera"));
        icon->setColorRole(preparing ? ColorRole::Error : ColorRole::OnSurfaceVariant);
    }
}

}  // namespace qv::kitchen
