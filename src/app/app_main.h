#pragma once

#include <QtGlobal>

class QObject;
class QWidget;

namespace qv::app {

// Starts the application inside `window`: US English formats, one service container for the
// life of the process (never disposed), the settings store (and with it the database object)
// built before anything is drawn, and the root view filling the window. Returns the root view;
// its contentShown() tells when the window has something to show.
//
// One program runs per terminal: when another process holds this terminal's database file,
// nothing is opened; the person is told, the other copy is asked to bring its window forward,
// and the returned object never shows anything while the program's loop ends with 1.
QObject* appMain(QWidget* window);

}  // namespace qv::app

// The entry the host program looks up after loading the application library.
extern "C" Q_DECL_EXPORT QObject* quenvira_app_main(QWidget* window);
