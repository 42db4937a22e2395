// The main window of brindice: one row per die (a button that rolls, a count
// box, the outcome), the program's title over a picture, About and Exit.
// It keeps the roll log of the run (see roll_log.h): Ctrl+L opens it, and so
// does each row's context menu, which also copies the row's last record.
// Ctrl+T and the same menus open the Table window (table_window.h). Ctrl+D
// opens the Odds window (odds_window.h), and "Odds" in the menus opens it on
// the row's count and die.
#pragma once

#include "dice_engine.h"
#include "form.h"
#include "ui_dice.h"

#include <QString>

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;

namespace roller {

class RollLogModel;

class TForm1 : public frame::Form, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The clock that every roll reseeds from; the system clock by default.
    void setClock(std::function<TimeOfDay()> clock);

    // The records of this run's rolls, newest first.
    RollLogModel* rollLog() const { return rollLog_; }
    // Opens the roll log window (RollLog), or brings it to the front.
    void showRollLog();
    // "Roll log" (Ctrl+L), in the main window and in every context menu.
    QAction* rollLogAction() const { return rollLogAction_; }
    // Opens the Table window (TableWindow), or brings it to the front; its
    // rolls join the roll log.
    void showTable();
    // "Table" (Ctrl+T), in the main window and in every context menu.
    QAction* tableAction() const { return tableAction_; }
    // Opens the Odds window (OddsWindow) as it stands, or brings it to the front.
    void showOdds();
    // "Odds" (Ctrl+D), in the main window.
    QAction* oddsAction() const { return oddsAction_; }
    // Opens the Odds window on the row's count and die, "3d6" for 3 in the
    // 6-sided row, the count read as the row reads it (ParseDiceCount: "$A"
    // is 10). A count that a notation cannot take, 0 or less, above 1000 or
    // not a number, opens it on that text with its refusal. The row is not touched.
    void showRowOdds(DieKind kind);
    // The context menu of the row that `control` (a die's button or outcome
    // label) belongs to, opened at `at` (global coordinates): "Copy roll
    // record", disabled before the row's first roll, "Roll log", "Table" and
    // "Odds", on the row's count and die. Opened
    // from the keyboard, its first enabled item is highlighted, so that a
    // screen reader reads it and the arrow keys start from it.
    QMenu* showRowMenu(QWidget* control, const QPoint& at, bool fromKeyboard = false);

public slots:
    void four_sideClick();
    void six_sideClick();
    void eight_sideClick();
    void ten_sideClick();
    void twelve_sideClick();
    void twenty_sideClick();
    void thirty_sideClick();
    void hund_sideClick();
    void Button1Click();
    void BitBtn1Click();

protected:
    // Opens a row's context menu: a right click on its button or outcome, or
    // on the focused button the Menu key or Shift+F10.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        DieKind kind;
        QPushButton* button;
        QComboBox* count;
        QLabel* outcome;
        QString record;  // the record of the row's last roll; empty before it
    };

    // Rolls the row's count and shows the sum; an error leaves the row as it was.
    void roll(Row& row);
    void showOutcome(const Row& row, const QString& outcome);
    // The roll's record as the outcome's tooltip and accessible description.
    void showRecord(const Row& row, const QString& record);
    Row& rowOf(DieKind kind);
    Row* rowOf(const QObject* control);
    void copyRecord();

    std::array<Row, 8> rows_;
    DiceEngine engine_;
    RollLogModel* rollLog_;
    QAction* rollLogAction_;
    QAction* tableAction_;
    QAction* oddsAction_;
    // One context menu for every row, kept for the window's life: a screen
    // reader still works through a menu's events after it closes, and Orca
    // met the items of a menu deleted on closing as defunct objects.
    QMenu* rowMenu_;
    QAction* copyRecordAction_;
    QAction* rowOddsAction_;
    Row* menuRow_ = nullptr;  // the row whose menu was opened last
};

// The program's main window, made by CreateForm at start-up.
extern TForm1* Form1;

}  // namespace roller
