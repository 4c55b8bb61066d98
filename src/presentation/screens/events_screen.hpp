#pragma once

#include <QPointer>
#include <QString>

#include "domain/models/story_chronology.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/screens/stage_screen.hpp"

namespace zorvik {

class PersonEditor;
struct Person;
struct StoryEvent;

// The story's chronology as cards, the details of an entry, and the event editor; from a childbirth
// being edited, the child can be created as a new person and the event form comes back with it.
class EventsScreen : public StageScreen {
    Q_OBJECT
  public:
    explicit EventsScreen(QWidget* parent = nullptr);

    void show_event(const ChronologyRow& row);
    void edit_parenthood(const QString& child_id);
    void edit_event(const QString& id = QString(), const QString& child_id = QString());

    bool has_pending_edits() const override;
    bool has_pending_current_edits() const override;
    void mount_editor(QWidget* form) override;
    void close_editor() override;

    // The event form kept aside while a child is being created for it.
    EventEditor* set_aside() const { return _set_aside; }

    // The card's first line ("date · heading") and second line of a chronology row.
    static QString heading_of(const ChronologyRow& row);
    static QString summary_of(const ChronologyRow& row, const QString& person_name);

  protected:
    void _render() override;

  private:
    void _event_submitted(EventEditor* form, const StoryEvent& event);
    void _start_child();
    void _return_to_event(const QString& child_id = QString());
    QString _person_name(const std::string& id) const;

    QPointer<EventEditor> _set_aside;
};

}  // namespace zorvik
