#include "simulation/report.h"
#include <gtest/gtest.h>
namespace {
TEST(Report, Placeholder) {}
}
