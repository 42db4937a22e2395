// The main window of brindice: one row per die (a button that rolls, a count
// box, the outcome), the program's title over a picture, About and Exit.
#pragma once

#include "dice_engine.h"
#include "form.h"
#include "ui_dice.h"

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace roller {

class TForm1 : public frame::Form, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The clock that every roll reseeds from; the system clock by default.
    void setClock(std::function<TimeOfDay()> clock);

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

private:
    struct Row {
        DieKind kind;
        QPushButton* button;
        QComboBox* count;
        QLabel* outcome;
    };

    // Rolls the row's count and shows the sum; an error leaves the row as it was.
    void roll(const Row& row);
    void showOutcome(const Row& row, const QString& outcome);
    // The roll's record as the outcome's tooltip and accessible description.
    void showRecord(const Row& row, const RollRecord& record);
    const Row& rowOf(DieKind kind) const;

    std::array<Row, 8> rows_;
    DiceEngine engine_;
};

// The program's main window, made by CreateForm at start-up.
extern TForm1* Form1;

}  // namespace roller
