#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/session.h"
#include "ui/kit/card.h"

#include <QList>
#include <QUrl>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class Button;
class FlowLayout;
class Pill;
class Text;
}  // namespace ui

namespace deliveries {

// One delivery on the board: who and where, what to collect, the kitchen's state and the
// actions the signed-in user may take on it.
class DeliveryCard : public ui::Card {
    Q_OBJECT
public:
    DeliveryCard(Container& container, Session session, QWidget* parent = nullptr);

    // Drivers and delivering partners are those a manager may choose from (empty for drivers).
    void setDelivery(const db::Delivery& delivery, const QList<db::Driver>& drivers, const QList<db::DeliveryPartner>& partners);
    const db::Delivery& delivery() const { return _delivery; }

    QString titleText() const;
    QString statusText() const;
    QStringList lineTexts() const;
    QString amountText() const;
    QString kitchenText() const;
    // Labels of the buttons shown, in order.
    QStringList buttonLabels() const;
    ui::Button* button(const QString& label) const;

    static bool isManager(const Session& session);
    // The directions address for a customer position.
    static QUrl directionsUrl(double latitude, double longitude);

private:
    void rebuild();
    bool canAct() const;
    void take();
    void chooseDriver();
    void advance(QString status);
    void navigate();
    void notify(const QString& text);
    void syncSoon();

    Container& _container;
    Session _session;
    db::Delivery _delivery;
    QList<db::Driver> _drivers;
    QList<db::DeliveryPartner> _partners;
    bool _hasDelivery = false;

    ui::Text* _title;
    ui::Pill* _status;
    QVBoxLayout* _lines;
    ui::Text* _amount;
    ui::Text* _kitchen;
    QWidget* _buttonsHost;
    ui::FlowLayout* _buttons;
};

}  // namespace deliveries
}  // namespace qv
