#include "dice.h"

#include "application.h"
#include "codepage.h"
#include "dice2.h"
#include "dice_notation.h"
#include "odds_window.h"
#include "roll_log.h"
#include "roll_record.h"
#include "table_window.h"

#include "accessibility.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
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
    , rollLog_(new RollLogModel(RollLogModel::defaultCapacity, this))
    , rollLogAction_(new QAction(QStringLiteral("Roll &log"), this))
    , tableAction_(new QAction(QStringLiteral("&Table"), this))
    , oddsAction_(new QAction(QStringLiteral("&Odds"), this))
    , rowMenu_(new QMenu(this))
    , copyRecordAction_(new QAction(QStringLiteral("&Copy roll record"), this))
    , rowOddsAction_(new QAction(QStringLiteral("&Odds"), this))
{
    setObjectName(QStringLiteral("Form1"));
    setupUi(this);
    rows_ = {{
        {DieKind::four_side, four_side, fourside, fourroll, {}},
        {DieKind::six_side, six_side, sixside, sixroll, {}},
        {DieKind::eight_side, eight_side, eightside, eightroll, {}},
        {DieKind::ten_side, ten_side, tenside, tenroll, {}},
        {DieKind::twelve_side, twelve_side, twelveside, twelveroll, {}},
        {DieKind::twenty_side, twenty_side, twentyside, twentyroll, {}},
        {DieKind::thirty_side, thirty_side, thirtyside, thirtyroll, {}},
        {DieKind::hund_side, hund_side, hundside, hundroll, {}},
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
        // The context menus; the controls keep their own policy and look.
        row.button->installEventFilter(this);
        row.outcome->installEventFilter(this);
    }
    // Ctrl+L anywhere in the window; the window's look and tab order stay as they are.
    rollLogAction_->setObjectName(QStringLiteral("rollLogAction"));
    rollLogAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(rollLogAction_, &QAction::triggered, this, [this] { frame::runHandler([this] { showRollLog(); }); });
    addAction(rollLogAction_);
    tableAction_->setObjectName(QStringLiteral("tableAction"));
    tableAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(tableAction_, &QAction::triggered, this, [this] { frame::runHandler([this] { showTable(); }); });
    addAction(tableAction_);
    oddsAction_->setObjectName(QStringLiteral("oddsAction"));
    oddsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(oddsAction_, &QAction::triggered, this, [this] { frame::runHandler([this] { showOdds(); }); });
    addAction(oddsAction_);

    rowMenu_->setObjectName(QStringLiteral("rowMenu"));
    copyRecordAction_->setObjectName(QStringLiteral("copyRecordAction"));
    connect(copyRecordAction_, &QAction::triggered, this, [this] { frame::runHandler([this] { copyRecord(); }); });
    rowMenu_->addAction(copyRecordAction_);
    rowMenu_->addAction(rollLogAction_);
    rowMenu_->addAction(tableAction_);
    // The menu's own "Odds" is the row's, which Ctrl+D is not. The window
    // opens once the menu has closed, which would give the focus back to
    // this window after it.
    rowOddsAction_->setObjectName(QStringLiteral("rowOddsAction"));
    connect(
        rowOddsAction_, &QAction::triggered, this,
        [this] {
            frame::runHandler([this] {
                if (menuRow_)
                    showRowOdds(menuRow_->kind);
            });
        },
        Qt::QueuedConnection);
    rowMenu_->addAction(rowOddsAction_);
}

void TForm1::setClock(std::function<TimeOfDay()> clock)
{
    engine_ = DiceEngine(std::move(clock));
}

TForm1::Row& TForm1::rowOf(DieKind kind)
{
    return *std::find_if(rows_.begin(), rows_.end(), [kind](const Row& row) { return row.kind == kind; });
}

TForm1::Row* TForm1::rowOf(const QObject* control)
{
    const auto row = std::find_if(rows_.begin(), rows_.end(),
                                  [control](const Row& r) { return r.button == control || r.outcome == control; });
    return row == rows_.end() ? nullptr : &*row;
}

void TForm1::roll(Row& row)
{
    // A ConversionError leaves before the label is touched; the frame shows it.
    frame::runHandler([&] {
        // The count goes to the engine as the system's 8-bit code page holds it,
        // and an error quotes it so.
        const RollRecord record = engine_.Roll(sidesOf(row.kind), frame::toCodePage(row.count->currentText()).text);
        // The record first, so that it is in place when the new outcome is announced.
        row.record = QString::fromStdString(recordText(record));
        showRecord(row, row.record);
        rollLog_->add(record);
        const std::string outcome = outcomeText(record);
        showOutcome(row, QString::fromStdString(outcome));
        // The focus stays where it is, so the result is spoken on purpose.
        frame::announce(this, rollAnnouncement(row.kind, record.count, outcome));
    });
}

void TForm1::showRecord(const Row& row, const QString& record)
{
    // The same text as brindice-check prints; it also shows the whole total
    // where the label runs under another control.
    row.outcome->setToolTip(record);
    row.outcome->setAccessibleDescription(record);
}

void TForm1::showRollLog()
{
    RollLog->showLog(rollLog_);
}

void TForm1::showTable()
{
    TableWindow->setRollLog(rollLog_);
    TableWindow->showTable();
}

void TForm1::showOdds()
{
    if (OddsWindow)
        OddsWindow->showOdds();
}

void TForm1::showRowOdds(DieKind kind)
{
    if (!OddsWindow)
        return;
    const Row& row = rowOf(kind);
    const QString typed = row.count->currentText();
    const QString die = QStringLiteral("d%1").arg(sidesOf(kind));
    std::int32_t count = 0;
    try {
        count = ParseDiceCount(frame::toCodePage(typed).text);
    } catch (const ConversionError& error) {
        // As the row would refuse it, on the text as typed.
        OddsWindow->showRefused(typed + die, QString::fromStdString(error.what()), 1);
        return;
    }
    const QString notation = QString::number(count) + die;
    // A notation has no count below 1, and "-5d6" would be read as the negated 5d6.
    if (count < 1)
        OddsWindow->showRefused(
            notation, QStringLiteral("a count of 1 to %1 dice was expected at column 1").arg(notation::maxDice), 1);
    else
        OddsWindow->showOdds(notation);
}

void TForm1::copyRecord()
{
    if (!menuRow_ || menuRow_->record.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(menuRow_->record);
    frame::announce(this, QStringLiteral("Roll record copied"));
}

QMenu* TForm1::showRowMenu(QWidget* control, const QPoint& at, bool fromKeyboard)
{
    Row* row = rowOf(control);
    // One menu at a time: a platform may report the Menu key both as a key and as a context menu request.
    if (!row || QApplication::activePopupWidget())
        return nullptr;
    menuRow_ = row;
    copyRecordAction_->setEnabled(!row->record.isEmpty());
    rowMenu_->setActiveAction(nullptr);
    rowMenu_->popup(at);
    if (fromKeyboard)
        rowMenu_->setActiveAction(copyRecordAction_->isEnabled() ? copyRecordAction_ : rollLogAction_);
    return rowMenu_;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !rowOf(control))
        return Form::eventFilter(watched, event);
    if (event->type() == QEvent::ContextMenu) {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // From the keyboard the menu opens on the control, not where the pointer happens to be.
        const bool fromKeyboard = request->reason() != QContextMenuEvent::Mouse;
        const QPoint at = fromKeyboard ? control->mapToGlobal(QPoint(0, control->height())) : request->globalPos();
        frame::runHandler([&] { showRowMenu(control, at, fromKeyboard); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            frame::runHandler([&] { showRowMenu(control, control->mapToGlobal(QPoint(0, control->height())), true); });
            return true;
        }
    }
    return Form::eventFilter(watched, event);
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

void TForm1::four_sideClick()
{
    roll(rowOf(DieKind::four_side));
}
void TForm1::six_sideClick()
{
    roll(rowOf(DieKind::six_side));
}
void TForm1::eight_sideClick()
{
    roll(rowOf(DieKind::eight_side));
}
void TForm1::ten_sideClick()
{
    roll(rowOf(DieKind::ten_side));
}
void TForm1::twelve_sideClick()
{
    roll(rowOf(DieKind::twelve_side));
}
void TForm1::twenty_sideClick()
{
    roll(rowOf(DieKind::twenty_side));
}
void TForm1::thirty_sideClick()
{
    roll(rowOf(DieKind::thirty_side));
}
void TForm1::hund_sideClick()
{
    roll(rowOf(DieKind::hund_side));
}

void TForm1::Button1Click()
{
    frame::runHandler([] { Form2->ShowModal(); });
}

void TForm1::BitBtn1Click()
{
    frame::runHandler([this] { Close(); });
}

}  // namespace roller
