#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zorvik {

// A date typed as day, month and year in three fields, moving on by itself once a field holds a
// plausible two-digit day or month.
class DateInput : public QWidget {
    Q_OBJECT
  public:
    explicit DateInput(QWidget* parent = nullptr);

    QLineEdit* day() const { return _day; }
    QLineEdit* month() const { return _month; }
    QLineEdit* year() const { return _year; }
    // The field to correct first: the first that is empty, not a number or out of its range (day
    // 1..31, month 1..12, year 1..9999); the day field when each is right on its own (31.02).
    QLineEdit* first_faulty() const;

    // Fills the fields from a valid ISO date; anything else leaves them as they are. Announces nothing.
    void set_iso(const QString& date);
    // "YYYY-MM-DD" of the three numbers, or "" unless all three are whole numbers. No range check.
    QString get_iso() const;
    // The three texts as typed: day, month, year.
    QStringList raw() const;
    bool is_empty() const;

  signals:
    // The user edited one of the fields.
    void changed();

  private:
    void _advance(QLineEdit* from, QLineEdit* to, int largest);
    QLineEdit* _field(const QString& name, const QString& hint, int length);

    QLineEdit* _day;
    QLineEdit* _month;
    QLineEdit* _year;
};

}  // namespace zorvik
