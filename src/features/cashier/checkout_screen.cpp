/*
 * Shows the checkout of one order and carries its charge through. Three watched providers (branch,
 * payment methods, chargeable lines) feed `_model`, and refresh() redraws the widgets from it.
 * Most of the cashier's actions write to the model and then call edited(), which drops an old
 * refusal and redraws. charge() turns the model into a request, keeps `_busy` set while it runs,
 * and afterwards either finishes the page or readies it for the rest of the bill. After waiting,
 * the coroutines test that the page is still shown before they touch it again.
 */
#include "features/cashier/checkout_screen.h"

#include "core/async/detach.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/providers/core_providers.h"
#include "features/cashier/amount_validator.h"
#include "features/cashier/cashier_providers.h"
#include "features/cashier/customer_benefits_panel.h"
#include "features/cashier/payment_line_editor.h"
#include "features/cashier/till_services.h"
#include "features/orders/money.h"
#include "features/orders/quantity_label.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/dialog.h"
#include "ui/kit/divider.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/state_view.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace qv {

namespace {

ui::Text* heading(const QString& text) {
    auto* t = new ui::Text(text, TextRole::TitleMedium);
    t->setWeight(600);
    return t;
}

// Rounds for the label alone: a suggested 12.5 reads 13 on the chip, while the tip is still
// counted with 12.5.
QString percentLabel(double p) { return QString::number(std::llround(p)); }

// A totals row: label at the start, amount at the end, in the title style.
QWidget* totalRow(const QString& label, const QString& amount, bool error) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* l = new ui::Text(label, TextRole::TitleMedium);
    auto* a = new ui::Text(amount, TextRole::TitleMedium);
    l->setObjectName("label");
    a->setObjectName("amount");
    if (error) {
        l->setColorRole(ColorRole::Error);
        a->setColorRole(ColorRole::Error);
    }
    layout->addWidget(l, 1);
    layout->addWidget(a);
    return row;
}

}  // namespace

CheckoutScreen::CheckoutScreen(Container& container, QString orderId, QString cashSessionId, Session session,
                               QString title, QWidget* parent)
    : ui::Page(title, parent),
      _container(container),
      _orderId(std::move(orderId)),
      _cashSessionId(std::move(cashSessionId)),
      _session(std::move(session)) {
    // The widgets have to exist before the watches below are set, because each callback ends in
    // refresh(), which uses them.
    build();
    _state->showLoading();

    _container.watch(branchInfoProvider, this, [this](const AsyncValue<std::optional<BranchInfo>>& v) {
        const auto* branch = v.valueOrNull();
        // 10 % stands in while the branch is still being read, when reading it failed, and when
        // there is no branch.
        _model.setSuggestedTipPercent(branch && *branch ? (*branch)->suggestedTipPercent : 10.0);
        refresh();
    });
    _container.watch(paymentMethodsProvider, this, [this](const AsyncValue<QList<db::PaymentMethod>>& v) {
        _methodsLoaded = v.hasValue();
        // An error counts as a failure only while there is no value beside it; with a value, the
        // list stays usable. The two flags let refresh() tell "failed", "read but empty" and
        // "still loading" apart.
        _methodsFailed = !v.hasValue() && v.hasError();
        if (_methodsFailed) qWarning() << "checkout: payment methods could not be read:" << v.errorText();
        _model.setMethods(v.valueOrNull() ? *v.valueOrNull() : QList<db::PaymentMethod>{});
        refresh();
    });
    _container.watch(chargeableItemsProvider(_orderId), this, [this](const AsyncValue<QList<db::OrderItem>>& v) {
        _itemsLoaded = v.hasValue();
        _itemsFailed = !v.hasValue() && v.hasError();
        if (_itemsFailed) qWarning() << "checkout: order lines could not be read:" << v.errorText();
        // Without a value the model keeps the lines it had; refresh() looks at the two flags
        // first, so old lines are not shown as current.
        if (v.valueOrNull()) _model.setItems(*v.valueOrNull());
        refresh();
    });
    // A message left over from the till would cover the charge button.
    QTimer::singleShot(0, this, [this] {
        // Runs on the next turn of the event loop, after the constructor has returned, and is
        // dropped if the screen is gone by then. There may be no bar to hide.
        if (auto* bar = ui::MessageBar::of(this)) bar->hideMessage();
    });
}

CheckoutScreen::~CheckoutScreen() {
    // Focus moves while the children go; by then nothing here may be scrolled.
    disconnect(_focusWatch);
}

// Creates the widgets once, with their connections; texts, amounts and visibility that depend on
// the model are left to refresh() and its helpers. The bill goes in one scrolling list and the
// payments in another, with the footer outside both.
void CheckoutScreen::build() {
    _state = new ui::StateView;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);

    _mode = new ui::SegmentedButton({QStringLiteral("Toda la cuenta"), QStringLiteral("Por comensal")});
    column->addWidget(_mode, 0, Qt::AlignLeft);
    connect(_mode, &ui::SegmentedButton::currentChanged, this, [this](int index) {
        _model.setPerDiner(index == 1);
        edited();
    });
    column->addWidget(buildDiners());

    auto* itemsHost = new QWidget;
    auto* items = new QVBoxLayout(itemsHost);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(2);
    _itemRows = std::make_unique<ui::KeyedChildren<QString, QWidget>>(items);
    column->addWidget(itemsHost);
    column->addWidget(new ui::Divider);

    _benefits = new CustomerBenefitsPanel(_container);
    column->addWidget(_benefits);

    _empty = new ui::Text({}, TextRole::BodyLarge);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setColorRole(ColorRole::OnSurfaceVariant);
    _empty->setMinimumHeight(80);
    column->addWidget(_empty);

    // The invoice name and the tip belong to the bill; the payments have their own column.
    _billExtras = new QWidget;
    auto* extras = new QVBoxLayout(_billExtras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(12);
    extras->addLayout(buildInvoiceFields());
    extras->addWidget(heading(QStringLiteral("Propina")));
    extras->addWidget(buildTips());
    column->addWidget(_billExtras);
    column->addStretch(1);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(content);

    _payPane = new QWidget;
    auto* payColumn = new QVBoxLayout(_payPane);
    payColumn->setContentsMargins(0, 0, 0, 0);
    payColumn->setSpacing(0);
    QWidget* payContent = buildPayments();
    _payScroll = new QScrollArea;
    _payScroll->setWidgetResizable(true);
    _payScroll->setFrameShape(QFrame::NoFrame);
    _payScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _payScroll->setWidget(payContent);
    payColumn->addWidget(_payScroll, 1);
    // Has to come after `_payScroll` is set, because buildFooter() connects to that list's scroll
    // bar.
    payColumn->addWidget(buildFooter());

    auto* page = new QWidget;
    _panes = new QBoxLayout(QBoxLayout::LeftToRight, page);
    _panes->setContentsMargins(0, 0, 0, 0);
    _panes->setSpacing(0);
    // The bill and the payments share the space 5 to 6 as far as their minimum sizes allow, in
    // width when side by side and in height when stacked.
    _panes->addWidget(_scroll, 5);
    _panes->addWidget(_payPane, 6);
    _state->setContent(page);
    setBody(_state);
    applyLayout();

    // Whatever the cashier is typing in stays in sight, never behind the pinned footer: when the
    // cursor moves into a list, and when the footer grows under it (a total or a refusal more).
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application: `now` is null when focus leaves it, and may be
        // a widget of a dialog or of another page. Those are ignored, and so is the footer.
        if (!now || !listOf(now)) return;
        _revealing = nullptr;  // the cursor now says what is to be seen
        bringIntoView(now);
    });
    for (QScrollArea* list : {_scroll, _payScroll}) {
        connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, list] {
            // A line just added is shown once its list has made room for it.
            if (_revealing && list == _payScroll) list->ensureWidgetVisible(_revealing, 0, 12);
            // focusWidget() remembers the last child that had the focus, even when the cursor is
            // elsewhere, hence the hasFocus() test. This runs after the reveal above, so the field
            // being typed in wins when both do not fit.
            QWidget* typing = list->widget()->focusWidget();
            if (typing && typing->hasFocus() && list->widget()->isAncestorOf(typing))
                list->ensureWidgetVisible(fieldOf(typing), 0, 12);
        });
    }
}

void CheckoutScreen::resizeEvent(QResizeEvent* event) {
    ui::Page::resizeEvent(event);
    applyLayout();
}

void CheckoutScreen::applyLayout() {
    // Below this width the payment line's fields would be squeezed beside the bill.
    constexpr int sideBySideWidth = 960;
    // A page 960 wide puts the payments beside the bill; at 959 they go under it.
    const auto direction = width() >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_panes->direction() != direction) _panes->setDirection(direction);
}

// The scrolling list that holds `w`, or null. The footer is inside `_payPane` but outside the
// list's content, so focus on the charge button gives null and scrolls nothing.
QScrollArea* CheckoutScreen::listOf(QWidget* w) const {
    for (QScrollArea* list : {_scroll, _payScroll})
        if (w && list->widget()->isAncestorOf(w)) return list;
    return nullptr;
}

QWidget* CheckoutScreen::buildDiners() {
    _dinerBox = new QWidget;
    auto* dinerColumn = new QVBoxLayout(_dinerBox);
    dinerColumn->setContentsMargins(0, 0, 0, 0);
    dinerColumn->setSpacing(8);
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(4);
    countRow->addWidget(new ui::Text(QStringLiteral("Comensales en la mesa"), TextRole::BodyLarge));
    countRow->addSpacing(8);
    _minus = new ui::IconButton(QStringLiteral("remove"), QStringLiteral("Un comensal menos"));
    _dinerCount = new ui::Text({}, TextRole::TitleMedium);
    _dinerCount->setMinimumWidth(28);
    _dinerCount->setAlignment(Qt::AlignCenter);
    _plus = new ui::IconButton(QStringLiteral("add"), QStringLiteral("Un comensal más"));
    countRow->addWidget(_minus);
    countRow->addWidget(_dinerCount);
    countRow->addWidget(_plus);
    countRow->addStretch(1);
    dinerColumn->addLayout(countRow);
    auto* hint = new ui::Text(QStringLiteral("Toca el número de cada platillo para pasarlo a otro comensal."),
                              TextRole::BodyMedium);
    hint->setColorRole(ColorRole::OnSurfaceVariant);
    hint->setWordWrap(true);
    dinerColumn->addWidget(hint);
    auto* chipsHost = new QWidget;
    auto* chips = new ui::FlowLayout(chipsHost, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    _dinerChips = std::make_unique<ui::KeyedChildren<int, ui::Chip>>(chips);
    dinerColumn->addWidget(chipsHost);
    connect(_minus, &QToolButton::clicked, this, [this] {
        _model.removeDiner();
        edited();
    });
    connect(_plus, &QToolButton::clicked, this, [this] {
        _model.addDiner();
        edited();
    });
    return _dinerBox;
}

// These two fields are not kept in the model: charge() reads their text directly and empties them
// after a partial charge, and refresh() leaves them alone.
QLayout* CheckoutScreen::buildInvoiceFields() {
    auto* invoiceRow = new QHBoxLayout;
    invoiceRow->setSpacing(12);
    _name = new ui::TextField(QStringLiteral("Nombre para la factura"));
    _name->setHint(QStringLiteral("Consumidor final"));
    _rtn = new ui::TextField(QStringLiteral("RTN (opcional)"));
    _rtn->setInputKind(ui::TextField::InputKind::Number);
    invoiceRow->addWidget(_name, 1);
    invoiceRow->addWidget(_rtn, 1);
    return invoiceRow;
}

QWidget* CheckoutScreen::buildTips() {
    auto* tipHost = new QWidget;
    auto* tipFlow = new ui::FlowLayout(tipHost, 8, 8);
    tipFlow->setContentsMargins(0, 0, 0, 0);
    _customTipChip = new ui::Chip(QStringLiteral("Otro monto"), ui::Chip::Kind::Choice);
    _customTip = new ui::TextField;
    _customTip->setPrefix(QStringLiteral("L "));
    _customTip->setInputKind(ui::TextField::InputKind::Decimal);
    _customTip->setFixedWidth(140);
    takeAmounts(_customTip);
    tipFlow->addWidget(_customTipChip);
    tipFlow->addWidget(_customTip);
    _tipChips = std::make_unique<ui::KeyedChildren<int, ui::Chip>>(tipFlow);
    connect(_customTipChip, &QAbstractButton::clicked, this, [this] {
        // An empty percent is what makes the typed amount count. The text typed earlier stays in
        // the model, so coming back from a percentage chip shows it again.
        _model.setTipPercent(std::nullopt);
        edited();
    });
    connect(_customTip, &ui::TextField::textChanged, this, [this](const QString& t) {
        _model.setCustomTip(t);
        edited();
    });
    return tipHost;
}

QWidget* CheckoutScreen::buildPayments() {
    auto* host = new QWidget;
    auto* pay = new QVBoxLayout(host);
    pay->setContentsMargins(16, 12, 16, 16);
    pay->setSpacing(12);
    auto* paymentsRow = new QHBoxLayout;
    paymentsRow->addWidget(heading(QStringLiteral("Pagos")), 1);
    _equalParts = new ui::Button(QStringLiteral("call_split"), QStringLiteral("Partes iguales"), ui::Button::Variant::Text);
    _otherPayment = new ui::Button(QStringLiteral("add"), QStringLiteral("Otro pago"), ui::Button::Variant::Text);
    paymentsRow->addWidget(_equalParts);
    paymentsRow->addWidget(_otherPayment);
    pay->addLayout(paymentsRow);
    // A clicked slot cannot wait for the dialog, so the coroutine is started here and left to run
    // on its own.
    connect(_equalParts, &QPushButton::clicked, this, [this] { detach(splitEqually()); });
    connect(_otherPayment, &QPushButton::clicked, this, [this] {
        _model.addOtherPayment();
        edited();
    });

    auto* editorsHost = new QWidget;
    auto* editors = new QVBoxLayout(editorsHost);
    editors->setContentsMargins(0, 0, 0, 0);
    editors->setSpacing(10);
    _editors = std::make_unique<ui::KeyedChildren<int, PaymentLineEditor>>(editors);
    pay->addWidget(editorsHost);
    pay->addStretch(1);
    return host;
}

QWidget* CheckoutScreen::buildFooter() {
    // The totals, the refusal and "Cobrar" stay pinned under the list, so on a short screen the
    // cashier sees the refusal right where the button was pressed.
    _footer = new QWidget;
    auto* footer = new QVBoxLayout(_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(new ui::Divider);
    auto* footerBody = new QVBoxLayout;
    footerBody->setContentsMargins(16, 4, 16, 16);
    footerBody->setSpacing(8);
    footer->addLayout(footerBody);

    _totals = new QWidget;
    auto* totals = new QVBoxLayout(_totals);
    totals->setContentsMargins(0, 4, 0, 0);
    totals->setSpacing(4);
    footerBody->addWidget(_totals);

    _error = new ui::Text({}, TextRole::BodyLarge);
    _error->setColorRole(ColorRole::Error);
    _error->setWordWrap(true);
    footerBody->addWidget(_error);

    _charge = new ui::Button(QStringLiteral("point_of_sale"), QString(), ui::Button::Variant::Filled);
    // The style sheet's minimum would otherwise win over a fixed height.
    _charge->setStyleSheet(QStringLiteral("min-height: 56px; max-height: 56px;"));
    footerBody->addWidget(_charge);
    connect(_charge, &QPushButton::clicked, this, [this] { detach(charge()); });

    // The pinned rows end where the payments end, beside their scroll bar or not.
    QScrollBar* bar = _payScroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [footerBody, bar](int, int max) {
        // A maximum above 0 means the payments are taller than their view and the bar takes room:
        // with a bar 10 pixels wide the right margin goes from 16 to 26.
        footerBody->setContentsMargins(16, 4, 16 + (max > 0 ? bar->sizeHint().width() : 0), 16);
    });
    return _footer;
}

QWidget* CheckoutScreen::fieldOf(QWidget* w) const {
    // A field is seen whole: its label above the box and its message under it.
    QScrollArea* list = listOf(w);
    // The focus is usually on an inner widget of a field, so this climbs the parents up to the
    // list's content. Without a field on the way, or outside both lists, the widget itself is
    // returned.
    for (QWidget* up = w; up && list && up != list->widget(); up = up->parentWidget())
        if (auto* field = qobject_cast<ui::TextField*>(up)) return field;
    return w;
}

// Scrolls nothing for a widget outside both lists. The payment pane is laid out before the list's
// content because the footer's height decides how much room the payment list has.
void CheckoutScreen::bringIntoView(QWidget* w) {
    QScrollArea* list = listOf(w);
    if (!list) return;
    // Lay out first: what was just shown or said (a refusal in the footer) changes the room.
    for (QWidget* holder : {_payPane, list->widget()})
        if (QLayout* l = holder ? holder->layout() : nullptr) l->activate();
    list->ensureWidgetVisible(fieldOf(w), 0, 12);
}

// Goes from a line's place to its key and from there to its editor, since editors are kept by key
// and places shift when a line is removed.
PaymentLineEditor* CheckoutScreen::lineEditor(int index) const {
    if (index < 0 || index >= _model.lines().size()) return nullptr;
    return _editors->find(_model.lines()[index].key);
}

void CheckoutScreen::edited() {
    // A refusal speaks of what was typed; once the cashier changes it, it no longer holds. A
    // line added earlier has been seen by now: what the cashier does next decides the view.
    _model.setError(std::nullopt);
    // Cleared before refresh(), which may set it again for a line that this same edit has added.
    _revealing = nullptr;
    refresh();
}

void CheckoutScreen::refresh() {
    // The order of these checks matters: a failed read also leaves `_itemsLoaded` false, so
    // testing for loading first would show the wait forever instead of the error.
    if (_itemsFailed) {
        _state->showError(QStringLiteral("No se pudieron leer los platillos de este pedido; vuelve a la caja e inténtalo de nuevo."));
        return;
    }
    if (!_itemsLoaded) {
        _state->showLoading();
        return;
    }
    // The methods watch empties the model's list when it has no value, so an empty list has three
    // causes, told apart by the flags. Without a method no payment line could be made.
    if (_model.methods().isEmpty()) {
        if (_methodsFailed) {
            _state->showError(QStringLiteral("No se pudieron leer las formas de pago; vuelve a la caja e inténtalo de nuevo."));
        } else if (_methodsLoaded) {
            _state->showMessage(QStringLiteral("Faltan las formas de pago; sincroniza con el servidor."));
        } else {
            _state->showLoading();
        }
        return;
    }
    // Comes before the drawing below, because a changed due replaces the payment lines, and the
    // benefits, editors and totals are computed from them.
    _model.syncLines();
    _state->showContent();

    _mode->setCurrentIndex(_model.perDiner() ? 1 : 0);
    refreshDiners();
    refreshItems();

    const QList<db::OrderItem> selection = _model.selection();
    const bool any = !selection.isEmpty();
    _benefits->setActive(any);
    if (any) {
        // The panel is offered the first line's amount plus what is uncovered, because a benefit
        // accepted there is taken from the first line.
        _benefits->setInputs(_orderId, selection, _model.coverableCents(),
                             [this](const QString& type, qint64 cents, const std::optional<QString>& reference) {
                                 addBenefitPayment(type, cents, reference);
                             },
                             !_session.terminalCode.has_value());
    }
    _empty->setVisible(!any);
    // Nothing left at all is the whole bill charged (the result is still being shown over it).
    _empty->setText(_model.items().isEmpty()
                        ? QStringLiteral("Toda la cuenta está cobrada.")
                        : QStringLiteral("El comensal %1 no tiene platillos asignados.").arg(_model.currentDiner()));
    _billExtras->setVisible(any);
    _payPane->setVisible(any);
    // The tip, payment and total widgets are hidden now, the charge button with them, so they may
    // keep their old figures until there is something to charge.
    if (!any) return;

    refreshTips();
    refreshLines();
    refreshTotals();
}

void CheckoutScreen::refreshDiners() {
    _dinerBox->setVisible(_model.perDiner());
    if (!_model.perDiner()) return;
    _dinerCount->setText(QString::number(_model.dinerCount()));
    _minus->setEnabled(_model.canRemoveDiner());
    _plus->setEnabled(_model.canAddDiner());
    QList<int> diners;
    // The diner's number is the chip's key, so the click handler can hold on to it; the total and
    // the selected state change and are set in the last function.
    for (int n = 1; n <= _model.dinerCount(); ++n) diners.append(n);
    _dinerChips->update(
        diners, [](int n) { return n; },
        [this](int n) {
            auto* chip = new ui::Chip(QString(), ui::Chip::Kind::Choice);
            connect(chip, &QAbstractButton::clicked, this, [this, n] {
                _model.setCurrentDiner(n);
                edited();
            });
            return chip;
        },
        [this](ui::Chip* chip, int n) {
            chip->setText(QStringLiteral("Comensal %1 · %2").arg(n).arg(money(_model.dinerTotal(n))));
            chip->setSelected(n == _model.currentDiner());
        });
}

void CheckoutScreen::refreshItems() {
    // Lists the whole bill even per diner, not just selection(): another diner's line must stay
    // reachable so its chip can move it.
    _itemRows->update(
        _model.items(), [](const db::OrderItem& i) { return i.id; },
        [this](const db::OrderItem& i) {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(4, 6, 4, 6);
            layout->setSpacing(10);
            auto* chip = new ui::Chip(QString(), ui::Chip::Kind::Action);
            chip->setObjectName("diner");
            chip->setToolTip(QStringLiteral("Cambiar de comensal"));
            auto* title = new ui::Text({}, TextRole::BodyLarge);
            title->setObjectName("title");
            title->setWordWrap(true);
            auto* amount = new ui::Text({}, TextRole::BodyLarge);
            amount->setObjectName("amount");
            layout->addWidget(chip);
            layout->addWidget(title, 1);
            layout->addWidget(amount);
            // The handler keeps the line's id and not the item, because the items are replaced
            // whenever the database sends a new list.
            const QString id = i.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] {
                _model.moveToNextDiner(id);
                edited();
            });
            return row;
        },
        [this](QWidget* row, const db::OrderItem& i) {
            // The children are looked up by the object names given at creation. The results are
            // used unchecked, so a name changed in one place must be changed in the other.
            row->findChild<ui::Text*>("title")->setText(QStringLiteral("%1 × %2").arg(quantityLabel(i.quantity), i.productName));
            row->findChild<ui::Text*>("amount")->setText(money(i.totalCents));
            auto* chip = row->findChild<ui::Chip*>("diner");
            const int diner = _model.dinerOf(i.id);
            chip->setText(QString::number(diner));
            chip->setVisible(_model.perDiner());
            const bool current = !_model.perDiner() || diner == _model.currentDiner();
            // Another diner's line is dimmed; its chip still brings it over.
            for (auto* t : row->findChildren<ui::Text*>()) {
                auto* fade = qobject_cast<QGraphicsOpacityEffect*>(t->graphicsEffect());
                // The effect is made on the first fill and reused later. setGraphicsEffect() hands
                // it to the text, which deletes it.
                if (!fade) {
                    fade = new QGraphicsOpacityEffect(t);
                    t->setGraphicsEffect(fade);
                }
                fade->setOpacity(current ? 1.0 : 0.38);
            }
            row->setProperty("dimmed", !current);
        });
}

void CheckoutScreen::refreshTips() {
    const QList<double> values = _model.tipChipValues();
    // Chips are keyed by position and not by percent, so when the suggested percent changes the
    // same chip takes the new figure.
    QList<int> indexes;
    for (int i = 0; i < values.size(); ++i) indexes.append(i);
    const qint64 due = _model.due();
    _tipChips->update(
        indexes, [](int i) { return i; },
        [this](int i) {
            auto* chip = new ui::Chip(QString(), ui::Chip::Kind::Choice);
            connect(chip, &QAbstractButton::clicked, this, [this, i] {
                // The values are read again at the click, as the suggested percent may have
                // changed since the chip was made. If it became 15 the list shrank from three
                // values to two, hence the bounds check.
                const QList<double> now = _model.tipChipValues();
                if (i < now.size()) _model.setTipPercent(now[i]);
                edited();
            });
            return chip;
        },
        [this, values, due](ui::Chip* chip, int i) {
            const double p = values[i];
            const std::optional<qint64> tip = CheckoutModel::tipFor(due, p);
            // A due of 20000 at 10 % reads as the percent followed by 2000 cents as money. When
            // the tip does not fit in cents the percent stands alone.
            chip->setText(p == 0 ? QStringLiteral("Sin propina")
                          : tip  ? QStringLiteral("%1 % · %2").arg(percentLabel(p), money(*tip))
                                 : QStringLiteral("%1 %").arg(percentLabel(p)));
            // Comparing doubles exactly works here because a chip stores the very value taken from
            // this list.
            chip->setSelected(_model.tipPercent() && *_model.tipPercent() == p);
        });
    _customTipChip->setSelected(!_model.tipPercent().has_value());
    _customTip->setVisible(!_model.tipPercent().has_value());
    // While the cashier types, the model already holds the field's text, so the field is not
    // rewritten under the cursor.
    if (_customTip->text() != _model.customTip()) _customTip->setText(_model.customTip());
}

void CheckoutScreen::refreshLines() {
    const bool removable = _model.lines().size() >= 2;
    // Taken before the update: the editors of the first fill are not "added" lines, and the page
    // must not scroll down to them when it opens.
    const bool firstLines = _editors->size() == 0;
    PaymentLineEditor* added = nullptr;
    _editors->update(
        _model.lines(), [](const PaymentLineDraft& l) { return l.key; },
        [this, &added](const PaymentLineDraft& l) {
            auto* editor = new PaymentLineEditor(l.key);
            connect(editor, &PaymentLineEditor::methodChosen, this, [this](int key, qint64 id) {
                // The line is looked up by key at each signal, because the model's list is cleared
                // and rebuilt and a kept pointer would dangle. A line that has gone gives null and
                // the signal changes nothing.
                if (auto* line = _model.line(key)) line->methodId = id;
                edited();
            });
            connect(editor, &PaymentLineEditor::amountEdited, this, [this](int key, const QString& t) {
                if (auto* line = _model.line(key)) line->amount = t;
                edited();
            });
            connect(editor, &PaymentLineEditor::receivedEdited, this, [this](int key, const QString& t) {
                if (auto* line = _model.line(key)) line->received = t;
                edited();
            });
            connect(editor, &PaymentLineEditor::referenceEdited, this, [this](int key, const QString& t) {
                if (auto* line = _model.line(key)) line->reference = t;
                // No rebuild while typing it; only a refusal it may have answered goes.
                if (_model.error()) edited();
            });
            connect(editor, &PaymentLineEditor::removeRequested, this, [this](int key) {
                _model.removeLine(key);
                edited();
            });
            // With several new lines, as after an equal split, the last one created is the one
            // brought into view.
            added = editor;
            return editor;
        },
        [this, removable](PaymentLineEditor* editor, const PaymentLineDraft& l) {
            editor->display(l, _model.methods(), _model.changeOf(l), removable);
        });
    // A line added by "Otro pago" or "Partes iguales" is brought into view, never left below.
    if (added && !firstLines) {
        // Remembered as well as scrolled to, because the list's range may grow only later; the
        // rangeChanged handler in build() then scrolls to it again.
        _revealing = added;
        bringIntoView(added);
    }
}

void CheckoutScreen::refreshTotals() {
    QLayout* layout = _totals->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so without hiding it the old row would still
            // be painted along with the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt() gives the layout item to the caller; deleting the item does not delete its
        // widget.
        delete item;
    }
    // Figures that do not add up are not shown wrapped: the refusal takes their place.
    const std::optional<QString> tooLarge = _model.moneyRefusal();
    // These three read 0 when a sum does not fit, so below they are put into text only when
    // `tooLarge` is empty.
    const qint64 due = _model.due();
    const qint64 tip = _model.tipCents();
    const qint64 remaining = _model.remaining();
    if (!tooLarge) {
        layout->addWidget(totalRow(QStringLiteral("Factura"), money(due), false));
        if (tip > 0) layout->addWidget(totalRow(QStringLiteral("Propina"), money(tip), false));
        if (remaining > 0) layout->addWidget(totalRow(QStringLiteral("Falta por cubrir"), money(remaining), true));
        // Payments of 12000 against a due of 10000 leave -2000, shown as an excess of 2000. The
        // charge button stays disabled until this is exactly 0.
        if (remaining < 0)
            layout->addWidget(totalRow(QStringLiteral("Los pagos exceden por"), money(-remaining), true));
    }
    // hide() has marked the old rows as explicitly hidden, and they are still children until their
    // deletion. The test skips them, so only the rows just added are shown.
    for (QWidget* row : _totals->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!row->testAttribute(Qt::WA_WState_ExplicitShowHide)) row->show();

    // A sum that does not fit comes before a refusal kept in the model, as it blocks the charge by
    // itself and lasts until the figures change.
    const std::optional<QString> error = tooLarge ? tooLarge : _model.error();
    _error->setVisible(error.has_value());
    _error->setText(error.value_or(QString()));

    const QString amount = tooLarge ? QString() : QStringLiteral(" · ") + money(due + tip);
    _charge->setText(_model.perDiner() ? QStringLiteral("Cobrar al comensal %1%2").arg(_model.currentDiner()).arg(amount)
                     : tooLarge        ? QStringLiteral("Cobrar")
                                       : QStringLiteral("Cobrar %1").arg(money(due + tip)));
    // refresh() may run at any time from a watch, so `_busy` is tested here and not just where the
    // charge starts; otherwise new data would enable the button in the middle of a charge.
    _charge->setEnabled(!_busy && _model.canCharge());
}

void CheckoutScreen::addBenefitPayment(const QString& methodType, qint64 cents, const std::optional<QString>& reference) {
    _model.addBenefitPayment(methodType, cents, reference);
    // Calls refresh() and not edited(): the model may just have set an error about a missing
    // payment method, and edited() would wipe it before it is seen.
    refresh();
}

QCoro::Task<void> CheckoutScreen::splitEqually() {
    const qint64 due = _model.due();
    QStringList options;
    // The label names the first part, which is the largest: 1000 cents in 3 payments read as 334
    // each, though the other two are 333.
    for (int n = 2; n <= 6; ++n)
        options << QStringLiteral("%1 pagos de %2").arg(n).arg(money(splitEvenly(due, n).value(0)));
    ui::StillShown shown(this);
    const std::optional<int> chosen =
        co_await ui::chooseOption(this, QStringLiteral("¿Entre cuántos se reparte el pago?"), options);
    // The wait for the answer may outlast the page, so `shown` is tested before the model is
    // touched. No answer leaves the lines as they were.
    if (!shown || !chosen) co_return;
    // The options start at 2 payments, so index 0 means 2 and index 4 means 6. The model divides
    // the due as it is now, which may have changed while the dialog was open.
    _model.splitEqually(*chosen + 2);
    edited();
}

QCoro::Task<void> CheckoutScreen::charge() {
    // Guards against a second charge of the same lines while the first is still waiting, whatever
    // the state of the button.
    if (_busy) co_return;
    const auto input = _model.chargeInput();
    // An amount that cannot be read or a sum that does not fit ends here, before `_busy` is set
    // and before anything is sent.
    if (const QString* message = std::get_if<QString>(&input)) {
        _model.setError(*message);
        refresh();
        co_return;
    }
    const CheckoutChargeInput& in = std::get<CheckoutChargeInput>(input);
    // Set before refresh(), which disables the button by it. Each way out that leaves the page in
    // use has to clear it again, or the button stays dead.
    _busy = true;
    _model.setError(std::nullopt);
    refresh();

    const CheckoutCharge action(_container.read(cashierRepositoryProvider), tillTickets(_container),
                                tillSyncNow(_container, _session));
    // The request holds its own copies, so edits made or data arriving while the charge runs do
    // not alter what is being charged.
    ChargeRequest request{.orderId = _orderId,
                          .sessionId = _cashSessionId,
                          .itemIds = in.itemIds,
                          .payments = in.payments,
                          .tipCents = in.tipCents,
                          .customerName = _name->text(),
                          .customerRtn = _rtn->text(),
                          .cashierName = _session.displayName};
    ui::StillShown shown(this);
    ChargeOutcome outcome;
    try {
        outcome = co_await action.run(request);
    } catch (const CashierException& e) {
        if (!shown) co_return;
        // A refusal means nothing was written, so the lines stay as typed and the cashier can
        // correct them and charge again.
        _busy = false;
        _model.setError(e.message);
        refresh();
        // A refusal about a field puts the cursor in it, in sight; any other leaves it where the
        // cashier pressed, right under the refusal.
        const auto named = _model.refusedField(e.payment);
        // The refusal's place was turned into a line key; a refusal that names no payment gives no
        // editor, and the focus goes to the button.
        PaymentLineEditor* editor = named ? _editors->find(named->key) : nullptr;
        ui::TextField* field = !editor ? nullptr
                               : named->field == CheckoutModel::RefusedField::Reference ? editor->referenceField()
                                                                                         : editor->receivedField();
        // A hidden field cannot take the cursor, so the button gets it then.
        if (field && field->isVisible()) {
            field->setFocus();
            // Needed besides setFocus(): if the cursor was already in this field, no focus change
            // is signalled, and the refusal just shown may have pushed the field out of sight.
            bringIntoView(field);
        } else {
            _charge->setFocus();
        }
        co_return;
    } catch (...) {
        // Errors other than a refusal are not explained here: the button is freed if the page is
        // still there, and the error goes on to whoever runs the coroutine.
        if (shown) {
            _busy = false;
            refresh();
        }
        throw;
    }
    // The charge is already committed here; a page that has gone only misses the result dialog.
    if (!shown) co_return;
    // `_busy` stays set while the result is shown, so a refresh coming from the database behind
    // the dialog cannot enable the button.
    co_await showResult(outcome);
    if (!shown) co_return;
    // Leaves `_busy` set on purpose of order: a fully paid order has nothing more to charge, so
    // the button is not freed before the page ends.
    if (outcome.result.fullyPaid) {
        finish();
        co_return;
    }
    // If the rest adds up to the same due as the part just charged, syncLines() would keep the old
    // lines with their received cash and references. Forgetting the due makes the refresh below
    // start them again.
    _model.forgetDue();
    // The next charge makes another invoice, so the name and RTN of this one must not carry over
    // to it.
    _name->setText(QString());
    _rtn->setText(QString());
    _busy = false;
    refresh();
}

QCoro::Task<void> CheckoutScreen::showResult(ChargeOutcome outcome) {
    // `r` refers into `outcome`, which is taken by value so that it lives in the coroutine until
    // the dialog closes.
    const ChargeResult& r = outcome.result;
    const QString title = r.changeCents >= 1 ? QStringLiteral("Cambio: ") + money(r.changeCents) : QStringLiteral("Cobrado");
    QStringList lines;
    // An invoice without a number is announced as a ticket without fiscal value instead of an
    // invoice.
    lines << (r.invoice.number ? QStringLiteral("Factura ") + *r.invoice.number
                               : QStringLiteral("Ticket sin valor fiscal (esta caja no tiene rango CAI)"));
    lines << QStringLiteral("Total ") + money(r.invoice.totalCents);
    if (r.tipCents > 0) lines << QStringLiteral("Propina ") + money(r.tipCents);
    // "Quedó en la cola" only when the ticket really is there.
    if (const auto missing = outcome.notPreparedSentence(QStringLiteral("el ticket")))
        lines << *missing;
    else if (!outcome.printed)
        lines << QStringLiteral("No se pudo imprimir; quedó en la cola de impresión.");
    if (!r.fullyPaid) lines << QStringLiteral("Aún quedan platillos por cobrar.");
    auto* dialog = new ui::Dialog(title);
    dialog->setObjectName("chargeResult");
    dialog->setText(lines.join(QLatin1Char('\n')));
    dialog->addAction(QStringLiteral("Listo"), true, ui::Button::Variant::Filled);
    co_await dialog->exec(this);
}

}  // namespace qv
