#pragma once

#include <QFontMetricsF>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/projects/project_service.hpp"
#include "domain/models/story_event.hpp"
#include "presentation/editors/editor_form.hpp"

class QVBoxLayout;

namespace zorvik {

class ChoiceBox;
class DateInput;
class PersonPicker;
struct Person;

// The form of one stored event. Its fields follow the kind: two people and a category for an
// acquaintance or a marriage, an existing relationship for a separation or a reconciliation (divorce
// is a separation of a marriage), a child and one or two parents for a childbirth, where every list
// offers only the people the story's rules allow in that role.
class EventEditor : public EditorForm {
    Q_OBJECT
  public:
    struct KindEntry {
        QString caption;
        QString value;
    };
    // Made on first use: the captions come from the chronology's own tables.
    static const std::vector<KindEntry>& kinds();
    // Category value, display name, short name.
    struct CategoryEntry {
        QString value;
        QString name;
        QString short_name;
    };
    static const std::vector<CategoryEntry>& categories();

    explicit EventEditor(QWidget* parent = nullptr);

    void setup(ProjectService* context, const StoryEvent* event = nullptr);
    QString kind() const;

    ChoiceBox* type_input() const { return _type_input; }
    DateInput* date() const { return _date; }
    QLabel* date_label() const { return _date_label; }
    QLabel* auto_date() const { return _auto_date; }
    QWidget* fields() const { return _fields; }
    const std::vector<std::pair<QString, PersonPicker*>>& selectors() const { return _selectors; }
    PersonPicker* selector(const QString& role) const;
    ChoiceBox* category_input() const { return _category_input; }
    ChoiceBox* link_input() const { return _link_input; }
    QLabel* link_description() const { return _link_description; }
    const std::optional<StoryEvent>& original() const { return _original; }
    const QStringList& birth_conflicts() const { return _birth_conflicts; }
    const QStringList& pair_conflicts() const { return _pair_conflicts; }

    void _update_child_date() { _refresh_birth_choices(); }
    void _refresh_birth_choices(const QString& created_child = QString());
    // Shortens the relationship entries to the width their list has (done just before it opens).
    void shorten_relationship_entries();
    // Shortens a name into `width` at the list's font size, keeping its start and its end.
    static QString shorten_name(const QString& name, double width, const QFontMetricsF& metrics);

    void submit();
    QString snapshot() const override;

  signals:
    void submitted(const zorvik::StoryEvent& event);
    void add_child_requested();

  private:
    struct Link {
        RelationshipChoice choice;
        QString first, second, caption;
    };

    void _build_fields();
    void _clear_fields();
    PersonPicker* _add_picker(const QString& role, const QString& caption);
    void _fill_picker(PersonPicker* picker, const QString& role);
    // The two people of an acquaintance or a marriage: each list offers those alive on the date
    // typed, less the one chosen for the other role; a choice outside its life is marked and named.
    void _refresh_pair_choices();
    QStringList _pair_conflicts;
    void _birth_pick(const QString& role, int index);
    void _show_link(int index);
    std::vector<const Person*> _sorted_people() const;
    QString _name_of(const std::string& id) const;

    ProjectService* _service = nullptr;
    std::optional<StoryEvent> _original;
    ChoiceBox* _type_input = nullptr;
    DateInput* _date = nullptr;
    QLabel* _date_label = nullptr;
    QLabel* _auto_date = nullptr;
    QWidget* _fields = nullptr;
    QVBoxLayout* _fields_list = nullptr;
    std::vector<std::pair<QString, PersonPicker*>> _selectors;
    ChoiceBox* _category_input = nullptr;
    ChoiceBox* _link_input = nullptr;
    QLabel* _link_description = nullptr;
    std::vector<Link> _links;
    QString _marriage_category = QStringLiteral("marital");
    std::map<std::string, std::string> _birth_selection;
    QStringList _birth_conflicts;
};

}  // namespace zorvik

Q_DECLARE_METATYPE(zorvik::StoryEvent)
