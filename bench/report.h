#pragma once

#include <QJsonObject>
#include <QString>

namespace bench {

// Adds median, min and max to each action of one store's figures.
QJsonObject summarise(const QString& store, const QJsonObject& driven);

// One store's runs of two rounds as one: the samples of each action and of the floor pooled,
// each memory figure the larger of the two.
QJsonObject pool(const QJsonObject& earlier, const QJsonObject& later);

// The tables for people: one per store, its floor and memory, and the growth from one store
// to the next larger.
QString table(const QJsonObject& store);
QString growth(const QJsonObject& m, const QJsonObject& l);

} // namespace bench
