// Reading the stack-up of large Sonnet projects: N polygon records (every
// tenth a via; a million make about 100 MB), four metal types and four box
// layers, as the command line reads them (streamed) and as the editor does
// (the text kept). Both should grow linearly with N. The streamed import of
// the largest project is timed against `wc -l` on the same file in the same
// run, and the ratio of the two is printed at the end.
//
//   son_import_bench                     run the benchmarks (the files are temporary)
//   son_import_bench --write-son PATH    only write the million-record project to PATH
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/son/ImportSon.h"
#include "model/matl.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLargest = 1000000;

void WriteProject(const std::string& path, int polygons) {
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  buffer.reserve(1 << 20);
  auto flush = [&] {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
  };
  buffer +=
      "FTYP SONPROJ 10 ! Sonnet Project File\r\nVER 13.52\r\nHEADER\r\nEND HEADER\r\n"
      "DIM\r\nLNG UM\r\nEND DIM\r\nGEO\r\n"
      "TMET \"Free Space\" 0 FREESPACE 376.7303136 0 0 0\r\n"
      "BMET \"Lossless\" 0 SUP 0 0 0 0\r\n"
      "MET \"Copper\" 1 NOR 58000000 0 3\r\n"
      "MET \"Gold\" 2 TMM 41000000 0 2 4\r\n"
      "MET \"Resist\" 3 RES 50\r\n"
      "MET \"ViaCu\" 4 VOL 58000000 SOLID 10\r\n"
      "BOX 3 1000 1000 2000 2000 20 0\r\n"
      "100 1 1 0 0 0 2 \"Air\"\r\n"
      "5 4.1 1 0.001 0 0 2 \"Oxide\"\r\n"
      "3 3.9 1 0.001 0 0 2 \"Nitride\"\r\n"
      "254 9.8 1 0.0001 0 0 2 \"Alumina\"\r\n";
  buffer += "NUM " + std::to_string(polygons) + "\r\n";
  char line[96];
  for (int i = 0; i < polygons; ++i) {
    const int level = i % 3;
    if (i % 10 == 9) {
      buffer += "VIA POLYGON\r\n";
      std::snprintf(line, sizeof line, "%d 5 3 V %d 1 1 100 100 0 0 0 Y\r\n", level, i);
      buffer += line;
      buffer += "TOLEVEL " + std::to_string(level + 1) + " RING COVERS\r\n";
    } else {
      std::snprintf(line, sizeof line, "%d 5 %d N %d 1 1 100 100 0 0 0 Y\r\n", level, (i / 3) % 3,
                    i);
      buffer += line;
    }
    const double x = (i % 1000) * 1.25;
    const double y = (i / 1000) * 0.75;
    std::snprintf(line, sizeof line, "%.2f %.2f\r\n%.2f %.2f\r\n%.2f %.2f\r\n%.2f %.2f\r\nEND\r\n",
                  x, y, x + 1, y, x + 1, y + 0.5, x, y + 0.5);
    buffer += line;
    if (buffer.size() > (1 << 20) - 512) flush();
  }
  buffer += "END GEO\r\n";
  flush();
}

struct ProjectFile {
  std::string path;
  explicit ProjectFile(int polygons) {
    path = (fs::temp_directory_path() / ("plystack_son_bench_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(polygons) + ".son"))
               .string();
    WriteProject(path, polygons);
  }
  ~ProjectFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;
};

const std::string& Project(int polygons) {
  static std::map<int, std::unique_ptr<ProjectFile>> files;
  auto& file = files[polygons];
  if (!file) file = std::make_unique<ProjectFile>(polygons);
  return file->path;
}

// One import as the command line reads (no copy of the text kept) or as the
// editor does (the text kept for the Import/Export tab).
int ImportOnce(const std::string& path, bool keep = false) {
  Tmatl matl;
  TImportMemo memo;
  memo.keepLines = keep;
  ImportSonFile(path, matl, memo);
  if (keep && (!memo.text || memo.text->empty())) return -1;
  return matl.MetalCount() + matl.ViaCount();
}

double WcSeconds(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "wc -l < '" + path + "' > /dev/null";
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SonImport(benchmark::State& state, bool keep) {
  const int polygons = static_cast<int>(state.range(0));
  const std::string& path = Project(polygons);
  int objects = 0;
  for (auto _ : state) objects = ImportOnce(path, keep);
  // Three levels, four metal types on them and one via type.
  if (objects != 12) state.SkipWithError("the project did not import as written");
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  state.SetComplexityN(polygons);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_SonImport(benchmark::State& state) { SonImport(state, false); }
void BM_SonImportKeptText(benchmark::State& state) { SonImport(state, true); }
// A quarter, half and all of the largest project, with the order fitted.
void ProjectSizes(benchmark::internal::Benchmark* b) {
  b->Arg(kLargest / 4)
      ->Arg(kLargest / 2)
      ->Arg(kLargest)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Complexity();
}
BENCHMARK(BM_SonImport)->Apply(ProjectSizes);
BENCHMARK(BM_SonImportKeptText)->Apply(ProjectSizes);

// The same files counted by `wc -l` in a process of its own, for scale.
void BM_WcLines(benchmark::State& state) {
  const int polygons = static_cast<int>(state.range(0));
  const std::string& path = Project(polygons);
  for (auto _ : state) {
    const double s = WcSeconds(path);
    if (s == 0) state.SkipWithError("wc -l failed");
  }
  state.SetComplexityN(polygons);
}
BENCHMARK(BM_WcLines)->Apply(ProjectSizes);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-son") == 0) {
    WriteProject(argv[2], kLargest);
    return 0;
  }
  // glibc raises its mmap threshold after a large block is freed, so that
  // blocks up to 32 MB come back from the heap with their pages already
  // mapped while larger ones get fresh pages on every import. A fixed
  // threshold gives every size fresh pages, as an editor opening a file
  // gets, so that the fitted order compares like with like.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The ratio, from alternating runs so that both see the same cache state.
  const std::string& path = Project(kLargest);
  std::vector<double> import, wc;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ImportOnce(path));
    import.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    wc.push_back(WcSeconds(path));
  }
  std::printf("son import %.1f ms, wc -l %.1f ms, ratio %.2f (file %.1f MB)\n",
              Median(import) * 1e3, Median(wc) * 1e3, Median(import) / Median(wc),
              static_cast<double>(fs::file_size(path)) / 1e6);
  benchmark::Shutdown();
  return 0;
}
