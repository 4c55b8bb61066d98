#include "presentation/screens/tree_screen.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "application/projects/project_service.hpp"
#include "domain/genealogy/family_graph.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/tree/family_tree_canvas.hpp"
#include "presentation/tree/family_tree_png.hpp"

namespace zorvik {

namespace {

void set_font_size(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

}  // namespace

TreeScreen::TreeScreen(QWidget* parent) : StageScreen(parent) {
    setObjectName(QStringLiteral("TreeScreen"));
    set_screen_title(QStringLiteral("Семейное древо"));
    // The tree takes the whole height the screen is given, so the content stretches instead of the
    // spacer the base keeps below it.
    if (auto* list = qobject_cast<QVBoxLayout*>(layout())) {
        for (int i = list->count() - 1; i >= 0; --i) {
            if (list->itemAt(i)->spacerItem()) delete list->takeAt(i);
        }
        list->setStretchFactor(content(), 1);
    }
}

QString TreeScreen::suggested_file_name(const QString& story_name, Format format) {
    QString name = story_name.trimmed();
    for (QChar& c : name) {
        if (QStringLiteral(":/\\?*\"|%<>").contains(c)) c = QLatin1Char('_');
    }
    return name + (format == Format::Pdf ? QStringLiteral(" — древо.pdf") : QStringLiteral(" — древо.png"));
}

namespace {

std::optional<TreeScreen::Format> format_of(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0) return TreeScreen::Format::Png;
    if (suffix.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) return TreeScreen::Format::Pdf;
    return std::nullopt;
}

}  // namespace

bool TreeScreen::accepts_path(const QString& path) {
    if (path.startsWith(QStringLiteral("content://"))) return true;
    return format_of(path).has_value();
}

// What a build on a worker thread hands back; the screen polls it on its own thread.
struct TreeScreen::Build {
    std::atomic<bool> done{false};
    FamilyTreeLayoutRecord layout;
};

void TreeScreen::_render() {
    _canvas = nullptr;
    _message = nullptr;
    _layout = {};
    _building = false;
    ++_generation;
    if (!require_project()) return;
    const StoryProject& project = *service()->active_project();

    const auto graph = FamilyGraph::build(project);
    if (!graph.ok()) {
        paragraph(QString::fromStdString(graph.message()));
        return;
    }
    const auto& record = *graph;
    if (record.nodes.empty() && record.partners.empty()) {
        paragraph(QString::fromUtf8(NO_LINKS));
        return;
    }
    _light = project.visual().light();
    _story_name = QString::fromStdString(project.project_name);
    paragraph(_story_name);

    // The layout of a large family takes a while: it is made on a worker thread while the screen says so.
    auto build = std::make_shared<Build>();
    std::thread([build, record] {
        build->layout = FamilyTreeLayout::build(record);
        build->done.store(true, std::memory_order_release);
    }).detach();
    _building = true;
    QLabel* waiting = paragraph(QString::fromUtf8(BUILDING), nullptr, true);
    waiting->setObjectName(QStringLiteral("TreeBuilding"));
    const int generation = _generation;
    const std::vector<std::string> warnings = graph.warnings;
    auto* poll = new QTimer(this);
    poll->setInterval(FamilyTreePng::FRAME_MS);
    connect(poll, &QTimer::timeout, this, [this, poll, build, generation, warnings, waiting] {
        if (generation != _generation) {
            poll->deleteLater();
            return;
        }
        if (!build->done.load(std::memory_order_acquire)) return;
        poll->stop();
        poll->deleteLater();
        _building = false;
        delete waiting;
        _show_tree(build->layout, warnings);
    });
    poll->start();
}

void TreeScreen::_show_tree(const FamilyTreeLayoutRecord& layout, const std::vector<std::string>& warnings) {
    _layout = layout;
    auto* row = new QHBoxLayout;
    row->setSpacing(AppTheme::SPACING);
    content_list()->addLayout(row);
    const std::pair<QString, std::function<void()>> buttons[] = {
        {QStringLiteral("Назад"), [this] { request(StageActions::TREE_BACK); }},
        {QStringLiteral("Вписать\nв экран"),
         [this] {
             if (_canvas) _canvas->fit();
         }},
        {QStringLiteral("Экспорт\nPDF"), [this] { export_pdf(); }},
        {QStringLiteral("Экспорт\nPNG"), [this] { export_png(); }},
    };
    for (const auto& [caption, callback] : buttons) {
        QPushButton* button = action_button(caption, callback, row);
        set_font_size(button, BUTTON_FONT);
        button->setMinimumHeight(BUTTON_HEIGHT);
        row->setStretchFactor(button, 1);
    }

    // The tree and, at its right edge beside it, the zoom buttons: they never cover a card.
    auto* stage = new QHBoxLayout;
    stage->setSpacing(ZOOM_SPACING);
    content_list()->addLayout(stage, 1);
    auto* canvas = new FamilyTreeCanvas;
    canvas->setObjectName(QStringLiteral("TreeCanvas"));
    canvas->setMinimumHeight(MIN_CANVAS_HEIGHT);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->setup(_layout, _light);
    stage->addWidget(canvas, 1);
    // A resize (the message line growing, the phone turning) keeps the place the user went to.
    connect(canvas, &FamilyTreeCanvas::resized, canvas, &FamilyTreeCanvas::keep_view);
    connect(canvas, &FamilyTreeCanvas::card_tapped, this, [this](const QString& id) {
        request(StageActions::EDIT_PERSON, {{QStringLiteral("id"), id}});
    });
    QTimer::singleShot(FamilyTreePng::FRAME_MS, canvas, &FamilyTreeCanvas::fit);
    _canvas = canvas;

    // Zoom buttons for whoever cannot pinch or has no wheel, at the bottom of a column beside the tree.
    auto* zoom = new QWidget;
    zoom->setObjectName(QStringLiteral("TreeZoom"));
    auto* column = new QVBoxLayout(zoom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ZOOM_SPACING);
    column->addStretch(1);
    const std::tuple<const char*, QString, QString, std::function<void()>> zooms[] = {
        {"TreeZoomIn", QStringLiteral("+"), QStringLiteral("Приблизить"),
         [canvas] {
             canvas->zoom_at(QPointF(canvas->width(), canvas->height()) / 2.0, FamilyTreeCanvas::BUTTON_ZOOM);
         }},
        {"TreeZoomOut", QStringLiteral("−"), QStringLiteral("Отдалить"),
         [canvas] {
             canvas->zoom_at(QPointF(canvas->width(), canvas->height()) / 2.0,
                             1.0 / FamilyTreeCanvas::BUTTON_ZOOM);
         }},
        {"TreeZoomFit", QStringLiteral("⤢"), QStringLiteral("Вписать в экран"), [canvas] { canvas->fit(); }},
    };
    for (const auto& [name, caption, tip, callback] : zooms) {
        auto* button = new QPushButton(caption, zoom);
        button->setObjectName(QString::fromUtf8(name));
        button->setAccessibleName(tip);
        button->setToolTip(tip);
        button->setFixedSize(ZOOM_BUTTON, ZOOM_BUTTON);
        set_font_size(button, ZOOM_FONT);
        connect(button, &QPushButton::clicked, canvas, callback);
        column->addWidget(button);
    }
    stage->addWidget(zoom);

    QStringList lines;
    for (const auto& warning : warnings) lines << QString::fromStdString(warning);
    _message = paragraph(lines.join(QLatin1Char('\n')), nullptr, true);
    _message->setObjectName(QStringLiteral("TreeMessage"));
    set_font_size(_message, MESSAGE_FONT);
}

void TreeScreen::_show_message(const QString& text) {
    if (_message) _message->setText(text);
}

void TreeScreen::export_as(Format format) {
    if (_exporting || _picker || _layout.empty()) return;
    _format = format;
    const bool pdf = format == Format::Pdf;
    FilePickerOptions options;
    options.object_name = pdf ? QStringLiteral("TreePdfPicker") : QStringLiteral("TreePngPicker");
    options.title = pdf ? QStringLiteral("Экспорт древа в PDF") : QStringLiteral("Экспорт древа в PNG");
    options.saving = true;
    // Both kinds are offered; the name's extension decides (a plain name gets the proposed one).
    options.filter_caption = QStringLiteral("Древо: плакат PDF или изображение PNG");
    options.patterns = pdf ? QStringList{QStringLiteral("*.pdf"), QStringLiteral("*.png")}
                           : QStringList{QStringLiteral("*.png"), QStringLiteral("*.pdf")};
    options.mime_type = pdf ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
    options.suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("png");
    options.folder = FilePickerDialog::documents_folder();
    options.file_name = suggested_file_name(_story_name, format);
    // The picker closes first; only then does the chosen path go to the export.
    _picker = open_file_picker(this, options, [this](const QString& path) {
        _picker = nullptr;
        save_to(path);
    });
    // Closed (chosen or cancelled): a new export may start at once, before the picker is deleted.
    connect(_picker, &QDialog::finished, this, [this, picker = _picker.data()] {
        if (_picker == picker) _picker = nullptr;
    });
}

void TreeScreen::save_to(const QString& path) {
    if (QDialog* picker = _picker) {
        _picker = nullptr;
        picker->close();
    }
    if (_exporting) return;
    if (!accepts_path(path)) {
        _show_message(QString::fromUtf8(NEEDS_PNG));
        return;
    }
    const Format format = format_of(path).value_or(_format);
    // Refused before anything is drawn or written: a PNG beyond its largest side.
    if (format == Format::Png) {
        const auto sized = FamilyTreePng::image_size(_layout.size, false, !_story_name.isEmpty());
        if (!sized) {
            _show_message(QString::fromStdString(sized.message()));
            return;
        }
    }
    _exporting = true;
    _show_message(QString::fromUtf8(format == Format::Pdf ? CREATING_PDF : CREATING));
    // A few frames first, so the message shows before the drawing takes the interface thread.
    QTimer::singleShot(FamilyTreePng::FRAME_MS * FamilyTreePng::WAIT_FRAMES, this, [this, format, path] {
        _write(format, path);
        _exporting = false;
    });
}

void TreeScreen::_write(Format format, const QString& path) {
    // Written beside the target and renamed over it at the end, so a failed write never leaves a broken
    // file in place of an older one.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        _show_message(QString::fromUtf8(CANNOT_CREATE));
        return;
    }
    const bool pdf = format == Format::Pdf;
    const Status drawn = pdf ? FamilyTreePng::write_pdf(_layout, _light, _story_name, file)
                             : FamilyTreePng::write_png(_layout, _light, _story_name, file);
    if (!drawn && drawn.code() != "write_failed") {
        file.cancelWriting();
        _show_message(QString::fromStdString(drawn.message()));
        return;
    }
    const bool written = drawn.ok() && file.flush() && file.commit();
    if (!written) file.cancelWriting();
    _show_message(
        QString::fromUtf8(written ? (pdf ? SAVED_PDF : SAVED) : (pdf ? NOT_COMPLETE_PDF : NOT_COMPLETE)));
}

}  // namespace zorvik
