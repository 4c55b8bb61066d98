/*
 * Decides what a route change, the settings button and a back press do, with a question first when
 * unsaved edits would be lost. filter() recognises back presses and passes them to back_request(),
 * which closes the topmost open thing or, with nothing open, goes one route back or asks to quit.
 * navigate() and close_editor() are the shared last steps, so the question about edits is put in
 * one place for each. Current screen, routes and dialogs are read from the shell on every call;
 * only the time of the last back press is kept here.
 */
#include "presentation/shell/shell_navigation.hpp"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>

#include "presentation/device/device.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/shell/app_shell.hpp"
#include "presentation/shell/screen_router.hpp"
#include "presentation/shell/shell_dialogs.hpp"
#include "presentation/shell/shell_support.hpp"

namespace zorvik {

// With unsaved edits the call ends at the question, and consent calls it again with
// `discard_edits` set. `then` runs only once the route is shown, so not for an unknown route or
// when the user stays.
void ShellNavigation::navigate(const QString& route, bool discard_edits, std::function<void()> then) {
    if (!ScreenRouter::known(route)) return;
    StageScreen* screen = _shell._router->screen();
    if (!discard_edits && screen && screen->has_pending_edits()) {
        _shell._dialogs->ask_to_leave_edits(QStringLiteral("Выйти из редактора без сохранения?"),
                                            QStringLiteral("Выйти без сохранения"),
                                            [this, route, then] { navigate(route, true, then); });
        return;
    }
    _shell._show_route(route);
    if (then) then();
}

void ShellNavigation::close_editor() {
    StageScreen* screen = _shell._router->screen();
    if (!screen) return;
    if (screen->has_pending_current_edits()) {
        // The screen may be destroyed while the question is open; the guarded pointer is then null
        // and the consent does nothing.
        QPointer<StageScreen> guarded = screen;
        _shell._dialogs->ask_to_leave_edits(QStringLiteral("Закрыть редактор без сохранения?"),
                                            QStringLiteral("Закрыть без сохранения"), [guarded] {
                                                if (guarded) guarded->close_editor();
                                            });
        return;
    }
    screen->close_editor();
}

void ShellNavigation::settings_pressed() {
    const ScreenRouter& router = *_shell._router;
    if (ScreenRouter::back_mode_route(router.current_route())) {
        // One "Назад" on settings, as the back key: an open form closes first (saving it), and only
        // the category list leads back to where settings were opened from.
        if (router.screen() && router.screen()->has_open_editor()) {
            close_editor();
            return;
        }
        navigate(router.settings_return_route(), false, nullptr);
    } else {
        navigate(ScreenRouter::SETTINGS, false, nullptr);
    }
}

void ShellNavigation::back_request() {
    const qint64 now = _shell._now();
    // A press that comes too soon after the last accepted one is dropped. It does not renew the
    // time, so a quick series of presses cannot block back for good.
    if (now - _last_back_request < AppShell::BACK_FILTER_MS) return;
    _last_back_request = now;
    const ScreenRouter& router = *_shell._router;
    if (_shell._device().is_development_build()) {
        std::printf("ZORVIK_BACK route=%s auto_quit=false\n", router.current_route().toUtf8().constData());
        std::fflush(stdout);
    }

    // From here on the order matters: each open layer uses up the press and returns, so one press
    // closes one thing and the route changes only when nothing is left to close.
    if (_shell._information) {
        _shell._close_information();
        return;
    }
    StageScreen* screen = router.screen();
    if (screen) {
        QWidget* exporting = screen->findChild<QWidget*>(QStringLiteral("Mp4Export"));
        // A dialog that cannot be asked is passed over rather than swallowing the press.
        if (exporting && exporting->isVisible() && QMetaObject::invokeMethod(exporting, "request_close"))
            return;
    }
    QWidget* fullscreen = _shell.findChild<QWidget*>(QStringLiteral("FullscreenPlayback"));
    if (fullscreen && fullscreen->isVisible()) {
        QMetaObject::invokeMethod(fullscreen, "close");
        return;
    }
    ShellDialogs& dialogs = *_shell._dialogs;
    if (dialogs.review_dialog()->isVisible()) {
        // Going back counts as refusal: the stored action is dropped without running.
        dialogs.review_dialog()->reject();
        return;
    }
    if (dialogs.project_dialog()->isVisible()) {
        dialogs.project_dialog()->reject();
        return;
    }
    if (screen) {
        if (QWidget* portrait = screen->findChild<QWidget*>(QStringLiteral("PortraitPreview"))) {
            shell::discard(portrait);
            return;
        }
        if (screen->close_top_dialog()) return;
        if (screen->has_open_editor()) {
            close_editor();
            return;
        }
    }
    const QString back = router.back_route();
    // An empty route means there is nowhere further back.
    if (back.isEmpty()) {
        emit _shell.quit_requested();
    } else {
        navigate(back, false, nullptr);
    }
}

bool ShellNavigation::owns(const QObject* object) const {
    // Follows object parents, not windows, so dialogs that are children of the shell count as its
    // own. A null object belongs to nobody.
    for (const QObject* at = object; at; at = at->parent()) {
        if (at == &_shell) return true;
    }
    return false;
}

// A window the back request does not know about (a file picker, a drop-down list) keeps its own Escape.
bool ShellNavigation::_foreign_modal_open() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || _shell._dialogs->owns_dialog(modal)) return false;
    const StageScreen* screen = _shell._router->screen();
    // These dialogs belong to the current screen, and back_request() knows how to close them, so
    // they are not foreign.
    if (screen && (modal == screen->details_dialog() || modal->objectName() == QStringLiteral("Mp4Export") ||
                   modal->objectName() == QStringLiteral("PortraitPreview"))) {
        return false;
    }
    return true;
}

bool ShellNavigation::_back_key(const QEvent* event) const {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // A held key counts once; its repeats would otherwise close layer after layer.
        if (key->isAutoRepeat()) return false;
        if (key->key() == Qt::Key_Back) return true;
        if (!_desktop) return false;
        // Some platforms mark arrow keys as keypad keys. Without removing that flag, Alt+Left
        // would not equal plain Alt and would be missed.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return true;
        return key->key() == Qt::Key_Left && modifiers == Qt::AltModifier;
    }
    if (_desktop && event->type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    return false;
}

bool ShellNavigation::filter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress) return false;
    // Qt can deliver one press to the window object first and then to the widget; counting widgets
    // only keeps it from being handled twice.
    if (!watched->isWidgetType() || !_back_key(event) || !owns(watched)) return false;
    const bool system_back =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back;
    // An open drop-down list or menu, or a dialog the app does not know (a file picker), closes
    // itself on Escape; the system back closes it here, since a back request left unanswered would
    // end the app.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        if (!system_back) return false;
        popup->close();
        return true;
    }
    if (_foreign_modal_open()) {
        if (!system_back) return false;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // reject() ends the dialog with a cancelled result, which is what code waiting for its
            // answer expects.
            dialog->reject();
        } else {
            QApplication::activeModalWidget()->close();
        }
        return true;
    }
    back_request();
    // The press is used up even when back_request() dropped it as too early, so nothing else
    // reacts to it.
    return true;
}

}  // namespace zorvik
