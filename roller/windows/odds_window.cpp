#include "odds_window.h"

#include "accessibility.h"
#include "application.h"
#include "dice_notation.h"
#include "odds_text.h"

#include <QFont>
#include <QHeaderView>
#include <QResizeEvent>
#include <QShortcut>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

namespace roller {

TOdds* OddsWindow = nullptr;

namespace {

// At most one request this often while the notation is typed.
constexpr int requestEveryMs = 100;
// What is shown is said once typing has paused this long.
constexpr int settledAfterMs = 500;

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// A message of the engine's as a sentence, "a number ... at column 6" ->
// "A number ... at column 6.", without colons: a screen reader reads the
// summary as it changes, and would say "colon" for each.
QString sentence(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String(": "), QLatin1String(", "));
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    return shown;
}

// The cursor position before the character at `column` (from 1, in
// characters, as the notation counts them), in the box's UTF-16 units.
int positionOf(const QString& text, std::size_t column)
{
    int position = 0;
    for (std::size_t c = 1; c < column && position < text.size(); ++c)
        position += text.at(position).isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
    return position;
}

// "9.2593 %" as a screen reader hears it in a cell: "9.2593 percent".
QString spokenCell(double probability)
{
    QString text = fromStd(notation::percentText(probability));
    text.chop(2);
    return text + QStringLiteral(" percent");
}

}  // namespace

// --- The table of totals -----------------------------------------------------------

OddsTableModel::OddsTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void OddsTableModel::setOdds(std::shared_ptr<const ShownOdds> odds)
{
    beginResetModel();
    odds_ = std::move(odds);
    targetRow_ = -1;
    endResetModel();
}

void OddsTableModel::setTarget(std::optional<std::int64_t> target)
{
    const int was = targetRow_;
    targetRow_ = target ? rowOf(*target) : -1;
    for (const int row : {was, targetRow_}) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::FontRole});
    }
}

int OddsTableModel::rowOf(std::int64_t total) const
{
    if (!odds_)
        return -1;
    const std::size_t place = odds_->placeOf(total);
    return place == odds_->odds.totals.size() ? -1 : static_cast<int>(place);
}

int OddsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !odds_ ? 0 : static_cast<int>(odds_->odds.totals.size());
}

int OddsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OddsTableModel::data(const QModelIndex& index, int role) const
{
    if (!odds_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role == Qt::FontRole) {
        if (index.row() != targetRow_)
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const notation::Odds::Total& total = odds_->odds.totals[row];
    double probability = 0;
    switch (index.column()) {
    case TotalColumn:
        return QString::number(total.total);
    case ProbabilityColumn:
        probability = total.probability;
        break;
    case AtLeastColumn:
        probability = odds_->tails.atLeast[row];
        break;
    case AtMostColumn:
        probability = odds_->tails.atMost[row];
        break;
    default:
        return {};
    }
    return role == Qt::DisplayRole ? fromStd(notation::percentText(probability)) : spokenCell(probability);
}

QVariant OddsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TotalColumn:
        return QStringLiteral("Total");
    case ProbabilityColumn:
        return QStringLiteral("Probability");
    case AtLeastColumn:
        return QStringLiteral("At least");
    case AtMostColumn:
        return QStringLiteral("At most");
    default:
        return {};
    }
}

// --- The window ------------------------------------------------------------------------

// What the window's thread made of one request.
struct TOdds::Answer {
    std::shared_ptr<const ShownOdds> odds;  // none for a refusal
    QString refusal;
    std::size_t column = 0;
};

TOdds::TOdds(QWidget* parent)
    : frame::Form(parent)
    , thread_(new QThread(this))
    , worker_(new QObject)
    , oddsFunction_([](const notation::Notation& n) { return notation::oddsOf(n); })
    , throttle_(new QTimer(this))
    , pause_(new QTimer(this))
    , model_(new OddsTableModel(this))
{
    setObjectName(QStringLiteral("OddsWindow"));
    setupUi(this);
    chartAt_ = chart->geometry();
    totalsLabelAt_ = totalsLabel->geometry();
    totalsAt_ = totals->geometry();
    closeAt_ = closeButton->geometry();
    built_ = true;

    totals->setModel(model_);
    // A row a line, of one height: a million of them cost no more than a few.
    QHeaderView* rows = totals->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(totals->fontMetrics().height() + 4);
    totals->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    totals->horizontalHeader()->setHighlightSections(false);

    thread_->setObjectName(QStringLiteral("Odds"));
    worker_->moveToThread(thread_);
    thread_->start();

    throttle_->setSingleShot(true);
    throttle_->setInterval(requestEveryMs);
    connect(throttle_, &QTimer::timeout, this, [this] {
        frame::runHandler([this] {
            if (!edited_)
                return;
            edited_ = false;
            request();
            throttle_->start();
        });
    });
    pause_->setSingleShot(true);
    pause_->setInterval(settledAfterMs);
    connect(pause_, &QTimer::timeout, this, [this] {
        frame::runHandler([this] {
            if (sayPending_ && !awaiting_)
                say();
        });
    });

    totals->installEventFilter(this);
    connect(notationBox, &QLineEdit::textEdited, this, [this] { frame::runHandler([this] { notationEdited(); }); });
    connect(notationBox, &QLineEdit::returnPressed, this, [this] { frame::runHandler([this] { enterInNotation(); }); });
    connect(targetBox, &QLineEdit::textEdited, this, [this] { frame::runHandler([this] { targetEdited(); }); });
    connect(targetBox, &QLineEdit::returnPressed, this,
            [this] { frame::runHandler([this] { sayWhenSettled(true); }); });
    // Esc closes the window, wherever the focus is in it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TOdds::closeButtonClick);
    updateSummary();
}

TOdds::~TOdds()
{
    // A request still queued is passed over; one under way ends within a second.
    latest_ = std::numeric_limits<std::uint64_t>::max();
    thread_->quit();
    thread_->wait();
    delete worker_;
}

void TOdds::setOddsFunction(std::function<notation::Odds(const notation::Notation&)> function)
{
    oddsFunction_ = std::move(function);
}

void TOdds::showOdds()
{
    const bool opening = !isVisible();
    show();
    raise();
    activateWindow();
    if (opening)
        notationBox->setFocus();
}

void TOdds::showOdds(const QString& text)
{
    showOdds();
    notationBox->setText(text);
    notationBox->setFocus();
    throttle_->stop();
    edited_ = false;
    cursorPending_ = true;
    request();
    sayWhenSettled(true);
}

void TOdds::showRefused(const QString& text, const QString& refusal, std::size_t column)
{
    showOdds();
    notationBox->setText(text);
    notationBox->setFocus();
    throttle_->stop();
    edited_ = false;
    // Whatever is under way is of another text.
    ++latest_;
    awaiting_ = false;
    auto answer = std::make_shared<Answer>();
    answer->refusal = sentence(refusal);
    answer->column = column;
    showAnswer(answer);
    placeCursorAtRefusal();
    emit oddsShown();
    sayWhenSettled(true);
}

void TOdds::notationEdited()
{
    // The first change of a pause goes at once; the next ones wait for the
    // 100 ms to pass, and what is under way meanwhile is of an older text.
    if (throttle_->isActive()) {
        edited_ = true;
        ++latest_;
        awaiting_ = true;
    } else {
        request();
        throttle_->start();
    }
    cursorPending_ = false;
    sayWhenSettled(false);
}

void TOdds::enterInNotation()
{
    throttle_->stop();
    edited_ = false;
    cursorPending_ = true;
    request();
    sayWhenSettled(true);
}

void TOdds::targetEdited()
{
    const QString text = targetBox->text().trimmed();
    target_ = notation::readWholeNumber(text.toStdString());
    targetRefused_ = !text.isEmpty() && !target_;
    showTarget();
    updateSummary();
    sayWhenSettled(false);
}

void TOdds::request()
{
    const std::uint64_t number = ++latest_;
    const std::string text = notationBox->text().toStdString();
    if (notationBox->text().trimmed().isEmpty()) {
        awaiting_ = false;
        showAnswer(nullptr);
        emit oddsShown();
        return;
    }
    awaiting_ = true;
    // The job copies what it needs: it runs on the window's thread, which
    // touches nothing of the window but the two counters and the answer it posts.
    QMetaObject::invokeMethod(
        worker_,
        [this, number, text, function = oddsFunction_] {
            if (latest_.load() != number)
                return;  // a newer request overtook it before it began
            ++computations_;
            auto answer = std::make_shared<Answer>();
            try {
                const notation::Notation notation = notation::Notation::parse(text);
                answer->odds = ShownOdds::of(notation, function(notation));
            } catch (const notation::NotationError& error) {
                answer->refusal = sentence(QString::fromStdString(error.what()));
                answer->column = error.column();
            } catch (const std::exception& error) {
                // Nothing may leave the job into Qt's event loop; the window says what went wrong.
                answer->refusal = sentence(QStringLiteral("the odds could not be worked out: ") + error.what());
            }
            QMetaObject::invokeMethod(
                this, [this, number, answer] { frame::runHandler([&] { answered(number, answer); }); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TOdds::answered(std::uint64_t number, const std::shared_ptr<const Answer>& answer)
{
    // The box has changed since: a newer answer is on its way.
    if (number != latest_.load())
        return;
    awaiting_ = false;
    showAnswer(answer);
    if (cursorPending_)
        placeCursorAtRefusal();
    emit oddsShown();
    if (sayPending_ && !pause_->isActive())
        say();
}

void TOdds::showAnswer(const std::shared_ptr<const Answer>& answer)
{
    shown_ = answer ? answer->odds : nullptr;
    refusal_ = answer ? answer->refusal : QString();
    refusalColumn_ = answer ? answer->column : 0;
    chart->setOdds(shown_);
    model_->setOdds(shown_);
    showTarget();
    updateSummary();
}

void TOdds::showTarget()
{
    chart->setTarget(target_);
    model_->setTarget(target_);
    if (!target_)
        return;
    const int row = model_->rowOf(*target_);
    if (row < 0)
        return;
    // In sight, and current once the table takes the focus: a table tells
    // assistive technology that its new current cell has the focus, wherever
    // the focus is, and a screen reader would leave the target box for it.
    // Laid out first: after new odds the table's scroll range is of the old ones until it is.
    totals->doItemsLayout();
    totals->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
    if (totals->hasFocus())
        totals->setCurrentIndex(model_->index(row, 0));
    else
        targetMoved_ = true;
}

QString TOdds::summaryText() const
{
    return summary->text();
}

void TOdds::updateSummary()
{
    QString text;
    if (notationBox->text().trimmed().isEmpty()) {
        text = QStringLiteral("Type a notation, such as 3d6, 2d20kh1+5 or 4d6dl1, to see its odds.");
    } else if (!refusal_.isEmpty()) {
        text = refusal_;
    } else if (!shown_) {
        text = QStringLiteral("Working out the odds.");
    } else {
        const notation::Odds& odds = shown_->odds;
        if (odds.totals.empty()) {
            text = QStringLiteral("No total, every roll is left out.");
        } else {
            text = QStringLiteral("Mean %1, standard deviation %2, totals %3 to %4.")
                       .arg(fromStd(notation::fixedText(shown_->mean)),
                            fromStd(notation::fixedText(shown_->standardDeviation)))
                       .arg(odds.lowest())
                       .arg(odds.highest());
            if (targetRefused_)
                text += QStringLiteral(" The target must be a whole number, such as 15.");
            else if (target_)
                text += QStringLiteral(" Chance of %1 or more is %2.")
                            .arg(*target_)
                            .arg(fromStd(notation::percentText(shown_->atLeast(*target_))));
        }
        // "Refused for passing 1000 dice, 36.9317 %."
        for (const notation::Odds::LeftOut& out : odds.leftOuts)
            text += QLatin1Char(' ') + sentence(fromStd(out.text));
    }
    summary->setText(text);
}

void TOdds::sayWhenSettled(bool now)
{
    sayPending_ = true;
    if (now) {
        pause_->stop();
        if (!awaiting_)
            say();
    } else {
        pause_->start();
    }
}

void TOdds::say()
{
    sayPending_ = false;
    // Closed meanwhile: the odds are no longer in front of anyone.
    if (!isVisible() || notationBox->text().trimmed().isEmpty())
        return;
    if (!refusal_.isEmpty()) {
        said_.clear();
        frame::announce(this, refusal_);
        return;
    }
    if (!shown_)
        return;
    const QString notation = fromStd(shown_->notation);
    QString spoken;
    if (notation == said_ && (target_ || targetRefused_)) {
        // The target alone changed.
        spoken = targetRefused_ ? QStringLiteral("The target must be a whole number")
                                : fromStd(notation::spokenChance(*target_, shown_->atLeast(*target_)));
    } else {
        spoken = fromStd(notation::spokenSummary(shown_->notation, shown_->odds, target_));
        if (targetRefused_)
            spoken += QStringLiteral(", the target must be a whole number");
    }
    said_ = notation;
    frame::announce(this, spoken);
}

void TOdds::placeCursorAtRefusal()
{
    cursorPending_ = false;
    if (refusal_.isEmpty() || refusalColumn_ == 0)
        return;
    notationBox->setFocus();
    notationBox->setCursorPosition(positionOf(notationBox->text(), refusalColumn_));
}

bool TOdds::eventFilter(QObject* watched, QEvent* event)
{
    // The table takes the focus on the target's row, when the target moved since it had it last.
    if (watched == totals && event->type() == QEvent::FocusIn && targetMoved_) {
        targetMoved_ = false;
        if (model_->targetRow() >= 0)
            totals->setCurrentIndex(model_->index(model_->targetRow(), 0));
    }
    return Form::eventFilter(watched, event);
}

void TOdds::closeButtonClick()
{
    frame::runHandler([this] { Close(); });
}

void TOdds::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    if (built_)
        layOut();
}

void TOdds::layOut()
{
    // The chart and the table share what the window gains in height (or,
    // within bounds, loses); every control but the two boxes takes its width.
    const QSize designed = property("outerGeometry").toRect().size().shrunkBy(designFrameMargins());
    if (designed.isEmpty())
        return;
    const int extra = std::max(height() - designed.height(), -100);
    const int toChart = extra / 2;
    const int wider = std::max(width() - designed.width(), -200);
    summary->resize(chartAt_.width() + wider, summary->height());
    chart->setGeometry(chartAt_.adjusted(0, 0, wider, toChart));
    totalsLabel->move(totalsLabelAt_.topLeft() + QPoint(0, toChart));
    totals->setGeometry(totalsAt_.adjusted(0, toChart, wider, extra));
    closeButton->move(closeAt_.topLeft() + QPoint(wider, extra));
}

}  // namespace roller
