/*
 * Looks customers up on the server in a modal dialog and returns the one picked, or the data for a
 * new one, without writing anything itself. ask opens the dialog and unwraps its result; search
 * fetches the matches, showCustomers turns them into rows, and a click on a row or on the create
 * button finishes the dialog with a PickedCustomer. refresh derives what is visible and enabled
 * from _searching, _messageText and the two text fields, so it has to follow a change to any of
 * them.
 */
#include "features/cashier/customer_dialog.h"

#include "core/async/detach.h"
#include "core/data/repositories/benefits_exception.h"
#include "features/orders/money.h"
#include "ui/kit/divider.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString kUnreadable = QStringLiteral("El servidor dio una respuesta que no se pudo leer.");

}  // namespace

FoundCustomer FoundCustomer::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("customer is not an object");
    // The id and the name are required, while a customer may lack a phone, and missing points
    // count as 0. The values fill the struct by position, so their order must match its fields.
    return {json::requireInt(j, "id"), json::requireString(j, "name"), json::optString(j, "phone"), json::optInt(j, "points").value_or(0)};
}

// The repository is kept as a reference and must outlive the dialog.
CustomerDialog::CustomerDialog(const BenefitsRepository& repo, QWidget* parent)
    : ui::Dialog(QStringLiteral("Cliente del pedido"), parent), _repo(repo) {
    setObjectName("customerDialog");
    setPanelWidth(460);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* searchRow = new QHBoxLayout;
    _search = new ui::TextField(QStringLiteral("Teléfono o nombre"));
    _search->setInputKind(ui::TextField::InputKind::Phone);
    _searchButton = new ui::IconButton(QStringLiteral("search"), QStringLiteral("Buscar"));
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(_searchButton, 0, Qt::AlignBottom);
    column->addLayout(searchRow);

    _progress = new QProgressBar;
    // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a percentage.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    column->addWidget(_progress);

    _list = new QVBoxLayout;
    _list->setSpacing(0);
    column->addLayout(_list);
    _message = new ui::Text({}, TextRole::BodyMedium);
    _message->setWordWrap(true);
    _message->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(_message);

    _createBox = new QWidget;
    auto* createColumn = new QVBoxLayout(_createBox);
    createColumn->setContentsMargins(0, 4, 0, 0);
    createColumn->setSpacing(8);
    createColumn->addWidget(new ui::Divider);
    _newName = new ui::TextField(QStringLiteral("Nombre (para crear cliente nuevo)"));
    createColumn->addWidget(_newName);
    column->addWidget(_createBox);
    setContent(content);
    setInitialFocus(_search->lineEdit());

    addAction(QStringLiteral("Cancelar"), QVariant());
    _create = addAction(QStringLiteral("Crear cliente"), true, ui::Button::Variant::Filled);
    // Removes the button's existing click connection to this dialog, so that a click finishes only
    // with the customer built below. It must come before the connect, which it would otherwise
    // undo as well.
    QObject::disconnect(_create, &QPushButton::clicked, this, nullptr);
    connect(_create, &QPushButton::clicked, this, [this] {
        // The missing id marks a customer still to be created. The phone is stored as digits only.
        PickedCustomer c{std::nullopt, _newName->text().trimmed(), digits(), 0};
        finish(QVariant::fromValue(c));
    });
    connect(_search, &ui::TextField::textChanged, this, [this] { refresh(); });
    connect(_newName, &ui::TextField::textChanged, this, [this] { refresh(); });
    connect(_search, &ui::TextField::submitted, this, [this] {
        // The search button is disabled during a search but the Enter key is not, so this check
        // prevents a second search at the same time.
        if (!_searching) detach(search());
    });
    connect(_searchButton, &QToolButton::clicked, this, [this] { detach(search()); });
    refresh();
}

// Keeps the ASCII digits 0 to 9 and drops everything else, including spaces, dashes and a leading
// plus: "8812-3456" becomes "88123456".
QString CustomerDialog::digits() const {
    QString d;
    for (QChar c : _search->text())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d.append(c);
    return d;
}

void CustomerDialog::refresh() {
    _searchButton->setEnabled(!_searching);
    _progress->setVisible(_searching);
    _message->setVisible(_messageText.has_value());
    _message->setText(_messageText.value_or(QString()));
    // Creation is offered by what is typed, not by the search result. "8812-3456" has 8 digits and
    // shows the box, while a name has none and keeps it hidden; the button also needs a name that
    // is not blank.
    const bool canCreate = digits().size() >= 8;
    _createBox->setVisible(canCreate);
    _create->setVisible(canCreate);
    _create->setEnabled(!_newName->text().trimmed().isEmpty());
    // Showing or hiding parts changes the height the dialog needs.
    relayout();
}

// Replaces all rows with the current _customers. The amounts use _pointValue, so both members must
// be set before the call.
void CustomerDialog::showCustomers() {
    for (QWidget* row : std::as_const(_rows)) row->deleteLater();
    _rows.clear();
    for (const FoundCustomer& c : std::as_const(_customers)) {
        auto* tile = new ui::ListTile(c.name, QStringLiteral("%1 · %2 pts (%3)")
                                                  .arg(c.phone.value_or(QString()))
                                                  .arg(c.points)
                                                  .arg(money(c.points * _pointValue)));
        tile->setLeadingIcon(QStringLiteral("person"));
        tile->setTappable(true);
        // The customer is captured by value, because the next search replaces _customers.
        connect(tile, &ui::ListTile::clicked, this, [this, c] {
            finish(QVariant::fromValue(PickedCustomer{c.id, c.name, c.phone, c.points}));
        });
        _list->addWidget(tile);
        tile->show();
        _rows.append(tile);
    }
}

QCoro::Task<void> CustomerDialog::search() {
    _searching = true;
    _messageText.reset();
    refresh();
    ui::StillShown shown(this);
    const QString text = _search->text().trimmed();
    std::optional<QString> failure;
    // Results are gathered in locals, so one malformed customer rejects the whole answer and the
    // earlier list stays as it was.
    QList<FoundCustomer> found;
    qint64 pointValue = 50;
    try {
        const Json answer = co_await _repo.findCustomers(text);
        if (!answer.is_object()) throw JsonTypeError("answer is not an object");
        for (const Json& c : json::requireArray(answer, "customers")) found.append(FoundCustomer::fromJson(c));
        // Without a value in the answer a point counts as 50 cents, so 120 points are shown as
        // money(6000).
        pointValue = json::optInt(answer, "point_value_cents").value_or(50);
    } catch (const BenefitsException& e) {
        failure = e.message();
    } catch (const JsonTypeError&) {
        failure = kUnreadable;
    }
    if (!shown) co_return;
    _searching = false;
    if (failure) {
        // After a failure the previous rows stay visible and usable below the message.
        _messageText = failure;
    } else {
        _customers = found;
        _pointValue = pointValue;
        if (_customers.isEmpty()) _messageText = QStringLiteral("No hay nadie con ese dato. Puedes crearlo abajo.");
        showCustomers();
    }
    refresh();
}

QCoro::Task<std::optional<PickedCustomer>> CustomerDialog::ask(QWidget* screen, const BenefitsRepository& repo) {
    auto* dialog = new CustomerDialog(repo);
    const QVariant result = co_await dialog->exec(screen);
    // Cancelling yields an invalid QVariant, which becomes nullopt here.
    if (!result.isValid() || !result.canConvert<PickedCustomer>()) co_return std::nullopt;
    co_return result.value<PickedCustomer>();
}

}  // namespace qv
