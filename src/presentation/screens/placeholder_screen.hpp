#pragma once

#include <QString>

#include "presentation/screens/stage_screen.hpp"

namespace zorvik {

// Stands in for a section whose screen is not part of the app yet: its title and a short, friendly
// note that the section is on its way.
class PlaceholderScreen : public StageScreen {
    Q_OBJECT
  public:
    static constexpr const char* NOTE = "Раздел готовится.";

    PlaceholderScreen(const QString& title, const QString& promise, QWidget* parent = nullptr);

  protected:
    void _render() override;

  private:
    QString _promise;
};

}  // namespace zorvik
