// The Odds window with a million totals (1d1000*1000+1d1000), on Qt's offscreen
// platform: the chart's columns made for a new answer, the chart painted, and
// the table given the answer and scrolled to a target. Goal: each well under
// the 100 ms between two answers while the notation is typed, so that a
// million totals never hold typing up; and the table's cost does not grow
// with the rows it does not show.
#include "odds_chart.h"
#include "odds_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include <memory>

namespace {

std::shared_ptr<const roller::ShownOdds> shownOf(const char* text)
{
    const auto notation = roller::notation::Notation::parse(text);
    return roller::ShownOdds::of(notation, roller::notation::oddsOf(notation));
}

const char* const million = "1d1000*1000+1d1000";

void ChartColumns(benchmark::State& state, const char* text)
{
    const auto shown = shownOf(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(roller::OddsChart::columns(*shown, 800).data());
    state.counters["totals"] = static_cast<double>(shown->odds.totals.size());
}
BENCHMARK_CAPTURE(ChartColumns, million, million)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChartColumns, three_d6, "3d6")->Unit(benchmark::kMicrosecond);

// A new answer, then a paint: the columns are made once and painted.
void ChartNewAnswerAndPaint(benchmark::State& state)
{
    const auto shown = shownOf(million);
    roller::OddsChart chart;
    chart.resize(800, 300);
    chart.setTarget(500500);
    QImage image(chart.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        chart.setOdds(shown);
        chart.render(&image);
    }
}
BENCHMARK(ChartNewAnswerAndPaint)->Unit(benchmark::kMillisecond);

// Painted again with the same answer, as when the window is uncovered.
void ChartRepaint(benchmark::State& state)
{
    roller::OddsChart chart;
    chart.resize(800, 300);
    chart.setOdds(shownOf(million));
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    for (auto _ : state)
        chart.render(&image);
}
BENCHMARK(ChartRepaint)->Unit(benchmark::kMillisecond);

// The table given an answer of `rows` totals and scrolled to the middle one,
// then painted: a million cost about what a thousand do.
void TableNewAnswer(benchmark::State& state, const char* text)
{
    const auto shown = shownOf(text);
    roller::OddsTableModel model;
    QTableView view;
    view.resize(600, 200);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_RGB32);
    const std::int64_t middle = shown->odds.totals[shown->odds.totals.size() / 2].total;
    for (auto _ : state) {
        model.setOdds(shown);
        const QModelIndex index = model.index(model.rowOf(middle), 0);
        view.setCurrentIndex(index);
        view.scrollTo(index, QAbstractItemView::PositionAtCenter);
        view.render(&image);
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK_CAPTURE(TableNewAnswer, million, million)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableNewAnswer, thousand_1d1000, "1d1000")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
