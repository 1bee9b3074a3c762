#pragma once

#include <QWidget>

namespace qv::ui {
class Text;
}

namespace qv::customer {

// A section heading: an icon in the primary colour and the title.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    SectionTitle(const QString& title, const QString& iconName, QWidget* parent = nullptr);
    ui::Text* titleLabel() const { return _title; }

private:
    ui::Text* _title;
};

}  // namespace qv::customer
