/*
 * Declares the booking form's state and the ways to drive it. Clicks and direct callers share the
 * same setters, which keep the display in step with the state, while the accessors expose values
 * and widgets. Whether the times are loading, loaded or failed is told by _slots and _slotsError
 * together, and _submitting marks a booking under way.
 */
#pragma once

#include "core/customer/customer_config.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QDate>

#include <optional>

class QBoxLayout;
class QPlainTextEdit;

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Chip;
class IconButton;
class Text;
class TextField;
}

namespace qv::customer {

class MonthCalendar;

// Books a table: party size, a day up to 60 days ahead, one of the server's free times and the
// customer's details.
class ReservationScreen : public ui::Page {
    Q_OBJECT
public:
    // The container is held by reference, so it has to outlive the screen.
    ReservationScreen(Container& container, CustomerConfig config, int maxParty, QWidget* parent = nullptr);

    int party() const { return _party; }
    int maxParty() const { return _maxParty; }
    QDate day() const { return _day; }
    std::optional<QString> chosenTime() const { return _time; }
    // No value while a request is running; an empty list means that none are free or that the
    // request failed.
    const std::optional<QList<QString>>& freeTimes() const { return _slots; }
    QStringList slotLabels() const;
    QString slotsTitle() const;
    QString formError() const { return _formError.value_or(QString()); }

    void setParty(int party);
    void setDay(QDate day);
    void chooseTime(const QString& time);
    void chooseOccasion(const QString& occasion);

    ui::IconButton* minusButton() const { return _minus; }
    ui::IconButton* plusButton() const { return _plus; }
    MonthCalendar* calendar() const { return _calendar; }
    ui::TextField* nameField() const { return _name; }
    ui::TextField* phoneField() const { return _phone; }
    ui::TextField* emailField() const { return _email; }
    QPlainTextEdit* notesField() const { return _notes; }
    ui::Button* submitButton() const { return _submit; }
    QList<ui::Chip*> occasionChips() const { return _occasionChips; }

    QCoro::Task<void> loadSlots();
    QCoro::Task<void> submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _showParty();
    void _showSlots();
    void _showForm();

    Container& _container;
    CustomerConfig _config;
    QDate _today;
    QDate _day;
    int _maxParty;
    int _party;
    // The server's string from _slots, not the chip's label.
    std::optional<QString> _time;
    std::optional<QList<QString>> _slots;
    // Taken from the latest answer; starts true so that the submit button is not disabled before
    // one arrives.
    bool _accepts = true;
    std::optional<QString> _slotsError;
    // Number of the newest request for times; answers to earlier ones are discarded.
    quint64 _requests = 0;
    std::optional<QString> _occasion;
    bool _submitting = false;
    // Set by a failed check or by the API's refusal, and cleared when a later submission passes
    // the checks.
    std::optional<QString> _formError;

    QBoxLayout* _panels;
    ui::IconButton* _minus;
    ui::IconButton* _plus;
    ui::Text* _partyNumber;
    ui::Text* _partyWord;
    MonthCalendar* _calendar;
    ui::Text* _dayLabel;
    ui::Text* _slotsTitle;
    QWidget* _slotsHost;
    ui::TextField* _name;
    ui::TextField* _phone;
    ui::TextField* _email;
    QPlainTextEdit* _notes;
    QList<ui::Chip*> _occasionChips;
    ui::Text* _formErrorLabel;
    ui::Button* _submit;
};

}  // namespace qv::customer
