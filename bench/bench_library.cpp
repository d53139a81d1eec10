// A program's call of libtessaline beside tessaline-cli's whole process, on
// the same battery (tests/data/golden/k20.txt: 20 tests), 1,000,000 trials
// from the fixed seeds at the default level, every core, side by side:
//
//   BM_LibraryCalculate        tessaline::Calculate alone (the battery read once, before)
//   BM_LibraryCall             what the command line does, through the library:
//                              ReadBattery, Calculate, the --format long table
//   BM_CommandLineProcess      tessaline-cli --format long k20.txt, started and
//                              waited for (its output to /dev/null)
//
// BM_LibraryCall against BM_CommandLineProcess is what a program saves by
// calling the library instead of starting the program; both run the same
// engine, so the difference is the process's start and end.
//
// Time is wall-clock (UseRealTime); CPU is the whole process's, over every
// thread (MeasureProcessCPUTime): the program's own for the library, and only
// what starting and waiting costs the caller for the command line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tessaline/tessaline.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

const std::string kBattery = std::string(TESSALINE_SOURCE_DIR) + "/tests/data/golden/k20.txt";

void BM_LibraryCalculate(benchmark::State& state) {
  tessaline::Request request;
  request.battery = tessaline::ReadBattery(kBattery);
  for (auto _ : state) {
    const tessaline::Outcome outcome = tessaline::Calculate(request);
    if (!outcome.completed()) state.SkipWithError("the run was refused");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_LibraryCalculate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LibraryCall(benchmark::State& state) {
  for (auto _ : state) {
    tessaline::Request request;
    request.battery = tessaline::ReadBattery(kBattery);
    const std::string table = tessaline::Calculate(request).longTable();
    if (table.empty()) state.SkipWithError("the run was refused");
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_LibraryCall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CommandLineProcess(benchmark::State& state) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = TESSALINE_CLI_PROGRAM, format = "--format", long_ = "long", battery = kBattery;
  char* argv[] = {program.data(), format.data(), long_.data(), battery.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tessaline-cli failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_CommandLineProcess)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
