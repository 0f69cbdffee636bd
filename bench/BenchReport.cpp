/*
 * Collects the figures of a run, prints them as table rows as they come in, and keeps them in a
 * list for the end. Timings and single values both fill a figure, store it and print it at once,
 * so the table and the stored list agree. The JSON writer and the list of missed budgets read that
 * list later and leave it unchanged, so they can run in either order once the figures are in.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

double Samples::percentile(double p) const {
    if (values.empty()) return 0;
    // Sorts a copy, so the samples stay in the order they were measured.
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    // The rank is a position between two sorted values. For 1, 2, 3, 10 and p = 90 it is 0.9 * 3 =
    // 2.7, which gives 3 + 7 * 0.7 = 7.9.
    const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * double(sorted.size() - 1);
    const std::size_t below = std::size_t(std::floor(rank));
    // At p = 100 the rank is already the last index, so the upper neighbour is held there.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (rank - double(below));
}

double Samples::mean() const {
    if (values.empty()) return 0;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
}

std::string format(const char* fmt, ...) {
    // Longer results are cut to 1023 characters; vsnprintf still ends them with a zero.
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative control characters but
    // pass through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += format("\\u%04x", c);
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity.
std::string jsonNumber(double v) { return std::isfinite(v) ? format("%.6g", v) : "null"; }

// A value of 1.72 against at most 1.6 gives "MISSED (budget <= 1.6)". The empty result for no
// budget tells printRow to add nothing.
std::string budgetVerdict(const Budget& budget, double value) {
    if (!budget.set) return "";
    return format("%s (budget %s %.6g)", budget.met(value) ? "ok" : "MISSED", budget.minimum ? ">=" : "<=",
                  budget.limit);
}

}  // namespace

void BenchReport::section(const std::string& title) {
    std::fprintf(table, "\n== %d. %s\n", ++sections, title.c_str());
    std::fprintf(table, "%-52s %12s %10s %10s %7s  %s\n", "figure", "value", "p10", "p90", "count", "unit / note");
    std::fflush(table);
}

void BenchReport::printRow(const Figure& f) {
    std::string tail = f.unit;
    if (!f.note.empty()) tail += "  " + f.note;
    const std::string verdict = budgetVerdict(f.budget, f.value);
    if (!verdict.empty()) tail += "  " + verdict;
    if (f.repeated)
        std::fprintf(table, "%-52s %12.4g %10.4g %10.4g %7zu  %s\n", f.name.c_str(), f.median, f.p10, f.p90, f.count,
                     tail.c_str());
    else
        std::fprintf(table, "%-52s %12.4g %10s %10s %7s  %s\n", f.name.c_str(), f.value, "", "", "", tail.c_str());
    std::fflush(table);
}

void BenchReport::timing(const std::string& name, const Samples& samples, const std::string& unit,
                         const std::string& note, Budget budget) {
    Figure f;
    f.name = name;
    f.unit = unit;
    f.note = note;
    f.repeated = true;
    f.median = samples.median();
    // The budget is judged on the median, so a few slow outliers do not miss it.
    f.value = f.median;
    f.p10 = samples.percentile(10);
    f.p90 = samples.percentile(90);
    f.count = samples.count();
    f.budget = budget;
    figures.push_back(f);
    printRow(f);
}

void BenchReport::value(const std::string& name, double value, const std::string& unit, const std::string& note,
                        Budget budget) {
    Figure f;
    f.name = name;
    f.unit = unit;
    f.note = note;
    f.value = value;
    f.budget = budget;
    figures.push_back(f);
    printRow(f);
}

void BenchReport::text(const std::string& line) {
    std::fprintf(table, "   %s\n", line.c_str());
    std::fflush(table);
}

// The note is not written, so what it says is found in the table only.
void BenchReport::writeJsonLines(FILE* out) const {
    for (const Figure& f : figures) {
        std::string line =
            "{\"name\":" + jsonString(f.name) + ",\"value\":" + jsonNumber(f.value) + ",\"unit\":" + jsonString(f.unit);
        if (f.repeated)
            line += ",\"median\":" + jsonNumber(f.median) + ",\"p10\":" + jsonNumber(f.p10) +
                    ",\"p90\":" + jsonNumber(f.p90) + ",\"count\":" + format("%zu", f.count);
        if (f.budget.set)
            line += ",\"budget\":" + jsonNumber(f.budget.limit) +
                    ",\"budget_kind\":" + (f.budget.minimum ? "\"at least\"" : "\"at most\"") +
                    ",\"within_budget\":" + (f.budget.met(f.value) ? "true" : "false");
        std::fprintf(out, "%s}\n", line.c_str());
    }
    std::fflush(out);
}

// A figure without a budget counts as met. A NaN value with one counts as missed, because its
// comparison with the limit is false.
std::vector<std::string> BenchReport::missedBudgets() const {
    std::vector<std::string> missed;
    for (const Figure& f : figures)
        if (!f.budget.met(f.value))
            missed.push_back(format("%s: %.4g %s, budget %s %.4g", f.name.c_str(), f.value, f.unit.c_str(),
                                    f.budget.minimum ? ">=" : "<=", f.budget.limit));
    return missed;
}
