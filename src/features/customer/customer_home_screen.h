#pragma once

#include "core/customer/cart_line.h"
#include "core/customer/customer_config.h"
#include "core/customer/customer_menu.h"
#include "core/di/async_value.h"
#include "ui/kit/page.h"

#include <QCoroTask>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Chip;
class IconButton;
class Text;
}

namespace qv::customer {

class CategoryBar;
class CustomerCartBar;
class CustomerDishCard;

// The customer's menu of one branch: header, opening state, promotion, category chips, the dish
// grid and the floating cart bar. In table mode it is the table tablet's menu.
class CustomerHomeScreen : public ui::Page {
    Q_OBJECT
public:
    CustomerHomeScreen(Container& container, CustomerConfig config, QWidget* parent = nullptr);

    const CustomerConfig& config() const { return _config; }
    // What the body shows now.
    enum class Shown { Loading, Failed, Empty, Menu };
    Shown shown() const { return _shown; }
    QString failureText() const;
    ui::Button* retryButton() const { return _retry; }
    QList<CustomerDishCard*> dishCards() const;
    QList<ui::Chip*> categoryChips() const { return _chips; }
    QStringList sectionTitles() const;
    QWidget* headerCard() const { return _header; }
    QWidget* closedNotice() const { return _closed; }
    QWidget* promotionBanner() const { return _promotion; }
    CategoryBar* categoryBar() const { return _categoryBar; }
    QScrollArea* menuScroll() const { return _scroll; }
    // True from a pull (or F5) until the menu read again has arrived.
    bool refreshing() const { return _refreshing; }
    CustomerCartBar* cartBar() const { return _cartBar; }
    ui::IconButton* accountButton() const { return _accountButton; }
    ui::IconButton* setupButton() const { return _setupButton; }
    ui::IconButton* trackButton() const { return _trackButton; }
    std::optional<qint64> selectedCategory() const { return _selected; }
    void selectCategory(std::optional<qint64> categoryId);

    // Adds a dish of the loaded menu through the item options dialog.
    QCoro::Task<void> add(db::Product product);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showMenuState(const AsyncValue<CustomerMenu>& value);
    void _buildMenu();
    void _buildSections();
    // Adds up to `count` waiting dish cards (the selected category's first); the rest follow on
    // later turns of the event loop, so the first frame does not wait for every dish.
    void _buildCards(int count);
    void _scheduleCards();
    void _applySelection();
    void _showCart(const QList<CartLine>& lines);
    void _placeCartBar();
    void _applyMargins();
    void _placeCategoryBar();
    // Reads the menu again (the pull of the menu column, or F5 on a desktop).
    void _refresh();
    void _placeRefreshMark();
    void _showMessage(const QString& text);

    Container& _container;
    CustomerConfig _config;
    std::optional<CustomerMenu> _menu;
    std::optional<qint64> _selected;
    Shown _shown = Shown::Loading;

    QStackedWidget* _stack;
    QWidget* _loadingPage;
    QWidget* _failedPage;
    ui::Text* _failedText;
    ui::Button* _retry;
    QWidget* _emptyPage;
    QWidget* _menuPage;
    QScrollArea* _scroll = nullptr;
    QWidget* _scrollContent = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    QWidget* _closed = nullptr;
    QWidget* _promotion = nullptr;
    CategoryBar* _categoryBar = nullptr;
    QWidget* _barSlot = nullptr;  // where the bar stands in the column before it pins to the top
    QWidget* _refreshMark;
    bool _refreshing = false;
    int _pull = 0;  // wheel travel past the top, towards a refresh
    QList<ui::Chip*> _chips;
    QWidget* _sections = nullptr;
    struct Section {
        qint64 categoryId;
        int categoryIndex;
        QWidget* title;
        QWidget* grid;
        QList<const db::Product*> waiting;  // cards not built yet, in menu order
    };
    QList<Section> _sectionList;
    quint64 _buildGeneration = 0;
    bool _cardsScheduled = false;
    QWidget* _bottomSpace = nullptr;
    CustomerCartBar* _cartBar;
    ui::IconButton* _accountButton = nullptr;
    ui::IconButton* _setupButton = nullptr;
    ui::IconButton* _trackButton = nullptr;
    std::optional<QString> _lastOrderId;
};

}  // namespace qv::customer
