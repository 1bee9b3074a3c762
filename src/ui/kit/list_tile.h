#pragma once

#include <QWidget>

class QHBoxLayout;

namespace qv::ui {

class IconView;
class Text;

// A row with an optional leading icon, a title, an optional subtitle and an optional trailing
// widget. Tappable tiles show hover and press layers (corner radius 14) and emit clicked.
class ListTile : public QWidget {
    Q_OBJECT
public:
    explicit ListTile(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setLeadingIcon(const QString& iconName);
    // Takes ownership; replaces the trailing widget.
    void setTrailing(QWidget* widget);
    void setTrailingIcon(const QString& iconName);
    void setTappable(bool tappable);
    Text* titleLabel() const { return _title; }
    Text* subtitleLabel() const { return _subtitle; }
    QWidget* trailing() const { return _trailing; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* _row;
    IconView* _leading;
    Text* _title;
    Text* _subtitle;
    QWidget* _trailing = nullptr;
    bool _tappable = false;
    bool _pressed = false;
    bool _hovered = false;
};

}  // namespace qv::ui
