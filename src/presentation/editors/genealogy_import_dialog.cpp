#include "presentation/editors/genealogy_import_dialog.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "application/genealogy/genealogy_import.hpp"
#include "application/projects/project_service.hpp"
#include "domain/models/model_identity.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

QString years_of(const TreePerson& person) {
    auto year = [](const std::optional<TreeFact>& fact) -> QString {
        if (!fact || !fact->date.usable()) return QString();
        const ResolvedDate day = resolve_date(fact->date);
        return day.ok() ? QString::fromStdString(day.iso.substr(0, 4)) : QString();
    };
    QString born = year(person.birth);
    if (born.isEmpty()) born = year(person.baptism);
    QString died = year(person.death);
    if (died.isEmpty()) died = year(person.burial);
    if (born.isEmpty() && died.isEmpty()) return QString();
    return QStringLiteral(" (%1–%2)").arg(born.isEmpty() ? QStringLiteral("?") : born, died);
}

QString person_text(const TreePerson* person) {
    if (!person) return QStringLiteral("?");
    const std::string name = person->display_name();
    return (name.empty() ? QStringLiteral("Без имени") : text_of(name)) + years_of(*person);
}

QPushButton* tall_button(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setMinimumHeight(std::max(48, AppTheme::touch_height()));
    return button;
}

}  // namespace

GenealogyImportDialog::GenealogyImportDialog(FamilyTree tree, ProjectService* service, QWidget* parent)
    : QDialog(parent), _tree(std::move(tree)), _service(service), _selection(_tree) {
    setObjectName(GenealogyImportFlow::DIALOG_NAME);
    setWindowTitle(QStringLiteral("Импорт семейного древа"));
    setModal(true);
    resize(640, 720);
    auto* layout = new QVBoxLayout(this);
    pages = new QStackedWidget;
    layout->addWidget(pages, 1);
    auto* choice_page = new QWidget;
    auto* summary_page = new QWidget;
    pages->addWidget(choice_page);
    pages->addWidget(summary_page);
    error_line = new QLabel;
    error_line->setObjectName(QStringLiteral("Error"));
    error_line->setWordWrap(true);
    error_line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::ERROR_TEXT)));
    layout->addWidget(error_line);
    for (const TreePerson& person : _tree.persons) {
        auto placeable = [](const std::optional<TreeFact>& fact) {
            return fact && fact->date.usable() && resolve_date(fact->date).ok();
        };
        if (!placeable(person.birth) && !placeable(person.baptism)) _undated.insert(person.key);
    }
    _build_choice_page(choice_page);
    _build_summary_page(summary_page);
    set_choice(_selection.default_choice());
}

GenealogyImportDialog::~GenealogyImportDialog() = default;

void GenealogyImportDialog::_build_choice_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Кого рассказать"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 18px;"));
    layout->addWidget(heading);
    auto* source = new QLabel(QStringLiteral("%1 · %2 · людей в файле: %3, семей: %4")
                                  .arg(text_of(_tree.source_name), text_of(_tree.format))
                                  .arg(_tree.persons.size())
                                  .arg(_tree.families.size()));
    source->setObjectName(QStringLiteral("GenealogySource"));
    source->setWordWrap(true);
    layout->addWidget(source);
    layout->addWidget(new QLabel(QStringLiteral("С кого начать: пара или человек")));
    search = new QLineEdit;
    search->setObjectName(QStringLiteral("GenealogySearch"));
    search->setPlaceholderText(QStringLiteral("Поиск по имени"));
    search->setClearButtonEnabled(true);
    search->setAccessibleName(QStringLiteral("Поиск человека или пары по имени"));
    layout->addWidget(search);
    roots = new QListWidget;
    roots->setObjectName(QStringLiteral("GenealogyRoots"));
    roots->setAccessibleName(QStringLiteral("С кого начать историю"));
    layout->addWidget(roots, 1);

    auto spin_row = [&](const QString& caption, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(caption);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto* spin = new QSpinBox;
        spin->setObjectName(name);
        spin->setAccessibleName(caption);
        spin->setRange(0, TreeSelection::MAX_GENERATIONS);
        spin->setMinimumHeight(std::max(44, AppTheme::touch_height()));
        spin->setMinimumWidth(96);
        row->addWidget(spin);
        layout->addLayout(row);
        return spin;
    };
    descendants = spin_row(QStringLiteral("Поколений потомков"), QStringLiteral("DescendantGenerations"));
    ancestors = spin_row(QStringLiteral("Поколений предков"), QStringLiteral("AncestorGenerations"));
    partners = new QCheckBox(QStringLiteral("С мужьями и жёнами потомков"));
    partners->setObjectName(QStringLiteral("WithPartners"));
    layout->addWidget(partners);
    whole_tree = new QCheckBox(QStringLiteral("Всё древо целиком (выбранные выше будут главными героями)"));
    whole_tree->setObjectName(QStringLiteral("WholeTree"));
    layout->addWidget(whole_tree);
    count_label = new QLabel;
    count_label->setObjectName(QStringLiteral("PeopleCount"));
    count_label->setWordWrap(true);
    layout->addWidget(count_label);

    auto* buttons = new QHBoxLayout;
    auto* cancel = tall_button(QStringLiteral("Отмена"), QStringLiteral("CancelGenealogy"));
    next_button = tall_button(QStringLiteral("Далее"), QStringLiteral("GenealogyNext"));
    buttons->addWidget(cancel);
    buttons->addWidget(next_button);
    layout->addLayout(buttons);

    // Every root the tree offers: the couples first, then the people.
    for (const TreeFamily& family : _tree.families) {
        if (_tree.family(family.key) != &family) continue;
        const TreePerson* husband = _tree.person(family.husband);
        const TreePerson* wife = _tree.person(family.wife);
        if (!husband && !wife) continue;
        QString label = husband && wife ? person_text(husband) + QStringLiteral(" и ") + person_text(wife)
                                        : person_text(husband ? husband : wife);
        label += QStringLiteral(" · пара ") + text_of(family.label);
        _roots.push_back({label, label.toLower(), family.key, {}});
    }
    for (const TreePerson& person : _tree.persons) {
        if (_tree.person(person.key) != &person) continue;
        const QString label = person_text(&person) + QStringLiteral(" · ") + text_of(person.label);
        _roots.push_back({label, label.toLower(), {}, person.key});
    }

    connect(search, &QLineEdit::textChanged, this, [this] { _fill_roots(); });
    connect(roots, &QListWidget::currentRowChanged, this, [this] {
        if (!_filling) _read_controls();
    });
    for (QSpinBox* spin : {descendants, ancestors})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
            if (!_filling) _read_controls();
        });
    for (QCheckBox* box : {partners, whole_tree})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!_filling) _read_controls();
        });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(next_button, &QPushButton::clicked, this, [this] { show_summary(); });
}

void GenealogyImportDialog::_build_summary_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Что войдёт в историю"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 18px;"));
    layout->addWidget(heading);
    summary_label = new QLabel;
    summary_label->setObjectName(QStringLiteral("ImportSummary"));
    summary_label->setWordWrap(true);
    summary_label->setTextFormat(Qt::RichText);
    layout->addWidget(summary_label);
    dates_label = new QLabel;
    dates_label->setObjectName(QStringLiteral("ImportDates"));
    dates_label->setWordWrap(true);
    layout->addWidget(dates_label);
    skipped_list = new QListWidget;
    skipped_list->setObjectName(QStringLiteral("SkippedList"));
    skipped_list->setAccessibleName(QStringLiteral("Что не вошло в историю и почему"));
    skipped_list->setWordWrap(true);
    skipped_list->setVisible(false);
    layout->addWidget(skipped_list, 1);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    back_button = tall_button(QStringLiteral("Назад"), QStringLiteral("GenealogyBack"));
    store_button = tall_button(QStringLiteral("Сохранить историю"), QStringLiteral("StoreImportedStory"));
    buttons->addWidget(back_button);
    buttons->addWidget(store_button);
    layout->addLayout(buttons);
    connect(summary_label, &QLabel::linkActivated, this,
            [this] { skipped_list->setVisible(!skipped_list->isVisible()); });
    connect(back_button, &QPushButton::clicked, this, [this] {
        error_line->clear();
        pages->setCurrentIndex(0);
    });
    connect(store_button, &QPushButton::clicked, this, [this] { store(); });
}

void GenealogyImportDialog::_fill_roots() {
    _filling = true;
    const QString wanted = search->text().trimmed().toLower();
    roots->clear();
    int current = -1;
    for (const Root& root : _roots) {
        if (!wanted.isEmpty() && !root.folded.contains(wanted)) continue;
        if (roots->count() >= MAX_MATCHES) break;
        auto* item = new QListWidgetItem(root.label, roots);
        item->setData(Qt::UserRole, QString::fromStdString(root.family));
        item->setData(Qt::UserRole + 1, QString::fromStdString(root.person));
        if ((!root.family.empty() && root.family == _choice.root_family) ||
            (_choice.root_family.empty() && !root.person.empty() && root.person == _choice.root_person))
            current = roots->count() - 1;
    }
    roots->setCurrentRow(current);
    _filling = false;
}

void GenealogyImportDialog::set_choice(const TreeChoice& choice) {
    _choice = choice;
    _filling = true;
    descendants->setValue(choice.descendant_generations);
    ancestors->setValue(choice.ancestor_generations);
    partners->setChecked(choice.with_partners);
    whole_tree->setChecked(choice.everyone);
    _filling = false;
    _fill_roots();
    _refresh_count();
}

void GenealogyImportDialog::_read_controls() {
    if (QListWidgetItem* item = roots->currentItem()) {
        _choice.root_family = item->data(Qt::UserRole).toString().toStdString();
        _choice.root_person = item->data(Qt::UserRole + 1).toString().toStdString();
    }
    _choice.descendant_generations = descendants->value();
    _choice.ancestor_generations = ancestors->value();
    _choice.with_partners = partners->isChecked();
    _choice.everyone = whole_tree->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{descendants, ancestors, partners})
        control->setEnabled(!_choice.everyone);
    _refresh_count();
}

void GenealogyImportDialog::_refresh_count() {
    std::size_t count = 0;
    std::size_t undated = 0;
    for (const std::string& key : _selection.people(_choice)) ++(_undated.count(key) ? undated : count);
    QString text = QStringLiteral("В историю попадут людей: %1").arg(count);
    if (undated) text += QStringLiteral(" (без даты рождения пропустим ещё %1)").arg(undated);
    if (count > static_cast<std::size_t>(TreeSelection::DEFAULT_LIMIT))
        text += QStringLiteral(". Больше %1 — картинка станет тесной, лучше уменьшить число поколений.")
                    .arg(TreeSelection::DEFAULT_LIMIT);
    count_label->setText(text);
    next_button->setEnabled(count > 0);
}

QString GenealogyImportDialog::summary_text(const ImportSummary& summary) {
    return QStringLiteral("Людей: %1, событий: %2; пропущено: %3 — подробнее")
        .arg(summary.people)
        .arg(summary.events)
        .arg(summary.skipped.size());
}

bool GenealogyImportDialog::show_summary() {
    error_line->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);  // a whole large tree takes a moment
    OperationResult mapped = map_tree_to_story(_tree, _choice, ModelIdentity::utc_now());
    QApplication::restoreOverrideCursor();
    if (!mapped.ok) {
        error_line->setText(QString::fromStdString(mapped.message));
        return false;
    }
    _mapped = std::move(*mapped.value_as<MappedStory>());
    const ImportSummary& summary = _mapped->summary;
    QString text = summary_text(summary).toHtmlEscaped();
    text.replace(QStringLiteral("подробнее"), QStringLiteral("<a href=\"#skipped\">подробнее</a>"));
    summary_label->setText(
        QStringLiteral("«%1». ").arg(text_of(_mapped->project.project_name).toHtmlEscaped()) + text);
    dates_label->setText(
        QStringLiteral(
            "Дополненных дат: %1 (год без месяца — 1 июля, месяц без дня — 15-е число, «до» — "
            "накануне, «после» — на следующий день, промежуток — его середина); приблизительных: %2; "
            "из юлианского календаря: %3; по крещению или погребению: %4.")
            .arg(summary.completed_dates)
            .arg(summary.approximate_dates)
            .arg(summary.converted_dates)
            .arg(summary.stand_in_dates));
    skipped_list->clear();
    for (const SkippedRecord& skipped : summary.skipped) {
        QString row = QString::fromStdString(skipped.record) + QStringLiteral(": ") +
                      QString::fromStdString(skipped.reason);
        if (skipped.line > 0) row = QStringLiteral("Строка %1 · ").arg(skipped.line) + row;
        skipped_list->addItem(row);
    }
    skipped_list->setVisible(false);
    pages->setCurrentIndex(1);
    return true;
}

void GenealogyImportDialog::store() {
    if (!_mapped || !_service) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const OperationResult stored = store_imported_story(*_service, _mapped->project);
    QApplication::restoreOverrideCursor();
    if (!stored.ok) {
        error_line->setText(QString::fromStdString(stored.message));
        return;
    }
    const auto* story = stored.value_as<StoryProject>();
    _stored_name = story ? text_of(story->project_name) : QString();
    _stored_copy = stored.details.value("imported_copy", false);
    accept();
}

GenealogyImportFlow::GenealogyImportFlow(ProjectService* service, QWidget* owner)
    : QObject(owner), _service(service), _owner(owner) {}

void GenealogyImportFlow::start() {
    if (_picker || _dialog) return;
    FilePickerOptions options;
    options.object_name = PICKER_NAME;
    options.title = QStringLiteral("Импорт из GEDCOM или Gramps");
    options.filter_caption = QStringLiteral("Семейные древа");
    options.patterns = {QStringLiteral("*.ged"), QStringLiteral("*.gramps")};
    // A family file is most likely where the last file was taken from.
    options.folder = FilePickerDialog::last_folder();
    // The picker closes first; only then is the chosen file read.
    _picker = open_file_picker(_owner, options, [this](const QString& path) {
        _picker = nullptr;
        import_from(path);
    });
    connect(_picker, &QDialog::finished, this, [this] { _picker = nullptr; });
}

void GenealogyImportFlow::import_from(const QString& path) {
    if (_dialog) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OperationResult read = read_family_file(std::filesystem::path(path.toStdU16String()));
    QApplication::restoreOverrideCursor();
    if (!read.ok) {
        emit finished(QString::fromStdString(read.message), false);
        return;
    }
    FamilyTree& tree = *read.value_as<FamilyTree>();
    if (tree.persons.empty()) {
        emit finished(QStringLiteral("В файле нет ни одного человека. Файл не импортирован."), false);
        return;
    }
    tree.source_name = QFileInfo(path).completeBaseName().toStdString();
    auto* dialog = new GenealogyImportDialog(std::move(tree), _service, _owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int outcome) {
        _dialog = nullptr;
        if (outcome != QDialog::Accepted) return;
        const QString name = dialog->stored_name();
        emit finished(dialog->stored_copy()
                          ? QStringLiteral("Импортирована копия: «%1». Оригинал сохранён.").arg(name)
                          : QStringLiteral("История «%1» импортирована из семейного древа.").arg(name),
                      true);
    });
    dialog->open();
    // Within the window, as every dialog of the app: a phone is narrower than the dialog's wish.
    AppTheme::fit_dialog(dialog, dialog->size());
}

}  // namespace zorvik
