#pragma once

#include <QImage>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

#include "domain/genealogy/family_tree_layout.hpp"
#include "presentation/screens/stage_screen.hpp"

class QDialog;
class QLabel;

namespace zorvik {

class FamilyTreeCanvas;

// The family tree of the active story: cards and links that pan and zoom, and the export of the whole
// tree as one PNG image.
class TreeScreen : public StageScreen {
    Q_OBJECT
  public:
    static constexpr int BUTTON_FONT = 14;
    static constexpr int MESSAGE_FONT = 13;
    static constexpr int MIN_CANVAS_HEIGHT = 200;
    static constexpr int ZOOM_BUTTON = 48;  // a fingertip, beside the tree and never over it
    static constexpr int BUTTON_HEIGHT = 48;
    static constexpr int ZOOM_FONT = 22;
    static constexpr int ZOOM_SPACING = 8;
    static constexpr int ZOOM_INSET = 10;

    static constexpr const char* BUILDING = "Строю древо…";
    static constexpr const char* NO_LINKS = "В этой истории пока нет родственных связей для построения древа";
    static constexpr const char* NEEDS_PNG = "Выбери имя файла с расширением .pdf или .png.";
    static constexpr const char* CREATING = "Создание PNG…";
    static constexpr const char* CREATING_PDF = "Создание PDF…";
    static constexpr const char* CANNOT_CREATE = "Не удалось создать выбранный файл.";
    static constexpr const char* SAVED = "Древо сохранено в PNG.";
    static constexpr const char* SAVED_PDF = "Древо сохранено в PDF.";
    static constexpr const char* NOT_COMPLETE = "Не удалось сохранить PNG полностью.";
    static constexpr const char* NOT_COMPLETE_PDF = "Не удалось сохранить PDF полностью.";

    enum class Format { Pdf, Png };

    explicit TreeScreen(QWidget* parent = nullptr);

    // The story's name made safe for a file name, followed by " — древо.png" (or ".pdf").
    static QString suggested_file_name(const QString& story_name, Format format = Format::Png);
    // An Android content address, or a path ending in ".png" or ".pdf" in any letter case.
    static bool accepts_path(const QString& path);

    FamilyTreeCanvas* canvas() const { return _canvas; }
    QLabel* message_line() const { return _message; }
    QDialog* picker() const { return _picker; }
    bool exporting() const { return _exporting; }
    // The layout is being built off the interface thread; the tree shows once it is ready.
    bool building() const { return _building; }
    bool light() const { return _light; }

    // "Экспорт PNG" / "Экспорт PDF": opens the save dialog, which offers both kinds and proposes this
    // one (nothing while an export or a dialog is under way).
    void export_png() { export_as(Format::Png); }
    void export_pdf() { export_as(Format::Pdf); }
    void export_as(Format format);
    // The path chosen in the save dialog: its extension says which kind to write; an Android content
    // address gets the kind the dialog proposed.
    void save_to(const QString& path);

  protected:
    void _render() override;

  private:
    struct Build;
    void _show_tree(const FamilyTreeLayoutRecord& layout, const std::vector<std::string>& warnings);
    void _show_message(const QString& text);
    void _write(Format format, const QString& path);

    QPointer<FamilyTreeCanvas> _canvas;
    QPointer<QLabel> _message;
    QPointer<QDialog> _picker;
    FamilyTreeLayoutRecord _layout;
    QString _story_name;
    bool _light = false;
    Format _format = Format::Png;
    bool _exporting = false;
    bool _building = false;
    int _generation = 0;  // of the newest build: results of older ones are dropped
};

}  // namespace zorvik
