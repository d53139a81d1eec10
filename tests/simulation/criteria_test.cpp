/*
 * Checks the fixed table of ten abnormality levels, 0 through 9, against expected rows. Each row
 * gives the caption, the low and two-tailed cut-offs, and the exact lengths and set phrases of the
 * A, B and C note lines. Cut-offs are compared with exact double equality, and lengths to the
 * character, so one space more or less fails. Indices outside 0..9 must throw std::out_of_range.
 */
#include "model/criteria.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using simulation::abnormality_level;

// The four length fields are the expected sizes of noteA, noteBSecond, noteCFirst and noteCSecond,
// in that order.
struct LevelRow {
  int level;
  const char* caption;
  double low;
  double twoTailed;
  std::size_t lengthA, lengthB, lengthCFirst, lengthCSecond;
  const char* percentile;  // as named in the A note
  const char* share;       // as named in the B and C notes
};

// Lengths and wording are part of the report; a blank more or less is a fault.
const LevelRow kRows[] = {
    {0, "Below 25th percentie", -0.67449, 1.150349, 101, 100, 99, 88, "25th", "25%"},
    {1, "Below 15.87th percentile ( 1 SD below mean )", -1.0, 1.40961, 103, 102, 99, 90, "15.87th", "15.8%"},
    {2, "Below 15th percentile", -1.0364334, 1.4395315, 101, 100, 100, 88, "15th", "15%"},
    {3, "Below 10th percentile", -1.281552, 1.644854, 101, 100, 100, 88, "10th", "10%"},
    {4, "Below 6.6th percentile ( 1.5 SDs below mean )", -1.5, 1.8329635, 102, 101, 100, 89, "6.6th", "6.6%"},
    {5, "Below 5th percentile", -1.644854, 1.959964, 100, 99, 100, 87, "5th", "5%"},
    {6, "Below 2.5th percentile", -1.959964, 2.241403, 102, 101, 100, 89, "2.5th", "2.5%"},
    {7, "Below 2.28th percentile (  2 SDs below mean )", -2.0, 2.27760487, 103, 102, 101, 90, "2.28th", "2.28%"},
    {8, "Below 2nd percentile", -2.053749, 2.326348, 100, 99, 100, 87, "2nd", "2%"},
    {9, "Below 1st percentile", -2.326348, 2.575829, 100, 99, 101, 87, "1st", "1%"},
};

// Each level's text is checked in three ways. noteA opens with " Note:" padded to 15 characters.
// The B second line is indented by 15 blanks and ends with one. The C second line is fixed apart
// from the share.
TEST(AbnormalityLevels, CaptionsCutoffsAndNoteLines) {
  for (const auto& row : kRows) {
    const auto& level = abnormality_level(row.level);
    SCOPED_TRACE(row.level);
    EXPECT_EQ(level.caption, row.caption);
    EXPECT_EQ(level.lowCutoff, row.low);
    EXPECT_EQ(level.twoTailedCutoff, row.twoTailed);
    EXPECT_EQ(level.noteA.size(), row.lengthA);
    EXPECT_EQ(level.noteBSecond.size(), row.lengthB);
    EXPECT_EQ(level.noteCFirst.size(), row.lengthCFirst);
    EXPECT_EQ(level.noteCSecond.size(), row.lengthCSecond);

    EXPECT_EQ(level.noteA.substr(0, 15), " Note:         ");
    EXPECT_NE(level.noteA.find(std::string("below the ") + row.percentile + " percentile (i.e z = "),
              std::string_view::npos);
    EXPECT_EQ(level.noteBSecond.substr(0, 15), std::string(15, ' '));
    EXPECT_EQ(level.noteBSecond.back(), ' ');
    EXPECT_NE(level.noteBSecond.find(std::string("less than ") + row.share + " of the population"),
              std::string_view::npos);
    EXPECT_EQ(level.noteCSecond, std::string(15, ' ') + "less than " + row.share +
                                     " of the population, regardless of the sign of the difference");
    EXPECT_EQ(level.noteCFirst.substr(0, 99),
              " Note:         An abnormally large pairwise difference has been defined as a difference exceeded by");
  }
  // noteBFirst and noteBThird are shared by every level, so they are checked once, outside the
  // loop.
  EXPECT_EQ(simulation::noteBFirst.size(), 97u);
  EXPECT_EQ(simulation::noteBThird, "               difference");
  // Level 5's low cut-off of −1.644854 appears in its note rounded to three decimals, as −1.645.
  EXPECT_TRUE(abnormality_level(5).noteA.ends_with("(i.e z = -1.645)"));
}

// −1 and 10 are the first values on either side of the valid range.
TEST(AbnormalityLevels, OutsideZeroToNineIsRefused) {
  EXPECT_THROW(abnormality_level(-1), std::out_of_range);
  EXPECT_THROW(abnormality_level(10), std::out_of_range);
}

}  // namespace
