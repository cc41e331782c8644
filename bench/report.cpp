/*
 * Turns the raw JSON of the measuring runs into merged figures and plain-text tables. Runs of one
 * store are pooled by joining their samples, which has to happen before summarising, since the
 * medians, extremes and ratios are derived from the joined lists. The table and growth texts are
 * then formatted from the summaries. A negative time marks a missing figure and prints as a dash;
 * a ratio without a usable divisor is stored as JSON null and prints the same way.
 */
#include "report.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace bench {

namespace {

// Matched against each action's "action" key, not its printed label. A key found in neither store
// still gives a row, with an empty label and a dash.
const QStringList kGrowing = {"pick", "click", "filter", "holders"};

QString ms(double v) {
    return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 2);
}

// The first match wins. Without one the empty object's fields read as empty arrays and zeros, so
// callers need no separate check.
QJsonObject find(const QJsonObject& store, const QString& action) {
    for (const QJsonValue& a : store["actions"].toArray())
        if (a["action"].toString() == action)
            return a.toObject();
    return {};
}

// A value that is absent or not an array counts as empty, so either side may lack the list.
QJsonArray joined(const QJsonValue& a, const QJsonValue& b) {
    QJsonArray out = a.toArray();
    for (const QJsonValue& v : b.toArray())
        out.append(v);
    return out;
}

// Returns -1 for no samples, which ms() prints as a dash. An even count averages the middle two.
double medianOf(const QJsonArray& samples) {
    std::vector<double> s;
    for (const QJsonValue& x : samples)
        s.push_back(x.toDouble());
    std::sort(s.begin(), s.end());
    const size_t n = s.size();
    return n == 0 ? -1 : n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

} // namespace

// Starts from a copy of the earlier run, so keys not touched below, such as store_kb, keep its
// values. Actions are looked up by key; one found only in the later run is dropped.
QJsonObject pool(const QJsonObject& earlier, const QJsonObject& later) {
    QJsonObject out = earlier;
    QJsonArray actions;
    for (const QJsonValue& v : earlier["actions"].toArray()) {
        QJsonObject a = v.toObject();
        const QJsonObject b = find(later, a["action"].toString());
        // Samples are joined rather than medians averaged: 1, 9 and a later 2 give a median of 2,
        // where averaging the medians 5 and 2 would give 3.5.
        a["samples_ms"] = joined(a["samples_ms"], b["samples_ms"]);
        // An action not watched in either run ends up with an empty list, which summarise treats
        // like a missing one.
        a["frozen_samples_ms"] = joined(a["frozen_samples_ms"], b["frozen_samples_ms"]);
        // The earlier reference stands unless it is negative, the mark of a failed measurement.
        if (a["reference_ms"].toDouble() < 0)
            a["reference_ms"] = b["reference_ms"];
        actions.append(a);
    }
    out["actions"] = actions;
    // Memory figures are peaks, so rounds combine by the larger and not by a sum; a missing one
    // reads as 0.
    const auto larger = [](const QJsonValue& x, const QJsonValue& y) {
        return std::max(x.toInteger(), y.toInteger());
    };
    out["peak_rss_kb"] = larger(earlier["peak_rss_kb"], later["peak_rss_kb"]);
    out["started_rss_kb"] = larger(earlier["started_rss_kb"], later["started_rss_kb"]);
    QJsonArray groups = earlier["memory_groups"].toArray();
    const QJsonArray next = later["memory_groups"].toArray();
    // Groups are paired by position, without comparing names, so both runs must list them in the
    // same order. Surplus groups of the earlier run stay as they are; those of the later run are
    // left out.
    for (qsizetype i = 0; i < groups.size() && i < next.size(); ++i) {
        QJsonObject g = groups[i].toObject();
        g["peak_kb"] = larger(g["peak_kb"], next[i]["peak_kb"]);
        g["after_kb"] = larger(g["after_kb"], next[i]["after_kb"]);
        groups[i] = g;
    }
    out["memory_groups"] = groups;
    out["floor_samples_ms"] = joined(earlier["floor_samples_ms"], later["floor_samples_ms"]);
    // Taken afresh from the joined samples, since two medians cannot be combined into the median
    // of the whole.
    out["floor_ms"] = medianOf(out["floor_samples_ms"].toArray());
    out["problems"] = joined(earlier["problems"], later["problems"]);
    // A single run without a "rounds" key counts as 1, so pooling a third run into a result of two
    // gives 3.
    out["rounds"] = earlier["rounds"].toInt(1) + later["rounds"].toInt(1);
    return out;
}

// Adds the derived figures beside the raw ones, keeping the samples and other keys of the input in
// the result.
QJsonObject summarise(const QString& store, const QJsonObject& driven) {
    QJsonArray actions;
    for (const QJsonValue& v : driven["actions"].toArray()) {
        QJsonObject a = v.toObject();
        std::vector<double> s;
        for (const QJsonValue& x : a["samples_ms"].toArray())
            s.push_back(x.toDouble());
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        const double median = medianOf(a["samples_ms"].toArray());
        const double r = a["reference_ms"].toDouble();
        a["median_ms"] = median;
        a["min_ms"] = n ? s.front() : -1;
        a["max_ms"] = n ? s.back() : -1;
        // A reference that is zero, missing or negative gives null instead of a meaningless ratio;
        // a median of 12 ms against a reference of 8 ms gives 1.5.
        a["median_over_r"] = r > 0 ? median / r : QJsonValue(QJsonValue::Null);
        const double floor = driven["floor_ms"].toDouble();
        // The sample count is checked as well, because an action without samples has a median of
        // -1 and would show a negative ratio.
        a["median_over_floor"] = floor > 0 && n ? median / floor : QJsonValue(QJsonValue::Null);
        const QJsonArray frozen = a["frozen_samples_ms"].toArray();
        // The frozen keys are added only where there are samples; table tells a watched action by
        // their presence.
        if (!frozen.isEmpty()) {
            a["frozen_median_ms"] = medianOf(frozen);
            double longest = 0;
            for (const QJsonValue& x : frozen)
                longest = std::max(longest, x.toDouble());
            a["frozen_max_ms"] = longest;
        }
        actions.append(a);
    }
    QJsonObject out = driven;
    out["store"] = store;
    out["actions"] = actions;
    return out;
}

QString table(const QJsonObject& store) {
    QString t = QStringLiteral("store %1\n").arg(store["store"].toString());
    const auto ratio = [](const QJsonValue& v) {
        return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 3);
    };
    // Where it was watched, the longest the event loop went without a turn, median and max.
    const auto frozen = [](const QJsonObject& a) {
        return a.contains("frozen_median_ms")
                   ? ms(a["frozen_median_ms"].toDouble()) + "/" + ms(a["frozen_max_ms"].toDouble())
                   : QStringLiteral("-");
    };
    // As wide as the longest label, so that every row keeps its columns.
    qsizetype width = 18;
    for (const QJsonValue& v : store["actions"].toArray())
        width = std::max(width, v["label"].toString().size());
    // A negative field width aligns to the left. Each chained arg fills the lowest marker still
    // open, so the order of the calls is the order of the columns, here and in the rows below.
    t += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
             .arg("action", -int(width))
             .arg("median ms", 10)
             .arg("min ms", 10)
             .arg("max ms", 10)
             .arg("R ms", 10)
             .arg("median/R", 9)
             .arg("/floor", 8)
             .arg("frozen ms", 16);
    for (const QJsonValue& v : store["actions"].toArray()) {
        const QJsonObject a = v.toObject();
        t += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                 .arg(a["label"].toString(), -int(width))
                 .arg(ms(a["median_ms"].toDouble()), 10)
                 .arg(ms(a["min_ms"].toDouble()), 10)
                 .arg(ms(a["max_ms"].toDouble()), 10)
                 .arg(ms(a["reference_ms"].toDouble()), 10)
                 .arg(ratio(a["median_over_r"]), 9)
                 .arg(ratio(a["median_over_floor"]), 8)
                 .arg(frozen(a), 16);
    }
    t += QStringLiteral("frozen ms: the longest the window's event loop went without a turn, "
                        "median/max of the runs; for the start-up with a backup due, from the "
                        "window's being ready to the backup's being in place\n");
    // Kilobytes to megabytes by 1024: 204800 prints as 200.0.
    const auto mb = [&](const char* key) {
        return QString::number(double(store[key].toInteger()) / 1024.0, 'f', 1);
    };
    double low = 0, high = 0;
    const QJsonArray floorMs = store["floor_samples_ms"].toArray();
    for (qsizetype i = 0; i < floorMs.size(); ++i) {
        // The first sample seeds the minimum, which would otherwise stay at its initial 0. The
        // maximum can start from 0 because times are not negative.
        low = i ? std::min(low, floorMs[i].toDouble()) : floorMs[i].toDouble();
        high = std::max(high, floorMs[i].toDouble());
    }
    t += QStringLiteral("floor (one-row durable commit, rollback journal, synchronous=FULL): %1 "
                        "ms, median of %2 taken in batches just before the item changes, "
                        "%3-%4\n")
             .arg(ms(store["floor_ms"].toDouble()))
             .arg(floorMs.size())
             .arg(ms(low), ms(high));
    // Shown only for pooled results; a single run has no "rounds" key and falls back to 1.
    if (const int rounds = store["rounds"].toInt(1); rounds > 1)
        t += QStringLiteral("rounds: %1, the stores taking turns; samples pooled, memory the "
                            "largest of the rounds\n")
                 .arg(rounds);
    t += QStringLiteral("memory: peak resident %1 MB, after start-up %2 MB, store file %3 MB\n")
             .arg(mb("peak_rss_kb"), mb("started_rss_kb"), mb("store_kb"));
    QStringList groups;
    for (const QJsonValue& g : store["memory_groups"].toArray())
        groups << QStringLiteral("%1 %2/%3")
                      .arg(g["group"].toString(),
                           QString::number(double(g["peak_kb"].toInteger()) / 1024.0, 'f', 1),
                           QString::number(double(g["after_kb"].toInteger()) / 1024.0, 'f', 1));
    if (!groups.isEmpty())
        t += QStringLiteral("memory by step (peak/after, MB): %1\n").arg(groups.join(", "));
    for (const QJsonValue& p : store["problems"].toArray())
        t += QStringLiteral("PROBLEM: %1\n").arg(p.toString());
    return t;
}

// Both markers occur twice in the heading and are filled in each place: for M and L it ends
// "(median L / median M)".
QString growth(const QJsonObject& m, const QJsonObject& l) {
    const QString from = m["store"].toString(), to = l["store"].toString();
    QString t = QStringLiteral("growth from %1 to %2 (median %2 / median %1)\n").arg(from, to);
    for (const QString& key : kGrowing) {
        const QJsonObject a = find(m, key), b = find(l, key);
        const double x = a["median_ms"].toDouble(), y = b["median_ms"].toDouble();
        t += QStringLiteral("%1 %2\n")
                 .arg(b["label"].toString(), -18)
                 .arg(x > 0 ? QString::number(y / x, 'f', 2) + "x" : QStringLiteral("-"), 10);
    }
    return t;
}

} // namespace bench
