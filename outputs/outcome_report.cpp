/*
 * Turns a finished outcome into the report's text lines, the profile sections alone, and the
 * chart's SVG. ReportOf copies the caller's layout and replaces its notes and repair with the
 * outcome's. It then joins the sections in a fixed order: each level's report with its appendix
 * and that level's profile, then the criteria, domain, criterion-profile, metric, normative and
 * profile-condition sections, and the criterion-only appendix. ProfileSectionsOf uses the same two
 * profile helpers, so its lines match those inside the report, and ReportText joins ReportOf's
 * lines with line feeds.
 */
#include "outputs/outcome_report.h"

#include "outputs/chart.h"
#include "outputs/criteria_report.h"
#include "outputs/profile_report.h"
#include "outputs/statistics_report.h"
#include "text/text.h"

namespace simulation {

std::string ChosenTestsNote(const ChosenTests& chosen) {
  std::string text = "The battery's tests, chosen from the matrix's " + std::to_string(chosen.of) + ":";
  for (std::size_t n = 0; n < chosen.tests.size(); ++n) {
    // The first name follows the colon after one blank and each later one follows a comma, as in
    // ": Vocabulary (1), Coding (4)".
    text += n ? ", " : " ";
    // Without names only the matrix index shows; with names, names[n] is read for every test, so a
    // non-empty names must be as long as tests.
    text += chosen.names.empty()
                ? "test " + std::to_string(chosen.tests[n])
                : text::WithoutControls(chosen.names[n]) + " (" + std::to_string(chosen.tests[n]) + ")";
  }
  return text;
}

namespace {

// The profile's section at level run n.
void AddLevelProfile(const Outcome& outcome, std::size_t n, char sep, std::vector<std::string>& lines) {
  // A level with no profile at its index adds nothing, so an outcome without scores gets no
  // profile sections here.
  if (n < outcome.profiles.size())
    for (std::string& line : ProfileReportLines(outcome.profiles[n], outcome.result.levels[n].record, sep))
      lines.push_back(std::move(line));
}

// Without a level, the profile is the one under the user's criterion.
void AddCriterionProfile(const Outcome& outcome, char sep, std::vector<std::string>& lines) {
  // Only a run with no levels takes this path, because with levels the profiles belong to them.
  // The fronts of both profiles and profileConditions are read, so both must be non-empty.
  if (outcome.result.levels.empty() && !outcome.profiles.empty() && !outcome.profileConditions.empty())
    for (std::string& line :
         ProfileReportLines(outcome.profiles.front(), outcome.profileConditions.front().record, sep))
      lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> ReportOf(const Outcome& outcome, const ReportLayout& presentation) {
  // A copy, so the caller's layout is untouched while the outcome's notes and repair overwrite
  // whatever it carried.
  ReportLayout layout = presentation;
  layout.notes = outcome.notes;
  layout.repair = outcome.repaired;
  // The chosen tests' note comes after the outcome's own notes.
  if (outcome.chosen) layout.notes.push_back(ChosenTestsNote(*outcome.chosen));
  const RunResult& run = outcome.result;
  const char sep = layout.decimalSeparator;
  std::vector<std::string> lines;
  // One report per level, each already ending in its appendix; reports[n] is read alongside
  // run.levels[n] below.
  const auto reports = RunReports(outcome.run, run, layout);
  // Ten levels: the ten reports one after another, every one after the
  // first opening with the rule line, as ten runs fill the results window;
  // each followed by the profile at its level, as "Profile..." adds it.
  for (std::size_t n = 0; n < run.levels.size(); ++n) {
    lines.insert(lines.end(), reports[n].begin(), reports[n].end());
    AddLevelProfile(outcome, n, sep, lines);
  }
  // Everything after the levels follows here. The appendix of a criterion-only run comes last,
  // after every profile section.
  for (std::string& line : CriteriaReportLines(outcome.run, run, sep)) lines.push_back(std::move(line));
  for (std::string& line : DomainLines(outcome)) lines.push_back(std::move(line));
  AddCriterionProfile(outcome, sep, lines);
  for (std::string& line : MetricReportLines(outcome, sep)) lines.push_back(std::move(line));
  for (std::string& line : NormativeReportLines(outcome, sep)) lines.push_back(std::move(line));
  for (std::string& line : ProfileConditionLines(outcome, sep)) lines.push_back(std::move(line));
  for (std::string& line : CriterionAppendixLines(outcome.run, run, layout)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> ProfileSectionsOf(const Outcome& outcome, char decimalSeparator) {
  std::vector<std::string> lines;
  // The same helpers in the same order as in ReportOf, without the reports and other sections.
  for (std::size_t n = 0; n < outcome.result.levels.size(); ++n) AddLevelProfile(outcome, n, decimalSeparator, lines);
  AddCriterionProfile(outcome, decimalSeparator, lines);
  for (std::string& line : ProfileConditionLines(outcome, decimalSeparator)) lines.push_back(std::move(line));
  return lines;
}

std::string ReportText(const Outcome& outcome, const ReportLayout& presentation) {
  std::string text;
  for (const std::string& line : ReportOf(outcome, presentation)) text += line + '\n';
  return text;
}

std::string ChartSvgOf(const Outcome& outcome, char decimalSeparator) {
  // The first level's intervals for the normative sample, when the run has them.
  const RunResult& run = outcome.result;
  // Bands need normative results on both the result and the request, at least one level and at
  // least one normative criterion. The first criterion and the request's normative n then go to
  // the chart; otherwise the chart gets null and 0.
  const bool bands = run.normative && outcome.run.normative && !run.levels.empty() && !run.normative->criteria.empty();
  // The first profile, when there is one, rings the person's counts.
  return ChartSvg(DescribeBaseRateChart(run.record, outcome.profiles.empty() ? nullptr : &outcome.profiles.front(),
                                        decimalSeparator, bands ? &run.normative->criteria.front() : nullptr,
                                        bands ? outcome.run.normative->n : 0));
}

}  // namespace simulation
