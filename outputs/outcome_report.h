#pragma once
// A completed outcome as people read it: the whole report (each level's
// report with its appendix and the person's profile at that level, then the
// criteria beside the levels) and the chart of its first level.
#include <string>
#include <vector>

#include "calculation/outcome.h"
#include "outputs/report.h"

namespace simulation {

// "The battery's tests, chosen from the matrix's 25: Vocabulary (1), ...",
// each name cleaned as every output cleans it (text::WithoutControls).
std::string ChosenTestsNote(const ChosenTests& chosen);

// The report's lines, without line ends, laid out as `presentation` says
// (its caption of the notes, whether it follows earlier reports, the decimal
// separator, the version); the notes, the tests chosen and the repair are
// the outcome's.
std::vector<std::string> ReportOf(const Outcome& outcome, const ReportLayout& presentation = {});

// The same lines as one text, each ended by a line feed.
std::string ReportText(const Outcome& outcome, const ReportLayout& presentation = {});

// The person's profile as the report holds it, without the report around
// it: its section at each level run (without a level, under the user's
// criterion), then the profile under the run's conditions; none without
// scores.
std::vector<std::string> ProfileSectionsOf(const Outcome& outcome, char decimalSeparator = '.');

// The SVG chart of the outcome's first level, with the person's counts
// ringed when the outcome holds a profile.
std::string ChartSvgOf(const Outcome& outcome, char decimalSeparator = '.');

}  // namespace simulation
