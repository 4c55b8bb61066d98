#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zorvik {

// A full-page view of the texts about the app or of the instructions, shown by the shell over its
// whole layout until the user goes back.
class InformationPage : public QWidget {
    Q_OBJECT
  public:
    static inline const QStringList PAGES = {QStringLiteral("about"), QStringLiteral("instructions")};
    static inline const QColor BACKGROUND{0x08, 0x0e, 0x1c};

    // `page` is one of PAGES; anything else shows the about page.
    explicit InformationPage(const QString& page = QStringLiteral("about"), QWidget* parent = nullptr);

    QString page() const { return _page; }
    QScrollArea* scroll() const { return _scroll; }

    // The build settings the about page shows.
    static QString version_text();
    static QString website_url();
    static QString privacy_url();

  signals:
    void back_requested();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _build_about();
    void _build_instructions();
    QWidget* _section(const QString& key, const QString& heading, const QString& text);
    QPushButton* _link(const QString& name, const QString& caption, const QString& url);

    QString _page;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _sections = nullptr;
};

}  // namespace zorvik
