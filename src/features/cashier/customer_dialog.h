#pragma once

#include "core/data/repositories/benefits_repository.h"
#include "ui/kit/dialog.h"

#include <optional>

class QProgressBar;
class QVBoxLayout;

namespace qv::ui {
class IconButton;
class Text;
class TextField;
}  // namespace qv::ui

namespace qv {

// The order's customer as picked or created in the customer dialog.
struct PickedCustomer {
    std::optional<qint64> id;  // none: to be created
    QString name;
    std::optional<QString> phone;
    qint64 points = 0;
};

// One customer of the server's search answer; a missing or mistyped field is a JsonTypeError.
struct FoundCustomer {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    qint64 points = 0;

    static FoundCustomer fromJson(const Json& j);
};

// Finds the branch's customers on the server by phone or name, or creates one from a phone
// number of 8 digits or more and a name.
class CustomerDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit CustomerDialog(const BenefitsRepository& repo, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<PickedCustomer>> ask(QWidget* screen, const BenefitsRepository& repo);

    ui::TextField* searchField() const { return _search; }
    ui::IconButton* searchButton() const { return _searchButton; }
    ui::TextField* newNameField() const { return _newName; }
    ui::Button* createButton() const { return _create; }
    ui::Text* messageLabel() const { return _message; }
    QList<QWidget*> rows() const { return _rows; }
    bool isSearching() const { return _searching; }

    QCoro::Task<void> search();


private:
    void refresh();
    void showCustomers();
    QString digits() const;

    const BenefitsRepository& _repo;
    ui::TextField* _search;
    ui::IconButton* _searchButton;
    QProgressBar* _progress;
    QVBoxLayout* _list;
    QList<QWidget*> _rows;
    ui::Text* _message;
    QWidget* _createBox;
    ui::TextField* _newName;
    ui::Button* _create;
    QList<FoundCustomer> _customers;
    qint64 _pointValue = 50;
    bool _searching = false;
    std::optional<QString> _messageText;
};

}  // namespace qv
