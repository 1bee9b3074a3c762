/*
 * Presents a newly created password in large type, with buttons to copy and share it and a few
 * notices below. Everything is built once in the constructor from its arguments; afterwards only
 * the border colour of the password box follows the theme. The button handlers keep their own
 * copies of the password.
 */
#include "features/customer/new_password_screen.h"

#include "core/di/container.h"
#include "features/customer/centered_column.h"
#include "features/customer/fitted_text.h"
#include "features/customer/gradient_header.h"
#include "features/customer/share_text.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::customer {
namespace {
// A box with rounded corners and a border in the primary colour.
class PasswordBox : public QFrame {
public:
    PasswordBox() {
        // The style sheet selects by this name, so the border applies to the box and is not
        // inherited by the label inside it.
        setObjectName(QStringLiteral("passwordBox"));
        refresh();
        // The colour is written into the style sheet as text, so it has to be rebuilt when the
        // theme changes.
        ThemeController::onChange(this, [this] { refresh(); });
    }

private:
    void refresh() {
        setStyleSheet(QStringLiteral("#passwordBox { border: 2px solid %1; border-radius: 16px; }")
                          .arg(ThemeController::current().colors.primary.name()));
    }
};
}  // namespace

NewPasswordScreen::NewPasswordScreen(Container& container, const QString& password,
                                     const std::optional<QString>& email, QWidget* parent)
    : ui::Page(QStringLiteral("Tu contraseña"), parent) {
    auto* content = new QWidget;
    auto* column = centeredColumn(content, 520, 16, 16);

    column->addWidget(new GradientHeader(
        QStringLiteral("¡Ya tienes cuenta!"),
        QStringLiteral("Te creamos una contraseña fácil de leer. Con ella entras desde otro teléfono o en la página."),
        QStringLiteral("celebration")));
    auto* caption = new ui::Text(QStringLiteral("Tu contraseña"), TextRole::TitleMedium);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);

    auto* box = new PasswordBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 18, 16, 18);
    // A long password shrinks to stay on one line instead of wrapping, which would make it harder
    // to read as one word.
    _password = new FittedText(password, TextRole::HeadlineMedium);
    _password->setWeight(800);
    // Starts from the label's current font and changes only the spacing, so its other settings are
    // kept. The extra 3 pixels between letters help in reading them one by one.
    QFont f = _password->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    _password->setFont(f);
    _password->setAlignment(Qt::AlignCenter);
    // Lets the password be selected with the mouse as well as copied with the button.
    _password->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(_password);
    column->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _copy = new ui::Button(QStringLiteral("content_copy"), QStringLiteral("Copiar"), ui::Button::Variant::Tonal);
    _share = new ui::Button(QStringLiteral("share"), QStringLiteral("Compartir"), ui::Button::Variant::Tonal);
    buttons->addWidget(_copy, 1);
    buttons->addWidget(_share, 1);
    column->addLayout(buttons);
    connect(_copy, &QPushButton::clicked, this,
            [this, password] { copyWithNotice(this, password, QStringLiteral("Contraseña copiada.")); });
    // Read once here and copied into the handler, so the container is not needed after
    // construction.
    ShareText share = container.read(shareTextProvider);
    connect(_share, &QPushButton::clicked, this, [this, share, password] {
        share(this, QStringLiteral("Mi contraseña del restaurante: %1").arg(password));
    });

    QStringList texts{QStringLiteral("Queda guardada en este teléfono. La ves cuando quieras en Mi cuenta, con «Ver contraseña».")};
    // A missing or blank address leaves this notice out, so there are either two or three.
    if (email && !email->trimmed().isEmpty()) texts << QStringLiteral("También te la mandamos a %1.").arg(*email);
    texts << QStringLiteral("Consejo: compártela contigo mismo por WhatsApp para tenerla a mano. Puedes cambiarla cuando quieras.");
    const QStringList icons{QStringLiteral("phone_iphone"), QStringLiteral("mail"), QStringLiteral("tips_and_updates")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The first and last notices have fixed icons and anything between them gets the mail
        // icon. With an address, indexes 0, 1 and 2 give phone, mail and tip; without one, index 1
        // is the last and gives the tip, so mail is skipped.
        const QString icon = i == 0 ? icons[0] : (i == texts.size() - 1 ? icons[2] : icons[1]);
        auto* view = new ui::IconView(icon, 22);
        view->setColorRole(ColorRole::Primary);
        row->addWidget(view, 0, Qt::AlignTop);
        auto* text = new ui::Text(texts[i], TextRole::BodyMedium);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        // Kept so that notices() can read the texts back in the order shown.
        _notices.append(text);
        column->addLayout(row);
    }
    _done = new ui::Button(QStringLiteral("Listo"), ui::Button::Variant::Filled);
    _done->setMinimumHeight(52);
    connect(_done, &QPushButton::clicked, this, [this] { finish(); });
    column->addWidget(_done);
    column->addStretch();
    setScrollBody(content);
}

// Reads the labels themselves, so the result is what is on the screen, from top to bottom.
QStringList NewPasswordScreen::notices() const {
    QStringList out;
    for (auto* t : _notices) out << t->text();
    return out;
}

}  // namespace qv::customer
