/*
 * Checks the SMART attribute catalogue: which identifiers it lists, the names it gives, the shape
 * of each description and the raw-value trend read from that description. The three sets below
 * sort the catalogued identifiers into description forms. The form test walks every catalogued
 * identifier against those sets. Identifiers outside the list must get a fixed unknown name, the
 * same name with one leading space as the description, and an unstated trend.
 */
#include "common/smart_catalogue.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// Identifiers whose description is two spaces followed by the name, with no paragraph markup.
const QSet<int> NameOnlyIds = { 170, 171, 172, 184, 187, 210, 211, 212, 232, 233, 241, 242 };
// Identifiers whose description must end with the LESS marker; MoreIds holds the single identifier
// that ends with the MORE marker instead.
const QSet<int> LessIds = { 1, 3, 5, 7, 10, 13, 194, 196, 197, 198, 199, 200, 201, 203, 220, 221, 250 };
const QSet<int> MoreIds = { 2 };
} // namespace

TEST(SmartCatalogue, HoldsEveryIdentifierInOrder)
{
    const QVector<int> ids = cataloguedAttributeIds();
    EXPECT_EQ(ids.size(), 58);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // No two neighbours are equal, so together with the sort check no identifier is listed twice.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(SmartCatalogue, NamesIncludingSharedOnes)
{
    const QVector<QPair<int, QString>> names = {
        { 1, "Raw read error rate" },
        { 9, "Power-on hours count" },
        { 190, "Airflow Temperature/Temperature Difference from 100" },
        { 191, "G-sense error rate" },
        { 221, "G-sense error rate" },
        { 194, "Temperature" },
        { 231, "Temperature" },
        { 205, "Thermal asperity rate (TAR)" },
        { 250, "Read error retry rate" },
    };
    // Shared names are checked on purpose: 191 and 221 give the same text, and so do 194 and 231.
    for (const auto &[id, name] : names)
        EXPECT_EQ(smartAttributeName(id), name) << id;
}

TEST(SmartCatalogue, TextsFollowTheirForm)
{
    for (const int id : cataloguedAttributeIds()) {
        const QString text = smartAttributeDescription(id);
        SCOPED_TRACE(id);
        if (NameOnlyIds.contains(id)) {
            EXPECT_EQ(text, QStringLiteral("  ") + smartAttributeName(id));
            continue;
        }
        // A full description starts with one or two spaces but never three, which keeps it apart
        // from the two-space name-only form.
        EXPECT_TRUE(text.startsWith(QLatin1Char(' ')));
        EXPECT_FALSE(text.startsWith(QStringLiteral("   ")));
        EXPECT_TRUE(text.contains(QStringLiteral("<p>")));
        const bool less = text.endsWith(QStringLiteral("<B>(Better RAW Value LESS)</B>"));
        const bool more = text.endsWith(QStringLiteral("<B>(Better RAW Value MORE)</B>"));
        EXPECT_EQ(less, LessIds.contains(id));
        EXPECT_EQ(more, MoreIds.contains(id));
        // The trend is expected to follow the ending: LESS gives Less, MORE gives More, and
        // neither gives Unstated.
        EXPECT_EQ(smartAttributeTrend(id),
            less       ? RawValueTrend::Less
                : more ? RawValueTrend::More
                       : RawValueTrend::Unstated);
        // Without a trend marker the description must close its last paragraph itself.
        if (!less && !more) {
            EXPECT_TRUE(text.endsWith(QStringLiteral("</p>")));
        }
    }
    EXPECT_TRUE(smartAttributeDescription(9).contains(QStringLiteral("hours, minutes or seconds")));
}

TEST(SmartCatalogue, UnknownIdentifiers)
{
    for (const int id : { 0, 14, 169, 229, 251, 255, 300, -1 }) {
        EXPECT_EQ(smartAttributeName(id), QStringLiteral("Unknown attribute")) << id;
        EXPECT_EQ(smartAttributeDescription(id), QStringLiteral(" Unknown attribute")) << id;
        EXPECT_EQ(smartAttributeTrend(id), RawValueTrend::Unstated) << id;
    }
}
