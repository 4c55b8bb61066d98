#pragma once

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QLabel;
class QScrollArea;

namespace zorvik {

// A button standing for a choice of people. Its list is drawn by the app in a pop-up of 56-unit
// rows that stays inside the display's safe area and scrolls by dragging; a drag never chooses.
class PersonPicker : public QPushButton {
    Q_OBJECT
  public:
    static inline const QString ADD_PERSON_ID = QStringLiteral("__add_person__");
    static constexpr int ROW_HEIGHT = 56;
    // Rows with a second line (life years under the name).
    static constexpr int TWO_LINE_HEIGHT = 68;
    static constexpr int DETAIL_FONT = 15;
    // From this many people on, the list offers a search field.
    static constexpr int SEARCH_FROM = 12;

    explicit PersonPicker(QWidget* parent = nullptr);
    ~PersonPicker() override;

    int selected() const { return _selected; }
    int item_count() const { return static_cast<int>(_captions.size()); }

    void add_item(const QString& caption);
    void clear();
    void set_item_disabled(int index, bool disabled);
    bool is_item_disabled(int index) const;
    QString get_item_text(int index) const;
    // Shows the item as two lines, `title` over the muted `detail`; the caption stays its text.
    void set_item_lines(int index, const QString& title, const QString& detail);
    QString get_item_detail(int index) const;
    void set_item_metadata(int index, const QString& id);
    QString get_item_metadata(int index) const;
    QString get_selected_metadata() const;
    // Index of the first item with this identifier, or -1.
    int index_of(const QString& id) const;
    void select(int index);

    // The pop-up that holds the list (made on first use).
    QFrame* get_popup();
    void show_popup();
    // Whether the list is open.
    bool popup_open() const;

    // Where the list goes: below the anchor, or above it when it does not fit below and fits above,
    // never taller than 45 % of the safe area, clamped inside it.
    static QRectF menu_rect(const QRectF& anchor, const QSizeF& viewport_size, const QRectF& safe,
                            double requested_width, double requested_height);

  signals:
    void item_selected(int index);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _show_caption();
    void _rebuild_rows();
    void _row_released(int index);
    void _filter_rows(const QString& text);
    int _row_height(int index) const;
    int _people_count() const;

    std::vector<QString> _captions;
    std::vector<QString> _ids;
    std::vector<QString> _titles;
    std::vector<QString> _details;
    std::map<int, bool> _disabled;
    int _selected = -1;
    QLabel* _mark = nullptr;
    QLabel* _title_line = nullptr;
    QLabel* _detail_line = nullptr;
    class QLineEdit* _search = nullptr;
    QPointer<QFrame> _popup;
    QScrollArea* _scroll = nullptr;
    bool _dragged = false;
};

}  // namespace zorvik
