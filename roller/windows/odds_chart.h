// The chart of the Odds window (odds_window.h): a bar for the chance of each
// total, scaled to the most likely, with the chance of at least each total
// drawn over the bars as a line from 100 % down, and the target marked (the
// bars at or above it drawn darker, a line at it). Totals run left to right
// by value, gaps included, from the first to the last whose chance is at
// least a thousandth of the most likely's: the far tails of an explosion
// would not reach a pixel, and would squeeze the rest into a corner (the
// legend says so when it leaves some out). It is drawn by pixel column, never by total: a
// column covers the totals that fall on it, its bar is the most likely of
// them, so that a million totals cost one pass when the odds or the width
// change and a pass over the columns for each paint.
//
// For those who cannot see it, its accessible name says what it is a chart of
// ("Chart of 3d6") and its description what it shows, in words that speech
// keeps (chartDescription in odds_text.h); assistive technology meets it as a
// chart, and Tab reaches it.
#pragma once

#include "odds.h"
#include "odds_text.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roller {

// One notation's odds as the window shows them, worked out off the event
// thread and then shared, never changed, by the chart and the table.
struct ShownOdds {
    std::string notation;  // its canonical text
    notation::Odds odds;
    notation::Tails tails;
    notation::MostLikely mostLikely;
    double mean = 0;
    double standardDeviation = 0;

    // The odds of `notation` with what the window shows of them worked out.
    static std::shared_ptr<ShownOdds> of(const notation::Notation& notation, notation::Odds odds);
    // The place in odds.totals of `total`, or of the next total above it;
    // odds.totals.size() when none is.
    std::size_t placeOf(std::int64_t total) const;
    // The chance of `total` or more, from the tails: no pass over the totals.
    double atLeast(std::int64_t total) const;
};

class OddsChart : public QWidget {
    Q_OBJECT

public:
    explicit OddsChart(QWidget* parent = nullptr);

    // What the chart shows; none draws an empty frame.
    void setOdds(std::shared_ptr<const ShownOdds> odds);
    const ShownOdds* odds() const { return odds_.get(); }
    void setTarget(std::optional<std::int64_t> target);
    std::optional<std::int64_t> target() const { return target_; }

    // What a pixel column of the bars shows: the greatest chance among the
    // totals that fall on it (0 where none does) and the chance of at least
    // the first of them (else of the next total to its right).
    struct Column {
        double bar = 0;
        double atLeast = 0;
        std::int64_t first = 0;  // the least total of the column's share of the range
    };
    // The totals that the chart spans: from the first to the last whose chance
    // is at least a thousandth of the most likely's.
    struct Span {
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
    };
    static Span drawnSpan(const ShownOdds& odds);
    // The columns of a chart `width` pixels wide, left to right: the drawn
    // span shared out evenly.
    static std::vector<Column> columns(const ShownOdds& odds, int width);

    // Where the bars are drawn, inside the axes' labels.
    QRect plotArea() const;
    // The pixel column (from the plot's left) where the share of `total`
    // begins, or that it falls on where a column holds several totals;
    // clamped to the plot. The target's line stands there.
    int columnOf(std::int64_t total) const;
    // The middle of the columns of `total`'s share, where its label goes.
    int middleOf(std::int64_t total) const;

    QSize sizeHint() const override { return {400, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawAxes(class QPainter& painter, const QRect& plot) const;
    const std::vector<Column>& cachedColumns() const;

    std::shared_ptr<const ShownOdds> odds_;
    Span span_;
    std::optional<std::int64_t> target_;
    mutable std::vector<Column> columns_;  // for the plot's width, made when first needed
    mutable int columnsWidth_ = -1;
};

}  // namespace roller
