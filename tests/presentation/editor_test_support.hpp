#pragma once

// Shared pieces of the editor and screen tests: a story over real files, a phone-sized window that
// hosts a screen the way the shell does, a stand-in for the shell's side of the action vocabulary,
// and helpers that drive the controls as a person would.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>

#include "application/projects/project_service.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/editors/date_input.hpp"
#include "presentation/editors/editor_form.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/editors/person_picker.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/result_access.hpp"
#include "support/temp_dir.hpp"

namespace zorvik::editor_testing {

inline QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A story in a temporary folder, edited through the real service and store.
struct Story {
    test::TempDir folder;
    std::unique_ptr<ProjectService> service;

    Story() {
        service =
            std::make_unique<ProjectService>(std::make_shared<JsonProjectRepository>(folder / "projects"));
        const auto created = service->create_project("Наша семья");
        EXPECT_TRUE(created.ok()) << created.message();
    }

    std::string add_person(const std::string& name, const std::string& birth,
                           std::optional<std::string> death = std::nullopt) {
        Person person;
        person.name = name;
        person.birth_date = birth;
        person.death_date = std::move(death);
        const auto saved = service->save_person(person);
        EXPECT_TRUE(saved.ok()) << saved.message();
        return person.person_id;
    }

    std::string add_pair_event(const std::string& type, const std::string& date, const std::string& a,
                               const std::string& b, const std::string& category,
                               const std::string& relationship = "") {
        StoryEvent event;
        event.event_type = type;
        event.event_date = date;
        event.participants = {a, b};
        event.participant_roles = {{"person_1", a}, {"person_2", b}};
        const auto resolved = service->resolve_relationship(a, b, category);
        event.parameters["relationship_id"] =
            relationship.empty() ? *ptr_of<std::string>(resolved) : relationship;
        event.parameters["relationship_category"] = category;
        const auto saved = service->save_event(event);
        EXPECT_TRUE(saved.ok()) << saved.message();
        return event.event_id;
    }

    std::string add_childbirth(const std::string& child, const std::string& parent_1,
                               const std::string& parent_2 = "") {
        StoryEvent event;
        event.event_type = "childbirth";
        event.event_date = service->person_by_id(child)->birth_date;
        event.participants = {child, parent_1};
        event.participant_roles = {{"child", child}, {"parent_1", parent_1}};
        if (!parent_2.empty()) {
            event.participants.push_back(parent_2);
            event.participant_roles["parent_2"] = parent_2;
        }
        const auto saved = service->save_event(event);
        EXPECT_TRUE(saved.ok()) << saved.message();
        return event.event_id;
    }

    // The story as a fresh service reads it back from the files.
    StoryProject reloaded() const {
        ProjectService fresh(std::make_shared<JsonProjectRepository>(folder / "projects"));
        const auto opened = fresh.open_project(service->active_project()->project_id);
        EXPECT_TRUE(opened.ok()) << opened.message();
        return *ptr_of<StoryProject>(opened);
    }
};

// The shell's side, as far as these screens need it: pins and clears the editor's button row in a
// bar of its own, closes editors (asking first when they hold unsaved edits), answers the death-date
// confirmation, and refreshes the screen on every change of the story. Questions are recorded and,
// unless `confirm` is set, left unanswered.
class ShellDouble {
  public:
    QStringList actions;
    QList<QVariantMap> payloads;
    QStringList questions;
    bool confirm = false;
    // Where the shell pins an editor's button row; a Host may show it below the screen.
    QPointer<QWidget> bar = new QWidget;

    ShellDouble(StageScreen* screen, ProjectService* service) : _screen(screen), _service(service) {
        auto* bar_layout = new QVBoxLayout(bar);
        bar_layout->setContentsMargins(0, 8, 0, 0);
        _listener = service->add_changed_listener([this] {
            if (_screen) _screen->refresh();
        });
        QObject::connect(
            screen, &StageScreen::action_requested,
            [this](const QString& action, const QVariantMap& payload) { _handle(action, payload); });
    }
    ~ShellDouble() {
        _service->remove_changed_listener(_listener);
        if (bar && !bar->parent()) delete bar.data();
    }

    int count(const QString& action) const { return static_cast<int>(actions.count(action)); }

    // Leaving the screen: the shell's navigation asks first when anything on it is unsaved.
    bool leave() {
        if (_screen->has_pending_edits()) {
            questions << QStringLiteral("Выйти из редактора без сохранения?");
            return false;
        }
        return true;
    }

    QWidget* pinned_row() const {
        QLayoutItem* item = bar->layout()->itemAt(0);
        return item ? item->widget() : nullptr;
    }

  private:
    void _clear_bar() {
        while (QLayoutItem* item = bar->layout()->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete item;
        }
    }

    void _handle(const QString& action, const QVariantMap& payload) {
        actions << action;
        payloads << payload;
        if (action == StageActions::PIN_EDITOR_ACTIONS) {
            _clear_bar();
            auto* form = qobject_cast<EditorForm*>(payload.value(QStringLiteral("form")).value<QObject*>());
            if (form && form->actions_row()) bar->layout()->addWidget(form->actions_row());
            bar->show();
        } else if (action == StageActions::CLEAR_EDITOR_ACTIONS) {
            _clear_bar();
            bar->hide();
        } else if (action == StageActions::CLOSE_EDITOR) {
            if (_screen->has_pending_current_edits()) {
                questions << QStringLiteral("Закрыть редактор без сохранения?");
                if (confirm) _screen->close_editor();
            } else {
                _screen->close_editor();
            }
        } else if (action == StageActions::CONFIRM_CLEAR_DEATH_EDIT) {
            questions << QStringLiteral("Убрать дату смерти");
            if (!confirm) return;
            if (payload.value(QStringLiteral("revision")).toString().toStdString() != _service->revision())
                return;
            const Person person = payload.value(QStringLiteral("person")).value<Person>();
            if (_service->save_person(person).ok()) _screen->close_editor();
        }
    }

    StageScreen* _screen;
    ProjectService* _service;
    int _listener = 0;
};

// Makes the window the active one, asking again when a busy machine lets the first request pass.
inline bool activate(QWidget& window) {
    for (int attempt = 0; attempt < 5 && !window.isActiveWindow(); ++attempt) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 1000);
    }
    return window.isActiveWindow();
}

// A phone-sized window with the screen in a scrolling host, as the shell shows it.
struct Host {
    QWidget window;
    QScrollArea* scroll = nullptr;

    explicit Host(StageScreen* screen, QWidget* bar = nullptr) {
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 12);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(screen);
        layout->addWidget(scroll, 1);
        if (bar) layout->addWidget(bar);
    }

    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(activate(window));
    }
};

template <class T>
T* find(QObject* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

// Key presses for any text; QTest's own typing knows only ASCII.
inline void key_clicks(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128 && c.unicode() >= 32) {
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Types a date into the three fields the way a person does: tap each field, replace its text.
inline void type_date(DateInput* date, const QString& day, const QString& month, const QString& year) {
    for (auto [field, text] : {std::pair{date->day(), day}, {date->month(), month}, {date->year(), year}}) {
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            key_clicks(field, text);
    }
}

inline void type_text(QLineEdit* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        key_clicks(field, text);
}

// Opens the picker's list and taps the row of this person (or item identifier).
inline bool choose(PersonPicker* picker, const QString& id) {
    QCoreApplication::processEvents();  // rows just built are shown by the event loop
    QTest::mouseClick(picker, Qt::LeftButton);
    if (!picker->popup_open()) {
        ADD_FAILURE() << "the list of " << picker->objectName().toStdString() << " did not open";
        return false;
    }
    const int index = picker->index_of(id);
    if (index < 0) {
        QStringList items;
        for (int i = 0; i < picker->item_count(); ++i) items << picker->get_item_text(i);
        ADD_FAILURE() << picker->objectName().toStdString() << " does not offer " << id.toStdString()
                      << " in " << items.join(QStringLiteral(" | ")).toStdString();
        picker->get_popup()->hide();
        return false;
    }
    auto* row = picker->get_popup()->findChild<QPushButton*>(QStringLiteral("PersonRow_%1").arg(index));
    if (!row) return false;
    QTest::mouseClick(row, Qt::LeftButton);
    return !picker->popup_open();
}

// Opens the choice's list and taps the entry with this data value.
inline bool choose_entry(QComboBox* combo, const QString& value) {
    const int index = combo->findData(value);
    if (index < 0) return false;
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    if (!view->isVisible()) {
        ADD_FAILURE() << "the list of " << combo->objectName().toStdString() << " did not open";
        return false;
    }
    // The finger rests on the entry, and the list takes it (a release right after the list
    // opens is ignored by the list, so the choice is confirmed with the accept key).
    view->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    const bool chosen = combo->currentIndex() == index && !view->isVisible();
    QCoreApplication::processEvents();
    if (!chosen) {
        ADD_FAILURE() << "choice " << combo->objectName().toStdString() << " index " << combo->currentIndex()
                      << " wanted " << index << " open " << view->isVisible();
        combo->hidePopup();
    }
    return chosen;
}

inline void press(QWidget* root, const QString& name) {
    auto* button = find<QPushButton>(root, name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The texts of a list's rows, top to bottom.
inline QStringList rows_of(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

}  // namespace zorvik::editor_testing
