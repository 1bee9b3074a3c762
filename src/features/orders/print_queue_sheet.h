#pragma once

#include "core/data/local/app_database.h"
#include "ui/kit/bottom_sheet.h"

#include <QCoroTask>
#include <QList>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class Button;
class Text;
template <class Key, class W>
class KeyedChildren;
}  // namespace ui

// The jobs this terminal could not print, live: retry them all, or discard one once the
// kitchen has been told by word of mouth.
class PrintQueueSheet : public ui::BottomSheet {
    Q_OBJECT
public:
    explicit PrintQueueSheet(Container& container, QWidget* parent = nullptr);
    ~PrintQueueSheet() override;

    ui::Text* heading() const { return _heading; }
    ui::Text* explanation() const { return _explanation; }
    ui::Button* retryButton() const { return _retry; }
    // The row of a job (its discard button is the one with the tooltip), null when not listed.
    QWidget* row(qint64 jobId) const;
    int rowCount() const;

protected:
    bool event(QEvent* event) override;

private:
    void show(const QList<db::PrintJob>& jobs);

    Container& _container;
    ui::Text* _heading;
    ui::Text* _explanation;
    QVBoxLayout* _rows;
    std::unique_ptr<ui::KeyedChildren<qint64, QWidget>> _keyed;
    ui::Button* _retry;
};

// Opens the print queue over `screen`; completes when the sheet closes.
QCoro::Task<void> showPrintQueue(QWidget* screen, Container& container);

}  // namespace qv
