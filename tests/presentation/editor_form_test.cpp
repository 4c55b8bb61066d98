/*
 * Places a form far taller than its window in a scroll area and checks that errors and focused
 * fields are scrolled into view. It also covers the buttons, the release of focus and the dirty
 * state. LongForm provides the fields and their snapshot, and EditorFormTest hosts a new one for
 * each test.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_form.hpp"

namespace zorvik {
namespace {

// A long form: forty text fields, then the error line and the buttons.
class LongForm : public EditorForm {
  public:
    std::vector<QLineEdit*> fields;
    int saves = 0;

    LongForm() {
        for (int i = 0; i < 40; ++i)
            fields.push_back(input(QStringLiteral("Field%1").arg(i), QStringLiteral("Поле")));
        actions([this] { ++saves; });
        // The seal comes last because is_dirty is measured against it, so all forty fields must
        // exist by then.
        seal_initial();
    }
    QString snapshot() const override {
        QStringList texts;
        for (QLineEdit* field : fields) texts << field->text();
        // The separator keeps field borders visible: "ab" and "" would otherwise give the same
        // snapshot as "a" and "b".
        return texts.join(u'\x1f');
    }
};

class EditorFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        // Forty fields of at least 54 each need 2160 or more, so a height of 500 leaves most of
        // the form out of view.
        window.resize(420, 500);
        auto* layout = new QVBoxLayout(&window);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        form = new LongForm;
        scroll->setWidget(form);
        layout->addWidget(scroll);
        window.show();
        ASSERT_TRUE(editor_testing::activate(window));
    }

    // True only when the whole widget lies inside the viewport; one cut off at an edge does not
    // count. The widget must be a descendant of the viewport for mapTo to work.
    bool in_view(QWidget* widget) const {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(shown);
    }

    QWidget window;
    QScrollArea* scroll = nullptr;
    LongForm* form = nullptr;
};

TEST_F(EditorFormTest, ErrorsAreBroughtIntoViewAndTheButtonsDoTheirJobs) {
    EXPECT_EQ(form->error_label()->objectName(), QStringLiteral("Error"));
    EXPECT_EQ(form->save_button()->objectName(), QStringLiteral("SaveEditor"));
    EXPECT_EQ(form->cancel_button()->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(form->save_button()->parentWidget(), form->cancel_button()->parentWidget());
    EXPECT_EQ(form->fields[0]->minimumHeight(), AppTheme::touch_height());
    // Starting out of view is what gives the later check its meaning.
    EXPECT_FALSE(in_view(form->error_label()));

    form->fields[0]->setFocus();
    form->show_error(QStringLiteral("Проверь дату события: день, месяц и год."));
    EXPECT_EQ(form->error_text(), QStringLiteral("Проверь дату события: день, месяц и год."));
    EXPECT_FALSE(form->fields[0]->hasFocus());  // the keyboard is released
    // Scrolling may finish after show_error returns, so the event loop runs until the label is
    // visible or 10 seconds pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return in_view(form->error_label()); }, 10'000));

    // A field that gains focus far up the form is scrolled back into view.
    form->fields[1]->setFocus(Qt::TabFocusReason);
    QTest::qWait(30);
    EXPECT_TRUE(in_view(form->fields[1]));

    QSignalSpy cancelled(form, &EditorForm::cancelled);
    QTest::mouseClick(form->cancel_button(), Qt::LeftButton);
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(form->saves, 1);

    // Dirty against the seal; mark_saved reseals and empties the error line.
    editor_testing::type_text(form->fields[2], QStringLiteral("abc"));
    EXPECT_TRUE(form->is_dirty());
    // An empty text makes type_text clear the field. The form is clean again because its content
    // equals the sealed one, so dirtiness is a comparison and not a record of edits.
    editor_testing::type_text(form->fields[2], QString());
    EXPECT_FALSE(form->is_dirty());
    editor_testing::type_text(form->fields[2], QStringLiteral("abc"));
    form->mark_saved();
    EXPECT_FALSE(form->is_dirty());
    EXPECT_TRUE(form->error_text().isEmpty());

    // Enter lets go of the keyboard.
    form->fields[3]->setFocus();
    QTest::keyClick(form->fields[3], Qt::Key_Return);
    EXPECT_FALSE(form->fields[3]->hasFocus());
}

TEST_F(EditorFormTest, AWrappedErrorIsWhollyInViewAndGoesOnceTheInputChanges) {
    const QString message = QStringLiteral(
        "Событие находится за пределами жизни участника.\n«Знакомство» 1950-01-01 не попадает в годы жизни "
        "«Оля» (1990-05-06 – жив(а)).\nДата события должна быть не раньше рождения и не позже смерти "
        "участника.");
    form->show_error(message);
    // Both conditions are needed: a label not yet grown to its full height could already be in
    // view. The message has three lines of its own, and the height must exceed even those.
    const auto shown_whole = [&] {
        return form->error_label()->height() > 3 * form->error_label()->fontMetrics().height() &&
               in_view(form->error_label());
    };
    EXPECT_TRUE(QTest::qWaitFor(shown_whole, 10'000));
    EXPECT_GT(form->error_label()->height(), 3 * form->error_label()->fontMetrics().height());
    EXPECT_TRUE(in_view(form->error_label()));  // every line, not only the first

    // The next edit takes the message down; saving again may put it back.
    editor_testing::type_text(form->fields[39], QStringLiteral("1"));
    EXPECT_TRUE(form->error_text().isEmpty());
    // The edit above removed the message, so it is shown again. The save callback only counts,
    // which leaves the click itself as the one thing that could clear it.
    form->show_error(message);
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    EXPECT_EQ(form->error_text(), message);  // pressing Save is not an edit
}

}  // namespace
}  // namespace zorvik
