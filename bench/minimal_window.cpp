// The startup benchmark's baseline: the least a Qt Widgets program that shows words does, one
// window with one label, linked to Qt Widgets alone. It exits at its first paint.
#include <QApplication>
#include <QLabel>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QCoreApplication::exit(0);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    QLabel window(QStringLiteral("Quenvira"));
    window.setWindowTitle(QStringLiteral("Quenvira"));
    window.setAlignment(Qt::AlignCenter);
    window.setGeometry(10, 10, 1280, 720);
    app.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
