#pragma once
// Figures of one benchmark run: a human-readable table printed as the
// figures are made, and one JSON object per figure for a file at the end.
#include <cstdio>
#include <string>
#include <vector>

// Repeated measurements of one quantity.
class Samples {
public:
    void add(double value) { values.push_back(value); }
    // Room for n values, written once so that the pages are resident
    // before the measurement (filling them must not show as growth).
    void reserve(std::size_t n) {
        values.assign(n, 0.0);
        values.clear();
    }
    std::size_t count() const { return values.size(); }
    bool empty() const { return values.empty(); }
    // Linear interpolation between the closest ranks; p in [0, 100]. 0 when empty.
    double percentile(double p) const;
    double median() const { return percentile(50); }
    double mean() const;
    const std::vector<double>& all() const { return values; }

private:
    std::vector<double> values;
};

// A limit a figure should stay within: at most (times) or at least (rates).
struct Budget {
    bool set = false;
    double limit = 0;
    bool minimum = false;
    static Budget atMost(double limit) { return Budget{true, limit, false}; }
    static Budget atLeast(double limit) { return Budget{true, limit, true}; }
    bool met(double value) const { return !set || (minimum ? value >= limit : value <= limit); }
};

class BenchReport {
public:
    explicit BenchReport(FILE* table) : table(table) {}

    // Sections are numbered in the order they are printed.
    void section(const std::string& title);
    // Median, p10, p90 and count of repeated timings.
    void timing(const std::string& name, const Samples& samples, const std::string& unit, const std::string& note = "",
                Budget budget = Budget());
    void value(const std::string& name, double value, const std::string& unit, const std::string& note = "",
               Budget budget = Budget());
    // A line of explanation in the table only.
    void text(const std::string& line);

    // One JSON object per line, in the order the figures were made.
    void writeJsonLines(FILE* out) const;
    // Figures that missed their budget, one per line; empty when none.
    std::vector<std::string> missedBudgets() const;

private:
    struct Figure {
        std::string name, unit, note;
        double value = 0;
        bool repeated = false;
        double median = 0, p10 = 0, p90 = 0;
        std::size_t count = 0;
        Budget budget;
    };
    void printRow(const Figure& figure);

    FILE* table;
    int sections = 0;
    std::vector<Figure> figures;
};

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
