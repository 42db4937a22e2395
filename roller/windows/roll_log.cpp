/*
 * Keeps a bounded list of rolls, newest at row 0, and shows it in a window that copies records to
 * the clipboard. A record becomes two strings as it is added, one to show and one for a screen
 * reader, and the model hands them out by role without going back to the record. The window gets
 * its model through showLog, and the model's logChanged signal then keeps the note's counts
 * current. Copying and focus reports both start from the list's events, which the window filters.
 */
#include "roll_log.h"

#include "accessibility.h"
#include "application.h"
#include "roll_record.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>

namespace roller {

TRollLog* RollLog = nullptr;

namespace {

// 12345 -> "12,345", the same in every locale.
QString grouped(qint64 number)
{
    QString digits = QString::number(number);
    // Works from the right, so a comma put in never shifts the places still to come. The bound of
    // 1 for a negative number keeps a comma from following the minus sign: "-123" starts at 1 and
    // stays as it is.
    for (qsizetype at = digits.size() - 3; at > (number < 0 ? 1 : 0); at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString plural(qint64 count, const char* one, const char* many)
{
    return grouped(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

}  // namespace

QString spokenRecord(const RollRecord& record)
{
    // The reading without colons: speech would say "colon" for each.
    QString reading = QString::fromStdString(formatReading(record.reading));
    reading.replace(QLatin1Char(':'), QLatin1Char(' '));
    QString spoken = QStringLiteral("%1 %2, %3 sided, at %4 UTC, ")
                         .arg(record.count)
                         .arg(record.count == 1 ? QStringLiteral("die") : QStringLiteral("dice"))
                         .arg(record.sides)
                         .arg(reading);
    // A count of zero or less has no throws to read out, so it leaves before the list of them.
    if (record.count <= 0)
        return spoken + QStringLiteral("nothing rolled, total ") + QString::fromStdString(outcomeText(record));
    if (record.count > 1) {
        QStringList throws;
        for (const int thrown : record.firstThrows)
            throws << QString::number(thrown);
        // With 3 dice and 3 stored throws this says "throws 2, 5, 4, "; with 50 dice and 10
        // stored, "first 10 throws " and those ten. A single die goes straight to its total.
        const bool all = record.count == static_cast<std::int32_t>(record.firstThrows.size());
        spoken += (all ? QStringLiteral("throws ") : QStringLiteral("first %1 throws ").arg(throws.size()))
            + throws.join(QLatin1String(", ")) + QStringLiteral(", ");
    }
    return spoken + QStringLiteral("total ") + QString::fromStdString(outcomeText(record));
}

// The capacity is at least 1: at 0, addLine would find an empty list already full and take an
// entry from it.
RollLogModel::RollLogModel(int capacity, QObject* parent)
    : QAbstractListModel(parent)
    , capacity_(std::max(capacity, 1))
{
}

void RollLogModel::add(const RollRecord& record)
{
    addLine(QString::fromStdString(recordText(record)), spokenRecord(record));
}

void RollLogModel::addLine(const QString& text, const QString& spoken)
{
    // The oldest goes first, so that the list never holds more than its capacity.
    if (static_cast<int>(entries_.size()) == capacity_) {
        // The list is full here, so capacity_ - 1 is its last row. The removal is finished before
        // the insertion begins, since views follow one announced change at a time.
        beginRemoveRows(QModelIndex(), capacity_ - 1, capacity_ - 1);
        entries_.pop_back();
        ++letGo_;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), 0, 0);
    entries_.push_front({text, spoken});
    endInsertRows();
    // Sent once both changes are done, so that a listener reads the final row count and letGo
    // together.
    emit logChanged();
}

QStringList RollLogModel::records() const
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries_.size()));
    for (const Entry& entry : entries_)
        texts << entry.text;
    return texts;
}

QString RollLogModel::record(int row) const
{
    return row >= 0 && row < rowCount() ? entries_[static_cast<std::size_t>(row)].text : QString();
}

int RollLogModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant RollLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& entry = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.text;
    case Qt::AccessibleTextRole:
        return entry.spoken;
    default:
        return {};
    }
}

TRollLog::TRollLog(QWidget* parent)
    : frame::Form(parent)
{
    setObjectName(QStringLiteral("RollLog"));
    setupUi(this);
    built_ = true;
    records->installEventFilter(this);
    // Esc closes the window, wherever the focus is in it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TRollLog::closeButtonClick);
}

// Once anything was let go the list is full, so the capacity is also the number held: 1000 and 5
// give "The newest 1,000 rolls of this run, newest first; 5 older rolls were let go."
QString TRollLog::noteText(int records, qint64 letGo, int capacity)
{
    if (records == 0)
        return QStringLiteral("No rolls yet.");
    if (letGo == 0)
        return plural(records, "roll", "rolls") + QStringLiteral(" of this run, newest first.");
    return QStringLiteral("The newest %1 of this run, newest first; %2 let go.")
        .arg(plural(capacity, "roll", "rolls"), plural(letGo, "older roll was", "older rolls were"));
}

void TRollLog::showLog(RollLogModel* log)
{
    const bool opening = !isVisible();
    if (log != log_) {
        // A log no longer shown must not go on updating the note.
        if (log_)
            disconnect(log_, nullptr, this, nullptr);
        log_ = log;
        records->setModel(log_);
        if (log_)
            connect(log_, &RollLogModel::logChanged, this, &TRollLog::updateNote);
    }
    updateNote();
    // Only on opening, so that a window already in view keeps the user's place. The current record
    // is set before the list takes the focus, because reportCurrentRecord needs one to report.
    if (opening && log_ && log_->rowCount() > 0) {
        records->setCurrentIndex(log_->index(0, 0));
        records->scrollToTop();
    }
    show();
    raise();
    activateWindow();
    if (opening)
        records->setFocus();
}

void TRollLog::updateNote()
{
    note->setText(log_ ? noteText(log_->rowCount(), log_->letGo(), log_->capacity()) : noteText(0, 0, 0));
}

void TRollLog::copySelected()
{
    if (!log_)
        return;
    QModelIndexList selected = records->selectionModel()->selectedRows();
    // The selection comes in no promised order; sorted by row, the lines are copied as the list
    // shows them, newest first.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected)
        lines << log_->record(index.row());
    copy(lines);
}

void TRollLog::copy(const QStringList& lines)
{
    // An empty copy leaves the clipboard as it was.
    if (lines.isEmpty()) {
        frame::announce(this, QStringLiteral("Nothing to copy"));
        return;
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    frame::announce(this, plural(lines.size(), "record", "records") + QStringLiteral(" copied"));
}

void TRollLog::copyAllClick()
{
    frame::runHandler([this] { copy(log_ ? log_->records() : QStringList()); });
}

void TRollLog::closeButtonClick()
{
    frame::runHandler([this] { Close(); });
}

void TRollLog::reportCurrentRecord()
{
    // What the list does itself when the current record changes while it has the focus.
    const QModelIndex current = records->currentIndex();
    // This runs queued, after the focus event, so the focus or the current record may have changed
    // by then.
    if (!QAccessible::isActive() || !current.isValid() || !records->hasFocus())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(records);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* item = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!item)
        return;
    QAccessibleEvent focus(records, QAccessible::Focus);
    // The event is raised on the list and names the record by its child index, which is why the
    // cell is looked up first.
    focus.setChild(list->indexOfChild(item));
    QAccessible::updateAccessibility(&focus);
}

bool TRollLog::eventFilter(QObject* watched, QEvent* event)
{
    // The list reports its current record to assistive technology when that
    // record changes, not when the list takes the focus with a record already
    // current, as it does when the window opens: a screen reader would say
    // the list and not the record. So it is reported once the list has the focus.
    if (watched == records && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, &TRollLog::reportCurrentRecord, Qt::QueuedConnection);
    // The list would copy only its current record; the window copies the selected ones.
    if (watched == records && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        frame::runHandler([this] { copySelected(); });
        // Taken here, or the list's own copy would run as well. The focus event above is passed on
        // instead, as the list still needs it.
        return true;
    }
    return Form::eventFilter(watched, event);
}

void TRollLog::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    // A resize can arrive before setupUi has made the controls moved below.
    if (!built_)
        return;
    // The list fills the window and the buttons keep to its lower right
    // corner, as laid out in the form at its stored size.
    constexpr int margin = 8;
    constexpr int gap = 6;
    // Placed first, as the others are measured from it. In a window 400 wide, a button 80 wide
    // goes to x = 400 - 8 - 80 = 312, and a copyAll 90 wide to 312 - 6 - 90 = 216.
    closeButton->move(width() - margin - closeButton->width(), height() - margin - closeButton->height());
    copyAll->move(closeButton->x() - gap - copyAll->width(), closeButton->y());
    note->resize(width() - 2 * margin, note->height());
    records->setGeometry(margin, records->y(), width() - 2 * margin, closeButton->y() - margin - records->y());
}

}  // namespace roller
