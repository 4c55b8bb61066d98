/*
 * Shows the settings as cards and opens an editor for each. The time, visual and notification
 * forms save while the user works: _mount_auto turns the form's save button into a reset button,
 * keeps the save action in _submit and mounts the form, and _hook_controls ties the controls to
 * _save_now, which runs the action only for a form with changes. The cards for time and visuals
 * need an active story and are disabled while it awaits recovery. The help screen reuses the cards
 * with a list of its own.
 */
#include "presentation/screens/settings_screen.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "application/audio/audio_preferences.hpp"
#include "application/notifications/notification_preferences.hpp"
#include "application/projects/project_service.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "presentation/editors/audio_settings_editor.hpp"
#include "presentation/editors/editor_form.hpp"
#include "presentation/editors/notification_settings_editor.hpp"
#include "presentation/editors/story_data_settings_editor.hpp"
#include "presentation/editors/timeline_settings_editor.hpp"
#include "presentation/editors/visual_settings_editor.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

constexpr int CAPTION_HEIGHT = 38;
constexpr int SUMMARY_FONT = 15;
constexpr int CARD_ICON = 28;
constexpr int CARD_GAP = 14;
// Name of a dynamic property that keeps a slider's value from the moment it was pressed.
constexpr const char* PRESS_VALUE = "zorvik_press_value";

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds the whole timeline just to read its first and last dates. If that fails, the failure
// message takes the place of the period, so the card itself says why there is none.
QString time_summary(const StoryProject& project) {
    const Result<TimelineEngine> built = TimelineEngine::build(project);
    const TimelineEngine* engine = built.get_if();
    const QString period = engine
                               ? QStringLiteral("%1 — %2").arg(q(CalendarDate::russian(engine->start_date)),
                                                               q(CalendarDate::russian(engine->end_date)))
                               : q(built.message());
    // The cast drops the fraction, so 59.9 seconds are shown as 59.
    const int seconds = static_cast<int>(project.timeline().duration_seconds);
    // Any side other than "right" is shown as left.
    const bool right = project.visual().scale_side == "right";
    return QStringLiteral("%1 · %2 с · шкала %3")
        .arg(period)
        .arg(seconds)
        .arg(right ? QStringLiteral("справа") : QStringLiteral("слева"));
}

QString visual_summary(const StoryProject& project) {
    const VisualSettings visual = project.visual();
    // Any theme other than "dark" is named as the light one. The glow always gets one decimal, so
    // 1 appears as 1.0.
    return QStringLiteral("%1 тема · свечение %2")
        .arg(visual.theme == "dark" ? QStringLiteral("Тёмная") : QStringLiteral("Светлая"))
        .arg(QString::number(visual.glow(), 'f', 1));
}

}  // namespace

SettingsScreen::SettingsScreen(QWidget* parent) : StageScreen(parent) {
    set_screen_title(QStringLiteral("Настройки"));
}

// ---- Category list

void SettingsScreen::_group_caption(const QString& name, const QString& text) {
    auto* caption = new QLabel(text);
    caption->setObjectName(name);
    caption->setMinimumHeight(CAPTION_HEIGHT);
    // Puts the text at the bottom of its 38-pixel strip, close to the cards it heads and away from
    // those above.
    caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QFont font = caption->font();
    font.setPixelSize(AppTheme::SECONDARY_FONT);
    font.setBold(true);
    caption->setFont(font);
    caption->setStyleSheet(QStringLiteral("color: #70ddce;"));
    content_list()->addWidget(caption);
}

QWidget* SettingsScreen::_category_card(const QString& name, const QString& icon, const QString& title,
                                        const QString& summary, std::function<void()> callback,
                                        bool enabled) {
    // A disabled card gets an empty lambda, so its callback does nothing yet can still be called;
    // an empty std::function would throw when called.
    QVBoxLayout* list = active_card(enabled ? std::move(callback) : std::function<void()>([] {}));
    QWidget* card = list->parentWidget();
    card->setObjectName(name);
    card->setToolTip(title);
    card->setAccessibleName(title);
    card->setAccessibleDescription(summary);

    auto* row = new QHBoxLayout;
    row->setSpacing(CARD_GAP);
    list->addLayout(row);
    auto* glyph = new QLabel;
    glyph->setObjectName(QStringLiteral("Icon"));
    glyph->setFixedSize(CARD_ICON, CARD_ICON);
    // The pixmap is scaled to fit twice the label's size, 56 pixels for 28, and the label shrinks
    // it again. The extra pixels keep the icon sharp on dense screens.
    glyph->setPixmap(AppTheme::icon(icon).scaled(CARD_ICON * 2, CARD_ICON * 2, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation));
    glyph->setScaledContents(true);
    row->addWidget(glyph, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("CardTitle"));
    heading->setWordWrap(true);
    auto* detail = new QLabel(summary);
    detail->setObjectName(QStringLiteral("CardSummary"));
    detail->setWordWrap(true);
    QFont small = detail->font();
    small.setPixelSize(SUMMARY_FONT);
    detail->setFont(small);
    detail->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    column->addWidget(heading);
    column->addWidget(detail);
    row->addLayout(column, 1);

    auto* more = new QLabel(QStringLiteral("›"));
    QFont arrow = more->font();
    arrow.setPixelSize(26);
    more->setFont(arrow);
    more->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    row->addWidget(more, 0, Qt::AlignVCenter);

    // The labels let presses through to the card, so a tap on the text or the icon counts as a tap
    // on the card.
    for (QLabel* label : {glyph, heading, detail, more})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!enabled) {
        // The tooltip changes from the title to what has to be done first, and the effect dims the
        // card together with its contents. The card is the parent of the effect and deletes it.
        card->setEnabled(false);
        card->setToolTip(QStringLiteral("Сначала восстанови сохранённую копию"));
        auto* dim = new QGraphicsOpacityEffect(card);
        dim->setOpacity(0.5);
        card->setGraphicsEffect(dim);
    }
    return card;
}

void SettingsScreen::_request_information(const QString& page) {
    request(StageActions::INFORMATION, {{QStringLiteral("page"), page}});
}

void SettingsScreen::_render() {
    _group_caption(QStringLiteral("GroupStory"), QStringLiteral("ТЕКУЩАЯ ИСТОРИЯ"));
    // Null both without a service and without an open story; in either case a hint replaces the
    // two story cards.
    const StoryProject* project = service() ? service()->active_project() : nullptr;
    if (project) {
        const bool editable = !service()->recovery_required();
        _category_card(
            QStringLiteral("EditTimeline"), QStringLiteral("time"), QStringLiteral("Настройка времени"),
            time_summary(*project), [this] { edit_settings(); }, editable);
        _category_card(
            QStringLiteral("EditVisuals"), QStringLiteral("visual"), QStringLiteral("Оформление истории"),
            visual_summary(*project), [this] { edit_visuals(); }, editable);
    } else {
        paragraph(QStringLiteral("Выбери историю, чтобы настроить её время и оформление."), nullptr, true)
            ->setObjectName(QStringLiteral("NoStoryHint"));
    }
    _group_caption(QStringLiteral("GroupApplication"), QStringLiteral("ПРИЛОЖЕНИЕ"));
    _category_card(QStringLiteral("EditAudio"), QStringLiteral("sound"), QStringLiteral("Звук"),
                   QStringLiteral("Общая громкость музыки и звуков событий"), [this] { edit_audio(); });
    _category_card(QStringLiteral("EditNotifications"), QStringLiteral("bell"), QStringLiteral("Уведомления"),
                   QStringLiteral("Дни рождения и памятные даты"), [this] { edit_notifications(); });
    _category_card(QStringLiteral("StoryData"), QStringLiteral("stories"), QStringLiteral("Данные историй"),
                   QStringLiteral("Экспорт и импорт JSON"), [this] { edit_story_data(); });
    _category_card(QStringLiteral("About"), QStringLiteral("info"), QStringLiteral("О приложении"),
                   QStringLiteral("Разработчик, версия и официальные документы"),
                   [this] { _request_information(QStringLiteral("about")); });
}

// ---- Opening the editors

void SettingsScreen::edit_settings() {
    const StoryProject* project = service() ? service()->active_project() : nullptr;
    // Checked here as well as on the card, because the reset handler opens the editor without
    // going through a card.
    if (!project || service()->recovery_required()) return;
    auto* form = new TimelineEditor;
    form->setup(*project);
    // Fetches the project on each call instead of keeping a pointer to it, since saving may change
    // the period. If the timeline can't be built, the count is shown as 0.
    const auto count_outside = [this, form] {
        const StoryProject* story = service() ? service()->active_project() : nullptr;
        if (!story) return;
        const Result<TimelineEngine> built = TimelineEngine::build(*story);
        const TimelineEngine* engine = built.get_if();
        form->show_outside_period(
            engine ? TimelineEditor::people_outside(*story, engine->start_date, engine->end_date) : 0);
    };
    // Shows the count for the stored settings at once; after that it is refreshed by each
    // successful save.
    count_outside();
    connect(form, &TimelineEditor::submitted, this,
            [this, form, count_outside](const Json& timeline, const QString& side) {
                const Result<FinalSceneSettings> finale = form->finale()->settings_result();
                // If the final-scene fields give no valid result, an empty JSON object is passed
                // in their place.
                const auto saved = service()->save_timeline_settings(
                    timeline, side.toStdString(), finale ? finale->to_json() : Json::object());
                if (saved.ok()) {
                    form->mark_saved();
                    count_outside();
                } else {
                    form->show_refusal(q(saved.message()));
                }
            });
    _mount_auto(
        form, [form] { form->submit(); },
        [this] {
            // Every setting of the form goes back at once, so the user is asked first.
            QVBoxLayout* body = details(QStringLiteral("Сбросить настройки времени?"), true);
            paragraph(QStringLiteral("Начало — с самого раннего рождения, окончание — последняя дата + 2 "
                                     "года, длительность 60 секунд, шкала слева, финал 8 секунд с именами "
                                     "и годами жизни."),
                      body);
            QPushButton* confirm = action_button(
                QStringLiteral("Сбросить"),
                [this] {
                    // The question closes before the reset, so that the fresh editor or an error
                    // message is not covered by it.
                    close_top_dialog();
                    const auto reset =
                        service()->save_timeline_settings(StoryProject::default_timeline_settings(), "left",
                                                          StoryProject::default_final_scene_settings());
                    if (reset.ok())
                        edit_settings();
                    else
                        _show_failure(q(reset.message()));
                },
                body);
            confirm->setObjectName(QStringLiteral("ConfirmReset"));
        });
}

void SettingsScreen::edit_visuals() {
    const StoryProject* project = service() ? service()->active_project() : nullptr;
    if (!project || service()->recovery_required()) return;
    auto* form = new VisualEditor;
    form->setup(project->visual_settings);
    connect(form, &VisualEditor::submitted, this, [this, form](const Json& changes) {
        // With nothing changed the service is not called; the form is only marked as saved.
        if (changes.empty()) {
            form->mark_saved();
            return;
        }
        const auto saved = service()->save_visual_settings(changes);
        if (saved.ok()) {
            // The accepted values join the form's baseline before it is marked as saved, so later
            // changes are measured against what is now stored.
            form->merge_baseline(changes);
            form->mark_saved();
        } else {
            form->show_error(q(saved.message()));
        }
    });
    _mount_auto(
        form, [form] { form->submit(); },
        [this] {
            // A default-constructed VisualSettings supplies most of the values, so they are not
            // repeated here and follow any change to the defaults.
            const VisualSettings defaults;
            const auto reset =
                service()->save_visual_settings({{"theme", defaults.theme},
                                                 {"glow_intensity", defaults.glow()},
                                                 {"line_width", defaults.line()},
                                                 {"point_size", defaults.point()},
                                                 {"label_font_size", VisualSettings::DEFAULT_LABEL_FONT_SIZE},
                                                 {"historical_background", nullptr}});
            if (reset.ok())
                edit_visuals();
            else
                _show_failure(q(reset.message()));
        });
}

void SettingsScreen::edit_audio() {
    auto* form = new AudioEditor;
    form->setup();
    // There is no save action for this form, so its controls are not hooked and _save_now does
    // nothing while it is open.
    _mount_auto(form, nullptr, [this] {
        const AudioLevels defaults = AudioPreferences::DEFAULTS;
        // Paired with AudioPreferences::KEYS by index, so the order here must match the keys, and
        // the array needs an entry for each key.
        const double levels[] = {defaults.music, defaults.events, defaults.ticks};
        for (std::size_t i = 0; i < AudioPreferences::KEYS.size(); ++i) {
            // Stops at the first level that can't be stored; the levels before it have already
            // been reset.
            if (!AudioPreferences::set_level(AudioPreferences::KEYS[i], levels[i]).ok()) {
                _show_failure(QStringLiteral("Не удалось сохранить настройки звука."));
                return;
            }
        }
        edit_audio();
    });
}

void SettingsScreen::edit_notifications() {
    auto* form = new NotificationEditor;
    form->setup();
    // Here submitted triggers no call to the service, only mark_saved(). With the form as context
    // object, the connection ends when the form is deleted.
    connect(form, &NotificationEditor::submitted, form, [form] { form->mark_saved(); });
    _mount_auto(
        form, [form] { form->_save(); },
        [this] {
            if (NotificationPreferences::save(ReminderSettings{}).ok())
                edit_notifications();
            else
                _show_failure(QStringLiteral("Не удалось сохранить настройки уведомлений."));
        });
}

void SettingsScreen::edit_story_data() {
    auto* form = new StoryDataEditor;
    form->setup(service());
    // This form is mounted without _mount_auto, so the action of an earlier editor has to be
    // dropped here. It captures a pointer to its own form and must not run for another one.
    _submit = nullptr;
    mount_editor(form);
}

// ---- Mounting for automatic saving

void SettingsScreen::_mount_auto(EditorForm* form, std::function<void()> submit,
                                 std::function<void()> reset) {
    // The Cancel/Save row becomes one full-width "По умолчанию" button; the error line stays.
    if (QPushButton* save = form->save_button()) {
        if (QPushButton* cancel = form->cancel_button()) {
            // Cuts every connection of the button before hiding it, and clears its name so that a
            // search by object name no longer finds it.
            QObject::disconnect(cancel, nullptr, nullptr, nullptr);
            cancel->hide();
            cancel->setObjectName(QString());
        }
        // Ends the button's role of submitting the form. This has to come before the connect
        // below, which it would otherwise undo as well.
        QObject::disconnect(save, &QAbstractButton::clicked, nullptr, nullptr);
        save->setObjectName(QStringLiteral("ResetDefaults"));
        save->setText(QStringLiteral("По умолчанию"));
        save->setAccessibleName(save->text());
        AppTheme::action_dialog_button(save, false, QStringLiteral("close"));
        // 54 pixels is a lower limit; a larger minimum set by the theme is kept.
        save->setMinimumHeight(std::max(54, save->minimumHeight()));
        save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(save, &QPushButton::clicked, this, [reset] {
            if (reset) reset();
        });
        if (QWidget* row = save->parentWidget()) row->show();
    }
    _submit = std::move(submit);
    mount_editor(form);
    // Without a save action the controls would have nothing to trigger, so they stay unhooked.
    if (_submit) _hook_controls(form);
}

void SettingsScreen::_hook_controls(EditorForm* form) {
    // activated is emitted only for a choice made by the user, so setting the index from code does
    // not start a save.
    for (QComboBox* choice : form->findChildren<QComboBox*>()) {
        connect(choice, &QComboBox::activated, this, [this] { _save_now(); });
    }
    for (QAbstractButton* box : form->findChildren<QAbstractButton*>()) {
        // Ordinary push buttons, the reset button among them, have no checked state to save and
        // are skipped.
        if (!box->isCheckable()) continue;
        connect(box, &QAbstractButton::toggled, this, [this] { _save_now(); });
    }
    for (QSlider* slider : form->findChildren<QSlider*>()) {
        connect(slider, &QSlider::valueChanged, this, [this, slider] {
            // Nothing is saved while the handle is being dragged. Steps by key or wheel happen
            // with the handle up, so they are saved at once.
            if (!slider->isSliderDown()) _save_now();
        });
        connect(slider, &QSlider::sliderPressed, slider,
                [slider] { slider->setProperty(PRESS_VALUE, slider->value()); });
        // Saves once per drag, and only if the value differs from the one at the press: from 5 to
        // 9 saves on release, from 5 to 9 and back to 5 does not.
        connect(slider, &QSlider::sliderReleased, this, [this, slider] {
            if (slider->property(PRESS_VALUE).toInt() != slider->value()) _save_now();
        });
    }
    for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
        // Typing alone saves nothing, so half-entered text is not sent. Enter saves through the
        // connection below, and leaving the field saves through eventFilter.
        field->installEventFilter(this);
        connect(field, &QLineEdit::returnPressed, this, [this] { _save_now(); });
    }
}

// Saves when a line edit of the open form loses focus. The ancestor test leaves out fields of a
// form that is no longer the open one, and the static_cast relies on the qobject_cast before it.
// The event is passed on to the base class in every case.
bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched) && _form() &&
        _form()->isAncestorOf(static_cast<QWidget*>(watched))) {
        _save_now();
    }
    return StageScreen::eventFilter(watched, event);
}

// Null when no editor is open and also when the open one is not an EditorForm, so callers have to
// check it.
EditorForm* SettingsScreen::_form() const {
    return has_open_editor() ? qobject_cast<EditorForm*>(editor()) : nullptr;
}

// Runs the stored save action if the open form has changes. The _saving flag blocks nested calls:
// if saving alters a hooked control or moves the focus, the signal leads back here and must not
// start a second save inside the first.
void SettingsScreen::_save_now() {
    EditorForm* form = _form();
    if (_saving || !_submit || !form || !form->is_dirty()) return;
    _saving = true;
    _submit();
    _saving = false;
}

void SettingsScreen::_show_failure(const QString& message) {
    if (EditorForm* form = _form()) form->show_error(message);
}

// Tries to save before answering, so edits in a field that still has the focus are not reported as
// pending if they can be stored. The const_cast is needed because the query is const while saving
// is not.
bool SettingsScreen::has_pending_edits() const {
    const_cast<SettingsScreen*>(this)->_save_now();
    return StageScreen::has_pending_edits();
}

bool SettingsScreen::has_pending_current_edits() const {
    return has_pending_edits();
}

// A form without a save button clears the pinned actions, so those of the previous editor don't
// stay on show beside it.
void SettingsScreen::mount_editor(QWidget* form) {
    StageScreen::mount_editor(form);
    auto* editor_form = qobject_cast<EditorForm*>(form);
    if (editor_form && editor_form->save_button()) {
        request(StageActions::PIN_EDITOR_ACTIONS,
                {{QStringLiteral("form"), QVariant::fromValue<QObject*>(form)}});
    } else {
        request(StageActions::CLEAR_EDITOR_ACTIONS);
    }
}

void SettingsScreen::close_editor() {
    // Dropped first, so that a field losing focus while the form closes can't start another save.
    _submit = nullptr;
    request(StageActions::CLEAR_EDITOR_ACTIONS);
    StageScreen::close_editor();
}

// ---- Help

HelpScreen::HelpScreen(QWidget* parent) : SettingsScreen(parent) {
    // Replaces the title that the SettingsScreen constructor has just set.
    set_screen_title(QStringLiteral("Справка"));
}

// Doesn't call the inherited version, so the story and application groups are left out. Both cards
// only request an information page and need no open story.
void HelpScreen::_render() {
    _category_card(QStringLiteral("Instructions"), QStringLiteral("info"), QStringLiteral("Инструкции"),
                   QStringLiteral("Как создать историю и сохранить видео"),
                   [this] { _request_information(QStringLiteral("instructions")); });
    _category_card(QStringLiteral("About"), QStringLiteral("info"), QStringLiteral("О приложении"),
                   QStringLiteral("Zorvik · ") + QStringLiteral(ZORVIK_VERSION_TEXT),
                   [this] { _request_information(QStringLiteral("about")); });
}

}  // namespace zorvik
