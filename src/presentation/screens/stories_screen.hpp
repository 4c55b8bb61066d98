#pragma once

#include <QString>

#include <optional>

#include "application/ports/project_repository.hpp"
#include "presentation/screens/stage_screen.hpp"

namespace zorvik {

// The list of stored stories, the first screen of the app: create a story, open one (it becomes the
// active story), or rename and delete one through its management dialog.
class StoriesScreen : public StageScreen {
    Q_OBJECT
  public:
    static constexpr int NAME_FONT = 21;
    static constexpr int MANAGE_SIZE = 48;
    static constexpr int ACCENT_WIDTH = 3;

    explicit StoriesScreen(QWidget* parent = nullptr);

    // The management dialog of a story: rename (not while it needs recovery) and delete.
    void manage_story(const QString& id, bool recovery = false);

    // A stored UTC timestamp (YYYY-MM-DDTHH:MM:SSZ) on the local clock as "5 марта 2025, 09:07". The
    // offset is the one in effect now, not at the timestamp's date. A malformed timestamp is shown as
    // it is.
    static QString local_modified(const QString& utc);
    static QString local_modified(const QString& utc, int offset_minutes);

    // A listing already made (while the splash showed) that the next render uses instead of reading
    // the store again.
    void use_listing_once(Result<std::vector<ProjectListRow>> listing);

  protected:
    void _render() override;

  private:
    void _story_card(const ProjectListRow& row);

    std::optional<Result<std::vector<ProjectListRow>>> _prepared_listing;
};

}  // namespace zorvik
