#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

namespace qv::ui {

// A product's picture: an image shipped with the application ("asset:" address), a downloaded
// one, or a drawn placeholder (a gradient picked by `tone`, two bubbles and an icon chosen from
// the name) when there is none, while it loads and when it fails. Fills the space it is given.
class DishImage : public QWidget {
    Q_OBJECT
public:
    DishImage(std::optional<QString> imageUrl, QString name, int tone, int iconSize, QWidget* parent = nullptr);

    // The Material icon for a product name (first keyword group found anywhere in the name).
    static QString iconFor(const QString& name);
    // The placeholder's two gradient colours for `tone` (non-negative remainder of 6).
    static std::pair<QColor, QColor> gradientFor(int tone);

    const std::optional<QString>& imageUrl() const { return _imageUrl; }
    const QString& name() const { return _name; }
    int tone() const { return _tone; }
    int iconSize() const { return _iconSize; }
    // Whether a picture (not the placeholder) is drawn.
    bool showsPicture() const { return !_picture.isNull(); }

    QSize sizeHint() const override { return {_iconSize * 3, _iconSize * 2}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPicture(const QImage& image);
    // Asks for the downloaded picture as large as the view is now drawn, unless asked already.
    void requestPicture();

    std::optional<QString> _imageUrl;
    QString _name;
    int _tone;
    int _iconSize;
    QString _networkUrl;  // empty for no picture and for shipped ones
    QSize _requested;     // the largest box asked for so far, in device pixels
    QImage _picture;
};

}  // namespace qv::ui
