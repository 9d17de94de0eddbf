// The S.M.A.R.T. attribute catalogue: name, better-raw-value direction and explanation per identifier.
#pragma once

#include <QString>
#include <QVector>

// Which direction of the raw value is better, where the catalogue says so.
enum class RawValueTrend { Unstated, Less, More };

// The attribute's name, or "Unknown attribute" for an identifier outside the catalogue.
QString smartAttributeName(int id);

// The explanation as an HTML fragment that begins with one or two spaces. Marked attributes end with
// "<B>(Better RAW Value LESS)</B>" or "<B>(Better RAW Value MORE)</B>"; a few carry only two spaces and their
// name; identifiers outside the catalogue get " Unknown attribute".
QString smartAttributeDescription(int id);

RawValueTrend smartAttributeTrend(int id);

// Every catalogued identifier in ascending order.
QVector<int> cataloguedAttributeIds();
