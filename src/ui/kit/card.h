#pragma once

#include <QBrush>
#include <QFrame>
#include <QTimer>

#include <optional>

namespace qv::ui {

// A rounded card (radius 20) in a tone. When tappable it shows hover and press layers and
// tells a tap (clicked) from a long press (longPressed; no click follows). Children take the
// tone's text colour unless they set their own.
class Card : public QFrame {
    Q_OBJECT
public:
    enum class Tone { Neutral, Primary, Secondary, Tertiary, Error, Dimmed };

    explicit Card(QWidget* parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const { return _tone; }
    void setTappable(bool tappable);
    bool isTappable() const { return _tappable; }
    // A fill of its own (a header gradient) with its text colour; none goes back to the tone.
    void setCustomFill(std::optional<QBrush> fill, std::optional<QColor> textColor = std::nullopt);
    void setRadius(qreal radius);
    // Children are cut to the rounded corners (pictures that fill a tile).
    void setClipsContent(bool clips);

    // How long a press must last to count as a long press (all cards; tests shorten it).
    static void setLongPressInterval(int ms);
    static int longPressInterval();

signals:
    void clicked();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QColor fillColor() const;
    QColor textColor() const;

    Tone _tone = Tone::Neutral;
    bool _tappable = false;
    bool _pressed = false;
    bool _hovered = false;
    bool _longPressFired = false;
    std::optional<QBrush> _customFill;
    std::optional<QColor> _customText;
    std::optional<qreal> _radius;
    bool _clips = false;
    QTimer _longPress;
};

}  // namespace qv::ui
