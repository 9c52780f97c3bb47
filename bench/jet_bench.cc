// Speed and memory of the engine on a large address table.
//
// The benchmark address table (address_rows.h) of a million rows is
// written once per run, as Jet4 and as Jet3 in code page 932, into a temporary
// folder. Then, for each format:
//   BM_Write        writing the file (the fixture writer itself)
//   BM_Scan         every row through the engine's table scan
//   BM_GroupQuery   SELECT DISTINCT グループ ... ORDER BY グループ, walked
//                   through the DAO surface as the program walks it
//   BM_MemberQuery  SELECT * ... ORDER BY グループ,氏名, reading 氏名,
//                   グループ and アドレス of every row by name
// The *Memory variants run the same work once in a fresh process and
// report its peak resident size (its VmHWM), so that one
// benchmark's memory does not hide another's.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "addressdb/address_database.h"
#include "bench/address_rows.h"
#include "benchmark/benchmark.h"
#include "engine/dao/dao.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/table.h"
#include "fixture/mdb_writer.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

int64_t RowCount() {
  const char* env = getenv("KESTROVA_BENCH_ROWS");
  return env != nullptr ? std::atoll(env) : 1000000;
}

// The folder the files go in, removed when the run ends.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern =
        (fs::temp_directory_path() / "kestrova_bench.XXXXXX").string();
    fs::path made = mkdtemp(pattern.data());
    std::atexit([] { fs::remove_all(Folder()); });
    return made;
  }();
  return folder;
}

// The database of one format, written on first use.
const std::string& Database(bool jet3) {
  static std::string paths[2];
  std::string& path = paths[jet3 ? 1 : 0];
  if (path.empty()) {
    path = (Folder() / (jet3 ? "jet3.mdb" : "jet4.mdb")).string();
    const Status status =
        fixture::WriteDatabase(bench::AddressModel(RowCount(), jet3), path);
    if (!status.ok()) {
      std::fprintf(stderr, "writing %s: %s\n", path.c_str(),
                   status.ToString().c_str());
      std::exit(1);
    }
  }
  return path;
}

void Fail(benchmark::State& state, const Error& error) {
  state.SkipWithError(error.ToString().c_str());
}

// Each piece of work returns the number of rows it saw, or an error.
Result<int64_t> Scan(const std::string& path) {
  KESTROVA_ASSIGN_OR_RETURN(auto file, jet::JetFile::Open(path));
  KESTROVA_ASSIGN_OR_RETURN(auto table, file->OpenTable("ID_TABLE"));
  KESTROVA_ASSIGN_OR_RETURN(auto cursor, table->Scan());
  int64_t rows = 0;
  size_t bytes = 0;
  while (true) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor->Next());
    if (!more) break;
    for (const jet::Value& v : cursor->values()) bytes += v.text.size();
    ++rows;
  }
  benchmark::DoNotOptimize(bytes);
  return rows;
}

// The program's two passes, as it runs them.
Result<int64_t> GroupQuery(const std::string& path) {
  dao::DBEngine engine;
  KESTROVA_ASSIGN_OR_RETURN(AddressDatabase db,
                            AddressDatabase::Open(engine, path));
  int64_t rows = 0;
  KESTROVA_RETURN_IF_ERROR(db.ForEachGroup([&rows](const dao::Variant& group) {
    benchmark::DoNotOptimize(group);
    ++rows;
    return Status::Ok();
  }));
  return rows;
}

Result<int64_t> MemberQuery(const std::string& path) {
  dao::DBEngine engine;
  KESTROVA_ASSIGN_OR_RETURN(AddressDatabase db,
                            AddressDatabase::Open(engine, path));
  int64_t rows = 0;
  KESTROVA_RETURN_IF_ERROR(
      db.ForEachMember([&rows](const MemberRow& member) -> Status {
        for (const char* column : {"氏名", "グループ", "アドレス"}) {
          KESTROVA_ASSIGN_OR_RETURN(dao::Variant value, member.Value(column));
          benchmark::DoNotOptimize(value);
        }
        ++rows;
        return Status::Ok();
      }));
  return rows;
}

Result<int64_t> Write(const std::string& path, bool jet3) {
  KESTROVA_RETURN_IF_ERROR(
      fixture::WriteDatabase(bench::AddressModel(RowCount(), jet3), path));
  return RowCount();
}

// The work a benchmark measures, by name.
Result<int64_t> RunWork(const std::string& name, bool jet3,
                        const std::string& path) {
  if (name == "write") return Write(path, jet3);
  if (name == "scan") return Scan(path);
  if (name == "group") return GroupQuery(path);
  if (name == "member") return MemberQuery(path);
  return MakeError(ErrorNumber::kInternalFault, "unknown work " + name);
}

std::string PathFor(const std::string& name, bool jet3) {
  return name == "write"
             ? (Folder() / (jet3 ? "write3.mdb" : "write4.mdb")).string()
             : Database(jet3);
}

void Timed(benchmark::State& state, const std::string& name) {
  const bool jet3 = state.range(0) == 1;
  state.SetLabel(jet3 ? "Jet3 932" : "Jet4");
  const std::string path =
      PathFor(name, jet3);  // the database is written first
  int64_t rows = 0;
  for (auto _ : state) {
    Result<int64_t> result = RunWork(name, jet3, path);
    if (!result.ok()) return Fail(state, result.error());
    rows = *result;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}

// The peak resident size of this process so far, in KiB (VmHWM; unlike
// getrusage's maxrss, it starts afresh at exec).
long PeakKib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// Runs the work once in a fresh process (this program, started again with
// --child) and reports that process's peak resident size: in a forked
// child it would include everything this process has touched.
void PeakMemory(benchmark::State& state, const std::string& name) {
  const bool jet3 = state.range(0) == 1;
  state.SetLabel(jet3 ? "Jet3 932" : "Jet4");
  const std::string path = PathFor(name, jet3);
  long peak_kib = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return state.SkipWithError("pipe failed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl("/proc/self/exe", "kestrova_bench", "--child", name.c_str(),
            jet3 ? "3" : "4", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "%ld", &peak_kib) != 1) {
      return state.SkipWithError("the measured child failed");
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

void BM_Write(benchmark::State& state) { Timed(state, "write"); }
void BM_Scan(benchmark::State& state) { Timed(state, "scan"); }
void BM_GroupQuery(benchmark::State& state) { Timed(state, "group"); }
void BM_MemberQuery(benchmark::State& state) { Timed(state, "member"); }
void BM_WriteMemory(benchmark::State& state) { PeakMemory(state, "write"); }
void BM_ScanMemory(benchmark::State& state) { PeakMemory(state, "scan"); }
void BM_GroupQueryMemory(benchmark::State& state) {
  PeakMemory(state, "group");
}
void BM_MemberQueryMemory(benchmark::State& state) {
  PeakMemory(state, "member");
}

// Argument: 0 Jet4, 1 Jet3 (code page 932).
BENCHMARK(BM_Write)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupQueryMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberQueryMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  // kestrova_bench --child WORK 3|4 PATH: one measured run (see PeakMemory).
  if (argc == 5 && std::string(argv[1]) == "--child") {
    const kestrova::Result<int64_t> rows =
        kestrova::RunWork(argv[2], std::string(argv[3]) == "3", argv[4]);
    if (!rows.ok()) {
      std::fprintf(stderr, "%s\n", rows.error().ToString().c_str());
      return 1;
    }
    std::printf("%ld\n", kestrova::PeakKib());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
