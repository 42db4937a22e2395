/*
 * Turns one notation's worked-out odds into a painted chart, with bars for single totals and a
 * falling line for the tails. ShownOdds::of derives all the figures once, and the widget then only
 * reads them through a shared pointer. setOdds trims the range to draw and drops the cached
 * columns, which the next paint rebuilds for the plot's width. firstOf shares the totals out over
 * the pixel columns and columnOf searches the same shares backwards, so bars, tick labels and the
 * target's line agree on where a total stands.
 */
#include "odds_chart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace roller {

namespace {

// Assistive technology meets the chart as a chart; its name and description
// are the widget's own.
QAccessibleInterface* chartAccessible(const QString& className, QObject* object)
{
    // Qt asks the installed factories about other classes too, so anything but this chart gets
    // null and is left to the rest.
    if (className == QLatin1String("roller::OddsChart") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
    return nullptr;
}

// The least chance of a total that the chart spans, as a share of the most likely's.
constexpr double drawnShare = 1e-3;

// The number of totals from `lowest` to `highest`, both included, without
// overflow wherever they lie in 64 bits.
std::uint64_t spanOf(std::int64_t lowest, std::int64_t highest)
{
    // The subtraction is done unsigned, where wrapping is defined: -5 to 5 gives 11, and ends too
    // far apart for a signed difference still give their distance.
    return static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest) + 1;
}

// The first total of column `c` of `width`: lowest + floor(c * span / width), exactly.
std::int64_t firstOf(std::int64_t lowest, std::uint64_t span, int width, int c)
{
    const auto w = static_cast<std::uint64_t>(width);
    const auto col = static_cast<std::uint64_t>(c);
    // Splitting span into quotient and remainder by the width avoids the product c * span, which
    // could overflow. With lowest 3, span 16 and width 40, column 5 gets 5 * 0 + 5 * 16 / 40 = 2,
    // so it starts at total 5.
    const std::uint64_t offset = col * (span / w) + col * (span % w) / w;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lowest) + offset);
}

// About `count` round steps between ticks over `span` totals: 1, 2 or 5 times a power of 10.
std::uint64_t tickStep(std::uint64_t span, int count)
{
    // A count of 0, from a plot narrower than one label, is taken as 1. Span 16 with count 5 gives
    // raw 3.2: 2 is too small, 5 is enough, so the step is 5.
    const double raw = static_cast<double>(span) / std::max(count, 1);
    std::uint64_t step = 1;
    // The bound on step keeps the multiplications by 2, 5 and 10 within 64 unsigned bits.
    while (static_cast<double>(step) < raw && step < (std::uint64_t{1} << 60)) {
        if (static_cast<double>(step * 2) >= raw)
            return step * 2;
        if (static_cast<double>(step * 5) >= raw)
            return step * 5;
        step *= 10;
    }
    return step;
}

// The top of the bars' scale: the most likely total's chance to 3 figures, "12.5 %", "0.0001 %".
QString scaleLabel(double probability)
{
    return QString::number(probability * 100, 'g', 3) + QStringLiteral(" %");
}

}  // namespace

std::shared_ptr<ShownOdds> ShownOdds::of(const notation::Notation& notation, notation::Odds odds)
{
    auto shown = std::make_shared<ShownOdds>();
    shown->notation = notation.text();
    // The odds are moved in first, and everything below is worked out from shown->odds, because
    // the parameter no longer holds them after this line.
    shown->odds = std::move(odds);
    shown->tails = notation::tailsOf(shown->odds);
    shown->mostLikely = notation::mostLikelyOf(shown->odds);
    shown->mean = shown->odds.mean();
    shown->standardDeviation = shown->odds.standardDeviation();
    return shown;
}

std::size_t ShownOdds::placeOf(std::int64_t total) const
{
    // The binary search needs the totals in ascending order. With totals 3, 4 and 6, asking for 5
    // gives place 2, that of 6.
    const auto at = std::lower_bound(odds.totals.begin(), odds.totals.end(), total,
                                     [](const notation::Odds::Total& t, std::int64_t v) { return t.total < v; });
    return static_cast<std::size_t>(at - odds.totals.begin());
}

double ShownOdds::atLeast(std::int64_t total) const
{
    const std::size_t place = placeOf(total);
    // tails.atLeast runs parallel to odds.totals, so a place in one is an index into the other.
    // Past the greatest total there is no entry to read and the chance is 0; below the least total
    // the first entry answers.
    return place == odds.totals.size() ? 0.0 : tails.atLeast[place];
}

OddsChart::OddsChart(QWidget* parent)
    : QWidget(parent)
{
    // The factory is global to the process, so the static initialiser installs it once, however
    // many charts are made.
    static const bool installed = [] {
        QAccessible::installFactory(chartAccessible);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::TabFocus);
    // Qt no longer clears the background with this attribute, so paintEvent must cover the whole
    // widget itself, which its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Chart"));
    setAccessibleDescription(QStringLiteral("Nothing to show"));
}

void OddsChart::setOdds(std::shared_ptr<const ShownOdds> odds)
{
    odds_ = std::move(odds);
    // The span is kept beside the odds because columnOf, middleOf and the axes need it at each
    // call, and drawnSpan searches the totals. The target is left as it was.
    span_ = odds_ ? drawnSpan(*odds_) : Span{};
    // No drawable plot has width -1, so the next cachedColumns call has to rebuild. Without this,
    // new odds at an unchanged width would be painted with the old columns.
    columnsWidth_ = -1;
    columns_.clear();
    if (odds_) {
        const QString notation = QString::fromStdString(odds_->notation);
        setAccessibleName(QStringLiteral("Chart of %1").arg(notation));
        setAccessibleDescription(
            QString::fromStdString(notation::chartDescription(odds_->notation, odds_->odds, odds_->mostLikely)));
    } else {
        setAccessibleName(QStringLiteral("Chart"));
        setAccessibleDescription(QStringLiteral("Nothing to show"));
    }
    update();
}

void OddsChart::setTarget(std::optional<std::int64_t> target)
{
    // An unchanged target costs no repaint. A changed one keeps the columns, which do not depend
    // on it.
    if (target == target_)
        return;
    target_ = target;
    update();
}

OddsChart::Span OddsChart::drawnSpan(const ShownOdds& shown)
{
    const std::vector<notation::Odds::Total>& totals = shown.odds.totals;
    if (totals.empty())
        return {};
    // For 3d6 the most likely total has 12.5 %, so the limit is 0.0125 %; 3 and 18, at 0.46 %
    // each, pass it and the span is the full 3 to 18.
    const double least = shown.mostLikely.probability * drawnShare;
    const auto drawn = [least](const notation::Odds::Total& t) { return t.probability >= least; };
    // Both searches succeed when there are totals, since the most likely one meets its own limit;
    // that is why the results are dereferenced without a check.
    const auto first = std::find_if(totals.begin(), totals.end(), drawn);
    const auto last = std::find_if(totals.rbegin(), totals.rend(), drawn);
    return {first->total, last->total};
}

std::vector<OddsChart::Column> OddsChart::columns(const ShownOdds& shown, int width)
{
    const std::vector<notation::Odds::Total>& totals = shown.odds.totals;
    std::vector<Column> columns;
    if (totals.empty() || width <= 0)
        return columns;
    columns.resize(static_cast<std::size_t>(width));
    const auto [lowest, highest] = drawnSpan(shown);
    const std::uint64_t span = spanOf(lowest, highest);
    auto at = totals.begin();
    for (int c = 0; c < width; ++c) {
        Column& column = columns[static_cast<std::size_t>(c)];
        column.first = firstOf(lowest, span, width, c);
        // A column shows at least its first total, also where several columns share one.
        const std::int64_t next = c + 1 < width ? firstOf(lowest, span, width, c + 1) : highest;
        // With fewer totals than columns, next - 1 can fall below the column's own first total,
        // and the max then repeats that total's bar. For 3d6 at width 40, columns 0 to 2 start at
        // 3 and each show it. The last column runs up to the highest total, included.
        const std::int64_t last = std::max(column.first, c + 1 < width ? next - 1 : next);
        // The columns' first totals never decrease, so each search can start where the last one
        // ended. It stops at the column's own first total and not behind its last, so that the
        // next column can find a shared total again.
        at = std::lower_bound(at, totals.end(), column.first,
                              [](const notation::Odds::Total& t, std::int64_t v) { return t.total < v; });
        const auto index = static_cast<std::size_t>(at - totals.begin());
        column.atLeast = index < totals.size() ? shown.tails.atLeast[index] : 0.0;
        // The greatest chance is taken, not the sum, so a bar never rises above the scale, whose
        // top is the most likely total.
        for (auto it = at; it != totals.end() && it->total <= last; ++it)
            column.bar = std::max(column.bar, it->probability);
    }
    return columns;
}

const std::vector<OddsChart::Column>& OddsChart::cachedColumns() const
{
    const int width = plotArea().width();
    // Comparing widths also catches changes that come without a resize, such as a font that alters
    // the label margins. The returned reference holds the old columns only until the next rebuild.
    if (columnsWidth_ != width) {
        columns_ = odds_ ? columns(*odds_, width) : std::vector<Column>();
        columnsWidth_ = width;
    }
    return columns_;
}

QRect OddsChart::plotArea() const
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    // The left margin depends on the odds through the scale's top label, so the plot's width can
    // change with them. In a very small widget the rectangle comes out empty or inverted, and
    // callers check for that.
    const int left = std::max(metrics.horizontalAdvance(QStringLiteral("100 %")),
                              odds_ ? metrics.horizontalAdvance(scaleLabel(odds_->mostLikely.probability)) : 0)
        + 8;
    const int right = metrics.horizontalAdvance(QStringLiteral("100 %")) + 8;
    return QRect(QPoint(left, line + 8), QPoint(width() - 1 - right, height() - 1 - line - 8));
}

int OddsChart::columnOf(std::int64_t total) const
{
    const int width = plotArea().width();
    if (!odds_ || odds_->odds.totals.empty() || width <= 0)
        return 0;
    const std::int64_t lowest = span_.lowest;
    if (total <= lowest)
        return 0;
    if (total > span_.highest)
        return width - 1;
    const std::uint64_t span = spanOf(lowest, span_.highest);
    // The first column whose share begins at `total` or past it, or the one
    // whose share holds it.
    const auto firstAtOrPast = [&](std::int64_t value) {
        // A binary search over the columns, which works because firstOf never decreases with c. It
        // gives width when even the last column starts below the value.
        int low = 0;
        int high = width;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (firstOf(lowest, span, width, mid) < value)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    const int past = firstAtOrPast(total);
    // If no column starts exactly at the total, the one before holds it. With lowest 3, span 16
    // and width 4 the columns start at 3, 7, 11 and 15, so total 9 finds column 2 and steps back
    // to 1. Totals at or below the lowest returned earlier, so past is at least 1 here.
    return past < width && firstOf(lowest, span, width, past) == total ? past : past - 1;
}

int OddsChart::middleOf(std::int64_t total) const
{
    const int first = columnOf(total);
    if (!odds_ || odds_->odds.totals.empty() || total < span_.lowest)
        return first;
    // The share runs to the column before the next total's, or to the plot's end.
    const int last = total >= span_.highest ? plotArea().width() - 1 : columnOf(total + 1) - 1;
    // Where several totals share a column, the next total's column minus one lies before first,
    // and the max keeps the result on the shared column. For 3d6 at width 40, total 4 has columns
    // 3 and 4, and the middle is 3.
    return (first + std::max(first, last)) / 2;
}

void OddsChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    columnsWidth_ = -1;
}

// Needs odds with at least one total, which paintEvent has checked before calling.
void OddsChart::drawAxes(QPainter& painter, const QRect& plot) const
{
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    painter.setPen(text);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.topLeft(), plot.bottomLeft());
    painter.drawLine(plot.topRight(), plot.bottomRight());
    const int line = metrics.height();
    // Left, the bars' scale: 0 to the most likely; right, the line's: 0 to 100 %.
    const QRect leftLabels(0, plot.top() - line / 2, plot.left() - 4, plot.height() + line);
    painter.drawText(leftLabels, Qt::AlignRight | Qt::AlignTop, scaleLabel(odds_->mostLikely.probability));
    painter.drawText(leftLabels, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0 %"));
    const QRect rightLabels(plot.right() + 4, plot.top() - line / 2, width() - plot.right() - 4, plot.height() + line);
    painter.drawText(rightLabels, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("100 %"));
    painter.drawText(rightLabels, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("0 %"));
    const bool all = span_.lowest == odds_->odds.lowest() && span_.highest == odds_->odds.highest();
    painter.drawText(QRect(plot.left(), 2, plot.width() * 2 / 3, line), Qt::AlignLeft | Qt::AlignVCenter,
                     all ? QStringLiteral("Bars: each total")
                         : QStringLiteral("Bars: totals %1 to %2 of %3 to %4, the rest too unlikely to draw")
                               .arg(span_.lowest)
                               .arg(span_.highest)
                               .arg(odds_->odds.lowest())
                               .arg(odds_->odds.highest()));
    painter.drawText(QRect(plot.left() + plot.width() * 2 / 3, 2, plot.width() / 3, line),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Line: that total or more"));

    // The totals below, at round steps far enough apart for their labels.
    const std::int64_t lowest = span_.lowest;
    const std::int64_t highest = span_.highest;
    const std::uint64_t span = spanOf(lowest, highest);
    const int widest = std::max(metrics.horizontalAdvance(QString::number(lowest)),
                                metrics.horizontalAdvance(QString::number(highest)));
    const std::uint64_t step = tickStep(span, plot.width() / (widest + 24));
    // Draws one tick with its label and returns the least x at which the next label may start. A
    // label that would begin before `from` is skipped along with its tick, and `from` comes back
    // unchanged.
    const auto label = [&](std::int64_t total, int from) {
        const int x = plot.left() + middleOf(total);
        const QString shown = QString::number(total);
        const int w = metrics.horizontalAdvance(shown);
        const int at = std::clamp(x - w / 2, 0, width() - w);
        if (at < from)
            return from;
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
        painter.drawText(QRect(at, plot.bottom() + 4, w, line), Qt::AlignCenter, shown);
        return at + w + 12;
    };
    int from = label(lowest, 0);
    // The first round total above the least.
    const auto s = static_cast<std::int64_t>(step);
    // The remainder of a negative number is negative in C++, so adding s and reducing again brings
    // it into 0 to s - 1. With s 5, lowest 3 gives 5 and lowest -7 gives -5; a lowest of 10 gives
    // 15, as its own label is already drawn.
    std::int64_t tick = lowest - (lowest % s + s) % s + s;
    // Room is kept for the highest total's label, which is drawn last, so that a round tick just
    // before it cannot push it out.
    const int lastAt = plot.left() + middleOf(highest) - widest / 2 - 12;
    for (; tick < highest && tick > lowest; tick += s) {
        if (plot.left() + middleOf(tick) + widest / 2 >= lastAt)
            break;
        from = label(tick, from);
        // Stops before the step would pass highest, so that tick is not carried over the end of 64
        // bits.
        if (highest - tick < s)
            break;
    }
    // When the span is a single total, the first call has already used this place and the label is
    // not drawn twice.
    label(highest, from);
}

// Later layers cover earlier ones: background, bars, curve, axes, the target's line and label,
// then the focus frame, which is also drawn when there are no odds.
void OddsChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QRect plot = plotArea();
    if (!odds_ || odds_->odds.totals.empty() || plot.width() <= 0 || plot.height() <= 0) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawRect(plot);
        painter.drawText(plot, Qt::AlignCenter,
                         odds_ ? QStringLiteral("Every roll is left out") : QStringLiteral("Nothing to show"));
    } else {
        const std::vector<Column>& columns = cachedColumns();
        const double most = odds_->mostLikely.probability;
        const std::uint64_t span = spanOf(span_.lowest, span_.highest);
        const auto width = static_cast<std::uint64_t>(plot.width());
        // Values a few pixels wide keep a gap between them; a few totals spread thin stay visible.
        const bool gaps = span * 4 <= width;
        // Here most columns have no total of their own, so each bar is widened to 3 pixels.
        const bool thin = span > width && odds_->odds.totals.size() * 3 < width;
        // Opaque colours: a bar blended onto the background costs the raster
        // engine a trip through its threads, 800 of them 20 ms.
        const QColor highlight = palette().color(QPalette::Highlight);
        const QColor base = palette().color(QPalette::Base);
        // The weights add up to 255, so the result stays a valid colour channel: bar 0 on ground
        // 255 gives 165.
        const auto mix = [](int bar, int ground) { return (bar * 90 + ground * 165) / 255; };
        const QColor below = target_ ? QColor(mix(highlight.red(), base.red()), mix(highlight.green(), base.green()),
                                              mix(highlight.blue(), base.blue()))
                                     : highlight;
        for (int c = 0; c < plot.width(); ++c) {
            const Column& column = columns[static_cast<std::size_t>(c)];
            if (column.bar <= 0)
                continue;
            // The last column of each total's share stays blank, which makes the gap before the
            // next bar.
            if (gaps && c + 1 < plot.width() && columns[static_cast<std::size_t>(c) + 1].first != column.first)
                continue;
            // The most likely total reaches height - 1, the plot's top row; the bottom row is left
            // to the axis.
            const int h = static_cast<int>(std::lround(column.bar / most * (plot.height() - 1)));
            const bool marked = target_ && column.first >= *target_;
            const int x = plot.left() + c;
            const QRect bar = thin ? QRect(x - 1, plot.bottom() - h, 3, h) : QRect(x, plot.bottom() - h, 1, h);
            painter.fillRect(bar, marked ? highlight : below);
        }
        // The line of "that total or more", from 100 % at the least total down.
        QPainterPath curve;
        for (int c = 0; c < plot.width(); ++c) {
            const double y = plot.bottom() - columns[static_cast<std::size_t>(c)].atLeast * (plot.height() - 1);
            // Half a pixel moves each point to the middle of its column.
            const QPointF at(plot.left() + c + 0.5, y);
            if (c == 0)
                curve.moveTo(at);
            else
                curve.lineTo(at);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Text), 2));
        painter.drawPath(curve);
        // Switched off again so that the straight axis and target lines are drawn sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
        drawAxes(painter, plot);
        if (target_) {
            const int x = plot.left() + columnOf(*target_);
            painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DashLine));
            painter.drawLine(x, plot.top(), x, plot.bottom());
            const QString label = QStringLiteral("%1 or more").arg(*target_);
            const int w = fontMetrics().horizontalAdvance(label);
            // The label goes to the right of the line, or to its left when it would run past the
            // plot's right edge.
            const int at = x + 4 + w <= plot.right() ? x + 4 : x - 4 - w;
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QRect(at, plot.top() + 2, w, fontMetrics().height()), Qt::AlignCenter, label);
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace roller
