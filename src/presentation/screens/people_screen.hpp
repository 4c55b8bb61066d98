#pragma once

#include <QString>

#include "presentation/screens/screen_roles.hpp"
#include "presentation/screens/stage_screen.hpp"

namespace zorvik {

class EditorForm;
class PersonEditor;
struct Person;

// The story's people, one card each, and the person editor for a new or an existing person.
class PeopleScreen : public StageScreen, public PersonEditingScreen {
    Q_OBJECT
  public:
    explicit PeopleScreen(QWidget* parent = nullptr);

    // Opens the editor for this person, or for a new person when the id names nobody.
    void edit_person(const QString& id = QString()) override;

    void mount_editor(QWidget* form) override;
    void close_editor() override;

    // The people in list order: birth year, then name (natural order, any case), birth date, id.
    static std::vector<const Person*> sorted_people(const std::vector<Person>& persons);

  protected:
    void _render() override;

  private:
    void _submitted(PersonEditor* form, const Person& person);
};

}  // namespace zorvik
