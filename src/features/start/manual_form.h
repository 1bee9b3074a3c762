#pragma once

#include "core/data/repositories/terminal_config.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qv::ui {
class Button;
class TextField;
}  // namespace qv::ui

namespace qv::features {

// The three connection values typed by hand; nothing is asked of the server.
class ManualForm : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<void(QString server, QString branchCode, QString terminalCode)>;

    ManualForm(const std::optional<TerminalConfig>& initial, const std::optional<QString>& server, Save onSave,
               std::function<void()> onBack, QWidget* parent = nullptr);

    // Runs the three checks (messages under the fields) and saves when all pass.
    void save();

    ui::TextField* urlField() const { return _url; }
    ui::TextField* branchField() const { return _branch; }
    ui::TextField* terminalField() const { return _terminal; }
    ui::Button* saveButton() const { return _save; }
    ui::Button* backButton() const { return _back; }

private:
    ui::TextField* _url;
    ui::TextField* _branch;
    ui::TextField* _terminal;
    ui::Button* _save;
    ui::Button* _back;
    Save _onSave;
};

}  // namespace qv::features
