#pragma once

#include <QDate>
#include <QWidget>

namespace qv::ui {
class IconButton;
class Text;
}

class QGridLayout;

namespace qv::customer {

// A month of days starting on Monday; only the days from `first` to `last` can be picked.
class MonthCalendar : public QWidget {
    Q_OBJECT
public:
    MonthCalendar(QDate first, QDate last, QWidget* parent = nullptr);

    void setChosen(QDate day);
    void setShownMonth(QDate firstOfMonth);
    QDate shownMonth() const { return _month; }
    ui::IconButton* previousButton() const { return _previous; }
    ui::IconButton* nextButton() const { return _next; }
    QString title() const;
    // The cell of a day of the shown month (nullptr for a day of another month).
    QWidget* dayCell(int day) const;
    // Empty cells before day 1.
    int leadingBlanks() const { return _blanks; }

signals:
    void dayChosen(QDate day);

private:
    void _build();

    QDate _first, _last, _chosen, _month;
    int _blanks = 0;
    ui::IconButton* _previous;
    ui::IconButton* _next;
    ui::Text* _title;
    QWidget* _grid;
    QList<QWidget*> _days;
};

}  // namespace qv::customer
