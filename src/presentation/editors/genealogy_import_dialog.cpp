/*
 * Lets a person turn a family file into a story, from picking the file to storing the result. The
 * flow object opens the picker, reads the chosen file into a tree, hands the tree to a modal
 * dialog and reports the outcome through its finished signal. The dialog has two pages sharing one
 * error line: the first edits _choice and keeps a live head count, the second shows what
 * map_tree_to_story made of that choice. The mapped story is kept in _mapped between the pages, so
 * storing uses the very result the person has just read about.
 */
#include "presentation/editors/genealogy_import_dialog.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <new>

#include "application/ports/family_file_reader.hpp"
#include "application/projects/imported_story.hpp"
#include "application/projects/project_service.hpp"
#include "domain/models/model_identity.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

constexpr int ROW = 48;  // the least height of anything a finger has to hit

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds the year suffix of a label. Baptism stands in for a missing birth and burial for a
// missing death. Birth 1850 with burial 1912 gives " (1850–1912)", a known death alone gives "
// (?–1912)", a known birth alone gives " (1850–)", and with no year at all the suffix is empty.
QString years_of(const TreePerson& person) {
    // An absent, unusable or unresolvable fact gives an empty string, which is what triggers the
    // fallbacks below. The year is the first four characters of the ISO date.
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

// A null person becomes "?" and a nameless one "Без имени", so a row is not left blank. The years
// follow in either case where a person exists.
QString person_text(const TreePerson* person) {
    if (!person) return QStringLiteral("?");
    const std::string name = clean_name(person->display_name());
    return (name.empty() ? QStringLiteral("Без имени") : text_of(name)) + years_of(*person);
}

// The button is made without a parent; the layout it is added to gives it one once that layout
// belongs to a widget. The object name matters beyond styling: _read_controls finds the stepper
// buttons by its prefix.
QPushButton* tall_button(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setMinimumHeight(std::max(ROW, AppTheme::touch_height()));
    return button;
}

QCheckBox* tall_check(const QString& text, const QString& name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setAccessibleName(text);
    box->setMinimumHeight(ROW);
    box->setStyleSheet(QStringLiteral("QCheckBox { min-height: %1px; spacing: 12px; }"
                                      "QCheckBox::indicator { width: 28px; height: 28px; }")
                           .arg(ROW));
    return box;
}

// Russian plural by the last digits, with 11 to 14 as the exception. 22 gives "человека", but 12
// gives "человек" because its remainder by 100 is tested first. One and five share a form here, so
// a remainder of 1 needs no branch.
QString people_word(std::size_t n) {
    const std::size_t tens = n % 100;
    const std::size_t ones = n % 10;
    if (tens >= 11 && tens <= 14) return QStringLiteral("человек");
    if (ones >= 2 && ones <= 4) return QStringLiteral("человека");
    return QStringLiteral("человек");
}

// Unlike people_word, this needs three forms: 21 gives "событие", 3 gives "события", 5 and 11 give
// "событий". The test for 11 to 14 has to come first, or 11 would be caught by the branch for 1.
QString events_word(int n) {
    const int tens = n % 100;
    const int ones = n % 10;
    if (tens >= 11 && tens <= 14) return QStringLiteral("событий");
    if (ones == 1) return QStringLiteral("событие");
    if (ones >= 2 && ones <= 4) return QStringLiteral("события");
    return QStringLiteral("событий");
}

// Constructing the item with the list appends it and makes the list its owner. A heading keeps
// only the enabled flag, so it looks normal but cannot be selected.
void add_row(QListWidget* list, const QString& text, bool heading = false) {
    auto* item = new QListWidgetItem(text, list);
    if (heading) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setFlags(Qt::ItemIsEnabled);
    }
}

}  // namespace

// The other initialisers read the member _tree, not the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so _tree must stay declared
// ahead of both date tables and the selection, and _dates ahead of _selection.
GenealogyImportDialog::GenealogyImportDialog(FamilyTree tree, ProjectService* service, QWidget* parent)
    : QDialog(parent),
      _tree(std::move(tree)),
      _service(service),
      _dates(_tree, true),
      _all_dates(_tree, false),
      _selection(_tree, _dates.placeable(true)) {
    setObjectName(GenealogyImportFlow::DIALOG_NAME);
    setWindowTitle(QStringLiteral("Импорт семейного древа"));
    setModal(true);
    setMinimumSize(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    pages = new QStackedWidget;
    layout->addWidget(pages, 1);
    auto* choice_page = new QWidget;
    auto* summary_page = new QWidget;
    // The order of these two calls fixes the page numbers: 0 is the choice and 1 the summary. The
    // page switches elsewhere use those numbers directly.
    pages->addWidget(choice_page);
    pages->addWidget(summary_page);
    error_line = new QLabel;
    error_line->setObjectName(QStringLiteral("Error"));
    error_line->setWordWrap(true);
    error_line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::ERROR_TEXT)));
    layout->addWidget(error_line);
    _build_choice_page(choice_page);
    _build_summary_page(summary_page);
    // Has to follow the building of the choice page: it writes to the controls, fills the root
    // list from _roots and updates the count label and the next button.
    set_choice(_selection.default_choice());
    if (parent) resize(parent->window()->size());
}

GenealogyImportDialog::~GenealogyImportDialog() = default;

// Both tables are built once in the constructor, so ticking or clearing the box for impossible
// dates only switches between them and nothing is worked out again.
const TreeDates& GenealogyImportDialog::_dates_of(const TreeChoice& choice) const {
    return choice.leave_out_impossible ? _dates : _all_dates;
}

// The fit is repeated at every show, so the dialog picks up the size and place the owner's window
// has at that moment.
void GenealogyImportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    _fit_to_window();
}

// On a phone the dialog is the whole screen: it takes the app window's place, never more.
void GenealogyImportDialog::_fit_to_window() {
    QWidget* owner = parentWidget();
    if (!owner) return;
    QWidget* window = owner->window();
    resize(window->size());
    // A dialog is moved in screen coordinates, so the window's own top left corner is mapped to
    // the screen first.
    move(window->mapToGlobal(QPoint(0, 0)));
}

// Plain text for the person, not generated from the estimating code. If the order of the rules or
// their numbers of years change there, this wording has to be changed with them.
QString GenealogyImportDialog::estimate_rule_text() {
    return QStringLiteral(
        "Как оцениваем дату рождения, если её нет в файле (берём первое, что известно): дата крещения; за 25 "
        "лет до рождения старшего ребёнка; за 25 лет до брака; как у старшего брата или сестры; через год "
        "после брака родителей; за 60 лет до смерти; через 25 лет после рождения родителя; как у мужа или "
        "жены. Оценка не раньше чем через 15 лет после рождения родителей и не позже чем за 15 лет до "
        "рождения первого ребёнка. Все оценённые будут перечислены перед импортом.");
}

// Lowercases the editor's colours and appends "ff": an entry written "#3A7BD5" would come out as
// "#3a7bd5ff".
std::vector<std::string> GenealogyImportDialog::line_palette() {
    std::vector<std::string> colors;
    for (const QString& color : PersonEditor::PALETTE) colors.push_back(color.toLower().toStdString() + "ff");
    return colors;
}

// Works in three stages: the controls, then the list of roots, then the connections. Because the
// signals are connected last, start values set while building do not reach _read_controls before
// everything it reads exists.
void GenealogyImportDialog::_build_choice_page(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    scroll->setWidget(body);
    // Only the body scrolls. The cancel and next buttons are added to the outer layout later, so
    // they stay in view on a short screen.
    outer->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 4, 0);
    auto* heading = new QLabel(QStringLiteral("Кого рассказать"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 18px;"));
    layout->addWidget(heading);
    auto* source = new QLabel(QStringLiteral("«%1»: людей в файле — %2, семей — %3")
                                  .arg(text_of(_tree.source_name))
                                  .arg(_tree.persons.size())
                                  .arg(_tree.families.size()));
    source->setObjectName(QStringLiteral("GenealogySource"));
    source->setWordWrap(true);
    layout->addWidget(source);
    auto* start = new QLabel(QStringLiteral("С кого начать: пара или человек"));
    start->setWordWrap(true);
    layout->addWidget(start);
    search = new QLineEdit;
    search->setObjectName(QStringLiteral("GenealogySearch"));
    search->setPlaceholderText(QStringLiteral("Поиск по имени"));
    search->setClearButtonEnabled(true);
    search->setAccessibleName(QStringLiteral("Поиск человека или пары по имени"));
    search->setMinimumHeight(ROW);
    layout->addWidget(search);
    roots = new QListWidget;
    roots->setObjectName(QStringLiteral("GenealogyRoots"));
    roots->setAccessibleName(QStringLiteral("С кого начать историю"));
    roots->setWordWrap(true);
    roots->setTextElideMode(Qt::ElideNone);
    roots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    roots->setStyleSheet(
        QStringLiteral("QListWidget::item { min-height: %1px; padding: 2px 6px; }").arg(ROW));
    roots->setMinimumHeight(4 * ROW + 8);
    layout->addWidget(roots);

    // Makes one row of caption, minus, number and plus, and adds it to the page. The number box
    // hides its own small arrows and the two tall buttons step it instead; stepping stops at 0 and
    // at MAX_GENERATIONS because the box keeps its range.
    auto stepper = [&](const QString& caption, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(caption);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto* spin = new QSpinBox;
        spin->setObjectName(name);
        spin->setAccessibleName(caption);
        spin->setRange(0, TreeSelection::MAX_GENERATIONS);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setAlignment(Qt::AlignCenter);
        spin->setMinimumSize(56, ROW);
        spin->setMaximumWidth(64);
        // The suffixes "Less" and "More" extend the box's name, and _read_controls relies on that
        // shared beginning to enable or disable the pair.
        auto* less = tall_button(QStringLiteral("−"), name + QStringLiteral("Less"));
        auto* more = tall_button(QStringLiteral("+"), name + QStringLiteral("More"));
        less->setAccessibleName(caption + QStringLiteral(": меньше"));
        more->setAccessibleName(caption + QStringLiteral(": больше"));
        for (QPushButton* button : {less, more})
            button->setFixedSize(ROW, std::max(ROW, AppTheme::touch_height()));
        connect(less, &QPushButton::clicked, spin, [spin] { spin->stepDown(); });
        connect(more, &QPushButton::clicked, spin, [spin] { spin->stepUp(); });
        row->addWidget(less);
        row->addWidget(spin);
        row->addWidget(more);
        layout->addLayout(row);
        return std::pair{spin, std::pair{less, more}};
    };
    auto [down, down_buttons] =
        stepper(QStringLiteral("Поколений потомков"), QStringLiteral("DescendantGenerations"));
    auto [up, up_buttons] =
        stepper(QStringLiteral("Поколений предков"), QStringLiteral("AncestorGenerations"));
    descendants = down;
    ancestors = up;
    partners = tall_check(QStringLiteral("С мужьями и жёнами потомков"), QStringLiteral("WithPartners"));
    layout->addWidget(partners);
    whole_tree = tall_check(QStringLiteral("Всё древо целиком"), QStringLiteral("WholeTree"));
    layout->addWidget(whole_tree);
    auto* estimate_row = new QHBoxLayout;
    estimate =
        tall_check(QStringLiteral("Оценить дату рождения, где её нет"), QStringLiteral("EstimateBirths"));
    estimate->setChecked(true);
    estimate_row->addWidget(estimate, 1);
    estimate_help_button = tall_button(QStringLiteral("?"), QStringLiteral("EstimateHelp"));
    estimate_help_button->setAccessibleName(QStringLiteral("Как оцениваем дату рождения"));
    estimate_help_button->setFixedWidth(ROW);
    estimate_row->addWidget(estimate_help_button);
    layout->addLayout(estimate_row);
    estimate_help = new QLabel(estimate_rule_text());
    estimate_help->setObjectName(QStringLiteral("EstimateRule"));
    estimate_help->setWordWrap(true);
    estimate_help->setVisible(false);
    layout->addWidget(estimate_help);
    impossible =
        tall_check(QStringLiteral("Пропускать невозможные даты"), QStringLiteral("LeaveOutImpossible"));
    // This explains limits that are applied elsewhere, so its numbers must be kept in step with
    // them by hand.
    impossible->setToolTip(QStringLiteral(
        "Жизнь дольше 122 лет, рождение на 150 лет раньше всех родных, родитель младше 10 лет или мать "
        "старше 60 при рождении ребёнка."));
    layout->addWidget(impossible);
    count_label = new QLabel;
    count_label->setObjectName(QStringLiteral("PeopleCount"));
    count_label->setWordWrap(true);
    layout->addWidget(count_label);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* cancel = tall_button(QStringLiteral("Отмена"), QStringLiteral("CancelGenealogy"));
    next_button = tall_button(QStringLiteral("Далее"), QStringLiteral("GenealogyNext"));
    AppTheme::primary(next_button);
    next_button->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(next_button);
    outer->addLayout(buttons);

    // Every root the tree offers: the couples first, then the people; no file references, but the
    // size of each couple's family, so two couples of the same names can be told apart.
    for (const TreeFamily& family : _tree.families) {
        // A choice stores only the key. A record that lookup by its own key does not return, such
        // as a second one under the same key, could not be chosen reliably and gets no row.
        if (_tree.family(family.key) != &family) continue;
        const TreePerson* husband = _tree.person(family.husband);
        const TreePerson* wife = _tree.person(family.wife);
        // With neither spouse found there is no name to show or search for. With one found, the
        // label is that person's text alone.
        if (!husband && !wife) continue;
        QString label = husband && wife ? person_text(husband) + QStringLiteral(" и ") + person_text(wife)
                                        : person_text(husband ? husband : wife);
        if (const std::size_t below = _selection.descendant_score(family.key); below > 0)
            label += QStringLiteral(" · потомков: %1").arg(below);
        // The lowercase copy is what the search compares with. A root carries either a family key
        // or a person key and leaves the other empty; _fill_roots and _read_controls both depend
        // on that.
        _roots.push_back({label, label.toLower(), family.key, {}});
    }
    for (const TreePerson& person : _tree.persons) {
        if (_tree.person(person.key) != &person) continue;
        const QString label = person_text(&person);
        _roots.push_back({label, label.toLower(), {}, person.key});
    }

    connect(search, &QLineEdit::textChanged, this, [this] { _fill_roots(); });
    // Clearing and refilling the list also changes the current row. The _filling guard keeps those
    // changes from being taken for a choice made by the person; the same guard serves the number
    // boxes and check boxes below.
    connect(roots, &QListWidget::currentRowChanged, this, [this] {
        if (!_filling) _read_controls();
    });
    for (QSpinBox* spin : {descendants, ancestors})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
            if (!_filling) _read_controls();
        });
    for (QCheckBox* box : {partners, whole_tree, estimate, impossible})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!_filling) _read_controls();
        });
    connect(estimate_help_button, &QPushButton::clicked, this,
            [this] { estimate_help->setVisible(!estimate_help->isVisible()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(next_button, &QPushButton::clicked, this, [this] { show_summary(); });
    (void)down_buttons;
    (void)up_buttons;
}

void GenealogyImportDialog::_build_summary_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Что войдёт в историю"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 18px;"));
    layout->addWidget(heading);
    summary_label = new QLabel;
    summary_label->setObjectName(QStringLiteral("ImportSummary"));
    summary_label->setWordWrap(true);
    layout->addWidget(summary_label);
    dates_label = new QLabel;
    dates_label->setObjectName(QStringLiteral("ImportDates"));
    dates_label->setWordWrap(true);
    layout->addWidget(dates_label);
    skipped_list = new QListWidget;
    skipped_list->setObjectName(QStringLiteral("SkippedList"));
    skipped_list->setAccessibleName(QStringLiteral("Кто не вошёл, чья дата оценена и другие замечания"));
    skipped_list->setWordWrap(true);
    skipped_list->setTextElideMode(Qt::ElideNone);
    skipped_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    skipped_list->setStyleSheet(
        QStringLiteral("QListWidget::item { min-height: %1px; padding: 2px 6px; }").arg(ROW));
    layout->addWidget(skipped_list, 1);
    auto* buttons = new QHBoxLayout;
    back_button = tall_button(QStringLiteral("Назад"), QStringLiteral("GenealogyBack"));
    store_button = tall_button(QStringLiteral("Импортировать"), QStringLiteral("StoreImportedStory"));
    AppTheme::primary(store_button);
    buttons->addWidget(back_button);
    buttons->addWidget(store_button);
    layout->addLayout(buttons);
    // Going back drops any message left by a failed store and makes the next button the default
    // again, so Enter acts on the visible page. Pressing next maps the tree anew, which replaces
    // the earlier result.
    connect(back_button, &QPushButton::clicked, this, [this] {
        error_line->clear();
        pages->setCurrentIndex(0);
        next_button->setDefault(true);
    });
    connect(store_button, &QPushButton::clicked, this, [this] { store(); });
}

// Rebuilds the visible rows from _roots for the typed text, ignoring case and outer spaces. It
// never alters _choice: if the chosen root is filtered out, no row is highlighted but the choice
// still holds, and it is highlighted again once the search lets it back in.
void GenealogyImportDialog::_fill_roots() {
    _filling = true;
    const QString wanted = search->text().trimmed().toLower();
    roots->clear();
    int current = -1;
    for (const Root& root : _roots) {
        if (!wanted.isEmpty() && !root.folded.contains(wanted)) continue;
        // The limit counts matching rows, not roots looked at, so a narrower search can bring up
        // entries that did not fit before. Couples were added first and therefore fill the list
        // first.
        if (roots->count() >= MAX_MATCHES) break;
        auto* item = new QListWidgetItem(root.label, roots);
        item->setData(Qt::UserRole, QString::fromStdString(root.family));
        item->setData(Qt::UserRole + 1, QString::fromStdString(root.person));
        // A person row is highlighted only when no family is chosen, so a couple takes precedence
        // if both keys are set.
        if ((!root.family.empty() && root.family == _choice.root_family) ||
            (_choice.root_family.empty() && !root.person.empty() && root.person == _choice.root_person))
            current = roots->count() - 1;
    }
    // A value of -1 leaves no current row. This must happen while _filling is still set, or the
    // move would be read back as a new choice.
    roots->setCurrentRow(current);
    _filling = false;
}

// Puts a complete choice into the controls. Without the guard, the first changed control would run
// _read_controls, which would overwrite _choice with the old values of controls not yet set.
void GenealogyImportDialog::set_choice(const TreeChoice& choice) {
    _choice = choice;
    _filling = true;
    descendants->setValue(choice.descendant_generations);
    ancestors->setValue(choice.ancestor_generations);
    partners->setChecked(choice.with_partners);
    whole_tree->setChecked(choice.everyone);
    estimate->setChecked(choice.estimate_births);
    impossible->setChecked(choice.leave_out_impossible);
    _filling = false;
    _fill_roots();
    _refresh_count();
}

// Copies the controls back into _choice after a change by the person, then refreshes the count.
void GenealogyImportDialog::_read_controls() {
    // With no current row, as when a search hides the chosen root, the previous root is kept
    // rather than cleared.
    if (QListWidgetItem* item = roots->currentItem()) {
        _choice.root_family = item->data(Qt::UserRole).toString().toStdString();
        // Both keys are written together. One of them is empty in the row, so picking a person
        // also clears a family chosen earlier, and the other way round.
        _choice.root_person = item->data(Qt::UserRole + 1).toString().toStdString();
    }
    _choice.descendant_generations = descendants->value();
    _choice.ancestor_generations = ancestors->value();
    _choice.with_partners = partners->isChecked();
    _choice.everyone = whole_tree->isChecked();
    _choice.estimate_births = estimate->isChecked();
    _choice.leave_out_impossible = impossible->isChecked();
    // Generations and partners have no meaning when the whole tree is taken, so they are disabled
    // but keep their values for when the box is cleared.
    for (QWidget* control : std::initializer_list<QWidget*>{descendants, ancestors, partners})
        control->setEnabled(!_choice.everyone);
    // The stepper buttons are not held as members, so they are found by the beginning of their
    // object names. Renaming the steppers means changing these prefixes too.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->objectName().startsWith(QStringLiteral("DescendantGenerations")) ||
            button->objectName().startsWith(QStringLiteral("AncestorGenerations")))
            button->setEnabled(!_choice.everyone);
    _refresh_count();
}

// Sorts the chosen people into dated, estimated and left out without mapping the story. Of 40
// people with 30 known births and 6 that can be estimated, the text says 36 go in and 4 stay out
// with estimating on, or 30 and 10 with it off.
void GenealogyImportDialog::_refresh_count() {
    const TreeDates& dates = _dates_of(_choice);
    std::size_t dated = 0;
    std::size_t estimated = 0;
    std::size_t out = 0;
    std::size_t could_estimate = 0;
    // The people come from _selection but their dates from the table matching the choice, so the
    // same group can give different counts when the box for impossible dates is toggled.
    for (const std::string& key : _selection.people(_choice)) {
        const std::size_t i = dates.index(key);
        const PersonDates& of = dates.of(i);
        if (of.impossible.empty() && of.birth) {
            ++dated;
        } else if (of.impossible.empty() && of.estimated) {
            // Counted whether or not estimating is on, so the check box can tell how many people
            // it would bring in before it is ticked.
            ++could_estimate;
            ++(_choice.estimate_births ? estimated : out);
        } else {
            ++out;
        }
    }
    // Short enough for a 360 px screen beside its help button.
    estimate->setText(could_estimate ? QStringLiteral("Оценить даты рождения: %1 чел.").arg(could_estimate)
                                     : QStringLiteral("Оценить даты рождения"));
    const std::size_t shown = dated + estimated;
    QString text = QStringLiteral("В историю войдут %1 %2").arg(shown).arg(people_word(shown));
    if (estimated) text += QStringLiteral(", из них с оценённой датой рождения — %1").arg(estimated);
    text += QStringLiteral(".");
    if (out) text += QStringLiteral(" Без дат останутся в стороне: %1.").arg(out);
    // Going over the limit only adds advice to the text; the import stays possible.
    if (shown > static_cast<std::size_t>(TreeSelection::DEFAULT_LIMIT))
        text += QStringLiteral(" Больше %1 — картинка станет тесной, лучше уменьшить число поколений.")
                    .arg(TreeSelection::DEFAULT_LIMIT);
    count_label->setText(text);
    // With nobody to show there is no story to map, so the summary page cannot be reached by this
    // button.
    next_button->setEnabled(shown > 0);
}

// Sentences about estimated and left-out people appear only when there are some. For 21 people and
// 3 events the text begins "В историю войдут 21 человек и 3 события."
QString GenealogyImportDialog::summary_text(const ImportSummary& summary) {
    QString text = QStringLiteral("В историю войдут %1 %2 и %3 %4.")
                       .arg(summary.people)
                       .arg(people_word(static_cast<std::size_t>(summary.people)))
                       .arg(summary.events)
                       .arg(events_word(summary.events));
    if (!summary.estimated.empty())
        text += QStringLiteral(" Дата рождения оценена у %1.").arg(summary.estimated.size());
    if (!summary.left_out.empty())
        text += QStringLiteral(" Не войдут: %1 %2.")
                    .arg(summary.left_out.size())
                    .arg(people_word(summary.left_out.size()));
    return text;
}

// Maps the current choice and fills the second page from the result. On failure it shows the
// reason, returns false and stays on the current page.
bool GenealogyImportDialog::show_summary() {
    error_line->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);  // a whole large tree takes a moment
    Result<MappedStory> mapped = map_tree_to_story(_tree, _choice, ModelIdentity::utc_now(), line_palette());
    // Override cursors are stacked, so this one is taken off before the result is examined;
    // otherwise the early return would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    if (!mapped) {
        error_line->setText(QString::fromStdString(mapped.message()));
        return false;
    }
    // Kept for store(). The summary reference below points into it, so _mapped must not be
    // replaced while the page is being filled.
    _mapped = std::move(mapped.value());
    const ImportSummary& summary = _mapped->summary;
    summary_label->setText(QStringLiteral("«%1». ").arg(text_of(_mapped->project.project_name)) +
                           summary_text(summary));
    QString dates;
    // The two clauses form one sentence, closed by the full stop added after them. The second
    // opens with a space and "так, чтобы" because it continues the first.
    if (summary.completed_dates)
        dates += QStringLiteral("Где в файле только год или месяц, день выбран внутри них");
    if (summary.range_placed_links)
        dates +=
            QStringLiteral(" так, чтобы дети рождались после родителей и при их жизни (сохранено связей: %1)")
                .arg(summary.range_placed_links);
    if (!dates.isEmpty()) dates += QStringLiteral(". ");
    if (summary.converted_dates)
        dates += QStringLiteral("Даты старого стиля переведены в новый: %1. ").arg(summary.converted_dates);
    for (const std::string& notice : summary.notices) dates += text_of(notice) + QStringLiteral(" ");
    dates_label->setText(dates.trimmed());
    // The label is hidden when there is nothing to say about dates, so it leaves no gap above the
    // list.
    dates_label->setVisible(!dates.trimmed().isEmpty());
    skipped_list->clear();
    // The line number is added only when positive; a record with 0 is shown without one.
    auto with_line = [](const SkippedRecord& r) {
        QString row = text_of(r.record) + QStringLiteral(": ") + text_of(r.reason);
        if (r.line > 0) row += QStringLiteral(" (строка %1)").arg(r.line);
        return row;
    };
    // The list is built in up to four groups, each under a bold heading with its size, and a group
    // with no entries has no heading either.
    if (!summary.left_out.empty()) {
        add_row(skipped_list, QStringLiteral("Не войдут (%1)").arg(summary.left_out.size()), true);
        for (const SkippedRecord& r : summary.left_out) add_row(skipped_list, with_line(r));
    }
    if (!summary.estimated.empty()) {
        add_row(skipped_list, QStringLiteral("Дата рождения оценена (%1)").arg(summary.estimated.size()),
                true);
        // Only the year of an estimate is shown, with "около" before it: a date beginning "1852"
        // reads "около 1852", followed by the rule that gave it.
        for (const EstimatedBirth& e : summary.estimated)
            add_row(skipped_list, QStringLiteral("%1: около %2 — %3")
                                      .arg(text_of(e.record), text_of(e.date.substr(0, 4)), text_of(e.rule)));
    }
    if (!summary.relations.empty()) {
        add_row(skipped_list, QStringLiteral("Родство не по рождению (%1)").arg(summary.relations.size()),
                true);
        for (const SkippedRecord& r : summary.relations) add_row(skipped_list, with_line(r));
    }
    if (!summary.skipped.empty()) {
        add_row(skipped_list, QStringLiteral("Другие замечания (%1)").arg(summary.skipped.size()), true);
        for (const SkippedRecord& r : summary.skipped) add_row(skipped_list, with_line(r));
    }
    skipped_list->setVisible(skipped_list->count() > 0);
    pages->setCurrentIndex(1);
    // The default moves from the next button to this one, so Enter now starts the import.
    store_button->setDefault(true);
    store_button->setFocus();
    return true;
}

// Does nothing until a summary has been made or when there is no service. If storing fails, the
// dialog stays open with the reason and _mapped is untouched, so the button can be pressed again.
void GenealogyImportDialog::store() {
    if (!_mapped || !_service) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result<StoredImport> stored = store_imported_story(*_service, _mapped->project);
    QApplication::restoreOverrideCursor();
    if (!stored) {
        error_line->setText(QString::fromStdString(stored.message()));
        return;
    }
    // The name is taken from the stored project rather than from _mapped, so the message names
    // what was actually saved. Both fields must be set before accept(), since the flow reads them
    // when the dialog finishes.
    _stored_name = text_of(stored->project.project_name);
    _stored_copy = stored->imported_copy;
    accept();
}

// The owner widget is also the QObject parent, so the flow is deleted with it. A null reader is
// allowed; import_from then asks for the installed one.
GenealogyImportFlow::GenealogyImportFlow(ProjectService* service, QWidget* owner,
                                         std::shared_ptr<const FamilyFileReader> reader)
    : QObject(owner), _service(service), _owner(owner), _reader(std::move(reader)) {}

// Does nothing while a picker or an import dialog is already open.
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
        // Cleared before the import begins, so the flow no longer holds the picker while the file
        // is read and the dialog opens.
        _picker = nullptr;
        import_from(path);
    });
    // Cancelling does not run the callback above, so this is what allows start() to open a picker
    // again afterwards.
    connect(_picker, &QDialog::finished, this, [this] { _picker = nullptr; });
}

// Takes a path to an open dialog, and can be called without the picker. Each failure on the way
// ends with finished(reason, false) and no dialog; a call made while a dialog is open is ignored
// without a signal.
void GenealogyImportFlow::import_from(const QString& path) {
    if (_dialog) return;
    const std::shared_ptr<const FamilyFileReader> reader = _reader ? _reader : FamilyFileReader::installed();
    if (!reader) {
        emit finished(QStringLiteral("Чтение семейных файлов недоступно в этой сборке."), false);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Going through UTF-16 keeps Cyrillic and other letters of the path independent of the narrow
    // character encoding of the system.
    Result<FamilyTree> read = reader->read(std::filesystem::path(path.toStdU16String()));
    QApplication::restoreOverrideCursor();
    if (!read) {
        emit finished(QString::fromStdString(read.message()), false);
        return;
    }
    FamilyTree& tree = read.value();
    // A file that was read correctly may still hold no people, and then there would be no root to
    // choose.
    if (tree.persons.empty()) {
        emit finished(QStringLiteral("В файле нет ни одного человека. Файл не импортирован."), false);
        return;
    }
    // Set before the tree is moved into the dialog, which shows it as the source. Only the last
    // suffix is dropped: "family.old.ged" becomes "family.old".
    tree.source_name = QFileInfo(path).completeBaseName().toStdString();
    GenealogyImportDialog* dialog = nullptr;
    try {
        // The dates of every person are weighed as the dialog opens; a huge tree may not fit in memory.
        dialog = new GenealogyImportDialog(std::move(tree), _service, _owner);
    } catch (const std::bad_alloc&) {
        // _dialog has not been set at this point, so after this message another file can be tried.
        emit finished(QStringLiteral("Не хватило памяти, чтобы открыть это древо. Файл не импортирован."),
                      false);
        return;
    }
    // This attribute deletes the dialog later from the event loop, not at once, so the handler
    // below can still read the stored name and the copy flag from it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int outcome) {
        _dialog = nullptr;
        // Closing the dialog without importing is not reported: the finished signal of the flow is
        // not emitted.
        if (outcome != QDialog::Accepted) return;
        const QString name = dialog->stored_name();
        // The wording tells the person when the story was stored as a copy beside an existing
        // original, because the name alone might not show it.
        emit finished(dialog->stored_copy()
                          ? QStringLiteral("Импортирована копия: «%1». Оригинал сохранён.").arg(name)
                          : QStringLiteral("История «%1» импортирована из семейного древа.").arg(name),
                      true);
    });
    // Returns at once instead of waiting for the dialog, so the outcome arrives only through the
    // handler connected above, which therefore has to be in place first.
    dialog->open();
}

}  // namespace zorvik
