#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QVBoxLayout;

namespace zorvik {

class ChoiceBox;

// The base of every form: rows built top to bottom, an error line the user is shown, the
// Cancel/Save row, and the test for unsaved changes against a snapshot taken when it was filled.
class EditorForm : public QWidget {
    Q_OBJECT
  public:
    explicit EditorForm(QWidget* parent = nullptr);

    // Rows go into `parent` when given (a list inside the form), otherwise at the end of the form.
    QLabel* label(const QString& text, QBoxLayout* parent = nullptr);
    QLineEdit* input(const QString& node_name, const QString& hint, QBoxLayout* parent = nullptr);
    ChoiceBox* choice(const QString& node_name, QBoxLayout* parent = nullptr);
    void actions(std::function<void()> save_callback);
    void add_row(QWidget* row, QBoxLayout* parent = nullptr);

    QVBoxLayout* rows() const { return _rows; }
    QLabel* error_label() const { return _error; }
    QPushButton* save_button() const { return _save; }
    QPushButton* cancel_button() const { return _cancel; }
    // The row that holds the save button, wherever it is now (the shell may pin it elsewhere).
    QWidget* actions_row() const { return _save ? _save->parentWidget() : nullptr; }

    // With `field`, the field the message is about takes the focus (and is scrolled into view), so
    // what the user types next goes where the fault is; without, the focus is released.
    void show_error(const QString& message, QWidget* field = nullptr);
    QString error_text() const;
    virtual QString snapshot() const { return {}; }
    Q_INVOKABLE bool is_dirty() const;
    void seal_initial();
    void mark_saved();

  signals:
    void cancelled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Scrolls the nearest enclosing scroll area so that `widget` is in view, on the next frame.
    void scroll_into_view(QWidget* widget);
    // Writes an error the form keeps up to date itself (it is not cleared by the next edit).
    void set_live_error(const QString& message);

  private:
    QVBoxLayout* _rows;
    QLabel* _error = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;
    QString _initial;
    bool _sealed = false;
    // The message show_error put up; the user's next edit takes it down.
    QString _shown_error;
    QPointer<QObject> _error_watch;
    void _watch_inputs();
    void _input_changed();
};

}  // namespace zorvik
