#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "application/projects/project_service.hpp"

class QWidget;

namespace zorvik {

class AppShell;

// What a phone does to an app that leaves the screen, in one place. While the app is in the
// background a small state file in its data folder says which story and screen were on, and the
// values typed into an open editor with unsaved edits; it is written atomically when the app is
// hidden and removed when the app returns or quits normally. A process that the system ended in the
// background finds the file on its next start: `resume()` opens that story and screen again, opens the
// same editor and offers the typed values back. The file never holds a copy of the story.
class LifeCycle final : public QObject {
    Q_OBJECT
  public:
    static constexpr int VERSION = 1;

    // `state_file`: where the state is kept; empty: nowhere (nothing is written or resumed).
    LifeCycle(AppShell& shell, QString state_file);
    ~LifeCycle() override;

    QString state_file() const { return _state_file; }
    // Picks up where an ended process left off; runs by itself once the shell is first shown.
    void resume();
    // Hidden or suspended: the state is written; active again: it is removed (nothing was lost).
    void application_state_changed(Qt::ApplicationState state);

    // Runs a step on the user-interface thread on a later turn of its event loop, while `context` lives
    // (the thread that writes looks behind hands its failures over with it).
    static ProjectService::Poster ui_poster(QObject* context);

    // The values of every input inside `form`, in the order the form holds them.
    static QJsonArray form_values(const QWidget* form);
    // Puts such values back into a form built the same way; inputs that no longer match are left.
    static void restore_form_values(QWidget* form, const QJsonArray& values);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QJsonObject _state() const;
    bool _write() const;
    void _remove() const;
    void _offer_values(const QJsonArray& values);

    AppShell& _shell;
    QString _state_file;
    bool _resumed = false;
};

}  // namespace zorvik
