/*
 * Shows one month as a grid of day cells and reports clicks on the days that may be picked. Each
 * change of month or chosen day goes through _build(), which throws the cells away and makes new
 * ones from the four stored dates. A click only emits dayChosen; the mark on the chosen day moves
 * when setChosen() is called.
 */
#include "features/customer/month_calendar.h"

#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::customer {
namespace {

// Indexed by month number minus one. The names are plain ASCII, which is why fromLatin1() can read
// them.
const char* kMonths[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                         "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

// A cell gets its state once, in the constructor, and is replaced instead of updated. A filled
// circle marks the chosen day and wins over the outline that marks today.
class DayCell : public QWidget {
public:
    DayCell(QDate day, bool enabled, bool chosen, bool today, std::function<void(QDate)> tap)
        : _day(day), _chosen(chosen), _today(today), _tap(std::move(tap)) {
        setEnabled(enabled);
        setMinimumSize(40, 35);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(QString::number(day.day()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = ThemeController::current().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle fits the shorter side with 2 pixels to spare at each end. At the minimum size
        // of 40 by 35 its diameter is 31, and it starts at x 4.5 and y 2.
        const qreal d = std::min(width(), height()) - 4;
        const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
        QColor ink = c.onSurface;
        if (_chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawEllipse(circle);
            ink = c.onPrimary;
        } else if (_today) {
            p.setPen(QPen(c.primary, 2));
            p.setBrush(Qt::NoBrush);
            // The 2 pixel pen is centred on the outline, so moving it in by 1 keeps the ring
            // within the size of the filled circle.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
        if (!isEnabled()) ink.setAlphaF(0.3f);
        QFont f = ThemeController::current().text.style(TextRole::BodyLarge).font();
        if (_chosen || _today) f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, QString::number(_day.day()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The position is checked because the release still arrives here after the mouse was
        // dragged off the cell; such a drag picks nothing.
        if (isEnabled() && rect().contains(e->position().toPoint())) _tap(_day);
    }

private:
    QDate _day;
    bool _chosen, _today;
    std::function<void(QDate)> _tap;
};

}  // namespace

// Starts with the first allowed day chosen and its month on display. _month holds the 1st of a
// month throughout, which the comparisons and the blank count in _build() rely on.
MonthCalendar::MonthCalendar(QDate first, QDate last, QWidget* parent)
    : QWidget(parent), _first(first), _last(last), _chosen(first), _month(QDate(first.year(), first.month(), 1)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    _previous = new ui::IconButton(QStringLiteral("chevron_left"), QStringLiteral("Mes anterior"));
    _next = new ui::IconButton(QStringLiteral("chevron_right"), QStringLiteral("Mes siguiente"));
    _title = new ui::Text(QString(), TextRole::TitleMedium);
    _title->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(_previous);
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_next);
    column->addLayout(titleRow);
    auto* initials = new QHBoxLayout;
    for (const char* l : {"L", "M", "M", "J", "V", "S", "D"}) {
        auto* t = new ui::Text(QString::fromLatin1(l), TextRole::LabelMedium);
        t->setAlignment(Qt::AlignCenter);
        t->setColorRole(ColorRole::OnSurfaceVariant);
        initials->addWidget(t, 1);
    }
    column->addLayout(initials);
    _grid = new QWidget;
    column->addWidget(_grid);
    // No range check is needed here, since _build() disables the arrow that would leave the
    // allowed months.
    connect(_previous, &QToolButton::clicked, this, [this] { setShownMonth(_month.addMonths(-1)); });
    connect(_next, &QToolButton::clicked, this, [this] { setShownMonth(_month.addMonths(1)); });
    _build();
}

// Keeps the month on display, so a day in another month is stored but shows no mark until that
// month is opened.
void MonthCalendar::setChosen(QDate day) {
    _chosen = day;
    _build();
}

void MonthCalendar::setShownMonth(QDate firstOfMonth) {
    _month = QDate(firstOfMonth.year(), firstOfMonth.month(), 1);
    _build();
}

QString MonthCalendar::title() const { return _title->text(); }

// value() returns nullptr outside the list: in a 30-day month, day 31 asks for index 30 while the
// last one is 29.
QWidget* MonthCalendar::dayCell(int day) const { return _days.value(day - 1); }

void MonthCalendar::_build() {
    QString month = QString::fromLatin1(kMonths[_month.month() - 1]);
    month[0] = month[0].toUpper();
    _title->setText(QStringLiteral("%1 %2").arg(month).arg(_month.year()));
    // Limits are compared as first days of months. If the last allowed day is 5 March, the limit
    // becomes 1 March, and the next arrow is off as soon as March is shown.
    const QDate firstMonth(_first.year(), _first.month(), 1);
    const QDate lastMonth(_last.year(), _last.month(), 1);
    _previous->setEnabled(_month > firstMonth);
    _next->setEnabled(_month < lastMonth);
    // A widget accepts only one layout, so the old one must be deleted before the new grid is
    // made. Deleting a layout leaves its widgets alive, hence the separate removal of the cells.
    delete _grid->layout();
    qDeleteAll(_grid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _days.clear();
    auto* grid = new QGridLayout(_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    // Qt counts Monday as 1. A month starting on Wednesday gives 3 - 1 = 2 blanks, so day 1 has
    // index 2 (row 0, column 2) and day 6 has index 7 (row 1, column 0).
    _blanks = _month.dayOfWeek() - 1;
    for (int d = 1; d <= _month.daysInMonth(); ++d) {
        const QDate day(_month.year(), _month.month(), d);
        // The first allowed day is the one drawn as today.
        auto* cell = new DayCell(day, day >= _first && day <= _last, day == _chosen, day == _first,
                                 [this](QDate chosen) { emit dayChosen(chosen); });
        const int index = _blanks + d - 1;
        grid->addWidget(cell, index / 7, index % 7);
        _days.append(cell);
    }
    // Equal stretch keeps the seven columns the same width, like the weekday initials above them.
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, 1);
}

}  // namespace qv::customer
