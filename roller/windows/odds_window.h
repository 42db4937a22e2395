// The Odds window of brindice: the exact odds of a dice notation's total
// (odds.h), before anything is rolled. It is not modal, like the roll log:
// Ctrl+D in the main window and in the Table window opens it as it stands;
// "Odds" in the main window's row menus opens it on the row's count and die
// ("3d6"), and the Table window's "Odds" buttons on their notation box's text.
//
// It shows the notation box, a target box, the summary (mean, standard
// deviation, the range, the chance of the target or more, what is left out),
// the chart (odds_chart.h) and the table of every total with its chance, the
// chance of at least and of at most it, which Tab reaches. The target's row
// is in bold and in sight, and becomes the table's current row when the table
// takes the focus, not before: a table tells assistive technology that its
// current cell has the focus, wherever the focus is. A screen reader reads
// the summary as it changes, so it has no colon ("Chance of 15 or more is
// 9.2593 %.", "Refused for passing 1000 dice, 36.9317 %.").
//
// The odds follow the notation as it is typed: worked out on a thread of the
// window's own, at most every 100 ms (the first change at once), so that
// typing never waits. Each request carries a number; a request that a newer
// one overtook before it started is passed over, and a result that comes
// after a newer request is dropped, so that only the odds of what the box
// holds are ever shown. Every answer takes under a second (odds.h).
//
// What is shown is said once typing pauses (half a second after the last
// change), as the main window's results are, in words that speech keeps
// (odds_text.h): "3d6, mean 10.5, totals 3 to 18, chance of 15 or more 9.26
// percent", or only the chance when the target alone changed. A notation
// refused is shown and said as a sentence with its column; Enter in the
// notation box, or the window opened on a refused text, puts the cursor at
// that column (not while the user types, where a moving cursor would scatter
// what is typed).
#pragma once

#include "form.h"
#include "odds_chart.h"
#include "ui_odds_window.h"

#include <QAbstractTableModel>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

namespace roller {

// The table of totals, made from the odds' own list: a row a total is only
// an index into it, so that a million totals make no million items. Its
// cells are read by a screen reader with "percent" for "%".
class OddsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TotalColumn, ProbabilityColumn, AtLeastColumn, AtMostColumn, ColumnCount };

    explicit OddsTableModel(QObject* parent = nullptr);
    void setOdds(std::shared_ptr<const ShownOdds> odds);
    // The target's row (that of the least total at or above it) is in bold.
    void setTarget(std::optional<std::int64_t> target);
    int targetRow() const { return targetRow_; }
    // The row of `total`, or of the next total above it; -1 when none is.
    int rowOf(std::int64_t total) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const ShownOdds> odds_;
    int targetRow_ = -1;
};

class TOdds : public frame::Form, public Ui::TOdds {
    Q_OBJECT

public:
    explicit TOdds(QWidget* parent = nullptr);
    ~TOdds() override;

    // Opens the window as it stands, or brings it to the front.
    void showOdds();
    // Opens it on `text`, worked out at once.
    void showOdds(const QString& text);
    // Opens it on `text` with a refusal of the caller's (a count that a
    // notation cannot take), shown and said as a notation's is, at `column`
    // (from 1, in characters); the box's next change works the odds out anew.
    void showRefused(const QString& text, const QString& refusal, std::size_t column);

    // What the window shows now, for the tests: the odds (none before the
    // first or after a refusal), the refusal, and the summary.
    const ShownOdds* shown() const { return shown_.get(); }
    QString refusal() const { return refusal_; }
    QString summaryText() const;
    // How many odds the window's thread set out to work out.
    int computations() const { return computations_.load(); }
    // How the odds are worked out; oddsOf by default. Tests make it slow or
    // stop it, to see that typing goes on and stale answers are dropped.
    void setOddsFunction(std::function<notation::Odds(const notation::Notation&)> function);

public slots:
    void closeButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    // After the odds (or a refusal) of the box's text were put on show.
    void oddsShown();

private:
    struct Answer;

    // The notation box changed: worked out now, or once the 100 ms since the last request are past.
    void notationEdited();
    void targetEdited();
    void enterInNotation();
    void request();
    void answered(std::uint64_t number, const std::shared_ptr<const Answer>& answer);
    void showAnswer(const std::shared_ptr<const Answer>& answer);
    void showTarget();
    void updateSummary();
    // Has the summary (or the refusal) said once what is shown stands.
    void sayWhenSettled(bool now);
    void say();
    void placeCursorAtRefusal();
    void layOut();

    QThread* thread_;
    QObject* worker_;  // lives in thread_: the requests run in its event loop
    std::atomic<std::uint64_t> latest_{0};
    std::atomic<int> computations_{0};
    std::function<notation::Odds(const notation::Notation&)> oddsFunction_;
    QTimer* throttle_;
    QTimer* pause_;
    bool edited_ = false;  // the box changed since the last request
    bool sayPending_ = false;
    bool cursorPending_ = false;
    bool awaiting_ = false;  // a request has no answer shown yet
    QString said_;           // the notation whose summary was said last
    OddsTableModel* model_;
    std::shared_ptr<const ShownOdds> shown_;
    QString refusal_;
    std::size_t refusalColumn_ = 0;
    std::optional<std::int64_t> target_;
    bool targetRefused_ = false;
    bool targetMoved_ = false;  // since the table last had the focus
    // Where the layout puts the controls that follow the window's size.
    QRect chartAt_;
    QRect totalsLabelAt_;
    QRect totalsAt_;
    QRect closeAt_;
    bool built_ = false;
};

// The program's Odds window, made by CreateForm at start-up.
extern TOdds* OddsWindow;

}  // namespace roller
