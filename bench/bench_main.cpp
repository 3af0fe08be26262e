// The benchmarks' main. With --table (scripts/bench.sh) the usual report
// goes to standard error and one table goes to standard output at the end:
// each figure beside its reference, measured in the same run, and its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "built_door.h"

namespace {

// Keeps every run's counters by the benchmark's name.
class CollectingReporter final : public benchmark::ConsoleReporter {
 public:
  // The counters are copied before the base class prints, keyed by the run's full name. A second
  // run under the same name overwrites counter by counter, so the last value stands.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A failed run leaves no entry, so its figures later read as not run. The base class still
      // gets it below and prints its error in the usual report.
      if (run.error_occurred) continue;
      std::map<std::string, double>& kept = figures_[run.benchmark_name()];
      for (const auto& [name, counter] : run.counters) kept[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The counter of the first benchmark whose name starts with `prefix`;
  // negative when it did not run.
  double Figure(const std::string& prefix, const std::string& counter) const {
    // The map is sorted by name, so the first match is the first in alphabetical order, not the
    // first that ran. A prefix must be long enough to single out its benchmark.
    for (const auto& [name, counters] : figures_) {
      if (!name.starts_with(prefix)) continue;
      // A matching benchmark without this counter does not end the search; the next matching name
      // is tried.
      auto found = counters.find(counter);
      if (found != counters.end()) return found->second;
    }
    // Zero is a real measurement, for instance no wake-ups at all, so absence needs a negative
    // value. Number, Ratio, Fraction and AtMost each test for it.
    return -1;
  }

 private:
  std::map<std::string, std::map<std::string, double>> figures_;
};

// One printed line, already turned into text. A row whose figure and beside are both empty is
// printed as a heading, so a data row must fill at least one of them.
struct Row {
  std::string what;
  std::string figure;
  std::string beside;
  std::string goal;
  std::string verdict;
};

// The unit goes in as an argument and not as part of the format, so a unit with a percent sign is
// printed as it stands: 0.0456 with "% of a core" and 3 decimals gives "0.046 % of a core".
std::string Number(double value, const char* unit, int decimals = 2) {
  if (value < 0) return "(not run)";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

// A reference of zero or below gives "?", which also keeps the division from running on zero. 31
// against 4 gives "8" with no decimals and "7.75" with two.
std::string Ratio(double value, double reference, int decimals = 0) {
  if (value < 0 || reference <= 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value / reference);
  return text;
}

// The ratio with two decimals.
std::string Fraction(double value, double reference) {
  if (value < 0 || reference <= 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value / reference);
  return text;
}

// "met" when the figure is at most the limit.
std::string AtMost(double value, double limit) {
  // A figure that did not run gets a blank verdict, neither met nor missed. The limit itself still
  // counts as met.
  if (value < 0) return "";
  return value <= limit ? "met" : "MISSED";
}

// Joins two verdicts for a row with two goals. If one is blank the other stands alone, and if both
// are blank so is the result; otherwise a single miss makes the whole row "MISSED".
std::string Both(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a + b;
  return a == "met" && b == "met" ? "met" : "MISSED";
}

// Turns the collected counters into rows first and prints them afterwards, since the column widths
// depend on every row. It keeps a reference to the reporter, which must outlive it, and Print is
// meant for one call: rows are appended and not cleared.
class Table {
 public:
  explicit Table(const CollectingReporter& r) : r_(r) {}

  void Print() {
    // The order of these calls is the order of the sections on the page. BuildIdle has to stay
    // first because it also adds the row of column titles.
    BuildIdle();
    BuildKeys();
    BuildFile();
    BuildAtTheLinesCost();
    BuildStartUp();
    BuildBases();
    BuildMany();
    std::size_t widths[4] = {0, 0, 0, 0};
    for (const Row& row : rows_) {
      // Headings are left out of the widths, or one long heading would push all the columns to the
      // right.
      if (row.figure.empty() && row.beside.empty()) continue;  // a heading
      widths[0] = std::max(widths[0], row.what.size());
      widths[1] = std::max(widths[1], row.figure.size());
      widths[2] = std::max(widths[2], row.beside.size());
      widths[3] = std::max(widths[3], row.goal.size());
    }
    for (const Row& row : rows_) {
      if (row.figure.empty() && row.beside.empty()) {
        std::printf("\n%s\n", row.what.c_str());
        continue;
      }
      // Each "%-*s" takes its width from the argument before the text and pads on the right. The
      // star needs an int, hence the casts; the verdict comes last and needs no padding.
      std::printf("  %-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), row.what.c_str(),
                  static_cast<int>(widths[1]), row.figure.c_str(), static_cast<int>(widths[2]),
                  row.beside.c_str(), static_cast<int>(widths[3]), row.goal.c_str(),
                  row.verdict.c_str());
    }
    std::printf("\n");
  }

 private:
  double F(const std::string& prefix, const std::string& counter) const {
    return r_.Figure(prefix, counter);
  }
  void Heading(const std::string& text) { rows_.push_back({text, "", "", "", ""}); }
  void Add(Row row) { rows_.push_back(std::move(row)); }

  // These prefixes must match the registered benchmark names letter for letter, argument name
  // included, for example "BM_BuiltDoorIdle/driver:2". A mismatch raises no error; the row just
  // reads "(not run)".
  static std::string Idle(const std::string& driver) { return "BM_BuiltDoorIdle/driver:" + driver; }
  static std::string StartUp(const std::string& driver) {
    return "BM_BuiltDoorStartUp/driver:" + driver;
  }

  void BuildIdle() {
    // The column titles are an ordinary row with figure and beside filled in, so they take part in
    // the widths and line up with the data.
    Add({"", "measured", "beside it (same run)", "goal", ""});
    Heading("Idle at the list's key wait for 10 s, nothing happening (the built door)");
    // The sides are walked once for each kind of figure, so that the same figure for all sides
    // stands together.
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      const double cpu = F(Idle(arg), "idle_cpu_percent");
      const double wakes = F(Idle(arg), "wakeups_per_s");
      // Both goals must hold: 0.04 % of a core with 13 wake-ups a second gives "met" and "MISSED",
      // and the row says "MISSED".
      Add({name + ": CPU, wake-ups", Number(cpu, "% of a core", 3) + ", " + Number(wakes, "/s", 1),
           "0 %, 0 /s", "<= 0.05 %, <= 12 /s", Both(AtMost(cpu, 0.05), AtMost(wakes, 12))});
    }
    const double rtt = F("BM_SocketPollRoundTrip", "median_ms");
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      const double key = F(Idle(arg), "key_to_first_byte_ms");
      Add({name + ": key after it, to the first byte back", Number(key, "ms", 3),
           "poll round trip " + Number(rtt, "ms", 3), "a few ms (<= 5 ms)", AtMost(key, 5)});
    }
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      // Side -1 is the local session, which has no caller's line to hang up.
      if (arg == "-1") continue;
      const double end = F(Idle(arg), "hangup_to_end_ms");
      Add({name + ": hang-up after it, to the door's end (exit 0)", Number(end, "ms", 3), "",
           "a few ms (<= 5 ms)", AtMost(end, 5)});
    }
  }

  void BuildKeys() {
    Heading("A caller's key to the last byte of the 17-row redraw (698 users, socket pair)");
    // The round trip is one benchmark of its own and does not depend on the driver, so its text is
    // made once and stands beside every side.
    const std::string rtt = "poll round trip " +
                            Number(F("BM_SocketPollRoundTrip", "median_ms"), "ms", 3) + ", p99 " +
                            Number(F("BM_SocketPollRoundTrip", "p99_ms"), "ms", 3);
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      if (arg == "-1") continue;
      const std::string prefix = "BM_BuiltDoorKeyToRedraw/driver:" + arg;
      // No goal here: the same median is judged in BuildAtTheLinesCost, as a ratio to a single
      // write of the same bytes.
      Add({name + ": median, p99",
           Number(F(prefix, "median_ms"), "ms", 3) + ", " + Number(F(prefix, "p99_ms"), "ms", 3),
           rtt, "", ""});
    }
  }

  void BuildFile() {
    Heading("A 1 MiB screen file shown to a caller on a socket pair (host machine, headless)");
    // Goals in ms per MiB by driver number. The lookup below uses at(), which throws for a number
    // not listed, so a new remote side in kSides needs an entry here too.
    const std::map<std::string, double> goals = {{"0", 8}, {"2", 8}, {"1", 15}};
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      if (arg == "-1") continue;
      const std::string prefix = "BM_MiBToCaller/driver:" + arg;
      const double ms = F(prefix, "ms_per_MiB");
      const double direct = F(prefix, "direct_ms_per_MiB");
      const double local = F(prefix, "local_ms_per_MiB");
      const double goal = goals.at(arg);
      // The ratio is rounded to a whole number: 6 ms against 0.75 ms for the plain writes shows as
      // "x8", and 6 is within a goal of 8.
      Add({name + ": whole display", Number(ms, "ms/MiB"),
           "4 KiB writes " + Number(direct, "ms/MiB") + ", x" + Ratio(ms, direct),
           "<= " + Number(goal, "ms/MiB", 0), AtMost(ms, goal)});
      Add({name + ": the caller's path (display minus local mirror)", Number(ms - local, "ms/MiB"),
           "local mirror alone " + Number(local, "ms/MiB"),
           "(<= " + Number(goal, "ms/MiB", 0) + ")", AtMost(ms - local, goal)});
    }
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      if (arg == "-1") continue;
      // The slash in the untraced prefix "BM_MiBToCaller/" keeps it from matching these traced
      // names, so the two sets of figures stay apart.
      const std::string traced = "BM_MiBToCallerTraced/driver:" + arg;
      Add({name + ": whole display, traced (DOOR_TRACE)", Number(F(traced, "ms_per_MiB"), "ms/MiB"),
           "untraced " + Number(F("BM_MiBToCaller/driver:" + arg, "ms_per_MiB"), "ms/MiB") +
               "; trace " + Number(F(traced, "trace_MiB_per_MiB"), "MiB/MiB", 0),
           "", ""});
    }
    const double ansi = F("BM_AnsiInterpreterPerMiB", "ms_per_MiB");
    const double local = F("BM_MiBToCaller/driver:0", "local_ms_per_MiB");
    Add({"local ANSI interpreter (src/ansi), a character per call", Number(ansi, "ms/MiB"),
         "local mirror " + Number(local, "ms/MiB"), "", ""});
    // Processor time here, unlike the elapsed times in the rows above, so it is set beside the
    // headless session's processor time.
    const double pty = F("BM_MiBLocalOnPty", "cpu_ms_per_MiB");
    Add({"the same file in a local session on a pty: CPU", Number(pty, "ms/MiB"),
         "headless " + Number(F("BM_MiBLocalOnPty", "headless_cpu_ms_per_MiB"), "ms/MiB") +
             "; 3700 ms before the key-test fix",
         "", ""});
  }

  // Each figure as a ratio to the line's own cost for the same bytes,
  // measured in the same run.
  void BuildAtTheLinesCost() {
    Heading("The same bytes at the line's own cost (processor time; ratio to the reference)");
    // The writes' time until the caller has the last byte: the line's own
    // cost of the megabyte (the writes' processor time alone is a fraction).
    const double direct = F("BM_MiBToCaller/driver:0", "direct_ms_per_MiB");
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      if (arg == "-1") continue;
      const std::string prefix = "BM_MiBToCaller/driver:" + arg;
      const double cpu = F(prefix, "cpu_ms_per_MiB");
      // Each remote side is divided by the plain writes over its own line. The two local rows
      // further down have no such line and borrow FOSSIL's.
      const double own = F(prefix, "direct_ms_per_MiB");
      // The internal driver is allowed 20 times its reference, the other two remote sides 4 times.
      const double limit = arg == "1" ? 20 : 4;
      // The division runs only when the reference is above zero and the figure exists; otherwise
      // -1 goes to AtMost and the verdict stays blank. 6 ms of CPU over 2 ms of writes is "x3.00",
      // within 4.
      Add({name + ": 1 MiB screen file, door CPU", Number(cpu, "ms") + ", x" + Fraction(cpu, own),
           "4 KiB writes " + Number(own, "ms") + " (CPU " +
               Number(F(prefix, "direct_cpu_ms_per_MiB"), "ms") + ")",
           "<= " + Number(limit, "x", 0), AtMost(own > 0 && cpu >= 0 ? cpu / own : -1, limit)});
    }
    const double local = F("BM_MiBToCaller/driver:0", "local_cpu_ms_per_MiB");
    Add({"local (headless): 1 MiB screen file, door CPU",
         Number(local, "ms") + ", x" + Fraction(local, direct),
         "FOSSIL's 4 KiB writes " + Number(direct, "ms"), "<= 4x",
         AtMost(direct > 0 && local >= 0 ? local / direct : -1, 4)});
    const double pty = F("BM_MiBLocalOnPty", "cpu_ms_per_MiB");
    Add({"local on a pty: 1 MiB screen file, door CPU",
         Number(pty, "ms") + ", x" + Fraction(pty, direct),
         "FOSSIL's 4 KiB writes " + Number(direct, "ms"), "<= 4x",
         AtMost(direct > 0 && pty >= 0 ? pty / direct : -1, 4)});
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      if (arg == "-1") continue;
      const std::string prefix = "BM_BuiltDoorKeyToRedraw/driver:" + arg;
      const double writeMs = F(prefix, "write_median_ms");
      const double writeCpu = F(prefix, "write_cpu_us");
      const double ms = F(prefix, "median_ms");
      // A tight goal, since one bare write of the same bytes is the floor: 0.055 ms against 0.050
      // ms is x1.10 and met, while 0.065 ms is x1.30 and missed.
      Add({name + ": key to the last byte of the redraw, median",
           Number(ms, "ms", 3) + ", x" + Fraction(ms, writeMs),
           "one write of the same bytes " + Number(writeMs, "ms", 3), "<= 1.2x",
           AtMost(writeMs > 0 && ms >= 0 ? ms / writeMs : -1, 1.2)});
      // Both counters are in microseconds, so the units cancel in the ratio.
      const double cpu = F(prefix, "cpu_us_per_redraw");
      Add({name + ": door CPU per redraw", Number(cpu, "us", 0) + ", x" + Fraction(cpu, writeCpu),
           "that write's " + Number(writeCpu, "us", 0), "<= 2x",
           AtMost(writeCpu > 0 && cpu >= 0 ? cpu / writeCpu : -1, 2)});
    }
  }

  void BuildStartUp() {
    Heading(
        "Start-up to the first list page, 698 users (the built door; CPU, so waits excluded;"
        " median of 9)");
    const double version = F("BM_BuiltDoorVersion", "cpu_ms");
    const double versionPeak = F("BM_BuiltDoorVersion", "peak_KiB");
    Add({"--version alone: CPU (median of 20)", Number(version, "ms"), "", "", ""});
    // Each start-up beside the --version runs between its starts.
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      const double ms = F(StartUp(arg), "cpu_ms");
      const double beside = F(StartUp(arg), "version_cpu_ms");
      // The reference is the version_cpu_ms counter of the same benchmark, not the --version row
      // above, so both halves of the ratio saw the same machine load. 12 ms beside 10 ms is x1.20
      // and met.
      Add({name + ": CPU", Number(ms, "ms"),
           "--version between the starts " + Number(beside, "ms") + ", x" + Ratio(ms, beside, 2),
           "<= 1.5x --version", ms < 0 || beside <= 0 ? "" : AtMost(ms / beside, 1.5)});
    }
    for (const auto& [argText, nameText] : kSides) {
      const std::string arg = argText, name = nameText;
      Add({name + ": peak memory (VmHWM)", Number(F(StartUp(arg), "peak_KiB"), "KiB", 0),
           "--version " + Number(versionPeak, "KiB", 0), "", ""});
    }
  }

  static std::string OnBase(int base, int records) {
    // The closing slash ends the number, so a prefix for 700 records cannot also match 7000.
    return "BM_BuiltDoorStartUpOnBase/base:" + std::to_string(base) +
           "/records:" + std::to_string(records) + "/";
  }

  // Each BBS package's base beside USERS.BBS, all in this run: 700 records
  // against USERS.BBS's 700, 100,000 users against 100 ms, and the cost of
  // a thousand users from 700 to 50,000 against that from 50,000 to 100,000.
  void BuildBases() {
    Heading(
        "Start-up to the first list page on each BBS's own base (the built door, a FOSSIL caller;"
        " CPU; median of 5)");
    // Base 0 serves as the reference for all the others, so the loop below starts at 1.
    const double ra = F(OnBase(0, 700), "cpu_ms");
    Add({"USERS.BBS, 700 records: CPU", Number(ra, "ms"), "the reference for 700 records", "", ""});
    // The numbers are cast straight to BenchBase, so its values have to run from 0 to kBenchBases
    // - 1 without a gap.
    for (int base = 1; base < quorvix::bench::kBenchBases; ++base) {
      const std::string name = quorvix::bench::NameOf(static_cast<quorvix::bench::BenchBase>(base));
      const double small = F(OnBase(base, 700), "cpu_ms");
      const double half = F(OnBase(base, 50'000), "cpu_ms");
      const double large = F(OnBase(base, 100'000), "cpu_ms");
      const double ratio = small > 0 && ra > 0 ? small / ra : -1;
      char ratioText[32];
      std::snprintf(ratioText, sizeof ratioText, "x%.2f", ratio);
      Add({name + ", 700 records: CPU", Number(small, "ms"),
           "USERS.BBS " + Number(ra, "ms") + ", " + ratioText, "<= 1.2x USERS.BBS",
           AtMost(ratio, 1.2)});
      // Per thousand users, over the first and the second half of the way.
      const double first = (half - small) / 49.3;
      // The divisors are thousands of users added: 50,000 less 700 is 49.3 thousand, then 50
      // thousand. With 2, 26.65 and 52.65 ms the first half costs 0.5 ms a thousand and the second
      // 0.52, under the allowed 1.5 * 0.5 + 0.05 = 0.8.
      const double second = (large - half) / 50.0;
      // Linear means no worse in the second half: a cost that grows faster
      // than the users would show there. The allowance of 0.05 ms a thousand
      // (2.5 ms over the half) keeps the run's noise on a fast loader's few
      // milliseconds from reading as growth; less in the second half is fine.
      const bool linear = second <= 1.5 * first + 0.05;
      // Two conditions share one verdict: 100,000 users must load in under 100 ms and the growth
      // must be linear. A fast loader with a steepening curve is still "MISSED".
      Add({name + ", 100,000 users: CPU", Number(large, "ms"),
           "50,000: " + Number(half, "ms") + "; per 1,000: " + Number(first, "ms", 3) + " then " +
               Number(second, "ms", 3),
           "< 100 ms, linear", large < 0 ? "" : (large < 100 && linear ? "met" : "MISSED")});
      // KiB to MiB. A figure that did not run stays negative after the division, so the tests for
      // it still work. 16384 KiB is exactly 16 MiB and misses the goal, which is strict.
      const double peak = F(OnBase(base, 100'000), "peak_KiB") / 1024;
      Add({name + ", 100,000 users: peak memory (VmHWM)", Number(peak, "MiB", 1),
           "700 records " + Number(F(OnBase(base, 700), "peak_KiB") / 1024, "MiB", 1) +
               ", USERS.BBS " + Number(F(OnBase(0, 700), "peak_KiB") / 1024, "MiB", 1),
           "< 16 MiB", peak < 0 ? "" : (peak < 16 ? "met" : "MISSED")});
    }
  }

  void BuildMany() {
    Heading("250 doors idle at once, each on its own socket pair (FOSSIL)");
    const std::string prefix = "BM_BuiltDoorsIdleAtOnce/doors:250";
    const double cpu = F(prefix, "total_cpu_percent");
    // The limit is strict and covers all the doors together, so AtMost, which lets the limit
    // itself pass, is not used.
    Add({"all together: CPU, wake-ups",
         Number(cpu, "% of a core", 3) + ", " + Number(F(prefix, "wakeups_per_s"), "/s", 1), "0 %",
         "< 5 %", cpu < 0 ? "" : (cpu < 5 ? "met" : "MISSED")});
    // RSS counts a page shared by many doors in full for each of them, while PSS divides it among
    // its users. With 250 copies of one program the two differ widely, so both are shown.
    Add({"all together: memory (RSS; PSS)",
         Number(F(prefix, "rss_MiB"), "MiB", 0) + "; " + Number(F(prefix, "pss_MiB"), "MiB", 0), "",
         "", ""});
    const double door = F(prefix, "pss_per_program_KiB");
    // The reference also runs 250 at once, since PSS falls as more processes share the same pages;
    // a single copy would not compare.
    const double reference = F("BM_PollReferenceIdleAtOnce/programs:250", "pss_per_program_KiB");
    Add({"PSS per door", Number(door, "KiB", 0),
         "a minimal C program in poll (250 at once) " + Number(reference, "KiB", 0) + ", x" +
             Ratio(door, reference, 2),
         "<= 2x the C program", door < 0 || reference <= 0 ? "" : AtMost(door / reference, 2)});
  }

  // The driver number as it appears in the benchmark names, then the label for the table. The
  // order here is the order of the rows, and "-1" is the value the loops test to leave out the
  // local side.
  static constexpr std::pair<const char*, const char*> kSides[] = {
      {"-1", "local"}, {"0", "FOSSIL"}, {"2", "DigiBoard"}, {"1", "internal"}};

  const CollectingReporter& r_;
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  bool table = false;
  // Arguments that stay are moved down in place; slot 0 holds the program's name and is kept. With
  // "--table" and one filter after it, argc goes from 3 to 2.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0) {
      table = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  // The library does not know --table, so it has to be gone before Initialize;
  // ReportUnrecognizedArguments would otherwise reject it and end the program with 1.
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (table) {
    CollectingReporter reporter;
    // The report moves to standard error so that standard output carries the table alone and can
    // be redirected to a file.
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The table can only be built once all benchmarks have run, because it reads what the reporter
    // collected.
    Table(reporter).Print();
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
