#include "core/clock_reading.h"

#include "core/line_filter.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zix {
namespace {

// Elapsed or remaining time: minutes, seconds and an optional fraction, with a hyphen-minus
// or a minus sign (U+2212) in front of remaining time. Compiling the pattern costs more than
// reading a whole deck, so each thread that reads decks keeps its own compiled copy (no
// state is shared between recognition threads).
const QRegularExpression& counterPattern() {
    thread_local const QRegularExpression pattern(
            QStringLiteral(u"[-\u2212]?([0-9]{1,3}):([0-5][0-9])(?:[.,:]([0-9]{1,3}))?"));
    return pattern;
}

struct ReadingKey {
    double row;
    double left;
    double middle;
    const OCRLine* line;
};

double rowOf(const Rect& box) {
    // Rows are bands 0.05 high; std::round takes halves away from zero.
    return std::round((box.y + box.height / 2) / 0.05);
}

// Code-point order of the composed texts; QString::compare orders UTF-16 units instead,
// which puts supplementary characters before U+E000..U+FFFF.
bool textBefore(const QString& a, const QString& b) {
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

bool readsBefore(const ReadingKey& a, const ReadingKey& b) {
    if (a.row != b.row) {
        return a.row > b.row;
    }
    if (a.left != b.left) {
        return a.left < b.left;
    }
    if (a.middle != b.middle) {
        return a.middle > b.middle;
    }
    return textBefore(a.line->text, b.line->text);
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('\t') || c == QLatin1Char('/') || c == QLatin1Char('|') ||
           c.category() == QChar::Separator_Space;
}

// What is left of a line once its counters are taken out, trimmed of separators.
bool onlyCounters(const QString& text, const QRegularExpression& counter) {
    QString rest = text;
    rest.remove(counter);
    qsizetype first = 0;
    qsizetype last = rest.size();
    while (first < last && isSeparator(rest.at(first))) {
        ++first;
    }
    while (last > first && isSeparator(rest.at(last - 1))) {
        --last;
    }
    return first == last;
}

double counterValue(const QRegularExpressionMatch& match) {
    const double minutes = match.capturedView(1).toInt();
    const double seconds = match.capturedView(2).toInt();
    double fraction = 0;
    const QStringView digits = match.capturedView(3);
    if (!digits.isEmpty()) {
        fraction = digits.toInt() / std::pow(10.0, static_cast<double>(digits.size()));
    }
    const QChar lead = match.capturedView(0).front();
    const double sign = (lead == QLatin1Char('-') || lead == QChar(0x2212)) ? -1.0 : 1.0;
    return ((minutes * 60 + seconds) + fraction) * sign;
}

struct Counter {
    double value;
    bool plainMinutes;  // unsigned and without a fraction: "3:20", "00:46"
};

void appendCounters(const QString& text, const QRegularExpression& counter,
                    std::vector<Counter>& counters) {
    if (!onlyCounters(text, counter)) {
        return;
    }
    auto matches = counter.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const double value = counterValue(match);
        counters.push_back({value, value >= 0 && match.capturedView(3).isEmpty()});
    }
}

// Where a deck's elapsed and remaining counters carry fractions, plain minutes and seconds
// beside them are a track's duration or the time of day: they never move like the counters,
// and a faint one read in some frames only would shift the counters' places from frame to
// frame.
constexpr std::ptrdiff_t kRunningCountersWithFractions = 2;

std::vector<double> runningValues(const std::vector<Counter>& counters) {
    const bool fractions = std::count_if(counters.begin(), counters.end(), [](const Counter& each) {
                               return !each.plainMinutes;
                           }) >= kRunningCountersWithFractions;
    std::vector<double> values;
    for (const Counter& each : counters) {
        if (!(fractions && each.plainMinutes)) {
            values.push_back(each.value);
        }
    }
    return values;
}

}  // namespace

bool isCounterWord(const QString& word) {
    const QRegularExpressionMatch match = counterPattern().match(word);
    return match.hasMatch() && match.capturedStart(0) == 0 &&
           match.capturedLength(0) == word.size();
}

std::vector<double> clockValues(const std::vector<OCRLine>& lines) {
    std::vector<ReadingKey> order;
    order.reserve(lines.size());
    for (const OCRLine& line : lines) {
        if (takesPart(line)) {
            order.push_back({rowOf(line.box), line.box.x, line.box.y + line.box.height / 2, &line});
        }
    }
    if (order.empty()) {
        return {};
    }
    std::stable_sort(order.begin(), order.end(), readsBefore);
    const QRegularExpression& counter = counterPattern();
    std::vector<Counter> counters;
    for (const ReadingKey& key : order) {
        appendCounters(key.line->text, counter, counters);
    }
    return runningValues(counters);
}

}  // namespace zix
