#include "dice.h"

#include "application.h"
#include "codepage.h"
#include "dice2.h"
#include "roll_record.h"

#include "accessibility.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace roller {

TForm1* Form1 = nullptr;

namespace {

// What assistive technology says is written without hyphens or colons: at
// Orca's default punctuation level speech says "4-sided" as "4 dash sided".
QString dieName(DieKind kind)
{
    return QStringLiteral("%1 sided").arg(sidesOf(kind));
}

QString outcomeName(DieKind kind, const QString& outcome)
{
    return QStringLiteral("%1 dice outcome %2").arg(dieName(kind), outcome);
}

// What is spoken after a roll: the count, the die and the total, e.g.
// "3 dice, 6 sided, total 11".
QString rollAnnouncement(DieKind kind, std::int32_t count, const std::string& outcome)
{
    return QStringLiteral("%1 %2, %3, total %4")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("die") : QStringLiteral("dice"), dieName(kind),
             QString::fromStdString(outcome));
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
        // Assistive technology hears which die each control belongs to. On
        // Linux an editable combo box reports its text as its name, and a
        // screen reader names it by the label related to it: a hidden buddy
        // label, which leaves the window as it is.
        row.button->setAccessibleName(QStringLiteral("Roll %1 dice").arg(dieName(row.kind)));
        const QString countName = QStringLiteral("Number of %1 dice").arg(dieName(row.kind));
        row.count->setAccessibleName(countName);
        auto* countLabel = new QLabel(countName, this);
        countLabel->setObjectName(row.count->objectName() + QStringLiteral("_name"));
        countLabel->setBuddy(row.count);
        countLabel->hide();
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
        // The count goes to the engine as the system's 8-bit code page holds it,
        // and an error quotes it so.
        const RollRecord record = engine_.Roll(sidesOf(row.kind), frame::toCodePage(row.count->currentText()).text);
        // The record first, so that it is in place when the new outcome is announced.
        showRecord(row, record);
        const std::string outcome = outcomeText(record);
        showOutcome(row, QString::fromStdString(outcome));
        // The focus stays where it is, so the result is spoken on purpose.
        frame::announce(this, rollAnnouncement(row.kind, record.count, outcome));
    });
}

void TForm1::showRecord(const Row& row, const RollRecord& record)
{
    // The same text as brindice-check prints; it also shows the whole total
    // where the label runs under another control.
    const QString text = QString::fromStdString(recordText(record));
    row.outcome->setToolTip(text);
    row.outcome->setAccessibleDescription(text);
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
