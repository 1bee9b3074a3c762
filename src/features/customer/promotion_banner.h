#pragma once

#include <QWidget>

namespace qv::ui {
class Text;
}

namespace qv::customer {

// The running promotion in an amber box: "¡<name> ahora!" and "<label> · <condition>".
class PromotionBanner : public QWidget {
    Q_OBJECT
public:
    PromotionBanner(const QString& name, const QString& label, const QString& condition, QWidget* parent = nullptr);

    ui::Text* titleLabel() const { return _title; }
    ui::Text* detailLabel() const { return _detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Text* _title;
    ui::Text* _detail;
};

}  // namespace qv::customer
