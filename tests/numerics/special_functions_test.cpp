#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "numerics/distrib.h"
#include "numerics/extended_constants.h"

namespace {

using namespace numerics;

#ifdef TESSALINE_HARDWARE_EXTENDED
// Only the hardware type has a NaN; the software type refuses one.
constexpr extended nan_value = std::numeric_limits<extended>::quiet_NaN();
#endif

// The message of the EArgumentError that `call` raises, or nothing when it
// returns normally. Any other exception fails the test.
std::optional<std::string> raised_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const EArgumentError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

TEST(NearEqual, AbsoluteToleranceIsStrict) {
  struct Case {
    extended a, b;
    bool expected;
  };
  const Case cases[] = {
      {0, 4.9e-12, true},
      {0, constants::tolerance_5e12, false},
      {4.9e-12, 0, true},
      {-4.9e-12, 0, true},
      {1000000, 1000000, true},
      {1000000, 1000000.00001, false},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {nan_value, nan_value, false},
#endif
#ifdef TESSALINE_HARDWARE_EXTENDED
      {nan_value, 0, false},
#endif
  };
  for (const auto& c : cases)
    EXPECT_EQ(near_equal(c.a, c.b), c.expected) << static_cast<double>(c.a) << " " << static_cast<double>(c.b);
}

TEST(IsWholeNumber, ToleranceAndStrictLimit) {
  struct Case {
    extended x;
    bool expected;
  };
  const Case cases[] = {
      {3.000000000004, true},
      {2.999999999996, true},
      {3.00000000001, false},
      {2.5, false},
      {-7, true},
      {0, true},
      {2147483646, true},
      {2147483647, false},
      {-2147483647, false},
      {1e300, false},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {nan_value, false},
#endif
#ifdef TESSALINE_HARDWARE_EXTENDED
      {std::numeric_limits<extended>::infinity(), false},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(is_whole_number(c.x), c.expected) << static_cast<double>(c.x);
}

TEST(FormatReal, AtMostTwelveDecimalsWithTheGivenSeparator) {
  struct Case {
    extended x;
    char separator;
    const char* expected;
  };
  const Case cases[] = {
      {2147483647, '.', "2147483647"},
      {-2147483647, '.', "-2147483647"},
      {0.5, ',', "0,5"},
      {0.5, '.', "0.5"},
      {1.0 / 3, '.', "0.333333333333"},
      {2.0 / 3, ',', "0,666666666667"},
      {-0.25, '.', "-0.25"},
      {0, '.', "0"},
      {1, ',', "1"},
      {1e15, '.', "1000000000000000"},
      {extended(123456789) / 1000, ',', "123456,789"},  // the long double 123456.789
      {1e-13, '.', "0"},
      {-1e-13, '.', "0"},
      {0.999999999999999, '.', "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_real(c.x, c.separator), c.expected);
}

TEST(RaiseIf, RaisesWithTheResourceTextOrReturnsTrue) {
  EXPECT_TRUE(raise_if(false, 1361));
  for (int identifier : {1304, 1308, 1312, 1361, 1362, 1363})
    EXPECT_EQ(raised_message([&] { raise_if(true, identifier); }), "") << identifier;
}

// Each identifier selects its relation; the message is the bound, never the value.
TEST(CheckBound, IdentifierSelectsTheRelation) {
  struct Case {
    int identifier;
    extended v, b;
    std::optional<std::string> message;  // nothing: passes
  };
  const std::optional<std::string> passes;
  const Case cases[] = {
      // v > b
      {1301, 0.1, 0, passes},
      {1301, 0, 0, "0"},
      {1305, -1, 0, "0"},
      {1309, 2147483646, 2147483646.5, "2147483646.5"},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {1301, nan_value, 0, passes},  // only v <= b raises
#endif
      // v >= b
      {1302, -0.1, 0, "0"},
      {1302, 0, 0, passes},
      {1306, 0.5, 0.75, "0.75"},
      {1310, 1, 1, passes},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {1302, nan_value, 0, passes},  // only v < b raises
#endif
      // v < b, failing also for an undefined value
      {1303, 2147483647, 2147483647, "2147483647"},
      {1307, 2147483646, 2147483647, passes},
      {1311, 3, 1.0 / 3, "0.333333333333"},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {1303, nan_value, 2147483647, "2147483647"},
#endif
      // v <= b, failing also for an undefined value
      {1315, 1, 1, passes},
      {1315, 1.5, 1, "1"},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {1315, nan_value, 1, "1"},
#endif
      // no relation at all
      {1300, 5, 0, passes},
      {1300, -5, 0, passes},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {1300, nan_value, nan_value, passes},
#endif
      {1304, -1, 0, passes},
      {1361, 3e9, 0, passes},
      {0, 1, 2, passes},
  };
  for (const auto& c : cases) {
    bool returned = false;
    const auto message = raised_message([&] { returned = check_bound(c.identifier, c.v, c.b); });
    EXPECT_EQ(message, c.message) << c.identifier << " v=" << static_cast<double>(c.v);
    EXPECT_EQ(returned, !c.message.has_value()) << c.identifier;
  }
}

TEST(LnGamma, LanczosValues) {
  struct Case {
    extended z;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {0.5, 0.5723649429247001, 1e-10},
      {10, 12.801827480081470, 1e-10},
      {2.5, 0.2846828704729192, 1e-10},
      {100, 359.1342053695754, 1e-9},
      // The series starts from exactly 1: ln Gamma(1) misses 0 by about 4.6e-12.
      {1, -4.6e-12, 1e-12},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(ln_gamma(c.z)), c.expected, c.tolerance) << static_cast<double>(c.z);
}

TEST(IncompleteGamma, ValuesOnBothSidesOfTheSwitch) {
  // P(0.5, x) = erf(sqrt x); P(3, x) = 1 - e^-x (1 + x + x^2/2); P(1, x) = 1 - e^-x.
  struct Case {
    extended x, a;
    double expected;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.682689492137085897}, {2, 0.5, 0.954499736103641586},      {10, 0.5, 0.999992255783568956},
      {1.5, 0.5, 0.916735483336449598}, {1.4999, 0.5, 0.916725203962515839}, {2, 3, 0.323323583816936541},
      {5, 3, 0.875347980516918859},     {0.3, 1, 0.259181779318282134},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(incomplete_gamma(c.x, c.a)), c.expected, 1e-11)
        << "x=" << static_cast<double>(c.x) << " a=" << static_cast<double>(c.a);
}

TEST(IncompleteGamma, SwitchesToTheContinuedFractionAtAPlusOne) {
  EXPECT_EQ(incomplete_gamma(1.5, 0.5), 1 - gamma_continued_fraction(1.5, 0.5));
  EXPECT_EQ(incomplete_gamma(1.4999, 0.5), gamma_series(1.4999, 0.5));
  EXPECT_EQ(incomplete_gamma(4, 3), 1 - gamma_continued_fraction(4, 3));
  EXPECT_EQ(incomplete_gamma(3.9, 3), gamma_series(3.9, 3));
}

TEST(IncompleteGamma, ZeroAtZeroForEveryShape) {
  for (extended a : {1e-6, 0.5, 1.0, 20.0, 2147483647.0}) EXPECT_EQ(incomplete_gamma(0, a), 0);
}

// Checks run x first, then a, and the first failure wins: a 1361 message is
// empty, a bound's message is the bound.
TEST(IncompleteGamma, RaisesForArgumentsOutsideTheDomain) {
  struct Case {
    extended x, a;
    const char* message;
  };
  const Case cases[] = {
      {-0.1, 0.5, "0"},     {3e9, -1, ""}, {1, 0, "0"}, {1, -2, "0"}, {1, 2147483648.0, ""}, {-1, -1, "0"},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {nan_value, 0.5, ""},
#endif
#ifdef TESSALINE_HARDWARE_EXTENDED
      {1, nan_value, ""},
#endif
  };
  for (const auto& c : cases)
    EXPECT_EQ(raised_message([&] { incomplete_gamma(c.x, c.a); }), c.message)
        << "x=" << static_cast<double>(c.x) << " a=" << static_cast<double>(c.a);
  EXPECT_EQ(raised_message([] { incomplete_gamma(2147483647, 2147483647); }), std::nullopt);
}

TEST(GammaContinuedFraction, GivesUpInsteadOfLoopingForever) {
  // At x = 0 the recurrences never leave a1 = 0, so the fraction never settles.
  EXPECT_EQ(raised_message([] { gamma_continued_fraction(0, 0.5); }), "");
}

}  // namespace
