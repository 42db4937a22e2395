#include "dice.h"

#include "application.h"
#include "dice2.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace roller {

TForm1* Form1 = nullptr;

namespace {

QString dieName(DieKind kind)
{
    return QStringLiteral("%1-sided").arg(sidesOf(kind));
}

QString outcomeName(DieKind kind, const QString& outcome)
{
    return QStringLiteral("%1 outcome: %2").arg(dieName(kind), outcome);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : frame::Form(parent)
    , engine_(systemClock)
{
    setObjectName(QStringLiteral("Form1"));
    setupUi(this);
    rows_ = {{
        {DieKind::four_side, four_side, fourside, fourroll},
        {DieKind::six_side, six_side, sixside, sixroll},
        {DieKind::eight_side, eight_side, eightside, eightroll},
        {DieKind::ten_side, ten_side, tenside, tenroll},
        {DieKind::twelve_side, twelve_side, twelveside, twelveroll},
        {DieKind::twenty_side, twenty_side, twentyside, twentyroll},
        {DieKind::thirty_side, thirty_side, thirtyside, thirtyroll},
        {DieKind::hund_side, hund_side, hundside, hundroll},
    }};
    for (const Row& row : rows_) {
        // Typed text stays exactly as typed: no completion from the list.
        row.count->setCompleter(nullptr);
        // Assistive technology hears which die each control belongs to. An
        // editable combo box reports its text as its name on some platforms,
        // so the description says what the box is for as well.
        row.button->setAccessibleName(QStringLiteral("Roll %1 dice").arg(dieName(row.kind)));
        row.count->setAccessibleName(QStringLiteral("Number of %1 dice").arg(dieName(row.kind)));
        row.count->setAccessibleDescription(QStringLiteral("How many %1 dice to roll").arg(dieName(row.kind)));
        row.outcome->setAccessibleName(outcomeName(row.kind, row.outcome->text()));
    }
}

void TForm1::setClock(std::function<TimeOfDay()> clock)
{
    engine_ = DiceEngine(std::move(clock));
}

const TForm1::Row& TForm1::rowOf(DieKind kind) const
{
    return *std::find_if(rows_.begin(), rows_.end(), [kind](const Row& row) { return row.kind == kind; });
}

void TForm1::roll(const Row& row)
{
    // A ConversionError leaves before the label is touched; the frame shows it.
    frame::runHandler([&] {
        const std::string outcome = engine_.RollDice(sidesOf(row.kind), row.count->currentText().toStdString());
        showOutcome(row, QString::fromStdString(outcome));
    });
}

void TForm1::showOutcome(const Row& row, const QString& outcome)
{
    row.outcome->setText(outcome);
    Form::autoSizeLabel(row.outcome);
    // The name carries the outcome; the event announces it to assistive technology.
    row.outcome->setAccessibleName(outcomeName(row.kind, outcome));
    QAccessibleEvent changed(row.outcome, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TForm1::four_sideClick() { roll(rowOf(DieKind::four_side)); }
void TForm1::six_sideClick() { roll(rowOf(DieKind::six_side)); }
void TForm1::eight_sideClick() { roll(rowOf(DieKind::eight_side)); }
void TForm1::ten_sideClick() { roll(rowOf(DieKind::ten_side)); }
void TForm1::twelve_sideClick() { roll(rowOf(DieKind::twelve_side)); }
void TForm1::twenty_sideClick() { roll(rowOf(DieKind::twenty_side)); }
void TForm1::thirty_sideClick() { roll(rowOf(DieKind::thirty_side)); }
void TForm1::hund_sideClick() { roll(rowOf(DieKind::hund_side)); }

void TForm1::Button1Click()
{
    frame::runHandler([] { Form2->ShowModal(); });
}

void TForm1::BitBtn1Click()
{
    frame::runHandler([this] { Close(); });
}

}  // namespace roller
