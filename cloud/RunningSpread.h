#pragma once

#include <cmath>

// The mean and the standard deviation of values added one at a time, by Welford's way: exact
// where a sum of squares would lose the small differences between large values (a side of 600 mm
// that varies by a tenth of one).
class RunningSpread {
public:
    void add(double value)
    {
        ++count_;
        const double before = value - mean_;
        mean_ += before / count_;
        squares_ += before * (value - mean_);
    }
    int count() const { return count_; }
    double mean() const { return mean_; }
    // The sample standard deviation: 0 with fewer than two values.
    double spread() const { return count_ < 2 ? 0.0 : std::sqrt(squares_ / (count_ - 1)); }

private:
    int count_ = 0;
    double mean_ = 0.0;
    double squares_ = 0.0;
};
