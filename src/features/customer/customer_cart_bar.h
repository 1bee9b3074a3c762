#pragma once

#include <QWidget>

namespace qv::ui {
class Text;
}

namespace qv::customer {

// The floating bar that leads from the menu to the order: "Ver pedido (<n>) · <total>".
class CustomerCartBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomerCartBar(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ui::Text* _label;
};

}  // namespace qv::customer
