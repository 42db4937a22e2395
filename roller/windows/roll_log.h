// The roll log of brindice: the records of this run's rolls, newest first.
//
// The main window keeps the log (RollLogModel) and adds the record of every
// roll that sets an outcome: the engine's record, the very text of the
// outcome's tooltip. The Table window adds the line of each of its rolls. The log holds the newest RollLogModel::defaultCapacity
// records and counts the older ones it let go, so its memory stays bounded
// however long the roller runs; nothing of it outlives the run.
//
// The log window (TRollLog) shows it: created hidden at start-up and reused
// like the About window, but not modal, so rolling goes on while it is open.
// Its list is read-only and read item by item by a screen reader; Ctrl+C
// copies the selected records as lines of text, Ctrl+A selects them all,
// "Copy all" copies every record, and Esc or "Close" closes the window.
#pragma once

#include "dice_engine.h"
#include "form.h"
#include "ui_roll_log.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <deque>

namespace roller {

// What a screen reader says for a record: its parts in words that speech
// keeps (no colons, no hyphens), e.g.
// "3 dice, 6 sided, at 00 00 01.000 UTC, throws 3, 5, 3, total 11".
QString spokenRecord(const RollRecord& record);

class RollLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int defaultCapacity = 10'000;

    // A log that keeps the newest `capacity` records (at least 1).
    explicit RollLogModel(int capacity = defaultCapacity, QObject* parent = nullptr);

    // Puts the roll's record first, letting the oldest go when the log is full.
    void add(const RollRecord& record);
    // The same for a line of another window's roll (the Table window's), with
    // what a screen reader says for it.
    void addLine(const QString& text, const QString& spoken);

    int capacity() const { return capacity_; }
    // How many older records were let go to keep the log within its capacity.
    qint64 letGo() const { return letGo_; }

    // The records, newest first.
    QStringList records() const;
    QString record(int row) const;

    // One row a record: its text (Qt::DisplayRole) and what a screen reader
    // says for it (Qt::AccessibleTextRole).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // After a record was added (and perhaps an old one let go).
    void logChanged();

private:
    struct Entry {
        QString text;
        QString spoken;
    };

    std::deque<Entry> entries_;  // newest first
    int capacity_;
    qint64 letGo_ = 0;
};

class TRollLog : public frame::Form, public Ui::TRollLog {
    Q_OBJECT

public:
    explicit TRollLog(QWidget* parent = nullptr);

    // Shows `log` in the window and the window in front: opened with the
    // newest record current, or, when it is open already, brought to the front
    // as it stands.
    void showLog(RollLogModel* log);

    RollLogModel* log() const { return log_; }

    // What the note above the list says for a log.
    static QString noteText(int records, qint64 letGo, int capacity);

public slots:
    void copyAllClick();
    void closeButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Tells assistive technology that the current record has the focus.
    void reportCurrentRecord();
    void copySelected();
    void copy(const QStringList& lines);
    void updateNote();

    RollLogModel* log_ = nullptr;
    bool built_ = false;  // the controls exist
};

// The program's roll log window, made by CreateForm at start-up.
extern TRollLog* RollLog;

}  // namespace roller
