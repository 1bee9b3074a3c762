#include "app/app_main.h"

#include "app/resto_app.h"
#include "core/data/local/demo_data.h"
#include "core/di/container.h"
#include "core/async/detach.h"
#include "core/providers/core_providers.h"
#include "features/orders/print_providers.h"

#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

namespace qv::app {

RestoApp* appMain(QWidget* window) {
    // Every text is a Spanish literal; Qt's own formats follow US English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DemoData::initAssets();

    static Container* container = new Container();  // lives until the process ends
    container->read(settingsProvider);
    // Tickets that the last run committed but did not get to queue (it died, or a setting did
    // not read) are prepared and queued now.
    detach(container->read(ticketPreparerProvider).prepareOwed());

    auto* root = new RestoApp(*container, window);
    if (!window->layout()) {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(root);
    return root;
}

}  // namespace qv::app

QObject* quenvira_app_main(QWidget* window) { return qv::app::appMain(window); }
