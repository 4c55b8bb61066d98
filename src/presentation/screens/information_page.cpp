/*
 * Builds a full-page, scrollable view that shows either the texts about the app or the
 * step-by-step instructions, chosen once in the constructor. The constructor lays a header with a
 * back button over a scroll area, then one of two builders fills the scrolled column through
 * shared helpers that append a text panel or a link button. The helpers write to the column held
 * in _sections, so it has to exist before a builder runs. Going back is only signalled; the page
 * neither hides nor deletes itself.
 */
#include "presentation/screens/information_page.hpp"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/device/data_folders.hpp"
#include "presentation/device/device.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/panel.hpp"
#include "render/gl_support.hpp"

namespace zorvik {

namespace {

// Pointer travel in pixels before a press turns into scrolling; the constructor converts it to
// metres for QScroller.
constexpr int DRAG_DEAD_ZONE = 12;
constexpr int HEADING_FONT = 22;
constexpr int LINK_FONT = 18;
constexpr int LOGO = 72;

// Makes a wrapping label with its font size set in pixels. PlainText keeps characters such as <
// and & literal instead of letting Qt guess at rich text. The label ignores the mouse, so a drag
// that begins on text goes to the widget beneath it. It has no parent yet; it gets one through the
// layout it is added to.
QLabel* text_line(const QString& text, int pixels, const QString& name = {}) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The members point to string literals, so a Section owns nothing. The key is decoded as Latin-1
// and must stay within it, while heading and text are decoded as UTF-8.
struct Section {
    const char* key;
    const char* heading;
    const char* text;
};

// Shown in array order. The keys end up in object names, so "start" gives Section_start,
// Heading_start and Text_start, and a repeated key would make those names ambiguous.
const Section INSTRUCTIONS[] = {
    {"start", "Zorvik — способ сохранить историю жизни в движении",
     "Zorvik превращает важные события близких тебе людей в живую анимированную историю. Каждая линия в "
     "ней — чья-то жизнь, а точки и соединения — события, встречи и судьбы.\n\n"
     "Не обязательно знать всё сразу: начни с того, что помнишь, и дополняй историю со временем. Вместе "
     "линии сложатся в историю, которую хочется сохранить."},
    {"history", "1. Создай историю",
     "На экране «Истории» нажми «+  Новая история» и дай ей название. Это может быть твоя семья, несколько "
     "поколений рода, самые близкие люди или даже один человек, чья жизнь тебе дорога."},
    {"people", "2. Добавь людей",
     "В разделе «Люди» укажи имена и известные даты рождения и смерти.\n\n"
     "Отметь «Основной персонаж» у главных героев: их дети и внуки сами войдут в фильм, остальные — через "
     "события с ними. Кто не попадёт в фильм, список людей скажет сам."},
    {"events", "3. Добавь события",
     "В разделе «События» укажи дату, вид события и его участников. Знакомства, свадьбы, расставания и "
     "другие события решают, когда линии сходятся и когда расходятся. Родителей ребёнка выбирают там же, "
     "событием «Рождение ребёнка».\n\n"
     "Даты рождения и смерти живут в карточках людей — их не нужно добавлять сюда отдельно."},
    {"preview", "4. Посмотри свою историю",
     "Приложение само расставит события по времени и покажет, как менялись жизни. На экране «Просмотр» "
     "историю можно запустить, поставить на паузу, перемотать на 5 секунд назад или вперёд, вернуться в "
     "начало и передвинуть ползунок к нужному месту.\n\n"
     "Чтобы увидеть жизни на фоне их времени, открой «Настройки» → «Оформление истории» и выбери "
     "«Исторический фон»: история России или мировая история. Войны, революции и другие периоды лягут "
     "полосами вдоль шкалы дат, а когда время дойдёт до начала события, рядом со шкалой на пару секунд "
     "появится его название. Фон виден в просмотре, на полном экране, на снимках и в видео."},
    {"export", "5. Сохрани память",
     "На экране «Просмотр» выбери формат кадра и нажми «Экспорт»: видео начнёт создаваться сразу. Оставь "
     "приложение открытым, пока оно не будет готово. Готовый MP4 сохранится на устройстве: его можно "
     "пересмотреть, отправить родным или опубликовать."},
};

}  // namespace

// QStringLiteral builds its string at compile time, so the macro has to expand to a string
// literal; the same holds for the two URLs below.
QString InformationPage::version_text() {
    return QStringLiteral(ZORVIK_VERSION_TEXT);
}
QString InformationPage::website_url() {
    return QStringLiteral(ZORVIK_WEBSITE_URL);
}
QString InformationPage::privacy_url() {
    return QStringLiteral(ZORVIK_PRIVACY_URL);
}

// The page name is checked before it is stored, so _page always holds one of PAGES and the choice
// of builder at the end needs only two cases.
InformationPage::InformationPage(const QString& page, QWidget* parent)
    : QWidget(parent), _page(PAGES.contains(page) ? page : QStringLiteral("about")) {
    setObjectName(QStringLiteral("InformationPage"));
    // The background comes from paintEvent, which fills the whole widget, and not from a style
    // sheet.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    column->addLayout(header);
    const bool about = _page == QLatin1String("about");
    QLabel* title = text_line(about ? QStringLiteral("О приложении") : QStringLiteral("Инструкция"),
                              about ? 24 : 28, QStringLiteral("PageTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The stretch gives the title the spare width, which keeps the back button at the far edge.
    header->addWidget(title, 1);
    auto* back = new QPushButton(QStringLiteral("Назад"));
    back->setObjectName(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Назад"));
    header->addWidget(back);
    AppTheme::back_button(back);
    connect(back, &QPushButton::clicked, this, &InformationPage::back_requested);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("InformationScroll"));
    // The body follows the width of the viewport, so long texts wrap instead of running sideways
    // out of reach.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the body inside the viewport. It has to be transparent for the
    // page's own fill to show between the panels.
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget;
    _sections = new QVBoxLayout(body);
    _sections->setContentsMargins(0, 0, 0, 0);
    _sections->setSpacing(12);
    // The scroll area takes ownership of body, and with it of _sections and of the widgets the
    // builders add later.
    _scroll->setWidget(body);
    column->addWidget(_scroll, 1);

    // The scroll bars are hidden, so dragging has to move the page. A press that stays within the
    // dead zone still reaches a link as a click.
    QScroller::grabGesture(_scroll->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(_scroll->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    const QScreen* display = screen();
    // Without a screen 96 dpi is assumed, and a reported value below 1 is raised to 1, so the
    // division below never meets zero.
    const double dpi = display ? std::max(1.0, display->physicalDotsPerInch()) : 96.0;
    // The metric is in metres: pixels divided by dpi give inches, and 0.0254 turns these into
    // metres. At 96 dpi, 12 pixels are 0.125 inch, or 0.003175 m.
    properties.setScrollMetric(QScrollerProperties::DragStartDistance, DRAG_DEAD_ZONE / dpi * 0.0254);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
    // The properties were read as a copy, so the changes take effect only when they are set back.
    scroller->setScrollerProperties(properties);

    if (about)
        _build_about();
    else
        _build_instructions();
    // Takes up the leftover height, so a short page stays at the top instead of spreading its
    // panels apart.
    _sections->addStretch(1);
}

void InformationPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
}

// Appends one text panel to the scrolled column. The key only feeds object names and is not shown;
// an empty heading leaves out the title label altogether, as for the description on the about
// page.
QWidget* InformationPage::_section(const QString& key, const QString& heading, const QString& text) {
    auto* panel = new Panel(AppTheme::panel());
    panel->setObjectName(QStringLiteral("Section_") + key);
    panel->list()->setSpacing(8);
    if (!heading.isEmpty()) {
        QLabel* title = text_line(heading, HEADING_FONT, QStringLiteral("Heading_") + key);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        panel->list()->addWidget(title);
    }
    QLabel* body = text_line(text, AppTheme::BODY_FONT, QStringLiteral("Text_") + key);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setStyleSheet(QStringLiteral("color: #9caec7;"));
    panel->list()->addWidget(body);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _sections->addWidget(panel);
    return panel;
}

// Appends a button that opens url through the current device. A line break in the caption becomes
// a space in the accessible name, so a caption set on two lines is still announced as one phrase.
QPushButton* InformationPage::_link(const QString& name, const QString& caption, const QString& url) {
    auto* link = new QPushButton(caption);
    link->setObjectName(name);
    QString plain = caption;
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    link->setAccessibleName(plain);
    link->setToolTip(url);
    link->setMinimumHeight(AppTheme::touch_height());
    link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    QFont font = link->font();
    font.setPixelSize(LINK_FONT);
    link->setFont(font);
    link->setCursor(Qt::PointingHandCursor);
    // The url is captured by value, because the reference parameter is gone by the time of a
    // click.
    connect(link, &QPushButton::clicked, this, [url] { Device::current().open_url(url); });
    _sections->addWidget(link);
    return link;
}

void InformationPage::_build_about() {
    auto* identity = new QWidget;
    auto* row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(16);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("AppLogo"));
    logo->setFixedSize(LOGO, LOGO);
    // Scales the loaded pixmap to the fixed 72 by 72 label, whatever its own size.
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(gl::asset_path(QStringLiteral("Icons/Icon_192x192.png"))));
    row->addWidget(logo, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* app = text_line(QStringLiteral("Zorvik"), 28, QStringLiteral("AppName"));
    QFont bold = app->font();
    bold.setBold(true);
    app->setFont(bold);
    names->addWidget(app);
    QLabel* tagline = text_line(QStringLiteral("Истории, которые остаются"), 16, QStringLiteral("Tagline"));
    tagline->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::PRIMARY_TEXT)));
    names->addWidget(tagline);
    QLabel* version = text_line(QStringLiteral("Версия ") + version_text(), 16, QStringLiteral("AppVersion"));
    version->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
    names->addWidget(version);
    row->addLayout(names, 1);
    identity->setAttribute(Qt::WA_TransparentForMouseEvents);
    _sections->addWidget(identity);

    _section(QStringLiteral("description"), QString(),
             QStringLiteral(
                 "Zorvik создаёт наглядные истории жизни людей: их встреч, отношений и светлой памяти о "
                 "тех, кого ты любишь."));
    // A path has no spaces; a zero-width space after each separator lets it wrap on a narrow screen.
    const auto breakable = [](const QString& folder) {
        QString path = QDir::toNativeSeparators(folder);
        // replace() changes path in place and returns a reference to it, but the lambda's deduced
        // return type is a plain QString, so the caller gets its own copy and not a reference to a
        // dead local.
        return path.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    };
    // The two-argument arg() fills both places in one pass, so a folder name that contains "%2" is
    // not itself replaced.
    _section(QStringLiteral("data"), QStringLiteral("Где хранятся данные"),
             QStringLiteral("Истории: %1\nУ каждой истории своя папка с файлом project.json и его "
                            "копией project.json.bak.\n\nВидео: %2")
                 .arg(breakable(stories_folder()), breakable(videos_folder())));
    _link(QStringLiteral("WebsiteLink"), website_url(), website_url());
    _link(QStringLiteral("PrivacyLink"), QStringLiteral("Политика обработки\nперсональных данных"),
          privacy_url());
}

void InformationPage::_build_instructions() {
    for (const Section& section : INSTRUCTIONS) {
        _section(QString::fromLatin1(section.key), QString::fromUtf8(section.heading),
                 QString::fromUtf8(section.text));
    }
}

}  // namespace zorvik
